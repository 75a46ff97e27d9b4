#ifndef ZUVO_INTERFACES_FUNCTIONINTERFACES_H
#define ZUVO_INTERFACES_FUNCTIONINTERFACES_H

// `FunctionOpInterface`: an operation that is a function. It has a function type (usually a
// `FunctionType` held in a `function_type` attribute), a body region (empty for a declaration)
// whose entry block receives the arguments, and optional per-argument and per-result attribute
// dictionaries (through `ArgAndResultAttrsOpInterface`). Listing the interface's trait gives the
// class default type accessors, a default body check and the common verification of functions.

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/Interfaces/CallInterfaces.h"

namespace zuvo {

class FunctionOpInterface;

namespace function_interface_impl {

/// The inputs and the results of a function type; empty for any other type.
ArrayRef<Type> getFunctionTypeInputs(Type functionType);
ArrayRef<Type> getFunctionTypeResults(Type functionType);

/// The common verification of a function, the first failure ending it: the class's
/// `verifyType`; the argument and then the result attribute arrays (as many dictionaries as the
/// type has arguments or results, each attribute whose name has a loaded dialect's prefix
/// checked by that dialect's `verifyRegionArgAttribute` or `verifyRegionResultAttribute`); then,
/// when the operation has exactly one region, the class's `verifyBody`.
LogicalResult verifyTrait(FunctionOpInterface op);
/// The default body check: a declaration passes; otherwise the entry block has one argument
/// per input, each of the input's type.
LogicalResult verifyBody(FunctionOpInterface op);

/// The dictionary at `index` of `attrs` (which may be null or shorter), or null.
DictionaryAttr getDictionaryAt(ArrayAttr attrs, unsigned index);
/// `attrs` with the dictionary at `index` replaced by `dict` (padding with `{}` up to `count`
/// entries); null when every dictionary ends up empty.
ArrayAttr setDictionaryAt(ZUVOContext *context, ArrayAttr attrs, unsigned count, unsigned index,
                          DictionaryAttr dict);

} // namespace function_interface_impl

namespace detail {
struct FunctionOpInterfaceTraits {
  struct Concept {
    Type (*getFunctionType)(const Concept *impl, Operation *op);
    void (*setFunctionTypeAttr)(const Concept *impl, Operation *op, TypeAttr type);
    ArrayRef<Type> (*getArgumentTypes)(const Concept *impl, Operation *op);
    ArrayRef<Type> (*getResultTypes)(const Concept *impl, Operation *op);
    LogicalResult (*verifyType)(const Concept *impl, Operation *op);
    LogicalResult (*verifyBody)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op) -> Type { return cast<ConcreteOp>(op).getFunctionType(); },
                  [](const Concept *, Operation *op, TypeAttr type) { cast<ConcreteOp>(op).setFunctionTypeAttr(type); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getArgumentTypes(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getResultTypes(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).verifyType(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).verifyBody(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op) { return model(impl)->getFunctionType(op); },
                  [](const Concept *impl, Operation *op, TypeAttr type) { model(impl)->setFunctionTypeAttr(op, type); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getArgumentTypes(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getResultTypes(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->verifyType(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->verifyBody(op); }} {}
    static const ConcreteModel *model(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
  };
  /// Defaults a function class inherits; it redefines what differs.
  template <typename ConcreteOp> struct Trait {
    ArrayRef<Type> getArgumentTypes() {
      return function_interface_impl::getFunctionTypeInputs(static_cast<ConcreteOp *>(this)->getFunctionType());
    }
    ArrayRef<Type> getResultTypes() {
      return function_interface_impl::getFunctionTypeResults(static_cast<ConcreteOp *>(this)->getFunctionType());
    }
    LogicalResult verifyType() { return success(); }
    LogicalResult verifyBody();
    /// True for a declaration: the body has no block.
    bool isExternal() {
      Operation *op = static_cast<ConcreteOp *>(this)->getOperation();
      return op->getNumRegions() == 0 || op->getRegion(0).empty();
    }
    /// The body is the callable region, except for a declaration.
    Region *getCallableRegion() {
      Operation *op = static_cast<ConcreteOp *>(this)->getOperation();
      return isExternal() ? nullptr : &op->getRegion(0);
    }
    static LogicalResult verifyTrait(Operation *op);
  };
};
} // namespace detail

/// An operation that is a function.
class FunctionOpInterface : public OpInterface<FunctionOpInterface, detail::FunctionOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// The function's type (a `FunctionType` for every function of the framework).
  Type getFunctionType() const { return conceptImpl->getFunctionType(conceptImpl, getOperation()); }
  void setFunctionTypeAttr(TypeAttr type) const { conceptImpl->setFunctionTypeAttr(conceptImpl, getOperation(), type); }
  void setType(Type type) const { setFunctionTypeAttr(TypeAttr::get(type)); }
  /// The function type with other inputs and results.
  Type cloneTypeWith(ArrayRef<Type> inputs, ArrayRef<Type> results) const {
    return FunctionType::get(getOperation()->getContext(), inputs, results);
  }
  ArrayRef<Type> getArgumentTypes() const { return conceptImpl->getArgumentTypes(conceptImpl, getOperation()); }
  ArrayRef<Type> getResultTypes() const { return conceptImpl->getResultTypes(conceptImpl, getOperation()); }
  unsigned getNumArguments() const { return static_cast<unsigned>(getArgumentTypes().size()); }
  unsigned getNumResults() const { return static_cast<unsigned>(getResultTypes().size()); }
  LogicalResult verifyType() const { return conceptImpl->verifyType(conceptImpl, getOperation()); }
  LogicalResult verifyBody() const { return conceptImpl->verifyBody(conceptImpl, getOperation()); }

  /// The symbol name ("sym_name").
  StringAttr getNameAttr() const { return SymbolTable::getSymbolName(getOperation()); }
  StringRef getName() const {
    StringAttr name = getNameAttr();
    return name ? name.getValue() : StringRef();
  }

  // The body.
  Region &getFunctionBody() const { return getOperation()->getRegion(0); }
  bool isExternal() const { return getOperation()->getNumRegions() == 0 || getFunctionBody().empty(); }
  /// The entry block; the function must not be external.
  Block &front() const { return getFunctionBody().front(); }
  BlockArgument getArgument(unsigned index) const { return front().getArgument(index); }

  // Argument and result attributes, held through `ArgAndResultAttrsOpInterface`; a function
  // that does not implement it has none (and the setters do nothing).
  ArrayAttr getArgAttrsAttr() const {
    auto attrs = dyn_cast<ArgAndResultAttrsOpInterface>(getOperation());
    return attrs ? attrs.getArgAttrsAttr() : ArrayAttr();
  }
  ArrayAttr getResAttrsAttr() const {
    auto attrs = dyn_cast<ArgAndResultAttrsOpInterface>(getOperation());
    return attrs ? attrs.getResAttrsAttr() : ArrayAttr();
  }
  void setArgAttrsAttr(ArrayAttr value) const {
    if (auto attrs = dyn_cast<ArgAndResultAttrsOpInterface>(getOperation())) attrs.setArgAttrsAttr(value);
  }
  void setResAttrsAttr(ArrayAttr value) const {
    if (auto attrs = dyn_cast<ArgAndResultAttrsOpInterface>(getOperation())) attrs.setResAttrsAttr(value);
  }
  /// The dictionary of argument `index`; null when it has none.
  DictionaryAttr getArgAttrDict(unsigned index) const {
    return function_interface_impl::getDictionaryAt(getArgAttrsAttr(), index);
  }
  DictionaryAttr getResultAttrDict(unsigned index) const {
    return function_interface_impl::getDictionaryAt(getResAttrsAttr(), index);
  }
  ArrayRef<NamedAttribute> getArgAttrs(unsigned index) const {
    DictionaryAttr dict = getArgAttrDict(index);
    return dict ? dict.getValue() : ArrayRef<NamedAttribute>();
  }
  ArrayRef<NamedAttribute> getResultAttrs(unsigned index) const {
    DictionaryAttr dict = getResultAttrDict(index);
    return dict ? dict.getValue() : ArrayRef<NamedAttribute>();
  }
  Attribute getArgAttr(unsigned index, StringRef name) const {
    DictionaryAttr dict = getArgAttrDict(index);
    return dict ? dict.get(name) : Attribute();
  }
  Attribute getResultAttr(unsigned index, StringRef name) const {
    DictionaryAttr dict = getResultAttrDict(index);
    return dict ? dict.get(name) : Attribute();
  }
  /// Replaces the dictionary of argument (result) `index`; the arrays disappear when every
  /// dictionary is empty.
  void setArgAttrs(unsigned index, DictionaryAttr dict) const {
    setArgAttrsAttr(function_interface_impl::setDictionaryAt(getOperation()->getContext(), getArgAttrsAttr(),
                                                             getNumArguments(), index, dict));
  }
  void setResultAttrs(unsigned index, DictionaryAttr dict) const {
    setResAttrsAttr(function_interface_impl::setDictionaryAt(getOperation()->getContext(), getResAttrsAttr(),
                                                             getNumResults(), index, dict));
  }
  /// Sets (or, with a null value, removes) one attribute of argument (result) `index`.
  void setArgAttr(unsigned index, StringRef name, Attribute value) const {
    setArgAttrs(index, withEntry(getArgAttrDict(index), name, value));
  }
  void setResultAttr(unsigned index, StringRef name, Attribute value) const {
    setResultAttrs(index, withEntry(getResultAttrDict(index), name, value));
  }

private:
  DictionaryAttr withEntry(DictionaryAttr dict, StringRef name, Attribute value) const;
};

template <typename ConcreteOp> LogicalResult detail::FunctionOpInterfaceTraits::Trait<ConcreteOp>::verifyBody() {
  return function_interface_impl::verifyBody(FunctionOpInterface(static_cast<ConcreteOp *>(this)->getOperation()));
}

template <typename ConcreteOp>
LogicalResult detail::FunctionOpInterfaceTraits::Trait<ConcreteOp>::verifyTrait(Operation *op) {
  return function_interface_impl::verifyTrait(FunctionOpInterface(op));
}

} // namespace zuvo

#endif // ZUVO_INTERFACES_FUNCTIONINTERFACES_H
