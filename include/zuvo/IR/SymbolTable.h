#ifndef ZUVO_IR_SYMBOLTABLE_H
#define ZUVO_IR_SYMBOLTABLE_H

#include "zuvo/IR/OpDefinition.h"

#include <memory>
#include <unordered_map>

namespace zuvo {

/// The symbols defined directly in the single block of a symbol-table operation: operations
/// carrying a string attribute "sym_name" (inherent or discardable). Built in one pass.
class SymbolTable {
public:
  /// Visibility of a symbol, from the "sym_visibility" attribute.
  enum class Visibility { Public, Private, Nested };

  explicit SymbolTable(Operation *symbolTableOp);

  static StringRef getSymbolAttrName() { return "sym_name"; }
  static StringRef getVisibilityAttrName() { return "sym_visibility"; }

  /// The symbol named `name`, or null.
  Operation *lookup(StringRef name) const;
  Operation *lookup(StringAttr name) const { return lookup(name.getValue()); }
  template <typename OpT> OpT lookup(StringRef name) const { return dyn_cast_or_null<OpT>(lookup(name)); }

  /// Adds `symbol` to the table's block (before `insertPt`, else at the end before a
  /// terminator); renames it when its name is taken. Returns the name it ends up with.
  StringAttr insert(Operation *symbol, Block::iterator insertPt = {});
  /// Removes the symbol from the table (not from the IR).
  void remove(Operation *symbol);
  /// Removes and erases the symbol.
  void erase(Operation *symbol);

  Operation *getOp() const { return symbolTableOp; }

  // Static helpers.

  /// The symbol name of `symbol` ("sym_name", inherent first), or null.
  static StringAttr getSymbolName(Operation *symbol);
  static void setSymbolName(Operation *symbol, StringAttr name);
  static Visibility getSymbolVisibility(Operation *symbol);
  /// The closest operation around `from` (itself included) that is a symbol table; null when
  /// there is none.
  static Operation *getNearestSymbolTable(Operation *from);
  /// The symbol named `symbol` directly in `symbolTableOp`'s block, found by a scan.
  static Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol);
  static Operation *lookupSymbolIn(Operation *symbolTableOp, StringRef symbol);
  /// Resolves a possibly nested reference (`@a::@b`) starting in `symbolTableOp`.
  static Operation *lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol);
  /// Resolves `symbol` in the nearest symbol table around `from`.
  static Operation *lookupNearestSymbolFrom(Operation *from, StringAttr symbol);
  static Operation *lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol);
  template <typename OpT> static OpT lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol) {
    return dyn_cast_or_null<OpT>(lookupNearestSymbolFrom(from, symbol));
  }

private:
  Operation *symbolTableOp;
  std::unordered_map<std::string, Operation *> symbols;
  unsigned uniquingCounter = 0;
};

/// A cache of symbol tables, so that repeated lookups in the same tables cost a hash lookup.
class SymbolTableCollection {
public:
  virtual ~SymbolTableCollection() = default;

  /// The symbol `symbol` directly in `symbolTableOp`, or null.
  virtual Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol);
  Operation *lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol);
  template <typename OpT> OpT lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) {
    return dyn_cast_or_null<OpT>(lookupSymbolIn(symbolTableOp, symbol));
  }
  Operation *lookupNearestSymbolFrom(Operation *from, StringAttr symbol);
  Operation *lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol);
  template <typename OpT> OpT lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol) {
    return dyn_cast_or_null<OpT>(lookupNearestSymbolFrom(from, symbol));
  }

  /// The (cached) table of `op`.
  SymbolTable &getSymbolTable(Operation *op);
  /// Forgets the cached table of `op` (after the IR changed).
  void invalidateSymbolTable(Operation *op) { tables.erase(op); }

private:
  std::unordered_map<Operation *, std::unique_ptr<SymbolTable>> tables;
};

} // namespace zuvo

#endif // ZUVO_IR_SYMBOLTABLE_H
