#ifndef ZUVO_IR_SYMBOLTABLE_H
#define ZUVO_IR_SYMBOLTABLE_H

#include "zuvo/IR/OpDefinition.h"

#include <memory>
#include <string_view>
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
  /// Keyed by the text of the names' attributes, which the context keeps for its lifetime.
  std::unordered_map<std::string_view, Operation *> symbols;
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

//===----------------------------------------------------------------------===//
// Symbol interfaces
//===----------------------------------------------------------------------===//

namespace detail {
/// The default behaviour of a symbol: its name is the string attribute "sym_name" (inherent or
/// discardable), its visibility the string attribute "sym_visibility".
struct SymbolDefaults {
  static StringAttr getNameAttr(Operation *op) { return SymbolTable::getSymbolName(op); }
  static void setName(Operation *op, StringAttr name) { SymbolTable::setSymbolName(op, name); }
  static SymbolTable::Visibility getVisibility(Operation *op) { return SymbolTable::getSymbolVisibility(op); }
  static void setVisibility(Operation *op, SymbolTable::Visibility visibility);
  /// `name` and `visibility` are what `op` holds under those names: the name must be a string
  /// attribute (it may be absent for an optional symbol), the visibility one of the three.
  static LogicalResult verify(Operation *op, Attribute name, Attribute visibility, bool isOptionalSymbol);
};

struct SymbolOpInterfaceTraits {
  struct Concept {
    StringAttr (*getNameAttr)(const Concept *impl, Operation *op);
    void (*setName)(const Concept *impl, Operation *op, StringAttr name);
    SymbolTable::Visibility (*getVisibility)(const Concept *impl, Operation *op);
    void (*setVisibility)(const Concept *impl, Operation *op, SymbolTable::Visibility visibility);
    bool (*isOptionalSymbol)(const Concept *impl, Operation *op);
    bool (*isDeclaration)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getNameAttr(); },
                  [](const Concept *, Operation *op, StringAttr name) { cast<ConcreteOp>(op).setName(name); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getVisibility(); },
                  [](const Concept *, Operation *op, SymbolTable::Visibility v) { cast<ConcreteOp>(op).setVisibility(v); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).isOptionalSymbol(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).isDeclaration(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op) { return model(impl)->getNameAttr(op); },
                  [](const Concept *impl, Operation *op, StringAttr name) { model(impl)->setName(op, name); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getVisibility(op); },
                  [](const Concept *impl, Operation *op, SymbolTable::Visibility v) { model(impl)->setVisibility(op, v); },
                  [](const Concept *impl, Operation *op) { return model(impl)->isOptionalSymbol(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->isDeclaration(op); }} {}
    static const ConcreteModel *model(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
  };
  /// External models inherit the default behaviour and override what they need.
  template <typename ConcreteModel, typename ConcreteOp> struct ExternalModel : FallbackModel<ConcreteModel> {
    StringAttr getNameAttr(Operation *op) const { return SymbolDefaults::getNameAttr(op); }
    void setName(Operation *op, StringAttr name) const { SymbolDefaults::setName(op, name); }
    SymbolTable::Visibility getVisibility(Operation *op) const { return SymbolDefaults::getVisibility(op); }
    void setVisibility(Operation *op, SymbolTable::Visibility v) const { SymbolDefaults::setVisibility(op, v); }
    bool isOptionalSymbol(Operation *) const { return false; }
    bool isDeclaration(Operation *) const { return false; }
  };
  /// What a class listing the interface inherits; each may be redefined by the class.
  template <typename ConcreteOp> struct Trait {
    StringAttr getNameAttr() { return SymbolDefaults::getNameAttr(self()); }
    StringRef getName() {
      StringAttr name = static_cast<ConcreteOp *>(this)->getNameAttr();
      return name ? name.getValue() : StringRef();
    }
    void setName(StringAttr name) { SymbolDefaults::setName(self(), name); }
    SymbolTable::Visibility getVisibility() { return SymbolDefaults::getVisibility(self()); }
    void setVisibility(SymbolTable::Visibility visibility) { SymbolDefaults::setVisibility(self(), visibility); }
    bool isOptionalSymbol() { return false; }
    bool isDeclaration() { return false; }
    static LogicalResult verifyTrait(Operation *op) {
      auto symbol = cast<ConcreteOp>(op);
      // An attribute the class keeps in its properties is read there: a lookup by name would
      // compare the name with each of its inherent attributes' first. One that a generated
      // record of properties has no field for can only be a discardable attribute.
      constexpr bool kGeneratedRecord = requires { ConcreteOp::Properties::schema(); };
      Attribute name, visibility;
      if constexpr (requires(ConcreteOp concrete) { concrete.getProperties().sym_name; })
        name = symbol.getProperties().sym_name;
      else if constexpr (kGeneratedRecord)
        name = op->getDiscardableAttr(SymbolTable::getSymbolAttrName());
      else
        name = op->getAttr(SymbolTable::getSymbolAttrName());
      if constexpr (requires(ConcreteOp concrete) { concrete.getProperties().sym_visibility; })
        visibility = symbol.getProperties().sym_visibility;
      else if constexpr (kGeneratedRecord)
        visibility = op->getDiscardableAttr(SymbolTable::getVisibilityAttrName());
      else
        visibility = op->getAttr(SymbolTable::getVisibilityAttrName());
      return SymbolDefaults::verify(op, name, visibility, symbol.isOptionalSymbol());
    }

  private:
    Operation *self() { return static_cast<ConcreteOp *>(this)->getOperation(); }
  };
};

struct SymbolUserOpInterfaceTraits {
  struct Concept {
    LogicalResult (*verifySymbolUses)(const Concept *impl, Operation *op, SymbolTableCollection &symbolTable);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op, SymbolTableCollection &table) {
            return cast<ConcreteOp>(op).verifySymbolUses(table);
          }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op, SymbolTableCollection &table) {
            return static_cast<const ConcreteModel *>(impl)->verifySymbolUses(op, table);
          }} {}
  };
};
} // namespace detail

/// An operation that defines a symbol in its symbol table.
class SymbolOpInterface : public OpInterface<SymbolOpInterface, detail::SymbolOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  StringAttr getNameAttr() const { return conceptImpl->getNameAttr(conceptImpl, getOperation()); }
  StringRef getName() const {
    StringAttr name = getNameAttr();
    return name ? name.getValue() : StringRef();
  }
  void setName(StringAttr name) const { conceptImpl->setName(conceptImpl, getOperation(), name); }
  void setName(StringRef name) const { setName(StringAttr::get(getOperation()->getContext(), name)); }
  SymbolTable::Visibility getVisibility() const { return conceptImpl->getVisibility(conceptImpl, getOperation()); }
  void setVisibility(SymbolTable::Visibility visibility) const {
    conceptImpl->setVisibility(conceptImpl, getOperation(), visibility);
  }
  bool isPublic() const { return getVisibility() == SymbolTable::Visibility::Public; }
  bool isPrivate() const { return getVisibility() == SymbolTable::Visibility::Private; }
  bool isNested() const { return getVisibility() == SymbolTable::Visibility::Nested; }
  /// True when the symbol name may be absent.
  bool isOptionalSymbol() const { return conceptImpl->isOptionalSymbol(conceptImpl, getOperation()); }
  /// True when the symbol only declares something defined elsewhere.
  bool isDeclaration() const { return conceptImpl->isDeclaration(conceptImpl, getOperation()); }
};

/// An operation that refers to symbols and checks its references when its symbol table is
/// verified.
class SymbolUserOpInterface : public OpInterface<SymbolUserOpInterface, detail::SymbolUserOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  LogicalResult verifySymbolUses(SymbolTableCollection &symbolTable) const {
    return conceptImpl->verifySymbolUses(conceptImpl, getOperation(), symbolTable);
  }
};

} // namespace zuvo

#endif // ZUVO_IR_SYMBOLTABLE_H
