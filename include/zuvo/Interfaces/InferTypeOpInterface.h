#ifndef ZUVO_INTERFACES_INFERTYPEOPINTERFACE_H
#define ZUVO_INTERFACES_INFERTYPEOPINTERFACE_H

// Result-type inference: an operation whose result types follow from its operands, attributes,
// properties and regions says how (`inferReturnTypes`). Builders use it to add the result types;
// the verifier checks that the operation's actual result types are the inferred ones.

#include "zuvo/IR/OpDefinition.h"

#include <concepts>
#include <optional>

namespace zuvo {

namespace detail {
/// The region-phase check of an inferring operation: inference must succeed on the operation's
/// own operands, attributes, properties and regions, and the inferred types must be compatible
/// with the result types.
LogicalResult verifyInferredResultTypes(Operation *op);

/// Stops the process with a report that the result types of the operation `state` describes
/// could not be inferred (its name, operand types and attributes). Typed builders of inferring
/// operations call it when inference fails.
[[noreturn]] void reportFatalInferReturnTypesError(OperationState &state);

using InferReturnTypesFn = LogicalResult (*)(ZUVOContext *context, std::optional<Location> location,
                                             ValueRange operands, DictionaryAttr attributes,
                                             OpaqueProperties properties, RegionRange regions,
                                             SmallVectorImpl<Type> &inferredReturnTypes);
using IsCompatibleReturnTypesFn = bool (*)(TypeRange lhs, TypeRange rhs);

/// The same check with the class's own hooks, as its trait calls it (no interface lookup). A null
/// `isCompatibleReturnTypes` stands for equality: the inferred types are then compared with the
/// result types in place.
LogicalResult verifyInferredResultTypes(Operation *op, InferReturnTypesFn inferReturnTypes,
                                        IsCompatibleReturnTypesFn isCompatibleReturnTypes);

struct InferTypeOpInterfaceTraits {
  struct Concept {
    InferReturnTypesFn inferReturnTypes;
    bool (*isCompatibleReturnTypes)(TypeRange lhs, TypeRange rhs);
  };

  static bool equalTypes(TypeRange lhs, TypeRange rhs) { return lhs == rhs; }

  /// The class defines `static inferReturnTypes(...)` and may define
  /// `static bool isCompatibleReturnTypes(TypeRange, TypeRange)` (equality by default).
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&ConcreteOp::inferReturnTypes, &isCompatible} {}
    static bool isCompatible(TypeRange lhs, TypeRange rhs) {
      if constexpr (requires { ConcreteOp::isCompatibleReturnTypes(lhs, rhs); })
        return ConcreteOp::isCompatibleReturnTypes(lhs, rhs);
      else return equalTypes(lhs, rhs);
    }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&ConcreteModel::inferReturnTypes, &isCompatible} {}
    static bool isCompatible(TypeRange lhs, TypeRange rhs) {
      if constexpr (requires { ConcreteModel::isCompatibleReturnTypes(lhs, rhs); })
        return ConcreteModel::isCompatibleReturnTypes(lhs, rhs);
      else return equalTypes(lhs, rhs);
    }
  };

  /// A class may also define `static bool hasInferredResultTypes(Operation *op)`: a quick test,
  /// true only when the full check would succeed (the result types are certainly the ones
  /// inference gives), made in place on the operation without building inference's inputs.
  /// When it answers false, the full check runs and reports.
  template <typename ConcreteOp> struct Trait {
    /// The comparison runs in the region phase, after the operation's invariants and nested
    /// operations have verified, at the trait's place among the region checks.
    static LogicalResult verifyRegionTrait(Operation *op) {
      if constexpr (requires { { ConcreteOp::hasInferredResultTypes(op) } -> std::same_as<bool>; })
        if (ConcreteOp::hasInferredResultTypes(op)) return success();
      // Most classes infer exactly their result types: without a test of their own, the check
      // compares for equality itself rather than through a range comparison behind a pointer.
      if constexpr (requires(TypeRange lhs, TypeRange rhs) { ConcreteOp::isCompatibleReturnTypes(lhs, rhs); })
        return verifyInferredResultTypes(op, &ConcreteOp::inferReturnTypes, &Model<ConcreteOp>::isCompatible);
      else return verifyInferredResultTypes(op, &ConcreteOp::inferReturnTypes, nullptr);
    }
  };
};
} // namespace detail

using detail::reportFatalInferReturnTypesError;

/// An operation that can infer its result types.
class InferTypeOpInterface : public OpInterface<InferTypeOpInterface, detail::InferTypeOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// Infers the result types of an operation of this class from the given pieces.
  LogicalResult inferReturnTypes(ZUVOContext *context, std::optional<Location> location, ValueRange operands,
                                 DictionaryAttr attributes, OpaqueProperties properties, RegionRange regions,
                                 SmallVectorImpl<Type> &inferredReturnTypes) {
    return getImpl()->inferReturnTypes(context, location, operands, attributes, properties, regions,
                                       inferredReturnTypes);
  }
  /// Whether the inferred types `lhs` are compatible with the actual types `rhs`.
  bool isCompatibleReturnTypes(TypeRange lhs, TypeRange rhs) { return getImpl()->isCompatibleReturnTypes(lhs, rhs); }

  /// The inference function of the registered operation `name`, if it implements the interface.
  static detail::InferReturnTypesFn lookupInferReturnTypes(OperationName name);
};

/// Adds the inferred result types of the registered operation of `state` to it; fails (without
/// a report) when the operation cannot infer or the inference fails.
LogicalResult inferReturnTypesForState(OperationState &state);
/// The same for the typed builders of inferring operations: a failure stops the process through
/// `reportFatalInferReturnTypesError`.
void addInferredReturnTypesOrReport(OperationState &state);

} // namespace zuvo

#endif // ZUVO_INTERFACES_INFERTYPEOPINTERFACE_H
