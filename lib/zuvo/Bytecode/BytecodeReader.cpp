#include "zuvo/Bytecode/BytecodeReader.h"

#include "BuiltinBytecode.h"
#include "EntryCoding.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeImplementation.h"
#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zuvo {

using namespace bytecode;
using namespace bytecode_detail;

bool isBytecode(StringRef buffer) { return bytecode::isBytecode(buffer); }

namespace {

/// The smallest encoding of an operation: name, mask and location, one byte each.
constexpr size_t kMinOperationSize = 3;
/// The same in the compact layout: template reference and location.
constexpr size_t kMinCompactOperationSize = 2;
/// Forward references get their placeholders from operations of this many results, so that a
/// reference costs a result slot rather than an operation.
constexpr unsigned kPlaceholdersPerOperation = 64;
/// Attribute and type texts are quoted in messages up to this length.
constexpr size_t kMaxQuotedTextSize = 80;

/// The values of the IR section by index, per scope: definitions, and placeholders for the
/// values used before they are defined, replaced when the definition comes. Versions below
/// kCompactIRVersion have one scope, the whole section. Only what the input really defines or
/// uses is allocated, never what a count in it declares.
class ValueTable {
public:
  explicit ValueTable(ZUVOContext *context) : context(context) {}
  ValueTable(const ValueTable &) = delete;
  ValueTable &operator=(const ValueTable &) = delete;
  ~ValueTable() { releasePlaceholders(); }

  /// Opens a scope of `count` values, inside the current one; `reserve` values are expected.
  void push(uint64_t count, size_t reserve) {
    scopes.push_back(Scope{count, values.size(), {}});
    size_t needed = values.size() + reserve;
    if (values.capacity() < needed) values.reserve(std::max(needed, 2 * values.capacity()));
  }
  /// Closes the innermost scope, forgetting its values.
  void pop() {
    values.resize(scopes.back().base);
    scopes.pop_back();
  }

  /// The number of values the innermost scope declares.
  uint64_t size() const { return scopes.back().count; }
  uint64_t getNumDefined() const { return values.size() - scopes.back().base; }
  /// The first index of the innermost scope used but not defined.
  std::optional<uint64_t> findUndefinedUse() const {
    std::optional<uint64_t> first;
    for (const auto &[index, value] : scopes.back().forward)
      if (!first || index < *first) first = index;
    return first;
  }

  /// The value `index` (below size()) of the innermost scope: its definition, or a placeholder
  /// until it is defined.
  Value use(uint64_t index) {
    Scope &scope = scopes.back();
    if (index < values.size() - scope.base) return values[scope.base + static_cast<size_t>(index)];
    Value &value = scope.forward[index];
    if (!value) value = makePlaceholder();
    return value;
  }

  /// Defines the next value of the innermost scope. The caller checks that one remains.
  void define(Value value) {
    Scope &scope = scopes.back();
    if (!scope.forward.empty()) [[unlikely]]
      resolveForwardUse(scope, value);
    values.push_back(value);
  }

  /// Frees the placeholders, cutting every use of them first.
  void releasePlaceholders() {
    for (Operation *placeholder : placeholders) {
      for (OpResult result : placeholder->getResults()) result.dropAllUses();
      placeholder->destroy();
    }
    placeholders.clear();
    nextPlaceholder = kPlaceholdersPerOperation;
  }

private:
  struct Scope {
    uint64_t count;
    size_t base;
    /// The values used before their definition, by index.
    std::unordered_map<uint64_t, Value> forward;
  };

  /// Replaces the placeholder of the value `value` defines in `scope`, if it was used before.
  [[gnu::noinline]] void resolveForwardUse(Scope &scope, Value value) {
    auto it = scope.forward.find(values.size() - scope.base);
    if (it == scope.forward.end()) return;
    it->second.replaceAllUsesWith(value);
    scope.forward.erase(it);
  }

  Value makePlaceholder() {
    if (nextPlaceholder == kPlaceholdersPerOperation) {
      SmallVector<Type, kPlaceholdersPerOperation> types(kPlaceholdersPerOperation, NoneType::get(context));
      OperationName name("builtin.unresolved_forward_reference", context);
      placeholders.push_back(Operation::create(UnknownLoc::get(context), name, types, {}, DictionaryAttr(), nullptr,
                                               {}, 0u));
      nextPlaceholder = 0;
    }
    return placeholders.back()->getResult(nextPlaceholder++);
  }

  ZUVOContext *context;
  /// The defined values of every open scope, the innermost last.
  std::vector<Value> values;
  std::vector<Scope> scopes;
  std::vector<Operation *> placeholders;
  unsigned nextPlaceholder = kPlaceholdersPerOperation;
};

/// Reads a block's header and arguments into `block`, defining the arguments in `values`;
/// `readLoc(refs, loc)` reads an argument's location. `compact` says whether the block is in the
/// compact layout; `numOps` receives its operation count. The arguments are carved out of
/// `arena` when there is one.
template <typename ReadLoc>
LogicalResult readBlockHeaderInto(EncodingReader &in, Block &block, const ReaderTables &tables, ValueTable &values,
                                  bool compact, OperationArena *arena, uint64_t &numOps, ReadLoc &&readLoc) {
  size_t offset = in.getOffset();
  uint64_t header;
  if (failed(in.readVarInt(header))) return failure();
  numOps = header >> 1;
  if (numOps > in.size() / (compact ? kMinCompactOperationSize : kMinOperationSize))
    return in.emitErrorAt(offset, "operation count ", numOps, " at offset ", offset, " exceeds what the remaining ",
                          in.size(), " bytes can hold");
  if (!(header & 1)) return success();
  uint64_t numArguments;
  if (failed(in.readCount(numArguments, 2, "block argument"))) return failure();
  if (numArguments > values.size() - values.getNumDefined())
    return in.emitErrorAt(offset, "block at offset ", offset, " defines more values than ",
                          compact ? "its scope declares" : "the IR section declares");
  EntryReader refs(in, tables, tables.getNumEntries());
  block.reserveArguments(block.getNumArguments() + unsigned(numArguments));
  for (uint64_t i = 0; i < numArguments; ++i) {
    Type type;
    LocationAttr loc;
    if (failed(refs.readType(type)) || failed(readLoc(refs, loc))) return failure();
    values.define(arena ? block.addArgument(type, loc, *arena) : block.addArgument(type, loc));
  }
  return success();
}

/// Moves every operation of `from` to the end of `to`.
void moveOperations(Block &from, Block &to);

struct ScopeSpan;
struct DeferredRegions;

/// Reads one file into a block.
class FileReader {
public:
  FileReader(StringRef buffer, const ParserConfig &config, StringRef sourceName)
      : buffer(buffer), config(config), context(config.getContext()), tables(context, sourceName, 0),
        values(context) {}

  /// Reads the whole file into `top`, which must be empty; on failure `top` may hold a part.
  LogicalResult read(Block &top);
  /// Reads a file of the compact layout into `top`, which must be empty, with the bodies of
  /// the operations of the module's block (see CompactReader::isInModuleBlock) set aside in
  /// `bodies`, to be read from `section` (the IR section) apart. `spans` receives what the skim
  /// of the section found, which the bodies point into. Fails for the older layouts too.
  LogicalResult readLeavingModuleBodies(Block &top, EncodingReader &section, std::vector<ScopeSpan> &spans,
                                        std::vector<DeferredRegions> &bodies);

private:
  /// Reads the header and every section before the IR; `ir` receives the IR section. A file
  /// of a version below `minVersion` fails once its header is read, reporting nothing.
  LogicalResult readUpToIR(EncodingReader &ir, uint64_t minVersion = 0);
  LogicalResult readDialectSection(EncodingReader payload);
  LogicalResult readAttrTypeSection(EncodingReader payload);
  /// Where an entry of the attribute and type table lies, and what its header says.
  struct EntryBytes {
    size_t offset = 0;
    ArrayRef<uint8_t> bytes;
    uint64_t dialectIndex = 0;
    bool isType = false;
    bool custom = false;
  };
  /// Reads the header of entry `index` and passes over its bytes.
  LogicalResult readAttrTypeEntryBytes(uint64_t index, EncodingReader &payload, EntryBytes &entry);
  /// The value of entry `index` (the storage of its attribute or type), read from its bytes in
  /// `payload`; null after an error.
  const void *readAttrTypeEntry(uint64_t index, const EncodingReader &payload, const EntryBytes &entry);
  const void *readTextEntry(uint64_t index, bool isType, StringRef text, size_t offset);
  /// Reads the `numEntries` entries of the table, which start at `payload`, in order, and
  /// checks that nothing follows them.
  LogicalResult readAttrTypeEntriesInOrder(EncodingReader payload, uint64_t numEntries);
  /// Reads the headers of the `numEntries` entries of the table, which start at `payload`, and
  /// makes the table take them unread: from then on, each entry is read where it is first
  /// referred to, on any thread, until finishSharedEntries. Nothing is reported; a failure
  /// means that the table is to be read again in order.
  LogicalResult startSharedEntries(EncodingReader &payload, uint64_t numEntries);
  /// Reads on the pool the entries that no one referred to yet and ends the reading of entries
  /// where they are referred to. Nothing is reported; a failure means that the table is to be
  /// read again in order.
  LogicalResult finishSharedEntries();
  /// Reads entry `index` of a table shared by several threads and publishes it.
  LogicalResult readSharedEntry(uint64_t index);
  /// When the entries of the table are read where they are referred to, reads the rest; when
  /// that fails, reads the table again in order, reporting what is wrong with it as reading it
  /// before the sections after it would.
  LogicalResult completeAttrTypeTable();
  LogicalResult readPropertiesSection(EncodingReader payload);
  LogicalResult readIRSection(EncodingReader payload, Block &top);
  /// Reads the header of the top-level block, which has no arguments, and its operation count,
  /// each operation taking at least `minOpSize` bytes.
  LogicalResult readTopLevelHeader(EncodingReader &payload, size_t minOpSize, uint64_t &numOps);

  LogicalResult readRegion(EncodingReader &in, Region &region, unsigned depth);
  /// Reads a region's block count and creates its blocks, before they are read: successors may
  /// name any of them.
  LogicalResult readRegionBlocks(EncodingReader &in, Region &region, SmallVectorImpl<Block *> &blocks);
  /// Reads a block's header and arguments into `block`; `numOps` receives its operation count.
  LogicalResult readBlockHeader(EncodingReader &in, Block &block, uint64_t &numOps);
  LogicalResult readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth);
  LogicalResult readOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth);
  /// Reads an operation up to its regions, creates it at the end of `block` and defines its
  /// results; null after an error. Kept apart from the recursion through regions, so that the
  /// frames of nested regions stay small.
  Operation *createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, bool inRegion,
                             unsigned &numRegions);
  /// Reads the properties entry `index` of an operation `name` into `state` (through the
  /// operation's bytecode interface) or into `propertiesAttr`.
  /// `state` is needed only when the operation has the interface.
  LogicalResult readOperationProperties(uint64_t index, OperationName name, OperationState *state,
                                        Attribute &propertiesAttr);

  // The compact layout.
  friend class CompactReader;
  /// The fields an operation of the compact layout takes from its template.
  struct OpTemplate {
    OperationName name;
    uint8_t mask;
    DictionaryAttr attrs;
    uint64_t properties;
    size_t firstType;
    uint64_t numResults;
    uint64_t numOperands;
    uint64_t numSuccessors;
    uint64_t numRegions;
  };
  /// Whether an IR section of `size` bytes in the compact layout is read in parallel.
  bool readsInParallel(size_t size) const;
  /// Reads the IR section in the compact layout: in parallel when the context runs threads and
  /// the section is large, or else (and whenever the parallel read fails) in order.
  LogicalResult readCompactIRSection(EncodingReader payload, Block &top);
  /// The parallel read: a skim of the whole section finds the bodies and the runs of operations
  /// that can be read apart; the operations outside them are read in order, and they on the
  /// pool. Nothing is reported; a failure means that the section is to be read again in order.
  LogicalResult readCompactIRSectionInParallel(EncodingReader payload, Block &top);
  /// Reads the template that starts at `in` and appends it to the templates.
  LogicalResult readTemplate(EncodingReader &in);

  bool allowsUnregistered() const {
    return config.allowsUnregisteredDialects() || context->allowsUnregisteredDialects();
  }

  StringRef buffer;
  const ParserConfig &config;
  ZUVOContext *context;
  ReaderTables tables;
  std::vector<Dialect *> dialects;
  std::vector<StringRef> dialectNames;
  std::vector<OperationName> opNames;
  EncodingReader propertiesSection;
  std::vector<ArrayRef<uint8_t>> propertyEntries;
  /// Whether the entries of the attribute and type table may be left unread until the IR is
  /// read: so when the IR is read in parallel, whose skim then goes beside the reading of the
  /// entries on the pool, reading those it needs itself.
  bool mayReadEntriesOnDemand = false;
  /// While the table is shared by several threads (between startSharedEntries and
  /// finishSharedEntries): where its entries lie, and whether it is read on demand.
  std::vector<EntryBytes> sharedEntries;
  /// How far the entries of the table are read.
  enum class EntriesState {
    Read,
    /// Each is read where it is first referred to (the table is shared).
    OnDemand,
    /// Reading them on demand failed: the table is empty, to be read again in order.
    ToReadAgain,
  };
  EntriesState entriesState = EntriesState::Read;
  /// The table's payload after its count, and the count, to read it again in order.
  EncodingReader attrTypeEntries;
  uint64_t numAttrTypeEntries = 0;
  /// Set when a thread left an entry unread for nesting too deep: whatever the reader of the
  /// entry that refers to it makes of the failure, the reading beside others is spoiled.
  std::atomic<bool> sharedEntriesSpoiled{false};
  /// What the shared table calls to read an entry.
  struct SharedEntryReader {
    FileReader *file;
    LogicalResult operator()(uint64_t index) const { return file->readSharedEntry(index); }
  } sharedEntryReader{this};
  ValueTable values;
  /// The templates of the compact layout in the order they are defined, the result types they
  /// list, and where each one's bytes end.
  std::vector<OpTemplate> templates;
  std::vector<Type> templateTypes;
  std::vector<size_t> templateEnds;
  /// For each template, the number of value and block references an operation of it takes
  /// when it may be skimmed as a plain operation (no regions, few results), else kNotPlain.
  std::vector<uint8_t> templatePlainRefs;
  static constexpr uint8_t kNotPlain = 0xff;
};

LogicalResult FileReader::read(Block &top) {
  EncodingReader ir;
  if (failed(readUpToIR(ir))) return failure();
  LogicalResult result =
      tables.getVersion() >= kCompactIRVersion ? readCompactIRSection(ir, top) : readIRSection(ir, top);
  values.releasePlaceholders();
  return result;
}

LogicalResult FileReader::readUpToIR(EncodingReader &ir, uint64_t minVersion) {
  EncodingReader file(buffer, tables.getErrorCallback(), "bytecode file");
  BytecodeHeader header;
  if (failed(readHeader(file, header))) return failure();
  tables.setVersion(header.version);
  if (header.version < minVersion) return failure();

  SectionTable sections;
  if (failed(sections.read(file))) return failure();
  // A section left out reads as an empty table.
  if (sections.contains(Section::String)) {
    EncodingReader strings = sections.get(Section::String);
    if (failed(tables.strings.initialize(strings))) return failure();
  }
  mayReadEntriesOnDemand = minVersion == 0 && header.version >= kCompactIRVersion && sections.contains(Section::IR) &&
                           readsInParallel(sections.get(Section::IR).size());
  if ((sections.contains(Section::Dialect) && failed(readDialectSection(sections.get(Section::Dialect)))) ||
      (sections.contains(Section::AttrType) && failed(readAttrTypeSection(sections.get(Section::AttrType)))))
    return failure();
  if (entriesState == EntriesState::OnDemand) {
    // What the properties section says is reported only once the table is known to be read
    // without an error, as when it is read first.
    QuietParallelAttempt quiet(context);
    if ((!sections.contains(Section::Properties) ||
         succeeded(readPropertiesSection(sections.get(Section::Properties)))) &&
        quiet.succeeded())
      return sections.getRequired(Section::IR, ir);
    propertyEntries.clear();
  }
  if (failed(completeAttrTypeTable())) return failure();
  return failure(
      (sections.contains(Section::Properties) && failed(readPropertiesSection(sections.get(Section::Properties)))) ||
      failed(sections.getRequired(Section::IR, ir)));
}

//===----------------------------------------------------------------------------------------===//
// Dialects and operation names
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readDialectSection(EncodingReader payload) {
  uint64_t numDialects;
  if (failed(payload.readCount(numDialects, 1, "dialect"))) return failure();
  dialects.reserve(static_cast<size_t>(numDialects));
  dialectNames.reserve(static_cast<size_t>(numDialects));
  for (uint64_t i = 0; i < numDialects; ++i) {
    StringRef ns;
    if (failed(tables.strings.readString(payload, ns))) return failure();
    // A dialect that cannot be loaded is fine as long as nothing needs it.
    dialects.push_back(Dialect::isValidNamespace(ns) ? context->getOrLoadDialect(ns) : nullptr);
    dialectNames.push_back(ns);
  }

  uint64_t numOpNames;
  if (failed(payload.readCount(numOpNames, 2, "operation name"))) return failure();
  opNames.reserve(static_cast<size_t>(numOpNames));
  for (uint64_t i = 0; i < numOpNames; ++i) {
    size_t offset = payload.getOffset();
    uint64_t dialectIndex;
    StringRef name;
    if (failed(payload.readIndex(dialects.size(), dialectIndex, "dialect")) ||
        failed(tables.strings.readString(payload, name)))
      return failure();
    StringRef ns = name.substr(0, name.find('.'));
    if (name.find('.') == StringRef::npos) ns = "";
    if (name.empty() || ns != dialectNames[dialectIndex]) {
      tables.emitErrorAt(offset) << "operation name '" << name << "' at offset " << uint64_t(offset)
                                 << " does not belong to dialect '" << dialectNames[dialectIndex] << "'";
      return failure();
    }
    OperationName opName(name, context);
    if (!opName.isRegistered() && !allowsUnregistered()) {
      Dialect *dialect = opName.getDialect();
      if (!dialect || !dialect->allowsUnknownOperations()) {
        InFlightDiagnostic diag = tables.emitErrorAt(offset);
        diag << "operation '" << name << "' is not registered";
        if (!dialect) diag << " (its dialect '" << ns << "' is not loaded)";
        return failure();
      }
    }
    opNames.push_back(opName);
  }
  return payload.expectEnd();
}

//===----------------------------------------------------------------------------------------===//
// Attributes and types
//===----------------------------------------------------------------------------------------===//

/// Below this many entries, the attribute and type table is read in order: the pool would cost
/// more than it saves.
constexpr uint64_t kMinParallelEntries = 1024;
/// How deep a thread reading entries beside others may nest the reading of entries that the
/// one it reads refers to and no thread has read yet. A longer chain of such references is left
/// to the reading in order.
constexpr unsigned kMaxSharedEntryNesting = 32;

LogicalResult FileReader::readAttrTypeSection(EncodingReader payload) {
  uint64_t numEntries;
  if (failed(payload.readCount(numEntries, 2, "attribute and type entry"))) return failure();
  tables.reserveEntries(static_cast<size_t>(numEntries));
  attrTypeEntries = payload;
  numAttrTypeEntries = numEntries;
  if (numEntries >= kMinParallelEntries && context->isMultithreadingEnabled() &&
      wrax::ThreadPool::getShared().getNumWorkers()) {
    EncodingReader attempt = payload;
    if (mayReadEntriesOnDemand) {
      // Trailing bytes are reported once the entries are read.
      if (succeeded(startSharedEntries(attempt, numEntries)) && attempt.empty()) {
        entriesState = EntriesState::OnDemand;
        return success();
      }
      if (!sharedEntries.empty()) tables.finishSharedEntries(/*succeeded=*/false);
      sharedEntries.clear();
    } else if (succeeded(startSharedEntries(attempt, numEntries)) && succeeded(finishSharedEntries())) {
      return attempt.expectEnd();
    }
    // The reading in order reports what is wrong.
  }
  return readAttrTypeEntriesInOrder(payload, numEntries);
}

LogicalResult FileReader::readAttrTypeEntriesInOrder(EncodingReader payload, uint64_t numEntries) {
  for (uint64_t i = 0; i < numEntries; ++i) {
    EntryBytes entry;
    if (failed(readAttrTypeEntryBytes(i, payload, entry))) return failure();
    const void *storage = readAttrTypeEntry(i, payload, entry);
    if (!storage) return failure();
    if (entry.isType) tables.addType(Type::getFromOpaquePointer(storage));
    else tables.addAttribute(Attribute::getFromOpaquePointer(storage));
  }
  return payload.expectEnd();
}

LogicalResult FileReader::readSharedEntry(uint64_t index) {
  // Each thread counts how deep it nests the reading of entries referred to.
  static thread_local unsigned nesting = 0;
  if (nesting == kMaxSharedEntryNesting) {
    sharedEntriesSpoiled.store(true, std::memory_order_relaxed);
    return failure();
  }
  ++nesting;
  const void *storage = readAttrTypeEntry(index, attrTypeEntries, sharedEntries[index]);
  --nesting;
  if (!storage) return failure();
  tables.publishEntry(index, storage);
  return success();
}

LogicalResult FileReader::startSharedEntries(EncodingReader &payload, uint64_t numEntries) {
  QuietParallelAttempt quiet(context);
  sharedEntries.assign(static_cast<size_t>(numEntries), EntryBytes());
  sharedEntriesSpoiled.store(false, std::memory_order_relaxed);
  tables.startSharedEntries(sharedEntryReader);
  for (size_t i = 0; i < sharedEntries.size(); ++i) {
    if (failed(readAttrTypeEntryBytes(i, payload, sharedEntries[i]))) {
      tables.finishSharedEntries(/*succeeded=*/false);
      sharedEntries.clear();
      return failure();
    }
    tables.addUnreadEntry(sharedEntries[i].isType);
  }
  return success(quiet.succeeded());
}

LogicalResult FileReader::finishSharedEntries() {
  QuietParallelAttempt attempt(context);
  // Only the entries that no one read yet are left to read: after the operations that refer
  // to them, mostly none or a few, which do not wake the pool.
  std::vector<uint64_t> unread;
  for (uint64_t i = 0; i < sharedEntries.size(); ++i)
    if (!tables.isPublished(i)) unread.push_back(i);
  if (unread.size() < kMinParallelEntries) {
    for (uint64_t index : unread)
      if (failed(readSharedEntry(index))) {
        attempt.fail();
        break;
      }
  } else {
    attempt.parallelFor(unread.size(), [&](size_t begin, size_t end) -> LogicalResult {
      for (size_t i = begin; i < end; ++i)
        if (!tables.isPublished(unread[i]) && failed(readSharedEntry(unread[i]))) return failure();
      return success();
    });
  }
  bool succeeded = attempt.succeeded() && !sharedEntriesSpoiled.load(std::memory_order_relaxed);
  tables.finishSharedEntries(succeeded);
  sharedEntries.clear();
  if (entriesState == EntriesState::OnDemand) entriesState = succeeded ? EntriesState::Read : EntriesState::ToReadAgain;
  return success(succeeded);
}

LogicalResult FileReader::completeAttrTypeTable() {
  if (entriesState == EntriesState::OnDemand) (void)finishSharedEntries();
  if (entriesState != EntriesState::ToReadAgain) return success();
  entriesState = EntriesState::Read;
  return readAttrTypeEntriesInOrder(attrTypeEntries, numAttrTypeEntries);
}

LogicalResult FileReader::readAttrTypeEntryBytes(uint64_t index, EncodingReader &payload, EntryBytes &entry) {
  entry.offset = payload.getOffset();
  uint64_t header, size;
  if (failed(payload.readVarInt(header)) || failed(payload.readVarInt(size)) ||
      failed(payload.readBytes(size, entry.bytes)))
    return failure();
  entry.dialectIndex = header >> 2;
  entry.isType = (header >> 1) & 1;
  entry.custom = header & 1;
  if (entry.dialectIndex >= dialects.size()) {
    tables.emitErrorAt(entry.offset) << (entry.isType ? "type" : "attribute") << " entry " << index << " at offset "
                                     << uint64_t(entry.offset) << " names dialect " << entry.dialectIndex << " of "
                                     << uint64_t(dialects.size());
    return failure();
  }
  return success();
}

const void *FileReader::readAttrTypeEntry(uint64_t index, const EncodingReader &payload, const EntryBytes &bytes) {
  size_t offset = bytes.offset;
  bool isType = bytes.isType;
  StringRef what = isType ? "type" : "attribute";
  if (!bytes.custom) {
    StringRef text(reinterpret_cast<const char *>(bytes.bytes.data()), bytes.bytes.size());
    return readTextEntry(index, isType, text, offset);
  }

  EncodingReader entry = payload.getSubReader(bytes.bytes, "attribute and type entry");
  EntryReader reader(entry, tables, index);
  unsigned errorsBefore = tables.getNumErrors();
  StringRef ns = dialectNames[bytes.dialectIndex];
  Dialect *dialect = dialects[bytes.dialectIndex];
  Attribute attr;
  Type type;
  if (ns == "builtin") {
    if (isType) type = readBuiltinType(reader);
    else attr = readBuiltinAttribute(reader);
  } else if (const auto *iface = dialect ? dialect->getRegisteredInterface<BytecodeDialectInterface>() : nullptr) {
    if (isType) type = iface->readType(reader);
    else attr = iface->readAttribute(reader);
  } else {
    tables.emitErrorAt(offset) << what << " entry " << index << " at offset " << uint64_t(offset) << " of dialect '"
                               << ns << "' has an encoding that "
                               << (dialect ? "the dialect cannot read" : "needs the dialect, which is not loaded");
    return nullptr;
  }
  if (!attr && !type) {
    if (tables.getNumErrors() == errorsBefore)
      tables.emitErrorAt(offset) << "cannot read " << what << " entry " << index << " at offset " << uint64_t(offset);
    return nullptr;
  }
  if (failed(entry.expectEnd())) return nullptr;
  return isType ? type.getAsOpaquePointer() : attr.getAsOpaquePointer();
}

const void *FileReader::readTextEntry(uint64_t index, bool isType, StringRef text, size_t offset) {
  // The textual parser reports at positions of its own string; its first message is folded into
  // one error at the entry. Only this thread's diagnostics are taken.
  std::optional<std::string> parserMessage;
  Attribute attr;
  Type type;
  {
    ScopedThreadDiagnosticHandler capture(context, [&](Diagnostic &diag) {
      if (!parserMessage) parserMessage = diag.str();
      return success();
    });
    if (isType) type = parseType(text, context);
    else attr = parseAttribute(text, context);
  }
  if (isType ? !type : !attr) {
    InFlightDiagnostic diag = tables.emitErrorAt(offset);
    diag << "cannot parse the " << (isType ? "type" : "attribute") << " of entry " << index << " at offset "
         << uint64_t(offset) << " ('";
    diag << (text.size() > kMaxQuotedTextSize ? text.take_front(kMaxQuotedTextSize).str() + "..." : text.str()) << "')";
    if (parserMessage) diag << ": " << *parserMessage;
    return nullptr;
  }
  return isType ? type.getAsOpaquePointer() : attr.getAsOpaquePointer();
}

//===----------------------------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readPropertiesSection(EncodingReader payload) {
  propertiesSection = payload;
  uint64_t count;
  if (failed(payload.readCount(count, 1, "properties entry"))) return failure();
  propertyEntries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size;
    ArrayRef<uint8_t> bytes;
    if (failed(payload.readVarInt(size)) || failed(payload.readBytes(size, bytes))) return failure();
    propertyEntries.push_back(bytes);
  }
  return payload.expectEnd();
}

LogicalResult FileReader::readOperationProperties(uint64_t index, OperationName name, OperationState *state,
                                                  Attribute &propertiesAttr) {
  EncodingReader entry = propertiesSection.getSubReader(propertyEntries[index], "properties entry");
  EntryReader reader(entry, tables, tables.getNumEntries());
  if (auto *iface = name.getInterface<BytecodeOpInterface>()) {
    unsigned errorsBefore = tables.getNumErrors();
    if (!state || failed(iface->readProperties(reader, *state))) {
      if (tables.getNumErrors() == errorsBefore)
        reader.emitError() << "cannot read the properties of '" << name.getStringRef() << "'";
      return failure();
    }
  } else if (failed(reader.readAttribute(propertiesAttr))) {
    return failure();
  }
  return entry.expectEnd();
}

//===----------------------------------------------------------------------------------------===//
// The IR
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readTopLevelHeader(EncodingReader &payload, size_t minOpSize, uint64_t &numOps) {
  size_t blockOffset = payload.getOffset();
  uint64_t header;
  if (failed(payload.readVarInt(header))) return failure();
  if (header & 1) return payload.emitErrorAt(blockOffset, "the top-level block at offset ", blockOffset, " has arguments");
  numOps = header >> 1;
  if (numOps > payload.size() / minOpSize)
    return payload.emitErrorAt(blockOffset, "operation count ", numOps, " at offset ", blockOffset,
                               " exceeds what the remaining ", payload.size(), " bytes can hold");
  return success();
}

LogicalResult FileReader::readIRSection(EncodingReader payload, Block &top) {
  uint64_t numValues;
  if (failed(payload.readCount(numValues, 1, "value"))) return failure();
  values.push(numValues, static_cast<size_t>(numValues));
  uint64_t numOps;
  if (failed(readTopLevelHeader(payload, kMinOperationSize, numOps))) return failure();
  for (uint64_t i = 0; i < numOps; ++i) {
    unsigned numRegions = 0;
    Operation *op = createOperation(payload, top, {}, /*inRegion=*/false, numRegions);
    if (!op) return failure();
    for (unsigned r = 0; r < numRegions; ++r)
      if (failed(readRegion(payload, op->getRegion(r), 1))) return failure();
  }
  if (failed(payload.expectEnd())) return failure();

  if (std::optional<uint64_t> undefined = values.findUndefinedUse()) {
    tables.emitErrorAt(payload.getOffset()) << "value " << *undefined << " is used but never defined";
    return failure();
  }
  if (values.getNumDefined() != values.size()) {
    tables.emitErrorAt(payload.getOffset()) << "the IR section declares " << values.size() << " values but defines "
                                            << values.getNumDefined();
    return failure();
  }
  return success();
}

LogicalResult FileReader::readRegionBlocks(EncodingReader &in, Region &region, SmallVectorImpl<Block *> &blocks) {
  uint64_t numBlocks;
  if (failed(in.readCount(numBlocks, 1, "block"))) return failure();
  blocks.reserve(static_cast<size_t>(numBlocks));
  for (uint64_t i = 0; i < numBlocks; ++i) {
    auto *block = new Block();
    region.push_back(block);
    blocks.push_back(block);
  }
  return success();
}

LogicalResult FileReader::readRegion(EncodingReader &in, Region &region, unsigned depth) {
  if (depth > kMaxRegionNestingDepth)
    return in.emitError("regions nest deeper than ", kMaxRegionNestingDepth, " levels at offset ", in.getOffset());
  SmallVector<Block *, 4> regionBlocks;
  if (failed(readRegionBlocks(in, region, regionBlocks))) return failure();
  for (Block *block : regionBlocks)
    if (failed(readBlock(in, *block, regionBlocks, depth))) return failure();
  return success();
}

LogicalResult FileReader::readBlockHeader(EncodingReader &in, Block &block, uint64_t &numOps) {
  return readBlockHeaderInto(in, block, tables, values, /*compact=*/false, /*arena=*/nullptr, numOps,
                             [&](EntryReader &refs, LocationAttr &loc) { return refs.readLocation(loc); });
}

LogicalResult FileReader::readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth) {
  uint64_t numOps;
  if (failed(readBlockHeader(in, block, numOps))) return failure();
  for (uint64_t i = 0; i < numOps; ++i)
    if (failed(readOperation(in, block, regionBlocks, depth))) return failure();
  return success();
}

LogicalResult FileReader::readOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                        unsigned depth) {
  unsigned numRegions = 0;
  Operation *op = createOperation(in, block, regionBlocks, /*inRegion=*/true, numRegions);
  if (!op) return failure();
  for (unsigned r = 0; r < numRegions; ++r)
    if (failed(readRegion(in, op->getRegion(r), depth + 1))) return failure();
  return success();
}

Operation *FileReader::createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                       bool inRegion, unsigned &numRegions) {
  size_t offset = in.getOffset();
  EntryReader refs(in, tables, tables.getNumEntries());
  uint64_t nameIndex;
  if (failed(in.readIndex(opNames.size(), nameIndex, "operation name"))) return nullptr;
  OperationName name = opNames[nameIndex];
  size_t maskOffset = in.getOffset();
  uint8_t mask;
  if (failed(in.readByte(mask))) return nullptr;
  if (mask & ~OpMask::kKnownBits)
    return (void)in.emitErrorAt(maskOffset, "invalid operation mask ", unsigned(mask), " at offset ", maskOffset),
           nullptr;
  LocationAttr loc;
  if (failed(refs.readLocation(loc))) return nullptr;

  DictionaryAttr attrs;
  if ((mask & OpMask::kHasAttrs) && failed(refs.readAttribute(attrs))) return nullptr;

  OperationState state(loc, name);
  Attribute propertiesAttr;
  size_t propertiesOffset = in.getOffset();
  if (mask & OpMask::kHasProperties) {
    uint64_t index;
    if (failed(in.readIndex(propertyEntries.size(), index, "properties entry")) ||
        failed(readOperationProperties(index, name, &state, propertiesAttr)))
      return nullptr;
  }

  SmallVector<Type, 4> resultTypes;
  if (mask & OpMask::kHasResults) {
    size_t countOffset = in.getOffset();
    uint64_t numResults;
    if (failed(in.readCount(numResults, 1, "result"))) return nullptr;
    if (numResults > values.size() - values.getNumDefined())
      return (void)in.emitErrorAt(countOffset, "operation at offset ", offset,
                                  " defines more values than the IR section declares"),
             nullptr;
    resultTypes.reserve(static_cast<size_t>(numResults));
    for (uint64_t i = 0; i < numResults; ++i) {
      Type type;
      if (failed(refs.readType(type))) return nullptr;
      resultTypes.push_back(type);
    }
  }

  SmallVector<Value, 4> operands;
  if (mask & OpMask::kHasOperands) {
    uint64_t numOperands;
    if (failed(in.readCount(numOperands, 1, "operand"))) return nullptr;
    operands.reserve(static_cast<size_t>(numOperands));
    for (uint64_t i = 0; i < numOperands; ++i) {
      uint64_t index;
      if (failed(in.readIndex(values.size(), index, "value"))) return nullptr;
      operands.push_back(values.use(index));
    }
  }

  SmallVector<Block *, 2> successors;
  if (mask & OpMask::kHasSuccessors) {
    if (!inRegion)
      return (void)in.emitErrorAt(offset, "top-level operation at offset ", offset, " has successors"), nullptr;
    uint64_t numSuccessors;
    if (failed(in.readCount(numSuccessors, 1, "successor"))) return nullptr;
    for (uint64_t i = 0; i < numSuccessors; ++i) {
      uint64_t index;
      if (failed(in.readIndex(regionBlocks.size(), index, "block"))) return nullptr;
      successors.push_back(regionBlocks[index]);
    }
  }

  numRegions = 0;
  if (mask & OpMask::kHasRegions) {
    uint64_t count;
    if (failed(in.readCount(count, 1, "region"))) return nullptr;
    numRegions = static_cast<unsigned>(count);
  }

  Operation *op = Operation::create(loc, name, resultTypes, operands, DictionaryAttr(),
                                    state.hasProperties() ? state.getRawProperties() : OpaqueProperties(nullptr),
                                    successors, numRegions);
  if (propertiesAttr) {
    unsigned errorsBefore = tables.getNumErrors();
    if (failed(op->setPropertiesFromAttribute(propertiesAttr, [&] { return tables.emitErrorAt(propertiesOffset); }))) {
      if (tables.getNumErrors() == errorsBefore)
        tables.emitErrorAt(propertiesOffset) << "invalid properties for '" << name.getStringRef() << "'";
      op->destroy();
      return nullptr;
    }
  }
  if (attrs) op->setDiscardableAttrs(attrs);
  block.push_back(op);
  for (OpResult result : op->getResults()) values.define(result);
  return op;
}

//===----------------------------------------------------------------------------------------===//
// The IR in the compact layout
//===----------------------------------------------------------------------------------------===//

/// Where the inline locations stand: what the next one is relative to.
struct InlineLocState {
  StringAttr file;
  unsigned line = 0;
  unsigned column = 0;
  bool operator==(const InlineLocState &) const = default;
};

/// The regions of an operation that opens a value scope, as a skim of the section found them:
/// where their bytes begin (at the scope's value count) and end, and the state of the stream at
/// both ends. Nothing inside can refer to a value outside, so the regions can be read apart
/// from everything else once these states are known.
struct ScopeSpan {
  size_t begin = 0;
  size_t end = 0;
  size_t templatesAtBegin = 0;
  size_t templatesAtEnd = 0;
  InlineLocState locAtBegin;
  InlineLocState locAtEnd;
  /// The nesting depth the regions are read at.
  unsigned depth = 0;
  /// Whether an operation inside opens a scope too: only spans without one are read apart, so
  /// that the bodies read apart never overlap.
  bool holdsScopes = false;
  /// The operations in the regions, at every depth.
  size_t numOps = 0;
};

/// A body set aside to be read apart: the operation, made without its regions' contents, and
/// the span of its regions.
struct DeferredRegions {
  Operation *op;
  const ScopeSpan *span;
};

/// A place in the stream, with what the meaning of what follows it depends on there besides
/// the values of the open scopes.
struct StreamPoint {
  size_t offset = 0;
  size_t numTemplates = 0;
  InlineLocState loc;
  bool operator==(const StreamPoint &) const = default;
};

/// Consecutive operations of one block, as a skim found them, that can be read apart from
/// everything else, headers and all: none takes or defines a value of the scope around it or
/// names a block, and the regions of each, if it has any, hold a value scope of their own.
struct OpRun {
  StreamPoint begin;
  StreamPoint end;
  uint64_t numOps = 0;
  /// The nesting depth of the block the operations belong to (0 for the top level).
  unsigned depth = 0;
  /// The operations of the run with those nested in them.
  size_t numAllOps = 0;
};

/// A run set aside: it is read into a block of its own, whose operations then go into `block`
/// right after `after` (at its front when null), which the reading in order made before the
/// run's operations.
struct DeferredRun {
  Block *block;
  Operation *after;
  const OpRun *run;
};

/// Reads the compact layout on from some point of the stream, keeping what the stream's meaning
/// depends on there: the values of the open scopes, the location state, and how many templates
/// are defined so far. The reading in order has one; each reader of bodies and runs on the pool
/// has its own. What they share (the file's tables, names, properties entries and templates) is
/// only read while several run.
class CompactReader {
public:
  /// `onPool`: the reader runs beside others, and must not fill the tables' caches.
  CompactReader(FileReader &file, bool onPool)
      : file(file), tables(file.tables), onPool(onPool), values(file.context) {}

  /// Reads the whole section into `top`.
  LogicalResult readSection(EncodingReader payload, Block &top);
  /// Walks the whole section without making operations: defines the templates, and appends the
  /// span of every operation that opens a scope to `spans`, in the order of the operations.
  /// `numOps` receives the number of operations. It does not check all that the reading does,
  /// and reports only some of it: what counts is whether it succeeds.
  LogicalResult skimSection(EncodingReader payload, std::vector<ScopeSpan> &spans, size_t &numOps);
  /// From now on, the regions of an operation whose span in `spans` (what the skim found, which
  /// defined every template) holds no other scope are not read but appended to `bodies`.
  void deferBodies(const std::vector<ScopeSpan> &allSpans, std::vector<DeferredRegions> &deferred) {
    spans = &allSpans;
    bodies = &deferred;
  }
  /// The same for the regions of every operation that opens a scope directly in the block of
  /// the module the file is read as (see isInModuleBlock), whatever they hold.
  void deferModuleBodies(const std::vector<ScopeSpan> &allSpans, std::vector<DeferredRegions> &deferred) {
    deferBodies(allSpans, deferred);
    defersModuleBodies = true;
  }
  /// Reads a body that was set aside, from `section` (a reader of the whole section), its
  /// regions counted `extraDepth` levels deeper than where they lie in the file.
  LogicalResult readBody(EncodingReader section, const DeferredRegions &body, unsigned extraDepth = 0);

  /// Makes the next skim also append to `found` the runs of operations that can be read apart
  /// (see OpRun), in the order of the stream: runs of small operations, so that many small
  /// bodies can go on the pool in a few pieces, and every operation whose regions hold no other
  /// scope, alone or with small ones. A run holds no other run.
  void collectRuns(std::vector<OpRun> &found) { runsFound = &found; }
  /// From now on, the runs in `allRuns` (what the skim found) are not read but appended to
  /// `deferred`. Needs deferBodies.
  void deferRuns(const std::vector<OpRun> &allRuns, std::vector<DeferredRun> &deferred) {
    runs = &allRuns;
    deferredRuns = &deferred;
  }
  /// Reads the operations of a run that was set aside into `into`, from `section` (a reader of
  /// the whole section).
  LogicalResult readRun(EncodingReader section, const OpRun &run, Block &into);

private:
  using OpTemplate = FileReader::OpTemplate;

  /// Reads an operation's template reference (or the template it defines); `index` receives
  /// the template's index.
  LogicalResult readTemplateReference(EncodingReader &in, size_t &index) {
    // Most operations name a template defined already in one byte: that case is read here.
    ArrayRef<uint8_t> rest = in.getRemaining();
    if (!rest.empty() && rest[0] != 0 && rest[0] < 0x80 && rest[0] <= numTemplates &&
        file.templates[rest[0] - 1].numResults <= kMaxSharedTemplateResults) {
      uint64_t reference;
      (void)in.readVarInt(reference);
      index = static_cast<size_t>(reference - 1);
      return success();
    }
    return readAnyTemplateReference(in, index);
  }
  LogicalResult readAnyTemplateReference(EncodingReader &in, size_t &index);
  /// Reads an inline location into `result`; without `result`, only the location state moves.
  LogicalResult readInlineLocation(EncodingReader &in, LocationAttr *result) {
    // Most locations move the line of the last one by a little, in one byte, and the column
    // by a little too, in another, or not at all: those cases are read here.
    ArrayRef<uint8_t> rest = in.getRemaining();
    if (!rest.empty() && rest[0] < 0x80 && loc.file) {
      constexpr int64_t kMaxPosition = std::numeric_limits<unsigned>::max();
      uint8_t form = rest[0] & 3;
      int64_t line = int64_t(loc.line) + zigzagDecode(rest[0] >> 2), column = loc.column;
      bool movesColumn = form == uint8_t(InlineLocForm::SameFile);
      if (movesColumn && rest.size() >= 2 && rest[1] < 0x80)
        column += zigzagDecode(rest[1]);
      else if (form != uint8_t(InlineLocForm::SameFileSameColumn))
        return readAnyInlineLocation(in, result);
      if (line >= 0 && line <= kMaxPosition && column >= 0 && column <= kMaxPosition) {
        // One-byte varints, read without a call.
        uint64_t byte;
        (void)in.readVarInt(byte);
        if (movesColumn) (void)in.readVarInt(byte);
        moveLocation(unsigned(line), unsigned(column), result);
        return success();
      }
    }
    return readAnyInlineLocation(in, result);
  }
  LogicalResult readAnyInlineLocation(EncodingReader &in, LocationAttr *result);
  /// Moves the location state to `line` and `column` of its file, and gives that location in
  /// `result` when there is one.
  void moveLocation(unsigned line, unsigned column, LocationAttr *result) {
    if (result) {
      // Block arguments often share their operation's line and column.
      if (!lastLoc || line != loc.line || column != loc.column ||
          cast<FileLineColLoc>(lastLoc).getFilename() != loc.file)
        lastLoc = FileLineColLoc::get(loc.file, line, column);
      *result = lastLoc;
    }
    loc.line = line;
    loc.column = column;
  }
  LogicalResult readValueReference(EncodingReader &in, Value &value);
  /// Reads the regions of `op`, opening the value scope they hold when `opensScope`.
  LogicalResult readRegions(EncodingReader &in, Operation *op, bool opensScope, unsigned depth);
  LogicalResult readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth);
  /// Reads `count` operations of a block at `depth` (the top level at 0) into `block`, setting
  /// aside the runs among them when runs are set aside.
  LogicalResult readOperations(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, uint64_t count,
                               unsigned depth);
  /// Reads an operation up to its regions, creates it at the end of `block` and defines its
  /// results; null after an error. `opensScope` says whether the regions hold a scope of their
  /// own. Kept apart from the recursion through regions, so that the frames of nested regions
  /// stay small.
  Operation *createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, bool inRegion,
                             bool &opensScope);
  /// Reads the properties of an operation of template `templateIndex` into `properties`
  /// (a record read through the operation's interface) or `propertiesAttr`.
  LogicalResult readProperties(size_t templateIndex, Location loc, OpaqueProperties &properties,
                               Attribute &propertiesAttr);
  /// Checks, at the end of a scope's regions, that every value it declares was defined.
  LogicalResult checkScopeDefined(EncodingReader &in, StringRef what);
  /// The skim of `count` operations of a block at `depth`, and of their regions; `holdsScope`
  /// receives whether one of them, or an operation inside them, opens a scope.
  LogicalResult skimOperations(EncodingReader &in, uint64_t count, unsigned depth, std::vector<ScopeSpan> &found,
                               size_t &numOps, bool &holdsScope);
  /// Skims the operations at the start of `in` that take the most common form, at most
  /// `count` of them, and returns how many: a template defined already and named in one byte,
  /// no regions, a location one line move away, and one-byte value references.
  uint64_t skimPlainOperations(EncodingReader &in, uint64_t count);
  /// The same, looking for operations that repeat the bytes of the one before when
  /// `LookForRepeats`.
  template <bool LookForRepeats> uint64_t skimPlainOperationsOf(EncodingReader &in, uint64_t count);
  /// The same for a long block, looking for repeats; kept out of line, so that the skim of
  /// short blocks is not made slower by it.
  [[gnu::noinline]] uint64_t skimPlainOperationsOfLongBlock(EncodingReader &in, uint64_t count) {
    return skimPlainOperationsOf<true>(in, count);
  }
  /// The skim of the regions of an operation at `depth`, which hold a scope when `opensScope`;
  /// `innerScope` receives whether an operation inside them opens a scope.
  LogicalResult skimRegions(EncodingReader &in, uint64_t numRegions, bool opensScope, unsigned depth,
                            std::vector<ScopeSpan> &found, size_t &numOps, bool &holdsScope, bool &innerScope);
  /// Whether the regions of `op`, which open a scope of their own at `span`, are set aside.
  bool defersBody(Operation *op, const ScopeSpan &span) const {
    return defersModuleBodies ? isInModuleBlock(op) : !span.holdsScopes;
  }
  /// Whether `op` lies directly in the block of the module that the file's top-level
  /// operations make (see takeOperationsAsModule): that of the file's single top-level module,
  /// or else the top level itself.
  bool isInModuleBlock(Operation *op) const {
    bool oneModule = numTopLevel == 1;
    Operation *parent = op->getParentOp();
    if (!parent) return !(oneModule && isa<ModuleOp>(op));
    return oneModule && !parent->getParentOp() && isa<ModuleOp>(parent);
  }
  /// Moves the stream's state to what it is at the end of `span`.
  void leaveSpan(const ScopeSpan &span) {
    loc = span.locAtEnd;
    lastLoc = LocationAttr();
    numTemplates = span.templatesAtEnd;
  }
  /// Where the stream stands.
  StreamPoint here(const EncodingReader &in) const { return StreamPoint{in.getOffset(), numTemplates, loc}; }
  /// Moves `in` on to `offset`, which must not lie behind it.
  static LogicalResult skipTo(EncodingReader &in, size_t offset) {
    return success(offset >= in.getOffset() && succeeded(in.skipBytes(offset - in.getOffset())));
  }
  /// Moves the stream's state, but for the offset, to `point`.
  void moveTo(const StreamPoint &point) {
    loc = point.loc;
    lastLoc = LocationAttr();
    numTemplates = point.numTemplates;
  }
  /// Sets the run that the skim found at `in`, if there is one, aside as the next operations
  /// of `block`, which has `remaining` operations left to read, and passes over it; `taken`
  /// receives the number of its operations, 0 when none starts there.
  LogicalResult deferRun(EncodingReader &in, Block &block, uint64_t remaining, uint64_t &taken);

  /// Reads with the operations carved out of an arena expecting `expectedOps` of them.
  template <typename Fn> LogicalResult withArena(size_t expectedOps, Fn &&read) {
    OperationArena local(expectedOps);
    OperationArena *outer = std::exchange(arena, &local);
    LogicalResult result = read();
    arena = outer;
    return result;
  }

  FileReader &file;
  const ReaderTables &tables;
  bool onPool;
  /// Where the operations read are carved out of; the heap when null.
  OperationArena *arena = nullptr;
  ValueTable values;
  InlineLocState loc;
  /// The last location read inline, when it was made from the state.
  LocationAttr lastLoc;
  /// The templates defined so far, in the order of the stream.
  size_t numTemplates = 0;
  /// The properties read by template: a template names one properties entry for all its
  /// operations, so each is read once, into a record through the operation's interface (then
  /// copied) or into an attribute.
  struct TemplateProperties {
    std::unique_ptr<OperationState> record;
    Attribute attr;
  };
  std::vector<TemplateProperties> propertiesByTemplate;
  /// Where createOperation gathers an operation's operands and successors.
  SmallVector<Value, 8> operandBuffer;
  SmallVector<Block *, 2> successorBuffer;
  /// While bodies are set aside: the spans of the skim, the next one to meet, and where the
  /// bodies go.
  const std::vector<ScopeSpan> *spans = nullptr;
  size_t nextSpan = 0;
  std::vector<DeferredRegions> *bodies = nullptr;
  bool defersModuleBodies = false;
  /// The number of operations of the top level, once its header is read.
  uint64_t numTopLevel = 0;
  /// Where a skim appends the runs it finds, when it looks for them.
  std::vector<OpRun> *runsFound = nullptr;
  /// While runs are set aside: the runs of the skim, the next one to meet, and where they go.
  const std::vector<OpRun> *runs = nullptr;
  size_t nextRun = 0;
  std::vector<DeferredRun> *deferredRuns = nullptr;
};

/// Below this many bytes, the IR section is read in order: a skim and the pool would cost more
/// than they save.
constexpr size_t kMinParallelSectionBytes = size_t(1) << 14;
/// The fewest operations, on average, that a run of the pool reading bodies and runs set aside
/// is given while the pieces allow it (see readCompactIRSectionInParallel).
constexpr size_t kMinOpsPerPoolRun = 512;

bool FileReader::readsInParallel(size_t size) const {
  return size >= kMinParallelSectionBytes && context->isMultithreadingEnabled() &&
         wrax::ThreadPool::getShared().getNumWorkers();
}

LogicalResult FileReader::readCompactIRSection(EncodingReader payload, Block &top) {
  if (readsInParallel(payload.size())) {
    {
      Block attempt;
      // The table is checked as a whole too: an entry that nothing refers to fails the file all
      // the same.
      if (succeeded(readCompactIRSectionInParallel(payload, attempt)) &&
          (entriesState != EntriesState::OnDemand || succeeded(finishSharedEntries()))) {
        moveOperations(attempt, top);
        return success();
      }
    }
    // The reading in order defines the templates again, reporting what is wrong with them,
    // after the table reports what is wrong with it.
    templates.clear();
    templateTypes.clear();
    templateEnds.clear();
    templatePlainRefs.clear();
    if (failed(completeAttrTypeTable())) return failure();
  }
  return CompactReader(*this, /*onPool=*/false).readSection(payload, top);
}

LogicalResult FileReader::readCompactIRSectionInParallel(EncodingReader payload, Block &top) {
  QuietParallelAttempt attempt(context);
  std::vector<ScopeSpan> spans;
  std::vector<OpRun> runs;
  size_t numOps = 0;
  {
    CompactReader skimmer(*this, /*onPool=*/false);
    skimmer.collectRuns(runs);
    if (entriesState != EntriesState::OnDemand) {
      if (failed(skimmer.skimSection(payload, spans, numOps))) return failure();
    } else {
      // The skim goes beside the reading of the table's entries on the pool, reading those it
      // needs first itself; the pieces of the table come after it, so that a thread takes it first.
      size_t numEntries = sharedEntries.size();
      size_t numSlices = wrax::ThreadPool::getShared().getNumRuns(numEntries);
      attempt.parallelFor(1 + numSlices, 1 + numSlices, [&](size_t begin, size_t end) -> LogicalResult {
        for (size_t i = begin; i < end; ++i) {
          if (i == 0) {
            if (failed(skimmer.skimSection(payload, spans, numOps))) return failure();
            continue;
          }
          for (size_t e = numEntries * (i - 1) / numSlices, last = numEntries * i / numSlices; e < last; ++e)
            if (!tables.isPublished(e) && failed(readSharedEntry(e))) return failure();
        }
        return success();
      });
      if (!attempt.succeeded() || failed(finishSharedEntries())) return failure();
    }
  }
  // A run is found when it closes, after the runs inside the operation that ends it.
  std::sort(runs.begin(), runs.end(), [](const OpRun &a, const OpRun &b) { return a.begin.offset < b.begin.offset; });
  size_t numApart = size_t(std::count_if(spans.begin(), spans.end(), [](const ScopeSpan &s) { return !s.holdsScopes; }));

  std::vector<DeferredRegions> bodies;
  std::vector<DeferredRun> deferredRuns;
  CompactReader reader(*this, /*onPool=*/false);
  if (QuietParallelAttempt::isWorthIt(numApart + runs.size(), numOps)) {
    reader.deferBodies(spans, bodies);
    reader.deferRuns(runs, deferredRuns);
  }
  if (failed(reader.readSection(payload, top)) || !attempt.succeeded()) return failure();
  // Each run is read on the pool into a block of its own, whose operations are made to name the
  // block they go to there, while they are in that thread's cache; the main thread then links
  // each run in at once. The bodies come first.
  std::vector<std::unique_ptr<Block>> runBlocks(deferredRuns.size());
  // The read ends when its last run of the pool does. Pieces of many operations each, cut a few
  // runs per thread, make runs of one piece and runs of two: a thread that takes a run of two
  // last keeps the others waiting for a whole piece. So each piece is a run of its own, unless
  // that makes the runs too small to be worth handing out.
  size_t numPieces = bodies.size() + deferredRuns.size();
  size_t numRuns = std::clamp(numOps / kMinOpsPerPoolRun, wrax::ThreadPool::getShared().getNumRuns(numPieces), numPieces);
  attempt.parallelFor(numPieces, numRuns, [&](size_t begin, size_t end) -> LogicalResult {
    CompactReader pieceReader(*this, /*onPool=*/true);
    for (size_t i = begin; i < end; ++i) {
      if (i < bodies.size()) {
        if (failed(pieceReader.readBody(payload, bodies[i]))) return failure();
        continue;
      }
      size_t r = i - bodies.size();
      auto block = std::make_unique<Block>();
      if (failed(pieceReader.readRun(payload, *deferredRuns[r].run, *block))) return failure();
      block->adoptAheadInto(deferredRuns[r].block);
      runBlocks[r] = std::move(block);
    }
    return success();
  });
  if (!attempt.succeeded()) {
    // The operations of the runs may use each other's values: they go with one block, which
    // unlinks every use first.
    Block unused;
    for (std::unique_ptr<Block> &run : runBlocks)
      if (run) unused.getOperations().splice(unused.end(), run->getOperations());
    return failure();
  }
  // Backwards, so that runs placed after the same operation keep their order.
  for (size_t r = deferredRuns.size(); r-- > 0;) {
    Block &block = *deferredRuns[r].block;
    Operation *after = deferredRuns[r].after;
    Block::iterator pos = after ? std::next(block.getOperations().iteratorAt(after)) : block.begin();
    block.spliceAdopted(pos, *runBlocks[r]);
  }
  return success();
}

LogicalResult FileReader::readLeavingModuleBodies(Block &top, EncodingReader &section, std::vector<ScopeSpan> &spans,
                                                  std::vector<DeferredRegions> &bodies) {
  if (failed(readUpToIR(section, kCompactIRVersion))) return failure();
  size_t numOps = 0;
  if (failed(CompactReader(*this, /*onPool=*/false).skimSection(section, spans, numOps))) return failure();
  CompactReader reader(*this, /*onPool=*/false);
  reader.deferModuleBodies(spans, bodies);
  return reader.readSection(section, top);
}

LogicalResult FileReader::readTemplate(EncodingReader &in) {
  EntryReader refs(in, tables, tables.getNumEntries());
  uint64_t nameIndex;
  if (failed(in.readIndex(opNames.size(), nameIndex, "operation name"))) return failure();
  OpTemplate t{opNames[nameIndex], 0, DictionaryAttr(), 0, templateTypes.size(), 0, 0, 0, 0};
  size_t maskOffset = in.getOffset();
  if (failed(in.readByte(t.mask))) return failure();
  if ((t.mask & ~OpMask::kKnownCompactBits) ||
      ((t.mask & OpMask::kOpensValueScope) && !(t.mask & OpMask::kHasRegions)))
    return in.emitErrorAt(maskOffset, "invalid operation mask ", unsigned(t.mask), " at offset ", maskOffset);
  if ((t.mask & OpMask::kHasAttrs) && failed(refs.readAttribute(t.attrs))) return failure();
  if ((t.mask & OpMask::kHasProperties) &&
      failed(in.readIndex(propertyEntries.size(), t.properties, "properties entry")))
    return failure();
  if (t.mask & OpMask::kHasResults) {
    if (failed(in.readCount(t.numResults, 1, "result"))) return failure();
    for (uint64_t i = 0; i < t.numResults; ++i) {
      Type type;
      if (failed(refs.readType(type))) return failure();
      templateTypes.push_back(type);
    }
  }
  // Each operand, successor and region takes at least a byte of every operation that uses the
  // template: the counts are checked against the bytes left where they are used.
  if ((t.mask & OpMask::kHasOperands) && failed(in.readVarInt(t.numOperands))) return failure();
  if ((t.mask & OpMask::kHasSuccessors) && failed(in.readVarInt(t.numSuccessors))) return failure();
  if ((t.mask & OpMask::kHasRegions) && failed(in.readVarInt(t.numRegions))) return failure();
  templates.push_back(t);
  templateEnds.push_back(in.getOffset());
  bool plain = t.numResults <= kMaxSharedTemplateResults && t.numRegions == 0 &&
               !(t.mask & OpMask::kOpensValueScope) && t.numOperands < kNotPlain && t.numSuccessors < kNotPlain &&
               t.numOperands + t.numSuccessors < kNotPlain;
  templatePlainRefs.push_back(plain ? uint8_t(t.numOperands + t.numSuccessors) : kNotPlain);
  return success();
}

LogicalResult CompactReader::checkScopeDefined(EncodingReader &in, StringRef what) {
  if (std::optional<uint64_t> undefined = values.findUndefinedUse()) {
    tables.emitErrorAt(in.getOffset()) << "value " << *undefined << " of the " << what
                                       << " ending at offset " << uint64_t(in.getOffset())
                                       << " is used but never defined";
    return failure();
  }
  if (values.getNumDefined() != values.size()) {
    tables.emitErrorAt(in.getOffset()) << "the " << what << " ending at offset " << uint64_t(in.getOffset())
                                       << " declares " << values.size() << " values but defines "
                                       << values.getNumDefined();
    return failure();
  }
  return success();
}

LogicalResult CompactReader::readSection(EncodingReader payload, Block &top) {
  uint64_t numValues;
  if (failed(payload.readVarInt(numValues))) return failure();
  values.push(numValues, static_cast<size_t>(std::min<uint64_t>(numValues, payload.size())));
  uint64_t numOps;
  if (failed(file.readTopLevelHeader(payload, kMinCompactOperationSize, numOps))) return failure();
  numTopLevel = numOps;
  // The section's size bounds its number of operations; only the last chunk is left part unused.
  if (failed(withArena(payload.size() / kMinCompactOperationSize, [&] { return readOperations(payload, top, {}, numOps, 0); })))
    return failure();
  if (failed(payload.expectEnd()) || failed(checkScopeDefined(payload, "top-level scope"))) return failure();
  values.pop();
  return success();
}

LogicalResult CompactReader::readRegions(EncodingReader &in, Operation *op, bool opensScope, unsigned depth) {
  if (op->getNumRegions() == 0 && !opensScope) return success();
  if (depth + 1 > kMaxRegionNestingDepth)
    return in.emitError("regions nest deeper than ", kMaxRegionNestingDepth, " levels at offset ", in.getOffset());
  if (opensScope && spans) {
    // The spans come in the order of the operations that open scopes, and none lies in a body
    // set aside: the next one is this operation's.
    if (nextSpan == spans->size() || (*spans)[nextSpan].begin != in.getOffset()) return failure();
    const ScopeSpan &span = (*spans)[nextSpan++];
    if (defersBody(op, span)) {
      bodies->push_back({op, &span});
      // The spans and runs inside the body are met when it is read.
      while (nextSpan < spans->size() && (*spans)[nextSpan].begin < span.end) ++nextSpan;
      while (runs && nextRun < runs->size() && (*runs)[nextRun].begin.offset < span.end) ++nextRun;
      if (failed(in.skipBytes(span.end - span.begin))) return failure();
      leaveSpan(span);
      return success();
    }
  }
  if (opensScope) {
    uint64_t numValues;
    if (failed(in.readVarInt(numValues))) return failure();
    values.push(numValues, static_cast<size_t>(std::min<uint64_t>(numValues, in.size())));
  }
  for (Region &region : op->getRegions()) {
    SmallVector<Block *, 4> regionBlocks;
    if (failed(file.readRegionBlocks(in, region, regionBlocks))) return failure();
    for (Block *block : regionBlocks)
      if (failed(readBlock(in, *block, regionBlocks, depth + 1))) return failure();
  }
  if (opensScope) {
    if (failed(checkScopeDefined(in, "value scope"))) return failure();
    values.pop();
  }
  return success();
}

LogicalResult CompactReader::readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                       unsigned depth) {
  uint64_t numOps;
  if (failed(readBlockHeaderInto(in, block, tables, values, /*compact=*/true, arena, numOps,
                                 [&](EntryReader &, LocationAttr &argLoc) { return readInlineLocation(in, &argLoc); })))
    return failure();
  return readOperations(in, block, regionBlocks, numOps, depth);
}

LogicalResult CompactReader::readOperations(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                            uint64_t count, unsigned depth) {
  for (uint64_t i = 0; i < count;) {
    uint64_t taken;
    if (failed(deferRun(in, block, count - i, taken))) return failure();
    if (taken) {
      i += taken;
      continue;
    }
    bool opensScope = false;
    Operation *op = createOperation(in, block, regionBlocks, /*inRegion=*/depth != 0, opensScope);
    if (!op) return failure();
    // Most operations have no regions: the call is left out for them.
    if ((op->getNumRegions() != 0 || opensScope) && failed(readRegions(in, op, opensScope, depth))) return failure();
    ++i;
  }
  return success();
}

LogicalResult CompactReader::deferRun(EncodingReader &in, Block &block, uint64_t remaining, uint64_t &taken) {
  taken = 0;
  if (!runs || nextRun == runs->size() || (*runs)[nextRun].begin.offset != in.getOffset()) return success();
  const OpRun &run = (*runs)[nextRun++];
  if (run.numOps == 0 || run.numOps > remaining || failed(in.skipBytes(run.end.offset - run.begin.offset)))
    return failure();
  deferredRuns->push_back({&block, block.empty() ? nullptr : &block.back(), &run});
  // The bodies inside the run are read with it.
  while (nextSpan < spans->size() && (*spans)[nextSpan].begin < run.end.offset) ++nextSpan;
  moveTo(run.end);
  taken = run.numOps;
  return success();
}

LogicalResult CompactReader::readRun(EncodingReader in, const OpRun &run, Block &into) {
  if (failed(skipTo(in, run.begin.offset))) return failure();
  moveTo(run.begin);
  // The operations take no values from around them: an empty scope stands for that one.
  values.push(0, 0);
  if (failed(withArena(run.numAllOps, [&] { return readOperations(in, into, {}, run.numOps, run.depth); })))
    return failure();
  values.pop();
  // As for a body: the reading must end where the skim did.
  return success(here(in) == run.end);
}

LogicalResult CompactReader::readBody(EncodingReader in, const DeferredRegions &body, unsigned extraDepth) {
  const ScopeSpan &span = *body.span;
  if (failed(skipTo(in, span.begin))) return failure();
  moveTo(StreamPoint{span.begin, span.templatesAtBegin, span.locAtBegin});
  if (failed(withArena(span.numOps, [&] { return readRegions(in, body.op, /*opensScope=*/true, span.depth + extraDepth); })))
    return failure();
  // The skim and the reading walk the same bytes the same way; a body that ends elsewhere
  // would mean they do not.
  return success(in.getOffset() == span.end && loc == span.locAtEnd && numTemplates == span.templatesAtEnd);
}

LogicalResult CompactReader::readAnyTemplateReference(EncodingReader &in, size_t &index) {
  size_t offset = in.getOffset();
  uint64_t reference;
  if (failed(in.readVarInt(reference))) return failure();
  if (reference == 0) {
    if (numTemplates < file.templates.size()) {
      // Defined by a skim already: its bytes are passed over.
      size_t end = file.templateEnds[numTemplates];
      if (end < in.getOffset() || failed(in.skipBytes(end - in.getOffset()))) return failure();
    } else if (onPool || failed(file.readTemplate(in))) {
      // Readers on the pool read what a skim has read already: they define no template, since
      // others read the templates beside them.
      return failure();
    }
    index = numTemplates++;
    return success();
  }
  if (reference - 1 >= numTemplates)
    return in.emitErrorAt(offset, "operation template index ", reference - 1, " at offset ", offset,
                          " is out of range (", uint64_t(numTemplates), " templates)");
  index = static_cast<size_t>(reference - 1);
  if (file.templates[index].numResults > kMaxSharedTemplateResults)
    return in.emitErrorAt(offset, "operation template ", reference - 1, " at offset ", offset, " defines ",
                          file.templates[index].numResults, " results and cannot be used again");
  return success();
}

LogicalResult CompactReader::readAnyInlineLocation(EncodingReader &in, LocationAttr *result) {
  size_t offset = in.getOffset();
  uint64_t header;
  if (failed(in.readVarInt(header))) return failure();
  uint64_t payload = header >> 2;
  constexpr int64_t kMaxPosition = std::numeric_limits<unsigned>::max();
  int64_t line, column;
  switch (static_cast<InlineLocForm>(header & 3)) {
  case InlineLocForm::Attribute: {
    Attribute attr;
    if (payload >= tables.getNumEntries())
      return in.emitErrorAt(offset, "location index ", payload, " at offset ", offset, " is out of range (",
                            tables.getNumEntries(), " entries)");
    if (!tables.isType(payload)) attr = Attribute::getFromOpaquePointer(tables.resolveEntry(payload));
    if (!attr || !isa<LocationAttr>(attr))
      return in.emitErrorAt(offset, "location index ", payload, " at offset ", offset, " names no location");
    if (result) *result = cast<LocationAttr>(attr);
    return success();
  }
  case InlineLocForm::NewFile: {
    std::optional<StringRef> name = tables.strings.lookup(payload);
    if (!name)
      return in.emitErrorAt(offset, "string index ", payload, " at offset ", offset, " is out of range (",
                            uint64_t(tables.strings.size()), " entries)");
    uint64_t rawLine, rawColumn;
    if (failed(in.readVarInt(rawLine)) || failed(in.readVarInt(rawColumn))) return failure();
    if (rawLine > uint64_t(kMaxPosition) || rawColumn > uint64_t(kMaxPosition))
      return in.emitErrorAt(offset, "location at offset ", offset, " has a line or column beyond 32 bits");
    // Beside other readers the file name's attribute is only looked up: the skim made it.
    loc.file = onPool ? tables.findStringAttr(payload) : tables.getStringAttr(payload);
    if (!loc.file) return failure();
    line = int64_t(rawLine);
    column = int64_t(rawColumn);
    break;
  }
  case InlineLocForm::SameFileSameColumn:
  case InlineLocForm::SameFile: {
    if (!loc.file)
      return in.emitErrorAt(offset, "location at offset ", offset, " continues from a file that no location named yet");
    // The payload has at most 62 bits: the sum cannot overflow.
    line = int64_t(loc.line) + zigzagDecode(payload);
    column = loc.column;
    if ((header & 3) == uint64_t(InlineLocForm::SameFile)) {
      int64_t delta;
      if (failed(in.readSignedVarInt(delta))) return failure();
      if (delta < -kMaxPosition || delta > kMaxPosition)
        return in.emitErrorAt(offset, "location at offset ", offset, " has a line or column beyond 32 bits");
      column += delta;
    }
    if (line < 0 || line > kMaxPosition || column < 0 || column > kMaxPosition)
      return in.emitErrorAt(offset, "location at offset ", offset, " has a line or column beyond 32 bits");
    break;
  }
  }
  moveLocation(unsigned(line), unsigned(column), result);
  return success();
}

LogicalResult CompactReader::readValueReference(EncodingReader &in, Value &value) {
  size_t offset = in.getOffset();
  uint64_t reference;
  if (failed(in.readVarInt(reference))) return failure();
  uint64_t payload = reference >> 1;
  uint64_t index;
  if (reference & 1) {
    if (payload >= values.size())
      return in.emitErrorAt(offset, "value index ", payload, " at offset ", offset, " is out of range (",
                            values.size(), " values in its scope)");
    index = payload;
  } else {
    uint64_t defined = values.getNumDefined();
    if (payload == 0 || payload > defined)
      return in.emitErrorAt(offset, "value reference ", payload, " back at offset ", offset, " is out of range (",
                            defined, " values defined so far in its scope)");
    index = defined - payload;
  }
  value = values.use(index);
  return success();
}

LogicalResult CompactReader::readProperties(size_t templateIndex, Location opLoc, OpaqueProperties &properties,
                                            Attribute &propertiesAttr) {
  const OpTemplate &t = file.templates[templateIndex];
  if (templateIndex < propertiesByTemplate.size()) {
    const TemplateProperties &known = propertiesByTemplate[templateIndex];
    if (known.record) {
      properties = known.record->getRawProperties();
      return success();
    }
    if (known.attr) {
      propertiesAttr = known.attr;
      return success();
    }
  }
  // A record to read into is made only for an operation with the interface.
  std::unique_ptr<OperationState> state;
  if (t.name.getInterface<BytecodeOpInterface>()) state = std::make_unique<OperationState>(opLoc, t.name);
  if (failed(file.readOperationProperties(t.properties, t.name, state.get(), propertiesAttr))) return failure();
  // What the entry reads to depends on its bytes alone: later operations of the template copy
  // the record read through the interface, or are given the attribute, which each sets anew.
  // (Templates may still be defined as the reading goes: the table grows in steps.)
  if (propertiesByTemplate.size() <= templateIndex)
    propertiesByTemplate.resize(std::max(file.templates.size(), 2 * propertiesByTemplate.size()));
  TemplateProperties &known = propertiesByTemplate[templateIndex];
  if (!state) {
    known.attr = propertiesAttr;
    return success();
  }
  properties = state->getRawProperties();
  known.record = std::move(state);
  return success();
}

Operation *CompactReader::createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                          bool inRegion, bool &opensScope) {
  size_t offset = in.getOffset();
  size_t templateIndex;
  if (failed(readTemplateReference(in, templateIndex))) return nullptr;
  // Nothing below defines templates (that is done by the reference just read), so the
  // reference stays valid.
  const OpTemplate &t = file.templates[templateIndex];
  OperationName name = t.name;

  LocationAttr opLoc;
  if (failed(readInlineLocation(in, &opLoc))) return nullptr;

  size_t propertiesOffset = in.getOffset();
  if (t.numResults > values.size() - values.getNumDefined())
    return (void)in.emitErrorAt(offset, "operation at offset ", offset, " defines more values than its scope declares"),
           nullptr;
  if (t.numOperands > in.size() || t.numSuccessors > in.size() || t.numRegions > in.size())
    return (void)in.emitErrorAt(offset, "operation at offset ", offset,
                                " has more operands, successors or regions than the remaining ", in.size(),
                                " bytes can hold"),
           nullptr;

  // The operands and successors go into buffers of the reader, which only grow: the operation
  // is made before the next one is read.
  if (operandBuffer.size() < t.numOperands) operandBuffer.resize(static_cast<size_t>(t.numOperands));
  Value *operands = operandBuffer.data();
  for (uint64_t i = 0; i < t.numOperands; ++i)
    if (failed(readValueReference(in, operands[i]))) return nullptr;

  ArrayRef<Block *> successors;
  if (t.numSuccessors) {
    if (!inRegion)
      return (void)in.emitErrorAt(offset, "top-level operation at offset ", offset, " has successors"), nullptr;
    if (successorBuffer.size() < t.numSuccessors) successorBuffer.resize(static_cast<size_t>(t.numSuccessors));
    for (uint64_t i = 0; i < t.numSuccessors; ++i) {
      uint64_t index;
      if (failed(in.readIndex(regionBlocks.size(), index, "block"))) return nullptr;
      successorBuffer[i] = regionBlocks[index];
    }
    successors = ArrayRef<Block *>(successorBuffer.data(), static_cast<size_t>(t.numSuccessors));
  }

  OpaqueProperties properties(nullptr);
  Attribute propertiesAttr;
  // Only properties read through the operation's interface need a record to go into.
  if ((t.mask & OpMask::kHasProperties) && failed(readProperties(templateIndex, opLoc, properties, propertiesAttr)))
    return nullptr;
  ArrayRef<Type> resultTypes(file.templateTypes.data() + t.firstType, static_cast<size_t>(t.numResults));
  Operation *op = Operation::create(opLoc, name, resultTypes, ValueRange(operands, size_t(t.numOperands)),
                                    DictionaryAttr(), properties, successors, static_cast<unsigned>(t.numRegions),
                                    arena);
  if (propertiesAttr) {
    unsigned errorsBefore = tables.getNumErrors();
    if (failed(op->setPropertiesFromAttribute(propertiesAttr, [&] { return tables.emitErrorAt(propertiesOffset); }))) {
      if (tables.getNumErrors() == errorsBefore)
        tables.emitErrorAt(propertiesOffset) << "invalid properties for '" << name.getStringRef() << "'";
      op->destroy();
      return nullptr;
    }
  }
  if (t.attrs) op->setDiscardableAttrs(t.attrs);
  block.push_back(op);
  for (OpResult result : op->getResults()) values.define(result);
  opensScope = t.mask & OpMask::kOpensValueScope;
  return op;
}

LogicalResult CompactReader::skimSection(EncodingReader payload, std::vector<ScopeSpan> &found, size_t &numOps) {
  uint64_t numValues, numTopLevel;
  bool holdsScope;
  if (failed(payload.readVarInt(numValues)) ||
      failed(file.readTopLevelHeader(payload, kMinCompactOperationSize, numTopLevel)) ||
      failed(skimOperations(payload, numTopLevel, 0, found, numOps, holdsScope)))
    return failure();
  return payload.expectEnd();
}

/// A run spans at most this many bytes, or one operation. An operation larger than this whose
/// regions hold other scopes is read in order, the runs and bodies inside it apart.
constexpr size_t kRunBytes = 4096;

LogicalResult CompactReader::skimOperations(EncodingReader &in, uint64_t count, unsigned depth,
                                            std::vector<ScopeSpan> &found, size_t &numOps, bool &holdsScope) {
  holdsScope = false;
  numOps += count;
  // The run of this block being gathered, while `runOpen`: where it begins and how many
  // operations it holds so far. Kept in plain locals, since most blocks (every level of a deep
  // nesting) gather none, and this is set up for each.
  bool runOpen = false;
  StreamPoint runBegin;
  uint64_t runOps = 0;
  // The count of nested operations when the run's first operation was met (this block's own
  // are counted already).
  size_t runNestedBase = 0;
  auto closeRun = [&](const StreamPoint &end) {
    if (!runOpen) return;
    runsFound->push_back(OpRun{runBegin, end, runOps, depth, size_t(runOps) + (numOps - runNestedBase)});
    runOpen = false;
  };
  for (uint64_t i = 0; i < count; ++i) {
    StreamPoint before = here(in);
    if (uint64_t numPlain = skimPlainOperations(in, count - i)) {
      // Plain operations mostly define or use values: they end a run.
      if (runsFound) closeRun(before);
      i += numPlain;
      if (i == count) break;
      before = here(in);
    }
    size_t runsBefore = runsFound ? runsFound->size() : 0;
    size_t nestedBefore = numOps;
    size_t templateIndex;
    if (failed(readTemplateReference(in, templateIndex)) || failed(readInlineLocation(in, nullptr))) return failure();
    // What the regions need is taken before they are skimmed: they may define templates.
    const OpTemplate &t = file.templates[templateIndex];
    bool opensScope = t.mask & OpMask::kOpensValueScope;
    uint64_t numRegions = t.numRegions;
    bool free = t.numOperands == 0 && t.numSuccessors == 0 && t.numResults == 0 && (numRegions == 0 || opensScope);
    if (t.numOperands > in.size() || t.numSuccessors > in.size() || numRegions > in.size()) return failure();
    for (uint64_t r = 0, e = t.numOperands + t.numSuccessors; r < e; ++r) {
      uint64_t reference;
      if (failed(in.readVarInt(reference))) return failure();
    }
    bool inner = false;
    if (numRegions != 0 || opensScope) {
      bool nested;
      if (failed(skimRegions(in, numRegions, opensScope, depth, found, numOps, nested, inner))) return failure();
      holdsScope |= nested;
    }
    if (!runsFound) continue;
    if (free && (!inner || in.getOffset() - before.offset <= kRunBytes)) {
      // The operation goes with the run, and what was found inside it with the operation.
      runsFound->resize(runsBefore);
      if (runOpen && in.getOffset() - runBegin.offset > kRunBytes) closeRun(before);
      if (!runOpen) {
        runOpen = true;
        runBegin = before;
        runOps = 0;
        runNestedBase = nestedBefore;
      }
      ++runOps;
    } else {
      closeRun(before);
    }
  }
  if (runsFound) closeRun(here(in));
  return success();
}

namespace {
/// For `n` up to 8, the bits of the first `n` bytes of a word loaded from memory.
constexpr std::array<uint64_t, 9> kFirstBytesOfWord = [] {
  std::array<uint64_t, 9> table{};
  for (unsigned n = 0; n < table.size(); ++n)
    for (unsigned i = 0; i < n; ++i)
      table[n] |= uint64_t(0xff) << (std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i));
  return table;
}();

uint64_t loadWord(const uint8_t *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}
} // namespace

/// Blocks of at least this many operations are looked at for operations that repeat the bytes
/// of the one before; in smaller ones the looking would cost more than it saves.
constexpr uint64_t kMinOpsToLookForRepeats = 32;

uint64_t CompactReader::skimPlainOperations(EncodingReader &in, uint64_t count) {
  if (count < kMinOpsToLookForRepeats) return skimPlainOperationsOf<false>(in, count);
  // A long block of operations with regions (the functions of a module) seldom starts a plain
  // one: its first byte, which names the template, is tested before the call.
  ArrayRef<uint8_t> rest = in.getRemaining();
  if (rest.empty() || unsigned(rest[0]) - 1u >= std::min<size_t>(numTemplates, 0x7f) ||
      file.templatePlainRefs[rest[0] - 1] == FileReader::kNotPlain)
    return 0;
  return skimPlainOperationsOfLongBlock(in, count);
}

template <bool LookForRepeats> uint64_t CompactReader::skimPlainOperationsOf(EncodingReader &in, uint64_t count) {
  if (!loc.file) return 0;
  ArrayRef<uint8_t> rest = in.getRemaining();
  const uint8_t *begin = rest.data(), *p = begin, *end = begin + rest.size();
  const uint8_t *plainRefs = file.templatePlainRefs.data();
  constexpr int64_t kMaxPosition = std::numeric_limits<unsigned>::max();
  int64_t line = loc.line, column = loc.column;
  // A reference in one byte names one of the first 127 templates, plus one; nothing in a plain
  // operation defines a template. So one comparison rejects 0, longer varints and templates
  // not defined yet.
  const unsigned numOneByteRefs = unsigned(std::min<size_t>(numTemplates, 0x7f));
  uint64_t done = 0;
  while (done < count && end - p >= 2) {
    uint8_t reference = p[0], location = p[1];
    if (unsigned(reference) - 1u >= numOneByteRefs) break;
    size_t numRefs = plainRefs[reference - 1];
    if (numRefs == FileReader::kNotPlain || location >= 0x80) break;
    // A line move alone, or a line move and a column move of one byte each.
    const uint8_t *refs = p + 2;
    int64_t newLine = line + zigzagDecode(location >> 2), newColumn = column;
    if ((location & 3) == uint8_t(InlineLocForm::SameFile)) {
      if (end - refs < 1 || refs[0] >= 0x80) break;
      newColumn += zigzagDecode(refs[0]);
      ++refs;
    } else if ((location & 3) != uint8_t(InlineLocForm::SameFileSameColumn)) {
      break;
    }
    if (newLine < 0 || newLine > kMaxPosition || newColumn < 0 || newColumn > kMaxPosition) break;
    if (size_t(end - refs) < numRefs) break;
    const uint8_t *refsEnd = refs + numRefs;
    // Most operations take one or two references: those are tested without a loop.
    bool multiByte = numRefs <= 2 ? numRefs && ((refs[0] | refs[numRefs - 1]) & 0x80)
                                  : std::any_of(refs, refsEnd, [](uint8_t byte) { return byte >= 0x80; });
    if (multiByte) break;
    const uint8_t *start = p;
    int64_t lineMove = newLine - line, columnMove = newColumn - column;
    line = newLine;
    column = newColumn;
    p = refsEnd;
    ++done;
    if constexpr (!LookForRepeats) continue;

    // Straight-line code repeats the bytes of an operation again and again (the same
    // template, line move and references). Where this operation has at most eight bytes and
    // the next ones repeat them, they are compared a word at a time: an operation that
    // repeats them is plain too and moves the location the same way.
    size_t size = size_t(p - start);
    if (size_t(end - p) < sizeof(uint64_t) || p[0] != start[0] || size >= kFirstBytesOfWord.size()) continue;
    uint64_t mask = kFirstBytesOfWord[size], bytes = loadWord(start) & mask;
    while ((loadWord(p) & mask) == bytes && done < count) {
      newLine = line + lineMove;
      newColumn = column + columnMove;
      if (newLine < 0 || newLine > kMaxPosition || newColumn < 0 || newColumn > kMaxPosition) break;
      line = newLine;
      column = newColumn;
      p += size;
      ++done;
      if (size_t(end - p) < sizeof(uint64_t)) break;
    }
  }
  loc.line = unsigned(line);
  loc.column = unsigned(column);
  if (p != begin) (void)in.skipBytes(size_t(p - begin));
  return done;
}

LogicalResult CompactReader::skimRegions(EncodingReader &in, uint64_t numRegions, bool opensScope, unsigned depth,
                                         std::vector<ScopeSpan> &found, size_t &numOps, bool &holdsScope,
                                         bool &innerScope) {
  if (depth + 1 > kMaxRegionNestingDepth) return failure();
  size_t spanIndex = found.size();
  size_t opsBefore = numOps;
  if (opensScope) {
    found.push_back(ScopeSpan{in.getOffset(), 0, numTemplates, 0, loc, {}, depth, false});
    uint64_t numValues;
    if (failed(in.readVarInt(numValues))) return failure();
  }
  bool inner = false;
  for (uint64_t r = 0; r < numRegions; ++r) {
    uint64_t numBlocks;
    if (failed(in.readCount(numBlocks, 1, "block"))) return failure();
    for (uint64_t b = 0; b < numBlocks; ++b) {
      uint64_t header;
      if (failed(in.readVarInt(header))) return failure();
      uint64_t numBlockOps = header >> 1;
      if (numBlockOps > in.size() / kMinCompactOperationSize) return failure();
      if (header & 1) {
        uint64_t numArguments;
        if (failed(in.readCount(numArguments, 2, "block argument"))) return failure();
        for (uint64_t i = 0; i < numArguments; ++i) {
          uint64_t type;
          if (failed(in.readVarInt(type)) || failed(readInlineLocation(in, nullptr))) return failure();
        }
      }
      bool nested;
      if (failed(skimOperations(in, numBlockOps, depth + 1, found, numOps, nested))) return failure();
      inner |= nested;
    }
  }
  if (opensScope) {
    ScopeSpan &span = found[spanIndex];
    span.end = in.getOffset();
    span.templatesAtEnd = numTemplates;
    span.locAtEnd = loc;
    span.holdsScopes = inner;
    span.numOps = numOps - opsBefore;
  }
  holdsScope = opensScope || inner;
  innerScope = inner;
  return success();
}

/// Moves every operation of `from` to the end of `to`.
void moveOperations(Block &from, Block &to) { to.getOperations().splice(to.end(), from.getOperations()); }

/// Reads `buffer` into the fresh block `parsed`; nothing is verified.
LogicalResult readInto(StringRef buffer, Block &parsed, const ParserConfig &config, StringRef sourceName) {
  return FileReader(buffer, config, sourceName).read(parsed);
}

} // namespace

//===----------------------------------------------------------------------------------------===//
// Reading the bodies of a module's operations apart
//===----------------------------------------------------------------------------------------===//

struct LazyBytecodeModule::Impl {
  Impl(StringRef buffer, const ParserConfig &config, StringRef sourceName)
      : config(config), sourceName(sourceName.str()), file(buffer, this->config, this->sourceName) {}

  ParserConfig config;
  std::string sourceName;
  FileReader file;
  EncodingReader section;
  std::vector<ScopeSpan> spans;
  std::vector<DeferredRegions> bodies;
  /// The body of each operation of the module's block that has regions, by operation.
  std::unordered_map<Operation *, size_t> bodyIndex;
  /// Levels the bodies lie deeper than in the file: 1 in a module made around its operations.
  unsigned extraDepth = 0;
  OwningOpRef<ModuleOp> module;
};

LazyBytecodeModule::LazyBytecodeModule(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
LazyBytecodeModule::~LazyBytecodeModule() = default;

std::unique_ptr<LazyBytecodeModule> LazyBytecodeModule::read(StringRef buffer, const ParserConfig &config,
                                                             StringRef sourceName, Location moduleLoc) {
  QuietParallelAttempt quiet(config.getContext());
  auto impl = std::make_unique<Impl>(buffer, config, sourceName);
  Block parsed;
  if (failed(impl->file.readLeavingModuleBodies(parsed, impl->section, impl->spans, impl->bodies)) ||
      !quiet.succeeded())
    return nullptr;
  bool oneModule = !parsed.empty() && &parsed.front() == &parsed.back() && isa<ModuleOp>(&parsed.front());
  impl->extraDepth = oneModule ? 0 : 1;
  impl->module = takeOperationsAsModule(parsed, moduleLoc);
  if (!impl->module || !quiet.succeeded()) return nullptr;
  impl->bodyIndex.reserve(impl->bodies.size());
  for (size_t i = 0; i < impl->bodies.size(); ++i) impl->bodyIndex.emplace(impl->bodies[i].op, i);
  // Every operation of the module's block that has regions must be one whose body is read apart.
  for (Operation &op : impl->module.get().getBody()->getOperations())
    if (op.getNumRegions() && !impl->bodyIndex.count(&op)) return nullptr;
  return std::unique_ptr<LazyBytecodeModule>(new LazyBytecodeModule(std::move(impl)));
}

ModuleOp LazyBytecodeModule::getModule() const { return impl->module.get(); }

LogicalResult LazyBytecodeModule::readBodies(ArrayRef<Operation *> ops) {
  std::vector<const DeferredRegions *> unread;
  size_t bytes = 0;
  for (Operation *op : ops) {
    if (!op->getNumRegions()) continue;
    auto found = impl->bodyIndex.find(op);
    if (found == impl->bodyIndex.end()) return failure();
    MutableArrayRef<Region> regions = op->getRegions();
    if (std::any_of(regions.begin(), regions.end(), [](const Region &region) { return !region.empty(); })) continue;
    const DeferredRegions &body = impl->bodies[found->second];
    unread.push_back(&body);
    bytes += body.span->end - body.span->begin;
  }
  ZUVOContext *context = impl->config.getContext();
  QuietParallelAttempt attempt(context);
  auto readRun = [&](size_t begin, size_t end, bool onPool) -> LogicalResult {
    CompactReader reader(impl->file, onPool);
    for (size_t i = begin; i < end; ++i)
      if (failed(reader.readBody(impl->section, *unread[i], impl->extraDepth))) return failure();
    return success();
  };
  if (context->isMultithreadingEnabled() &&
      QuietParallelAttempt::isWorthIt(unread.size(), bytes / kMinCompactOperationSize))
    attempt.parallelFor(unread.size(), [&](size_t begin, size_t end) { return readRun(begin, end, true); });
  else if (failed(readRun(0, unread.size(), /*onPool=*/false)))
    attempt.fail();
  if (attempt.succeeded()) return success();
  // What was read of them goes: they are left as they were.
  for (const DeferredRegions *body : unread)
    for (Region &region : body->op->getRegions()) region.clear();
  return failure();
}

LogicalResult readBytecodeFile(StringRef buffer, Block *block, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(readInto(buffer, parsed, config, sourceName))) return failure();
  if (config.shouldVerifyAfterParse())
    for (Operation &op : parsed)
      if (failed(verify(&op))) return failure();
  moveOperations(parsed, *block);
  return success();
}

LogicalResult readBytecodeFile(const wrax::MemoryBuffer &buffer, Block *block, const ParserConfig &config) {
  return readBytecodeFile(buffer.getBuffer(), block, config, buffer.getBufferIdentifier());
}

OwningOpRef<ModuleOp> readBytecodeFile(StringRef buffer, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(readInto(buffer, parsed, config, sourceName))) return nullptr;
  OwningOpRef<ModuleOp> module = takeOperationsAsModule(parsed, FileLineColLoc::get(config.getContext(), sourceName, 0, 0));
  if (!module) return nullptr;
  if (config.shouldVerifyAfterParse() && failed(verify(module.get()))) return nullptr;
  return module;
}

} // namespace zuvo
