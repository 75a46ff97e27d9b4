#ifndef ZUVO_INTERFACES_CALLINTERFACES_H
#define ZUVO_INTERFACES_CALLINTERFACES_H

// Calls and what they call: `CallableOpInterface` (an operation with a body that can be called),
// `CallOpInterface` (an operation that calls a symbol or a value), `ArgAndResultAttrsOpInterface`
// (per-argument and per-result attribute dictionaries), and the helpers that read and write the
// dictionaries of a signature.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/SymbolTable.h"

#include <variant>

namespace zuvo {

class OpAsmPrinter;
class OperationState;

/// What a call calls: a symbol reference or an SSA value (an indirect call).
class CallInterfaceCallable {
public:
  CallInterfaceCallable(SymbolRefAttr symbol) : callee(symbol) {}
  CallInterfaceCallable(Value value) : callee(value) {}

  SymbolRefAttr getSymbol() const {
    const SymbolRefAttr *symbol = std::get_if<SymbolRefAttr>(&callee);
    return symbol ? *symbol : SymbolRefAttr();
  }
  Value getValue() const {
    const Value *value = std::get_if<Value>(&callee);
    return value ? *value : Value();
  }

private:
  std::variant<SymbolRefAttr, Value> callee;
};

namespace detail {
struct CallableOpInterfaceTraits {
  struct Concept {
    Region *(*getCallableRegion)(const Concept *impl, Operation *op);
    ArrayRef<Type> (*getArgumentTypes)(const Concept *impl, Operation *op);
    ArrayRef<Type> (*getResultTypes)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getCallableRegion(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getArgumentTypes(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getResultTypes(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op) { return model(impl)->getCallableRegion(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getArgumentTypes(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getResultTypes(op); }} {}
    static const ConcreteModel *model(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
  };
};

struct CallOpInterfaceTraits {
  struct Concept {
    CallInterfaceCallable (*getCallableForCallee)(const Concept *impl, Operation *op);
    OperandRange (*getArgOperands)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getCallableForCallee(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getArgOperands(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op) { return model(impl)->getCallableForCallee(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getArgOperands(op); }} {}
    static const ConcreteModel *model(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
  };
};

struct ArgAndResultAttrsOpInterfaceTraits {
  struct Concept {
    ArrayAttr (*getArgAttrsAttr)(const Concept *impl, Operation *op);
    ArrayAttr (*getResAttrsAttr)(const Concept *impl, Operation *op);
    void (*setArgAttrsAttr)(const Concept *impl, Operation *op, ArrayAttr attrs);
    void (*setResAttrsAttr)(const Concept *impl, Operation *op, ArrayAttr attrs);
  };
  /// The class's `getArgAttrsAttr`/`setArgAttrsAttr` (and the result forms), as generated for
  /// `arg_attrs` and `res_attrs` attributes. A null array clears the attribute.
  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{[](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getArgAttrsAttr(); },
                  [](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getResAttrsAttr(); },
                  [](const Concept *, Operation *op, ArrayAttr attrs) { cast<ConcreteOp>(op).setArgAttrsAttr(attrs); },
                  [](const Concept *, Operation *op, ArrayAttr attrs) { cast<ConcreteOp>(op).setResAttrsAttr(attrs); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Operation *op) { return model(impl)->getArgAttrsAttr(op); },
                  [](const Concept *impl, Operation *op) { return model(impl)->getResAttrsAttr(op); },
                  [](const Concept *impl, Operation *op, ArrayAttr attrs) { model(impl)->setArgAttrsAttr(op, attrs); },
                  [](const Concept *impl, Operation *op, ArrayAttr attrs) { model(impl)->setResAttrsAttr(op, attrs); }} {}
    static const ConcreteModel *model(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
  };
};
} // namespace detail

/// An operation whose region can be the target of a call.
class CallableOpInterface : public OpInterface<CallableOpInterface, detail::CallableOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  /// The body, or null for a declaration.
  Region *getCallableRegion() const { return conceptImpl->getCallableRegion(conceptImpl, getOperation()); }
  ArrayRef<Type> getArgumentTypes() const { return conceptImpl->getArgumentTypes(conceptImpl, getOperation()); }
  ArrayRef<Type> getResultTypes() const { return conceptImpl->getResultTypes(conceptImpl, getOperation()); }
};

/// An operation that calls something.
class CallOpInterface : public OpInterface<CallOpInterface, detail::CallOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  CallInterfaceCallable getCallableForCallee() const {
    return conceptImpl->getCallableForCallee(conceptImpl, getOperation());
  }
  /// The operands passed as the callee's arguments.
  OperandRange getArgOperands() const { return conceptImpl->getArgOperands(conceptImpl, getOperation()); }
  /// The operation called: the symbol resolved from the nearest symbol table (through
  /// `symbolTable` when given), or the operation defining an indirect callee. Null when the
  /// symbol is unknown.
  Operation *resolveCallable(SymbolTableCollection *symbolTable = nullptr) const;
};

/// An operation with attribute dictionaries for its arguments and results, held as arrays of
/// dictionaries (one entry per argument or result; absent when none has attributes).
class ArgAndResultAttrsOpInterface
    : public OpInterface<ArgAndResultAttrsOpInterface, detail::ArgAndResultAttrsOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  ArrayAttr getArgAttrsAttr() const { return conceptImpl->getArgAttrsAttr(conceptImpl, getOperation()); }
  ArrayAttr getResAttrsAttr() const { return conceptImpl->getResAttrsAttr(conceptImpl, getOperation()); }
  void setArgAttrsAttr(ArrayAttr attrs) const { conceptImpl->setArgAttrsAttr(conceptImpl, getOperation(), attrs); }
  void setResAttrsAttr(ArrayAttr attrs) const { conceptImpl->setResAttrsAttr(conceptImpl, getOperation(), attrs); }
  void removeArgAttrsAttr() const { setArgAttrsAttr(ArrayAttr()); }
  void removeResAttrsAttr() const { setResAttrsAttr(ArrayAttr()); }
};

namespace call_interface_impl {

/// Stores the arguments' and results' dictionaries as arrays under `argAttrsName` and
/// `resAttrsName`, a null dictionary standing for `{}`. An array whose dictionaries are all
/// empty is not added.
void addArgAndResultAttrs(Builder &builder, OperationState &result, ArrayRef<DictionaryAttr> argAttrs,
                          ArrayRef<DictionaryAttr> resultAttrs, StringAttr argAttrsName, StringAttr resAttrsName);
void addArgAndResultAttrs(Builder &builder, OperationState &result, ArrayRef<OpAsmParser::Argument> args,
                          ArrayRef<DictionaryAttr> resultAttrs, StringAttr argAttrsName, StringAttr resAttrsName);

/// Writes `(%arg0: i32 {attrs}, ...) -> (f32 {attrs})`, as the signature reader reads it back.
/// With `body` holding an entry block with an argument per type, the arguments print with
/// their names (and locations when printed); otherwise only the types print. `isVariadic`
/// adds `...`. A single result without attributes prints without parentheses; no results print
/// nothing unless `printEmptyResult` (then `-> ()`).
void printFunctionSignature(OpAsmPrinter &printer, TypeRange argTypes, ArrayAttr argAttrs, bool isVariadic,
                            TypeRange resultTypes, ArrayAttr resultAttrs, Region *body = nullptr,
                            bool printEmptyResult = true);

} // namespace call_interface_impl

} // namespace zuvo

#endif // ZUVO_INTERFACES_CALLINTERFACES_H
