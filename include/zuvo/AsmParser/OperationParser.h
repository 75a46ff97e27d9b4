#ifndef ZUVO_ASMPARSER_OPERATIONPARSER_H
#define ZUVO_ASMPARSER_OPERATIONPARSER_H

// The reader of operations, blocks and regions, and of the top level of a source (aliases and
// operations). It owns the name scopes of values and blocks and the placeholders of forward
// references.

#include "zuvo/AsmParser/NameIndexMap.h"
#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/Region.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace zuvo {

/// What reading text set aside by the parse of the top level needs of that parse's state where
/// the text starts: the text itself and the positions the parse had reached.
struct DeferredText {
  /// Where the text starts and just past where it ends.
  const char *begin;
  const char *end;
  ParserState::LineCursor lineCursor;
  unsigned nestingDepth;
  unsigned regionDepth;
  std::vector<std::string> defaultDialectStack;
};

/// A function body set aside by the parse of the top level, to be read later (possibly on
/// another thread) into its entry block, which the top level made with the function's
/// arguments. What the body defines is visible in it alone, since function operations are
/// isolated from above. The text runs from the `{` to just past its `}`.
struct DeferredBody : DeferredText {
  /// The entry block, already holding the arguments; the body's region is its parent.
  Block *entry;
  /// The arguments' names, defined when the body is read.
  SmallVector<OpAsmParser::Argument, 4> arguments;
  bool enableNameShadowing;
};

/// Whole operations that follow one another in a block of the top level or of a large symbol
/// container (a module), set aside by the parse of that block, to be read later (possibly on
/// another thread) into a block of their own and moved into `dest` once every piece is read.
/// The text ends at the first token after the last of them, where the parse of `dest` went on.
/// They may define no value in `dest`, nor use one of it: the container is isolated from
/// above and the operations read alone what they would read in place.
struct DeferredOps : DeferredText {
  /// The block the operations belong to, and the operation of it they follow (null for its
  /// front), as it stood when they were set aside.
  Block *dest;
  Operation *after;
  /// The operations, once read.
  std::unique_ptr<Block> ops;
};

/// How the parse of a region may set its text aside: not at all, as a function body, or as
/// the runs of operations of a symbol container's blocks.
enum class RegionDeferral { None, Body, Operations };

class OperationParser : public Parser {
public:
  using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
  using Argument = OpAsmParser::Argument;

  /// A result name bound before `=`: `%name` or `%name:count`.
  struct ResultRecord {
    StringRef name;
    unsigned count;
    SMLoc loc;
  };

  /// What parsing an operation needs of its name: its record, whether it is isolated from
  /// above, and the hooks of its custom form.
  struct KnownOpInfo {
    OperationName name;
    /// The parse hook of a registered operation, or null.
    OperationName::ParseAssemblyFn parse;
    /// Else the hook its dialect gives for an unregistered one.
    std::function<ParseResult(OpAsmParser &, OperationState &)> dialectParse;
    bool isolated;
    /// How its regions may be set aside.
    RegionDeferral deferral;
    /// The spelling it is kept under (a generic form's quoted name is kept apart from the custom
    /// spelling of the same operation).
    StringRef spelling = {};
    /// For the unregistered name of a generic form: the context's dialect generation (see
    /// getDialectGeneration) the record was made at, and holds for.
    uint64_t dialectGeneration = 0;
  };
  /// The operations met so far, by spelling (the quoted name of the generic form, or the custom
  /// form's with its dialect prefix), so that a repeat needs no lookup in the context. A record
  /// depends on the context alone, so the parsers that read one piece of text after another on
  /// one thread share a table, and each piece is spared the lookups (and the context's lock) of
  /// the names the pieces before it met. Custom spellings are kept for registered operations
  /// only; generic ones for unregistered names too, each with the dialect generation it holds
  /// for.
  struct KnownOpTable {
    NameIndexMap indices;
    std::vector<KnownOpInfo> ops;
    /// Copies of spellings whose text is not in the source buffer.
    std::vector<std::unique_ptr<char[]>> spellingCopies;
  };

  /// What the parsers that read one piece of a buffer after another on one thread hand on from
  /// one to the next: the operations met so far, the types and numbers read (for the pieces'
  /// parser states), and the scope objects (see Scopes below), so that a piece costs no
  /// allocation for its scopes once a piece before it was as large.
  struct ReaderTables;

  /// Reads with `state`; the operations met and the scope objects are kept in `tables` when
  /// given, which outlives the parser and serves no other parser while it lives, and else in
  /// tables of its own.
  explicit OperationParser(ParserState &state, ReaderTables *tables = nullptr);
  /// Frees what a failed parse left: placeholders of forward references and undefined blocks.
  ~OperationParser();

  /// Reads aliases and operations up to the end of the input, appending the operations to
  /// `block`, then checks that every forward reference was resolved.
  ParseResult parseTopLevel(Block *block);

  // ---- Values ----------------------------------------------------------------------------------

  /// `%name` with an optional `#number`.
  ParseResult parseSSAUse(UnresolvedOperand &result, bool allowResultNumber = true);
  /// The value `operand` names, of type `type`: a placeholder when not yet defined.
  Value resolveSSAUse(const UnresolvedOperand &operand, Type type);
  /// Defines `name` as the group `values` in the current scope.
  ParseResult defineValues(StringRef name, ArrayRef<Value> values, SMLoc loc);

  // ---- Operations, regions, blocks -------------------------------------------------------------

  /// One operation, appended to `block`.
  ParseResult parseOperation(Block *block);
  /// `{...}` into `region`. `arguments` become the entry block's arguments. `isIsolated` opens
  /// a fresh value scope; otherwise `enableNameShadowing` lets the arguments hide outer names.
  ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments, bool isIsolated, bool enableNameShadowing,
                          RegionDeferral deferral = RegionDeferral::None);
  /// Reads a body that the top level set aside (see DeferredBody), which must end where the
  /// top level found its closing brace.
  ParseResult parseDeferredBody(const DeferredBody &body);
  /// Reads operations that a parse set aside (see DeferredOps) into a block of their own,
  /// `piece.ops`; they must end where that parse went on.
  ParseResult parseDeferredOperations(DeferredOps &piece);
  /// The block named by the current `^name` token, created when first referenced.
  ParseResult parseSuccessor(Block *&dest);
  /// `(%a, %b : T, U)` after a successor, resolved.
  ParseResult parseSuccessorOperands(SmallVectorImpl<Value> &operands);
  /// A trailing `loc(...)` replacing `location`.
  ParseResult parseTrailingLocation(Location &location);

private:
  Operation *parseGenericOperation();
  Operation *parseCustomOperation(ArrayRef<ResultRecord> results);
  /// The name of the generic operation whose quoted name is current, consumed; none after an
  /// error.
  std::optional<OperationName> parseGenericOperationName();
  /// The operation the current token spells and its hooks, or null after reporting that it has
  /// no custom form. The result is good until the next call.
  const KnownOpInfo *lookupCustomOp(StringRef spelling);
  /// Creates the operation of `opState`, converting a properties attribute the parse produced
  /// (a failure reported at `propertiesLoc`). Null on failure.
  Operation *createOperation(OperationState &opState, Attribute properties, SMLoc propertiesLoc);
  /// A new entry block of `region` holding `arguments`, at their locations.
  Block *addEntryBlock(Region &region, ArrayRef<Argument> arguments);
  /// Sets the body of a function aside when the parse defers bodies and this one is not empty;
  /// false when it is to be read in place.
  bool deferBody(Region &region, ArrayRef<Argument> arguments, bool enableNameShadowing);
  /// What follows the `{` of a region: its entry block `entry` (when made already, with the
  /// arguments, whose names are defined here) and its blocks, up to and including the `}`.
  /// With `splitOps`, the operations of its entry block may be set aside (see deferOperation).
  ParseResult parseRegionBody(Region &region, Block *entry, ArrayRef<Argument> arguments, bool isIsolated,
                              bool enableNameShadowing, bool splitOps = false);
  ParseResult parseBlock(Region &region, Block *entry);
  ParseResult parseBlockBody(Block *block, bool splitOps = false);
  /// Sets the operation at the current token aside, as part of the run of operations of
  /// `block` set aside last when it follows that run, and moves past it; false when it is to be
  /// read in place: when a name is bound in the block's region, when its end cannot be told from
  /// the bytes, when it is large (a large symbol container's blocks are split in turn), or when
  /// it starts before the end the bytes gave for the last operation looked at.
  bool deferOperation(Block &block);
  ParseResult parseAliasDefinition();
  /// Whether an unregistered operation `name` may be parsed.
  ParseResult checkOperationAllowed(OperationName name, SMLoc loc);

  // ---- Scopes ----------------------------------------------------------------------------------
  //
  // Names are looked up by their text through views: a name's text lies in the source buffer,
  // which outlives the parse (keepName copies any other). Each isolated scope has one table of
  // value names and a pool of bindings; the bindings of one name form a stack, innermost on top,
  // linked through `shadowed`. The scope objects are reused from one region to the next, so that
  // a region costs no allocation once the parser has seen one as large.

  /// A name's values: one slot per result number, each a definition or a forward reference.
  struct ValueSlot {
    Value value;
    SMLoc loc;
  };
  /// What a name means from one region scope inward: its definition there, or the forward
  /// references made to it there (and in the regions nested in it, once they ended). A
  /// definition resolves only the forward references of its own scope, since what a region
  /// defines is visible only within that region.
  struct NameBinding {
    StringRef name;
    unsigned depth = 0;
    bool defined = false;
    /// The binding of the same name this one hides, or NameIndexMap::kNone.
    uint32_t shadowed = NameIndexMap::kNone;
    SmallVector<ValueSlot, 1> slots;
  };
  /// A named block of a region: defined, or only referenced so far (at `loc`).
  struct BlockEntry {
    StringRef name;
    Block *block;
    SMLoc loc;
    bool defined;
  };
  /// A name bound in a region, with its hash in the tables.
  struct BoundName {
    StringRef name;
    uint32_t hash;
  };
  /// The names bound in a region (ended with it), and its blocks.
  struct RegionScope {
    std::vector<BoundName> boundNames;
    NameIndexMap blockIndices;
    std::vector<BlockEntry> blocks;
  };
  /// The values visible inside an isolated-from-above operation (or at the top level).
  struct IsolatedScope {
    /// Each name's innermost binding.
    NameIndexMap values;
    std::vector<NameBinding> bindings;
    std::vector<uint32_t> freeBindings;
    /// Where its outermost region is in `regionScopes`.
    size_t firstRegion = 0;
  };

public:
  struct ReaderTables {
    KnownOpTable knownOps;
    /// What the parses of the pieces read of types and numbers (see ParserReadCaches).
    ParserReadCaches readCaches;
    /// The scope stacks' objects, none of them in use between two parsers.
    std::vector<IsolatedScope> isolatedScopes;
    std::vector<RegionScope> regionScopes;
  };

private:
  void pushIsolatedScope();
  ParseResult popIsolatedScope();
  void pushRegionScope();
  ParseResult popRegionScope();
  /// The binding of `name` (of hash `hash`) in the current region scope, made (undefined)
  /// when it has none; `top` is the name's entry in the current isolated scope's table. A new
  /// binding may move the others: references to bindings do not outlive the next call.
  NameBinding &bindInCurrentRegion(StringRef name, uint32_t hash, uint32_t &top);
  NameBinding &bindInCurrentRegion(StringRef name);
  /// The innermost binding of `name` in the current isolated scope, or null.
  NameBinding *lookupBinding(StringRef name, uint32_t hash);
  /// Removes the innermost binding of a name, whose index is `top`, uncovering the one it hides.
  void popBinding(uint32_t &top);
  /// Hands the forward references to `name` of the region scope that ends (its innermost
  /// binding, whose index is `top`) to the scope around it, joining those it already has.
  ParseResult moveForwardReferencesOut(const BoundName &name, uint32_t &top);
  IsolatedScope &currentIsolated() { return isolatedScopes[numIsolatedScopes - 1]; }
  RegionScope &currentRegion() { return regionScopes[numRegionScopes - 1]; }
  /// How deep the current region is in its isolated scope (0 for the outermost).
  unsigned currentDepth() { return unsigned(numRegionScopes - 1 - currentIsolated().firstRegion); }
  /// Whether the text of `name` lies in the source buffer, which outlives the parse.
  bool isInSourceBuffer(StringRef name) const {
    std::less_equal<const char *> notAfter;
    return name.empty() || (notAfter(state.lex.getBufferBegin(), name.data()) &&
                            notAfter(name.data() + name.size(), state.lex.getBufferEnd()));
  }
  /// `name`, or a copy of it that lives as long as the parser when its text is not in the
  /// source buffer.
  StringRef keepName(StringRef name) { return isInSourceBuffer(name) ? name : copyName(name, keptNames); }
  /// `spelling`, or a copy of it that lives as long as the table of known operations.
  StringRef keepSpelling(StringRef spelling) {
    return isInSourceBuffer(spelling) ? spelling : copyName(spelling, knownOps.spellingCopies);
  }
  /// A copy of `name`, owned by `copies`.
  static StringRef copyName(StringRef name, std::vector<std::unique_ptr<char[]>> &copies);
  /// The block named `name` in the current region, created when new.
  Block *getBlockNamed(StringRef name, SMLoc loc);
  /// Defines the block `name` (reusing a forward-referenced one, or `existing`).
  Block *defineBlockNamed(StringRef name, SMLoc loc, Block *existing);
  /// Defines the region arguments of an entry block.
  ParseResult defineArgument(const Argument &argument, Value value, bool enableNameShadowing);

  Value createForwardReference(Type type, SMLoc loc);
  bool isForwardReference(Value value) const;
  void dropForwardReference(Value value);

  /// The tables given, or null.
  ReaderTables *sharedTables;
  /// The scope stacks; the entries past the counts are kept for reuse. Those of the tables
  /// given are moved in while the parser lives (so that a lookup goes through no extra
  /// pointer), and back when it ends.
  std::vector<IsolatedScope> isolatedScopes;
  size_t numIsolatedScopes = 0;
  std::vector<RegionScope> regionScopes;
  size_t numRegionScopes = 0;
  /// The operations met so far (see KnownOpTable): this parser's own table or the one given; and
  /// the answer for a spelling that is not kept.
  KnownOpTable ownKnownOps;
  KnownOpTable &knownOps;
  /// The custom form's spelling found last, and its entry (none at first).
  size_t lastKnownOp = SIZE_MAX;
  StringRef lastKnownOpSpelling;
  std::optional<KnownOpInfo> uncachedOp;
  /// Where the bytes put the end of the operation deferOperation looked at last, and its first
  /// braces (a function's body, which deferBody need not look for again).
  const char *skimmedTo = nullptr;
  Lexer::BraceSpan skimmedBraces;
  /// Copies of names whose text is not in the source buffer.
  std::vector<std::unique_ptr<char[]>> keptNames;
  /// The operations standing in for values used before their definition.
  std::unordered_set<Operation *> forwardRefPlaceholders;
  /// The operations with regions that a reader of the top level makes are carved out of this,
  /// one after the other, apart from what they hold (carved out of the state's arena). The
  /// stages after the parse walk a module's functions (and other holders of bodies) one by one:
  /// with them side by side rather than each after its body, that walk streams through memory
  /// instead of waiting for every operation.
  std::optional<OperationArena> topLevelArena;
  /// Blocks referenced and never defined, freed when the parse fails.
  std::unordered_set<Block *> danglingBlocks;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_OPERATIONPARSER_H
