#ifndef ZUVO_INTERFACES_SPECULATIONINTERFACES_H
#define ZUVO_INTERFACES_SPECULATIONINTERFACES_H

// Speculation: whether an operation may be executed where its original position would not have
// executed it (hoisted out of a condition or a loop) without changing what the program does.

#include "zuvo/IR/OpDefinition.h"

namespace zuvo {

namespace Speculation {
/// The answer of `ConditionallySpeculatable::getSpeculatability`.
enum Speculatability : int {
  /// Executing the operation speculatively may trap or otherwise change behaviour.
  NotSpeculatable = 0,
  /// The operation itself may always be executed speculatively.
  Speculatable = 1,
  /// The operation may be executed speculatively when every operation nested in it may.
  RecursivelySpeculatable = 2,
};
} // namespace Speculation

namespace detail {
struct ConditionallySpeculatableTraits {
  struct Concept {
    Speculation::Speculatability (*getSpeculatability)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getSpeculatabilityImpl} {}
    static Speculation::Speculatability getSpeculatabilityImpl(const Concept *, Operation *op) {
      static_assert(requires(ConcreteOp concrete) { concrete.getSpeculatability(); },
                    "an operation listing ConditionallySpeculatable::Trait defines getSpeculatability "
                    "(or lists OpTrait::AlwaysSpeculatableImplTrait after it)");
      return cast<ConcreteOp>(op).getSpeculatability();
    }
  };
  /// An external model defines `Speculation::Speculatability getSpeculatability(Operation *) const`.
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&getSpeculatabilityImpl} {}
    static Speculation::Speculatability getSpeculatabilityImpl(const Concept *impl, Operation *op) {
      return static_cast<const ConcreteModel *>(impl)->getSpeculatability(op);
    }
  };
};
} // namespace detail

/// Whether an operation may be executed speculatively.
class ConditionallySpeculatable
    : public OpInterface<ConditionallySpeculatable, detail::ConditionallySpeculatableTraits> {
public:
  using OpInterface::OpInterface;
  Speculation::Speculatability getSpeculatability() { return getImpl()->getSpeculatability(getImpl(), getOperation()); }
};

namespace OpTrait {
/// Answers `Speculatable`; listed together with `ConditionallySpeculatable::Trait`.
template <typename ConcreteType> class AlwaysSpeculatableImplTrait : public TraitBase<ConcreteType, AlwaysSpeculatableImplTrait> {
public:
  Speculation::Speculatability getSpeculatability() { return Speculation::Speculatable; }
};
/// Answers `RecursivelySpeculatable`; listed together with `ConditionallySpeculatable::Trait`.
template <typename ConcreteType>
class RecursivelySpeculatableImplTrait : public TraitBase<ConcreteType, RecursivelySpeculatableImplTrait> {
public:
  Speculation::Speculatability getSpeculatability() { return Speculation::RecursivelySpeculatable; }
};
} // namespace OpTrait

/// True when `op` may be executed speculatively: it implements `ConditionallySpeculatable` and
/// answers `Speculatable`, or answers `RecursivelySpeculatable` and every operation nested in it
/// is speculatable. An operation without the interface is not.
bool isSpeculatable(Operation *op);

} // namespace zuvo

#endif // ZUVO_INTERFACES_SPECULATIONINTERFACES_H
