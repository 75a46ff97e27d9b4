#ifndef ZUVO_ASMPARSER_PARSERSTATE_H
#define ZUVO_ASMPARSER_PARSERSTATE_H

// The state one parse of a source shares between the parser objects: the source manager and the
// buffer, the lexer and the current token, the configuration and the aliases.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/AsmParser/Lexer.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/Types.h"

#include "wrax/Support/SourceMgr.h"

#include <array>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zuvo {

class DeferredRunFeed;
struct DeferredBody;
struct DeferredOps;
struct DeferredText;

/// Aliases defined at the top level of a source: `#name = ...`, `!name = ...`.
struct ParserSymbolState {
  std::unordered_map<std::string, Attribute> attributeAliases;
  std::unordered_map<std::string, Type> typeAliases;
};

/// What a parse of a buffer keeps of the types and numbers it read, so that a repeat costs no
/// parse and no trip through the context's uniquer. Each entry holds for the whole buffer: the
/// parses that read one piece of it after another on one thread may share one.
struct ParserReadCaches {
  /// The integer type read last and its spelling: sources repeat a few integer types many
  /// times, and a repeat needs no trip through the context's uniquer.
  std::string lastIntegerTypeSpelling;
  Type lastIntegerType;
  /// The memref, tensor, vector and complex types read so far, by their spelling in the buffer,
  /// when it is plain: on one line, without strings, comments, parentheses or arrows, so that
  /// the same bytes read again give the same type. Sources repeat a few such types many times,
  /// and each costs a parse and a trip through the context's uniquer.
  /// A type is kept with the nesting depth it was read at.
  struct KnownType {
    Type type;
    unsigned nestingDepth;
  };
  std::unordered_map<std::string_view, KnownType> bracketedTypes;
  /// The spellings (views into the buffer) of the last two types found or put in
  /// `bracketedTypes`, most recent first, with their entries: a source mostly repeats the type
  /// it just wrote, and bytes that begin with such a spelling end where it ends.
  std::array<std::pair<std::string_view, KnownType>, 2> recentBracketedTypes{};
  /// The spellings (views into the buffer) of the last two function types read whose spelling is
  /// plain (builtin types on one line), most recent first, with their types.
  std::array<std::pair<std::string_view, KnownType>, 2> recentFunctionTypes{};
  /// The number literals read last (spelling in the buffer, sign and type) with the attributes
  /// they gave, newest first: a source repeats a few constants, and each costs a conversion and
  /// a trip through the context's uniquer.
  struct KnownNumber {
    std::string_view spelling;
    bool negative = false;
    Type type;
    Attribute attr;
  };
  std::array<KnownNumber, 4> recentNumbers{};
};

struct ParserState {
  using ReadCaches = ParserReadCaches;
  using KnownType = ParserReadCaches::KnownType;
  using KnownNumber = ParserReadCaches::KnownNumber;

  /// Reads buffer `bufferId` of `sourceMgr`, which maps its positions to lines and columns.
  ParserState(const wrax::SourceMgr &sourceMgr, unsigned bufferId, const ParserConfig &config);
  /// Reads text that `parent` set aside (see DeferredBody, DeferredOps), with `parent`'s aliases,
  /// keeping what it reads of types and numbers in `caches` when given (which outlives it, holds
  /// for `parent`'s buffer, and serves no other parse while it lives).
  ParserState(const ParserState &parent, const DeferredText &text, ReadCaches *caches = nullptr);
  ~ParserState();
  ParserState(const ParserState &) = delete;
  ParserState &operator=(const ParserState &) = delete;

  const wrax::SourceMgr &sourceMgr;
  unsigned bufferId;
  const ParserConfig &config;
  ZUVOContext *context;
  Lexer lex;
  Token curToken;
  /// Where the last consumed token ended (errors about a missing token point there).
  const char *lastTokenEnd;
  StringAttr bufferName;
  /// The aliases of this parse, or of the parse that set the body aside.
  ParserSymbolState ownSymbols;
  ParserSymbolState &symbols;
  /// Where function bodies are set aside to be parsed later, on several threads (see
  /// parseSourceFile); null when every body is parsed where it stands. A body stays where it is
  /// as more are added, so that it can be read while they are.
  std::deque<DeferredBody> *deferredBodies = nullptr;
  /// Where runs of whole operations are set aside likewise (see DeferredOps), with the bodies.
  /// A run stays where it is as more are added, so that it can be read while they are.
  std::deque<DeferredOps> *deferredOps = nullptr;
  /// When set, each run of `deferredOps` is handed here once the parse no longer changes it, to
  /// be read at once on other threads; so is each body of a top-level operation, once the
  /// operation is made.
  DeferredRunFeed *runFeed = nullptr;
  /// A run of operations set aside (see DeferredOps) takes another operation while it holds
  /// fewer bytes than this: runs of about this many bytes, since a run costs a parser of its own.
  size_t deferredRunBytes = size_t(1) << 12;
  /// Whether the top level may hold nothing but operations set aside (and aliases): the parse
  /// stops, failing without a report, at the first top-level operation to read in place.
  bool onlySetAsideAtTopLevel = false;
  /// When set, the names of the top-level operations set aside, as spelled, and the index of the
  /// last run (of `deferredOps`) that has a spelling first.
  std::unordered_set<std::string_view> *topLevelSpellings = nullptr;
  size_t lastRunWithNewSpelling = 0;
  /// Set when the parse saw something after which the text set aside may not read as it would
  /// have in place: an alias defined after the first of it.
  bool deferralInvalid = false;
  /// The dialect whose operations may be named without their prefix, innermost last.
  std::vector<std::string> defaultDialectStack;
  /// Errors reported through the parser so far; a hook that fails without adding one gets a
  /// message of the framework's.
  unsigned numErrorsReported = 0;
  /// How deeply the construct being read nests in others (see Parser::NestingGuard).
  unsigned nestingDepth = 0;
  /// How many regions the operation being read is in (at most kMaxRegionNestingDepth), and the
  /// most it has been in so far.
  unsigned regionDepth = 0;
  unsigned deepestRegionDepth = 0;
  /// The furthest position of the buffer mapped to a line so far, with that line (1-based) and
  /// the offset it starts at. Parsing moves forward, so the next position is usually found by
  /// counting the line breaks from here.
  /// It also keeps the line it stood on before it last moved to a later one: a construct written
  /// over a few lines (region arguments declared before a line break, say) asks for positions on
  /// that line once the cursor has passed it, and those are found by counting from there.
  struct LineCursor {
    size_t offset = 0;
    unsigned line = 1;
    size_t lineStart = 0;
    unsigned earlierLine = 1;
    size_t earlierLineStart = 0;
  } lineCursor;
  /// What this parse keeps of the types and numbers it read. Caches shared with the parses of
  /// the pieces of the buffer read before it on one thread are moved in while it lives (so that
  /// a lookup goes through no extra pointer), and back when it ends.
  ReadCaches caches;
  ReadCaches *sharedCaches = nullptr;
  /// Where the operations read and their blocks' arguments are carved out of: one thread reads
  /// with a state, and an operation apiece from the heap would cost more than reading it. Sized
  /// from the bytes to read, so that a short text holds no large chunk.
  OperationArena arena;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_PARSERSTATE_H
