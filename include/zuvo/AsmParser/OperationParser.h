#ifndef ZUVO_ASMPARSER_OPERATIONPARSER_H
#define ZUVO_ASMPARSER_OPERATIONPARSER_H

// The reader of operations, blocks and regions, and of the top level of a source (aliases and
// operations). It owns the name scopes of values and blocks and the placeholders of forward
// references.

#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zuvo {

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

  explicit OperationParser(ParserState &state);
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
  ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments, bool isIsolated, bool enableNameShadowing);
  /// The block named by the current `^name` token, created when first referenced.
  ParseResult parseSuccessor(Block *&dest);
  /// `(%a, %b : T, U)` after a successor, resolved.
  ParseResult parseSuccessorOperands(SmallVectorImpl<Value> &operands);
  /// A trailing `loc(...)` replacing `location`.
  ParseResult parseTrailingLocation(Location &location);

private:
  Operation *parseGenericOperation();
  Operation *parseCustomOperation(ArrayRef<ResultRecord> results);
  /// Creates the operation of `opState`, converting a properties attribute the parse produced
  /// (a failure reported at `propertiesLoc`). Null on failure.
  Operation *createOperation(OperationState &opState, Attribute properties, SMLoc propertiesLoc);
  ParseResult parseBlock(Region &region, Block *entry);
  ParseResult parseBlockBody(Block *block);
  ParseResult parseAliasDefinition();
  /// Whether an unregistered operation `name` may be parsed.
  ParseResult checkOperationAllowed(OperationName name, SMLoc loc);

  // ---- Scopes ----------------------------------------------------------------------------------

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
    unsigned depth;
    SmallVector<ValueSlot, 1> slots;
    bool defined = false;
  };
  /// The bindings of a name, innermost last.
  using NameBindings = SmallVector<NameBinding, 1>;
  /// The names bound in a region (ended with it), and its blocks.
  struct RegionScope {
    std::vector<std::string> boundNames;
    std::unordered_map<std::string, std::pair<Block *, SMLoc>> blocks;
    std::unordered_set<Block *> undefinedBlocks;
  };
  /// The values visible inside an isolated-from-above operation (or at the top level).
  struct IsolatedScope {
    std::unordered_map<std::string, NameBindings> values;
    std::vector<RegionScope> regions;
  };

  void pushIsolatedScope();
  ParseResult popIsolatedScope();
  void pushRegionScope();
  ParseResult popRegionScope();
  /// The binding of `name` in the current region scope, made (undefined) when it has none.
  NameBinding &bindInCurrentRegion(const std::string &name);
  /// Hands the forward references to `name` of the region scope that ends (the last of
  /// `bindings`) to the scope around it, joining those it already has.
  ParseResult moveForwardReferencesOut(const std::string &name, NameBindings &bindings);
  IsolatedScope &currentIsolated() { return isolatedScopes.back(); }
  RegionScope &currentRegion() { return isolatedScopes.back().regions.back(); }
  /// The block named `name` in the current region, created when new.
  Block *getBlockNamed(StringRef name, SMLoc loc);
  /// Defines the block `name` (reusing a forward-referenced one, or `existing`).
  Block *defineBlockNamed(StringRef name, SMLoc loc, Block *existing);
  /// Defines the region arguments of an entry block.
  ParseResult defineArgument(const Argument &argument, Value value, bool enableNameShadowing);

  Value createForwardReference(Type type, SMLoc loc);
  bool isForwardReference(Value value) const;
  void dropForwardReference(Value value);

  std::vector<IsolatedScope> isolatedScopes;
  /// The operations standing in for values used before their definition.
  std::unordered_set<Operation *> forwardRefPlaceholders;
  /// Blocks referenced and never defined, freed when the parse fails.
  std::unordered_set<Block *> danglingBlocks;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_OPERATIONPARSER_H
