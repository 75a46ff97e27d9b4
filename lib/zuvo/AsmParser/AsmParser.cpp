#include "zuvo/AsmParser/AsmParser.h"

#include "zuvo/AsmParser/DeferredRunFeed.h"
#include "zuvo/AsmParser/OperationParser.h"
#include "zuvo/AsmParser/SkimIndex.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zuvo {

namespace {
/// Moves every operation of `from` to the end of `to`.
void moveOperations(Block &from, Block &to) { to.getOperations().splice(to.end(), from.getOperations()); }

/// Text set aside that holds fewer bytes than this in all is read on the calling thread: waking
/// the pool would cost more than it saves.
constexpr size_t kMinParallelBodyBytes = size_t(1) << 16;

/// A buffer of fewer bytes than this is skimmed byte by byte: indexing it on the pool first
/// would spare the skim less than it costs.
constexpr size_t kMinIndexedSkimBytes = size_t(1) << 20;

/// Moves the operations read for every run in `runs` into the block they belong to, where they
/// stood: after the operation that preceded the run in place (or at the front), and after the
/// runs that followed that operation before them. Each run's operations name that block already
/// (see parseSetAside), so each run is linked in at once.
void spliceDeferredOperations(std::deque<DeferredOps> &runs) {
  Block *dest = nullptr;
  Operation *after = nullptr;
  Block::iterator before;
  for (DeferredOps &run : runs) {
    if (run.dest != dest || run.after != after || !dest) {
      dest = run.dest;
      after = run.after;
      before = after ? std::next(dest->getOperations().iteratorAt(after)) : dest->begin();
    }
    dest->spliceAdopted(before, *run.ops);
  }
}

/// Reads the text set aside by the parse of `state`: `bodies`, then `runs`, on the threads of the
/// pool when there is enough of it, within `attempt`, which is spoiled by any failure. Returns
/// the most regions that what it read was in. The operations of each run are made to name the
/// block they will be moved into (`landing`, or else the block the run names) by the thread that
/// read them, while they are in its cache: the caller then links each run in with
/// `Block::spliceAdopted`.
using RunIterator = std::deque<DeferredOps>::iterator;

/// Reads the run `run` set aside by the parse of `state` with `tables`, and makes its
/// operations name `landing` (see parseSetAside). Returns the most regions what it read was in.
FailureOr<unsigned> parseRun(const ParserState &state, DeferredOps &run, OperationParser::ReaderTables &tables,
                             Block *landing) {
  ParserState runState(state, run, &tables.readCaches);
  OperationParser parser(runState, &tables);
  if (failed(parser.parseDeferredOperations(run))) return failure();
  run.ops->adoptAheadInto(landing ? landing : run.dest);
  return runState.deepestRegionDepth;
}

/// Reads the function body `body` set aside by the parse of `state` with `tables`. Returns the
/// most regions what it read was in.
FailureOr<unsigned> parseBody(const ParserState &state, const DeferredBody &body,
                              OperationParser::ReaderTables &tables) {
  ParserState bodyState(state, body, &tables.readCaches);
  OperationParser parser(bodyState, &tables);
  if (failed(parser.parseDeferredBody(body))) return failure();
  return bodyState.deepestRegionDepth;
}

unsigned parseSetAside(const ParserState &state, const std::deque<DeferredBody> &bodies, RunIterator firstRun,
                       RunIterator endRun, QuietParallelAttempt &attempt, Block *landing = nullptr) {
  size_t numRuns = size_t(endRun - firstRun);
  size_t count = bodies.size() + numRuns;
  // Each piece's depth is written by the thread that reads it.
  std::vector<unsigned> deepest(count, 0);
  auto parseDeferred = [&](size_t begin, size_t end) -> LogicalResult {
    // The pieces of one call are read one after another on one thread: what one met of the
    // operations, the next knows without asking the context, and it reuses the scope objects.
    OperationParser::ReaderTables tables;
    for (size_t i = begin; i < end; ++i) {
      if (i < bodies.size()) {
        FailureOr<unsigned> depth = parseBody(state, bodies[i], tables);
        if (failed(depth)) return failure();
        deepest[i] = *depth;
        continue;
      }
      FailureOr<unsigned> depth = parseRun(state, firstRun[ptrdiff_t(i - bodies.size())], tables, landing);
      if (failed(depth)) return failure();
      deepest[i] = *depth;
    }
    return success();
  };
  size_t bytes = 0;
  for (const DeferredBody &body : bodies) bytes += size_t(body.end - body.begin);
  for (RunIterator run = firstRun; run != endRun; ++run) bytes += size_t(run->end - run->begin);
  if (count > 1 && bytes >= kMinParallelBodyBytes) attempt.parallelFor(count, parseDeferred);
  else if (failed(parseDeferred(0, count))) attempt.fail();
  return deepest.empty() ? 0 : *std::max_element(deepest.begin(), deepest.end());
}

/// Parses the top level of `state` into `parsed` on one thread of the pool while the others
/// read the runs of operations and the function bodies it sets aside as each is complete, within
/// `attempt`, which is spoiled by any failure: the serial pass over the top level then costs
/// little beyond its own share of the work. A function body is complete once the top-level
/// operation that holds it is made, and handed over then. Returns the most regions that anything
/// set aside was in.
unsigned parseTopLevelWhileReadingSetAside(ParserState &state, Block &parsed, QuietParallelAttempt &attempt) {
  DeferredRunFeed feed;
  state.runFeed = &feed;
  std::atomic<bool> topLevelTaken{false};
  size_t numReaders = size_t(wrax::ThreadPool::getShared().getNumWorkers()) + 1;
  std::vector<unsigned> deepest(numReaders, 0);
  auto read = [&](size_t reader, auto parsePiece) {
    FailureOr<unsigned> depth = parsePiece();
    if (failed(depth)) attempt.fail();
    else deepest[reader] = std::max(deepest[reader], *depth);
  };
  // The first iteration to start reads the top level, so that no reader waits for a top level
  // that no thread reads; it then reads with the others. The feed closes once the top level is
  // read.
  attempt.parallelFor(numReaders, [&](size_t reader, size_t) -> LogicalResult {
    if (!topLevelTaken.exchange(true, std::memory_order_relaxed)) {
      bool readTopLevel = false;
      {
        OperationParser parser(state);
        readTopLevel = succeeded(parser.parseTopLevel(&parsed));
      }
      if (!readTopLevel || state.deferralInvalid) attempt.fail();
      if (!state.deferredOps->empty()) feed.publish({&state.deferredOps->back(), nullptr});
      feed.close();
    }
    OperationParser::ReaderTables tables;
    while (SetAsidePiece piece = feed.take()) {
      if (!attempt.succeeded()) continue;
      if (piece.run) read(reader, [&] { return parseRun(state, *piece.run, tables, nullptr); });
      else read(reader, [&] { return parseBody(state, *piece.body, tables); });
    }
    return success();
  });
  state.runFeed = nullptr;
  return *std::max_element(deepest.begin(), deepest.end());
}

/// Parses the main buffer of `sourceMgr` into `parsed` with every function body and the runs
/// of operations of the top level and of large symbol containers set aside and read
/// afterwards, on the threads of the pool when there is enough of them. What is set aside
/// reads alone what it would read in place (see DeferredBody, DeferredOps). Fails, having
/// reported nothing, as soon as anything at all was diagnosed or the text set aside might read
/// otherwise than in place: the caller then parses in order, which reports exactly what it
/// always does. `deepestRegionDepth` gets the most regions that anything read was in.
LogicalResult parseWithDeferredBodies(const wrax::SourceMgr &sourceMgr, Block &parsed, const ParserConfig &config,
                                      unsigned &deepestRegionDepth) {
  QuietParallelAttempt attempt(config.getContext());
  std::deque<DeferredBody> bodies;
  std::deque<DeferredOps> runs;
  ParserState state(sourceMgr, sourceMgr.getMainFileID(), config);
  state.deferredBodies = &bodies;
  state.deferredOps = &runs;
  wrax::ThreadPool &pool = wrax::ThreadPool::getShared();
  unsigned deepestSetAside = 0;
  if (state.lex.getBuffer().size() >= kMinIndexedSkimBytes && pool.getNumWorkers()) {
    // The top level skims every byte it sets aside: a large buffer's stops are found on the
    // pool first, so that the skim goes from stop to stop.
    SkimIndex skimIndex;
    skimIndex.build(state.lex.getBuffer(), &pool);
    if (!skimIndex.empty()) state.lex.setSkimIndex(&skimIndex);
    deepestSetAside = parseTopLevelWhileReadingSetAside(state, parsed, attempt);
    state.lex.setSkimIndex(nullptr);
  } else {
    {
      OperationParser parser(state);
      if (failed(parser.parseTopLevel(&parsed))) return failure();
    }
    if (!attempt.succeeded() || state.deferralInvalid) return failure();
    deepestSetAside = parseSetAside(state, bodies, runs.begin(), runs.end(), attempt);
  }
  if (!attempt.succeeded()) return failure();
  spliceDeferredOperations(runs);
  deepestRegionDepth = std::max(state.deepestRegionDepth, deepestSetAside);
  return success();
}

/// Destroys the operations of `block`, which may use each other's values.
void clearOperations(Block &block) {
  block.dropAllReferences();
  while (!block.empty()) block.back().erase();
}

/// Parses the main buffer of `sourceMgr` into the empty block `parsed`. Nothing is verified.
/// `deepestRegionDepth`, when given, gets the most regions that any operation read was in.
LogicalResult parseInto(const wrax::SourceMgr &sourceMgr, Block &parsed, const ParserConfig &config,
                        unsigned *deepestRegionDepth = nullptr) {
  unsigned deepest = 0;
  if (!deepestRegionDepth) deepestRegionDepth = &deepest;
  // Bodies are set aside only for a context that may run threads, and never for completion,
  // which must stop where it is asked to. What a failed attempt read goes before the parse in
  // order.
  if (config.getContext()->isMultithreadingEnabled() && !config.getCodeCompleteContext()) {
    if (succeeded(parseWithDeferredBodies(sourceMgr, parsed, config, *deepestRegionDepth))) return success();
    clearOperations(parsed);
  }
  ParserState state(sourceMgr, sourceMgr.getMainFileID(), config);
  OperationParser parser(state);
  ParseResult result = parser.parseTopLevel(&parsed);
  *deepestRegionDepth = state.deepestRegionDepth;
  return result;
}

/// The most regions an operation read may have been in for the operations to go inside a module
/// without a look at them. The parser counts the regions it reads; the margin keeps the limit
/// even should a dialect's parse hook build some levels of regions of its own (a hook that builds
/// a region around what it read adds a level; thirty-two levels leave room for many). Deeply
/// nested text costs no walk through every operation then, short of the last levels.
constexpr unsigned kMaxRegionDepthKnownToFit = kMaxRegionNestingDepth - 32;

/// A source manager holding `source` as its main buffer.
std::unique_ptr<wrax::SourceMgr> makeSourceMgr(StringRef source, StringRef sourceName) {
  auto sourceMgr = std::make_unique<wrax::SourceMgr>();
  sourceMgr->AddNewSourceBuffer(wrax::MemoryBuffer::getMemBuffer(source, sourceName), SMLoc());
  return sourceMgr;
}

/// A source manager holding the file at `path`; null after reporting a file that cannot be read.
std::unique_ptr<wrax::SourceMgr> openFile(StringRef path, ZUVOContext *context) {
  std::string message;
  FailureOr<std::unique_ptr<wrax::MemoryBuffer>> file = wrax::MemoryBuffer::getFile(path, &message);
  if (failed(file)) {
    emitError(UnknownLoc::get(context)) << "could not open input file '" << path << "': " << message;
    return nullptr;
  }
  auto sourceMgr = std::make_unique<wrax::SourceMgr>();
  sourceMgr->AddNewSourceBuffer(std::move(*file), SMLoc());
  return sourceMgr;
}

StringRef getMainBufferName(const wrax::SourceMgr &sourceMgr) {
  return sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBufferIdentifier();
}
} // namespace

LogicalResult parseSourceFile(const wrax::SourceMgr &sourceMgr, Block *block, const ParserConfig &config) {
  Block parsed;
  if (failed(parseInto(sourceMgr, parsed, config))) return failure();
  if (config.shouldVerifyAfterParse())
    for (Operation &op : parsed)
      if (failed(verify(&op))) return failure();
  moveOperations(parsed, *block);
  return success();
}

LogicalResult parseSourceString(StringRef source, Block *block, const ParserConfig &config, StringRef sourceName) {
  return parseSourceFile(*makeSourceMgr(source, sourceName), block, config);
}

LogicalResult parseSourceFile(StringRef path, Block *block, const ParserConfig &config) {
  std::unique_ptr<wrax::SourceMgr> sourceMgr = openFile(path, config.getContext());
  return sourceMgr ? parseSourceFile(*sourceMgr, block, config) : failure();
}

OwningOpRef<ModuleOp> parseSourceFile(const wrax::SourceMgr &sourceMgr, const ParserConfig &config) {
  // Read straight into the body of the module that wraps the operations, so that they move
  // no more; a single top-level module is taken out of it, as the result itself.
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(config.getContext()));
  unsigned deepestRegionDepth = 0;
  if (failed(parseInto(sourceMgr, *module.get().getBody(), config, &deepestRegionDepth))) return nullptr;
  module.get()->setLoc(FileLineColLoc::get(config.getContext(), getMainBufferName(sourceMgr), 0, 0));
  module = takeBodyAsModule(std::move(module), deepestRegionDepth <= kMaxRegionDepthKnownToFit);
  if (!module) return nullptr;
  if (config.shouldVerifyAfterParse() && failed(verify(module.get()))) return nullptr;
  return module;
}

OwningOpRef<ModuleOp> parseSourceString(StringRef source, const ParserConfig &config, StringRef sourceName) {
  return parseSourceFile(*makeSourceMgr(source, sourceName), config);
}

OwningOpRef<ModuleOp> parseSourceFile(StringRef path, const ParserConfig &config) {
  std::unique_ptr<wrax::SourceMgr> sourceMgr = openFile(path, config.getContext());
  return sourceMgr ? parseSourceFile(*sourceMgr, config) : nullptr;
}

OwningOpRef<ModuleOp> parseSourceFileInWindows(const wrax::SourceMgr &sourceMgr, const ParserConfig &config,
                                               ParseWindowConsumer consume, size_t windowBytes) {
  ZUVOContext *context = config.getContext();
  if (config.getCodeCompleteContext()) return nullptr;
  QuietParallelAttempt attempt(context);
  std::deque<DeferredBody> bodies;
  std::deque<DeferredOps> runs;
  ParserState state(sourceMgr, sourceMgr.getMainFileID(), config);
  state.deferredBodies = &bodies;
  state.deferredOps = &runs;
  // Anything read in place at the top level would be read for nothing.
  state.onlySetAsideAtTopLevel = true;
  std::unordered_set<std::string_view> spellings;
  state.topLevelSpellings = &spellings;
  // Runs no larger than a window, so that a small window holds few operations.
  state.deferredRunBytes = std::min(state.deferredRunBytes, std::max<size_t>(windowBytes, 1));
  Block parsed;
  {
    OperationParser parser(state);
    if (failed(parser.parseTopLevel(&parsed))) return nullptr;
  }
  if (!attempt.succeeded() || state.deferralInvalid) return nullptr;
  // Every top-level operation must be in a run of the top level: nothing read in place there
  // (an operation defining names, a large one) and no body set aside. With two runs or more
  // there are two operations or more, which the module wraps whatever they are.
  if (!parsed.empty() || !bodies.empty() || runs.size() < 2) return nullptr;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].dest != &parsed || runs[i].after) return nullptr;
    if (i + 1 < runs.size() && runs[i].end != runs[i + 1].begin) return nullptr;
    // Inside the module the regions nest one level deeper than at the top level: read so, an
    // operation that would nest too deeply inside the module fails to parse.
    ++runs[i].regionDepth;
  }

  OwningOpRef<ModuleOp> module =
      ModuleOp::create(FileLineColLoc::get(context, getMainBufferName(sourceMgr), 0, 0));
  Block &body = *module.get().getBody();
  const wrax::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID());
  // The serial pass went through the whole text: a mapped file's pages go until each window
  // reads its own again.
  buffer.releasePages(0, buffer.getBufferSize());
  std::vector<Operation *> window;
  for (size_t first = 0; first < runs.size();) {
    // The first window holds an operation of every name spelled at the top level, so that a
    // consumer meets every kind of top-level operation there first (the bytecode writer numbers
    // the names of those with regions ahead of everything else).
    size_t last = first, bytes = 0;
    auto wantsMore = [&] {
      return last == first || bytes < windowBytes || (first == 0 && last <= state.lastRunWithNewSpelling);
    };
    while (last < runs.size() && wantsMore()) bytes += size_t(runs[last].end - runs[last].begin), ++last;
    RunIterator firstPiece = runs.begin() + ptrdiff_t(first), endPiece = runs.begin() + ptrdiff_t(last);
    (void)parseSetAside(state, bodies, firstPiece, endPiece, attempt, &body);
    if (!attempt.succeeded()) return nullptr;
    // The text read is not read again (a mapped file's pages of it can go).
    buffer.releasePages(size_t(firstPiece->begin - buffer.getBufferStart()),
                        size_t(std::prev(endPiece)->end - buffer.getBufferStart()));
    window.clear();
    for (RunIterator run = firstPiece; run != endPiece; ++run) {
      for (Operation &op : *run->ops) window.push_back(&op);
      body.spliceAdopted(body.end(), *run->ops);
      run->ops.reset();
    }
    if (failed(consume(module.get(), window, last == runs.size())) || !attempt.succeeded()) return nullptr;
    first = last;
  }
  return module;
}

namespace {
/// Runs `parse` over `text` alone and checks that it reads all of it (or reports how much it
/// read through `numRead`).
template <typename T>
T parseSymbol(StringRef text, ZUVOContext *context, size_t *numRead, function_ref<T(Parser &)> parse) {
  ParserConfig config(context, /*verifyAfterParse=*/false);
  std::unique_ptr<wrax::SourceMgr> sourceMgr = makeSourceMgr(text, "<string>");
  ParserState state(*sourceMgr, sourceMgr->getMainFileID(), config);
  Parser parser(state);
  T result = parse(parser);
  if (!result) return T();
  if (numRead) {
    *numRead = size_t(state.lastTokenEnd - state.lex.getBufferBegin());
    return result;
  }
  if (parser.getToken().isNot(Token::eof)) {
    (void)parser.emitError("unexpected text after the end of the value");
    return T();
  }
  return result;
}
} // namespace

Attribute parseAttribute(StringRef text, ZUVOContext *context, Type type, size_t *numRead) {
  return parseSymbol<Attribute>(text, context, numRead, [&](Parser &parser) { return parser.parseAttribute(type); });
}

Type parseType(StringRef text, ZUVOContext *context, size_t *numRead) {
  return parseSymbol<Type>(text, context, numRead, [](Parser &parser) { return parser.parseType(); });
}

} // namespace zuvo
