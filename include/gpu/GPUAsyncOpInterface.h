#ifndef GPU_GPUASYNCOPINTERFACE_H
#define GPU_GPUASYNCOPINTERFACE_H

// The async-token model shared by the asynchronous gpu operations. Work that such an operation
// starts on the device is ordered by tokens (`!gpu.async.token`): the operation depends on the
// tokens of its first operand group, `asyncDependencies` (always starting at operand 0), and may
// return one token, `asyncToken`, that later operations can depend on.
//
// An operation implements the interface by listing `AsyncOpInterface::Trait` among its traits
// (in a definition file: `Interface("::zuvo::gpu::AsyncOpInterface", "gpu/GPUAsyncOpInterface.h")`)
// and having the accessors that the generator makes for the two groups:
//   OperandRange getAsyncDependencies();   // the variadic operand group 0
//   Value getAsyncToken();                 // the optional token result, null when absent
// `addAsyncDependency(Value)` comes from the trait; a class may declare its own instead.

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Value.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo::gpu {

/// Inserts `token` as operand 0 of `op`. When `op` has the AttrSizedOperandSegments trait and its
/// "operandSegmentSizes" (inherent when `op` has properties, else discardable) is a dense i32
/// array, adds 1 to the array's first entry; a missing array or one of another kind is left as
/// it is. Neither `op`'s class nor `token`'s type is checked, and adding a token that is already
/// an operand adds it once more.
void addAsyncDependency(Operation *op, Value token);

namespace detail {

/// The interface default: inserts `token` with `addAsyncDependency` unless it is one of
/// `dependencies` (the operation's dependency group).
void addAsyncDependencyUnlessPresent(Operation *op, OperandRange dependencies, Value token);

/// The default methods of every asynchronous operation class.
template <typename ConcreteOp> struct AsyncOpInterfaceTrait {
  /// Adds `token` to the dependencies unless it already is one of them. Only the dependency
  /// group is searched: a token that is another operand of the operation is still added.
  void addAsyncDependency(Value token) {
    ConcreteOp self = *static_cast<ConcreteOp *>(this);
    addAsyncDependencyUnlessPresent(self.getOperation(), self.getAsyncDependencies(), token);
  }
};

struct AsyncOpInterfaceTraits {
  struct Concept {
    OperandRange (*getAsyncDependencies)(const Concept *impl, Operation *op);
    void (*addAsyncDependency)(const Concept *impl, Operation *op, Value token);
    Value (*getAsyncToken)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getAsyncDependenciesImpl, &addAsyncDependencyImpl, &getAsyncTokenImpl} {}
    static OperandRange getAsyncDependenciesImpl(const Concept *, Operation *op) {
      return cast<ConcreteOp>(op).getAsyncDependencies();
    }
    static void addAsyncDependencyImpl(const Concept *, Operation *op, Value token) {
      cast<ConcreteOp>(op).addAsyncDependency(token);
    }
    static Value getAsyncTokenImpl(const Concept *, Operation *op) { return cast<ConcreteOp>(op).getAsyncToken(); }
  };
  /// An external model provides `getAsyncDependencies(Operation *)` and `getAsyncToken(Operation
  /// *)`, and may provide `addAsyncDependency(Operation *, Value)`; without it the default
  /// applies (skip a token already among the dependencies, else insert it).
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&getAsyncDependenciesImpl, &addAsyncDependencyImpl, &getAsyncTokenImpl} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static OperandRange getAsyncDependenciesImpl(const Concept *impl, Operation *op) {
      return self(impl)->getAsyncDependencies(op);
    }
    static void addAsyncDependencyImpl(const Concept *impl, Operation *op, Value token) {
      if constexpr (requires { self(impl)->addAsyncDependency(op, token); })
        self(impl)->addAsyncDependency(op, token);
      else
        addAsyncDependencyUnlessPresent(op, self(impl)->getAsyncDependencies(op), token);
    }
    static Value getAsyncTokenImpl(const Concept *impl, Operation *op) { return self(impl)->getAsyncToken(op); }
  };
  template <typename ConcreteOp> using Trait = AsyncOpInterfaceTrait<ConcreteOp>;
};

} // namespace detail

/// An operation whose device work is ordered by async tokens.
class AsyncOpInterface : public OpInterface<AsyncOpInterface, detail::AsyncOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// The tokens the operation waits for: operand group 0.
  OperandRange getAsyncDependencies() { return getImpl()->getAsyncDependencies(getImpl(), getOperation()); }
  /// Adds `token` to the dependencies unless it already is one (see the trait's default).
  void addAsyncDependency(Value token) { getImpl()->addAsyncDependency(getImpl(), getOperation(), token); }
  /// The token the operation returns; null when it returns none.
  Value getAsyncToken() { return getImpl()->getAsyncToken(getImpl(), getOperation()); }
};

} // namespace zuvo::gpu

#endif // GPU_GPUASYNCOPINTERFACE_H
