#ifndef ZUVO_INTERFACES_DEVICEMAPPINGINTERFACE_H
#define ZUVO_INTERFACES_DEVICEMAPPINGINTERFACE_H

// Attribute interfaces through which loop-distribution code asks how a loop maps onto the
// processors of a device:
//  - DeviceMappingAttrInterface: one mapping dimension (an id, whether it is one of the linear
//    dimensions, and its index relative to the first dimension of its kind);
//  - DeviceMaskingAttrInterface: a restriction of the physical ids to an active subset, with
//    builders of the IR that turns a physical id into a logical one and tests it for activity.

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Value.h"

#include <cstdint>

namespace zuvo {
class OpBuilder;

namespace detail {
struct DeviceMappingAttrInterfaceTraits {
  struct Concept {
    int64_t (*getMappingId)(const Concept *impl, Attribute attr);
    bool (*isLinearMapping)(const Concept *impl, Attribute attr);
    int64_t (*getRelativeIndex)(const Concept *impl, Attribute attr);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute a) -> int64_t { return cast<ConcreteT>(a).getMappingId(); },
                  [](const Concept *, Attribute a) -> bool { return cast<ConcreteT>(a).isLinearMapping(); },
                  [](const Concept *, Attribute a) -> int64_t { return cast<ConcreteT>(a).getRelativeIndex(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a) -> int64_t {
                    return static_cast<const ConcreteModel *>(impl)->getMappingId(a);
                  },
                  [](const Concept *impl, Attribute a) -> bool {
                    return static_cast<const ConcreteModel *>(impl)->isLinearMapping(a);
                  },
                  [](const Concept *impl, Attribute a) -> int64_t {
                    return static_cast<const ConcreteModel *>(impl)->getRelativeIndex(a);
                  }} {}
  };
};

struct DeviceMaskingAttrInterfaceTraits {
  struct Concept {
    Value (*createLogicalLinearMappingId)(const Concept *impl, Attribute attr, OpBuilder &builder,
                                          Value physicalLinearId);
    Value (*createIsActiveIdPredicate)(const Concept *impl, Attribute attr, OpBuilder &builder,
                                       Value physicalLinearId);
    int64_t (*getMaxNumPhysicalIds)(const Concept *impl, Attribute attr);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute a, OpBuilder &builder, Value id) -> Value {
                    return cast<ConcreteT>(a).createLogicalLinearMappingId(builder, id);
                  },
                  [](const Concept *, Attribute a, OpBuilder &builder, Value id) -> Value {
                    return cast<ConcreteT>(a).createIsActiveIdPredicate(builder, id);
                  },
                  [](const Concept *, Attribute a) -> int64_t { return cast<ConcreteT>(a).getMaxNumPhysicalIds(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a, OpBuilder &builder, Value id) -> Value {
                    return static_cast<const ConcreteModel *>(impl)->createLogicalLinearMappingId(a, builder, id);
                  },
                  [](const Concept *impl, Attribute a, OpBuilder &builder, Value id) -> Value {
                    return static_cast<const ConcreteModel *>(impl)->createIsActiveIdPredicate(a, builder, id);
                  },
                  [](const Concept *impl, Attribute a) -> int64_t {
                    return static_cast<const ConcreteModel *>(impl)->getMaxNumPhysicalIds(a);
                  }} {}
  };
};
} // namespace detail

/// An attribute naming one dimension of a device's processor hierarchy that a loop maps to.
class DeviceMappingAttrInterface
    : public AttributeInterface<DeviceMappingAttrInterface, detail::DeviceMappingAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  /// The identifier of the mapping dimension.
  int64_t getMappingId() const;
  /// True when the dimension is one of the linear dimensions rather than x, y or z.
  bool isLinearMapping() const;
  /// The position of the dimension among those of its kind (x, y, z or the linear ones).
  int64_t getRelativeIndex() const;
};

/// An attribute that restricts the physical ids of a mapping to an active subset.
class DeviceMaskingAttrInterface
    : public AttributeInterface<DeviceMaskingAttrInterface, detail::DeviceMaskingAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  /// Builds, at the builder's insertion point, the position of `physicalLinearId` among the
  /// active ids, and returns that value.
  Value createLogicalLinearMappingId(OpBuilder &builder, Value physicalLinearId) const;
  /// Builds, at the builder's insertion point, the test whether `physicalLinearId` is active,
  /// and returns its i1 value.
  Value createIsActiveIdPredicate(OpBuilder &builder, Value physicalLinearId) const;
  /// The number of physical ids the mask can describe; callers keep ids below it.
  int64_t getMaxNumPhysicalIds() const;
};

} // namespace zuvo

#endif // ZUVO_INTERFACES_DEVICEMAPPINGINTERFACE_H
