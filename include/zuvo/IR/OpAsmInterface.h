#ifndef ZUVO_IR_OPASMINTERFACE_H
#define ZUVO_IR_OPASMINTERFACE_H

// Naming hints for the printer: an operation that lists `OpAsmOpInterface::Trait` suggests names
// for its results (and for the arguments of its regions' blocks) instead of the printer's default
// numbering. The printer reaches the hooks through the operation's hook table, so an operation
// class only defines the members it wants.

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

/// Receives a value and the name suggested for it.
using OpAsmSetValueNameFn = function_ref<void(Value, StringRef)>;

namespace detail {
struct OpAsmOpInterfaceTraits {
  struct Concept {
    void (*getAsmResultNames)(const Concept *impl, Operation *op, OpAsmSetValueNameFn setNameFn);
    void (*getAsmBlockArgumentNames)(const Concept *impl, Operation *op, Region &region, OpAsmSetValueNameFn setNameFn);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&resultNames, &blockArgumentNames} {}
    static void resultNames(const Concept *, Operation *op, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires(ConcreteOp c) { c.getAsmResultNames(setNameFn); }) cast<ConcreteOp>(op).getAsmResultNames(setNameFn);
      else (void)op, (void)setNameFn;
    }
    static void blockArgumentNames(const Concept *, Operation *op, Region &region, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires(ConcreteOp c) { c.getAsmBlockArgumentNames(region, setNameFn); })
        cast<ConcreteOp>(op).getAsmBlockArgumentNames(region, setNameFn);
      else (void)op, (void)region, (void)setNameFn;
    }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&resultNames, &blockArgumentNames} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static void resultNames(const Concept *impl, Operation *op, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires { self(impl)->getAsmResultNames(op, setNameFn); }) self(impl)->getAsmResultNames(op, setNameFn);
      else (void)impl, (void)op, (void)setNameFn;
    }
    static void blockArgumentNames(const Concept *impl, Operation *op, Region &region, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires { self(impl)->getAsmBlockArgumentNames(op, region, setNameFn); })
        self(impl)->getAsmBlockArgumentNames(op, region, setNameFn);
      else (void)impl, (void)op, (void)region, (void)setNameFn;
    }
  };
};
} // namespace detail

class OpAsmOpInterface : public OpInterface<OpAsmOpInterface, detail::OpAsmOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// Suggests names for the results: `setNameFn(result, "name")`; for a group of results only the
  /// first is named. Results left unnamed get the default numbering.
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) { getImpl()->getAsmResultNames(getImpl(), getOperation(), setNameFn); }
  /// Suggests names for the arguments of the blocks of `region`.
  void getAsmBlockArgumentNames(Region &region, OpAsmSetValueNameFn setNameFn) {
    getImpl()->getAsmBlockArgumentNames(getImpl(), getOperation(), region, setNameFn);
  }
};

} // namespace zuvo

#endif // ZUVO_IR_OPASMINTERFACE_H
