#ifndef ZUVO_INTERFACES_DATALAYOUTINTERFACES_H
#define ZUVO_INTERFACES_DATALAYOUTINTERFACES_H

// Data-layout scopes: an operation that implements `DataLayoutOpInterface` may carry the data
// layout (sizes and alignments of types) and the description of the target system for the code
// nested in it. The specifications are attributes; an operation that carries none answers null,
// which stands for the default layout.

#include "zuvo/IR/OpDefinition.h"

namespace zuvo {

namespace impl {
// Both names are in the namespace of the data-layout dialect, `broq`, after which the
// HasDefaultBROQDataLayout trait is named.
/// The discardable attribute holding an operation's data-layout description.
inline constexpr StringRef kDataLayoutSpecAttrName = "broq.dl_spec";
/// The discardable attribute holding an operation's target-system description.
inline constexpr StringRef kTargetSystemSpecAttrName = "broq.target_system_spec";

/// The default answers: the attribute of the name above, or null when the operation has none.
Attribute getDataLayoutSpec(Operation *op);
Attribute getTargetSystemSpec(Operation *op);
} // namespace impl

namespace detail {
struct DataLayoutOpInterfaceTraits {
  struct Concept {
    Attribute (*getDataLayoutSpec)(const Concept *impl, Operation *op);
    Attribute (*getTargetSystemSpec)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&layout, &target} {}
    static Attribute layout(const Concept *, Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getDataLayoutSpec(); }) return Attribute(cast<ConcreteOp>(op).getDataLayoutSpec());
      else return impl::getDataLayoutSpec(op);
    }
    static Attribute target(const Concept *, Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getTargetSystemSpec(); }) return Attribute(cast<ConcreteOp>(op).getTargetSystemSpec());
      else return impl::getTargetSystemSpec(op);
    }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&layout, &target} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static Attribute layout(const Concept *impl, Operation *op) {
      if constexpr (requires { self(impl)->getDataLayoutSpec(op); }) return self(impl)->getDataLayoutSpec(op);
      else return (void)impl, impl::getDataLayoutSpec(op);
    }
    static Attribute target(const Concept *impl, Operation *op) {
      if constexpr (requires { self(impl)->getTargetSystemSpec(op); }) return self(impl)->getTargetSystemSpec(op);
      else return (void)impl, impl::getTargetSystemSpec(op);
    }
  };
};
} // namespace detail

/// An operation that scopes a data layout.
class DataLayoutOpInterface : public OpInterface<DataLayoutOpInterface, detail::DataLayoutOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  /// The layout description of the scope; null for the default layout.
  Attribute getDataLayoutSpec() { return getImpl()->getDataLayoutSpec(getImpl(), getOperation()); }
  /// The target-system description of the scope; null when none is given.
  Attribute getTargetSystemSpec() { return getImpl()->getTargetSystemSpec(getImpl(), getOperation()); }
};

/// Marks a data-layout scope whose specifications are the framework's defaults
/// (`impl::getDataLayoutSpec`, `impl::getTargetSystemSpec`); listed after
/// `DataLayoutOpInterface::Trait`.
template <typename ConcreteType>
class HasDefaultBROQDataLayout : public OpTrait::TraitBase<ConcreteType, HasDefaultBROQDataLayout> {
public:
  Attribute getDataLayoutSpec() { return impl::getDataLayoutSpec(this->getOperation()); }
  Attribute getTargetSystemSpec() { return impl::getTargetSystemSpec(this->getOperation()); }
};

namespace OpTrait {
using ::zuvo::HasDefaultBROQDataLayout;
} // namespace OpTrait

} // namespace zuvo

#endif // ZUVO_INTERFACES_DATALAYOUTINTERFACES_H
