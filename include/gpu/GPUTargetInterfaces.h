#ifndef GPU_GPUTARGETINTERFACES_H
#define GPU_GPUTARGETINTERFACES_H

// The contracts through which compilation targets and offloading handlers of other libraries
// plug into the gpu dialect. The dialect defines them and tests for them; it implements none.
//
// TargetAttrInterface (attribute interface of compilation targets)
//   std::optional<SmallVector<char, 0>> serializeToObject(Operation *module, const TargetOptions &)
//       the module (a gpu.module listing this target) in serialized form; nullopt on failure
//   Attribute createObject(Operation *module, const SerializedObject &, const TargetOptions &)
//       the object attribute (a gpu::ObjectAttr) wrapping what serialization produced
// TargetAttrVerifyInterface (optional attribute interface of compilation targets)
//   LogicalResult verifyTarget(Operation *module)   checks the gpu.module that lists the target
// OffloadingWRAXTranslationAttrInterface (attribute interface of offloading handlers)
//   LogicalResult embedBinary(Operation *binary, wrax::IRBuilderBase &, WRAX::ModuleTranslation &)
//   LogicalResult launchKernel(Operation *launch, Operation *binary, wrax::IRBuilderBase &,
//                              WRAX::ModuleTranslation &)
//       `launch` is the kernel launch to translate, `binary` the binary holding its kernel
// OffloadingTranslationAttrTrait<ConcreteT>: a member-less attribute trait that marks an
//   attribute class as usable as an offloading handler.
//
// Each dispatcher calls the model of the viewed attribute's class and returns its result as is.
// A class implements an interface by listing `Iface::Trait` among its traits and defining the
// methods above as const members; an external model
//   struct M : TargetAttrInterface::ExternalModel<M, SomeAttr> {
//     ...the same methods, each taking the Attribute first...
//   };
// is attached with `SomeAttr::attachInterface<M>(context)`.
//
// Tests used by the verifiers of objects, selections and kernel modules:
//   implementsOrPromisesTargetAttrInterface(attr)  a model or a promise of its dialect counts
//   dyn_cast<TargetAttrVerifyInterface>(attr)      null unless the class has a model attached
//   isOffloadingHandler(attr)                      carries OffloadingTranslationAttrTrait
// All three are false (null) for a null attribute.

#include "gpu/TargetOptions.h"
#include "gpu/TranslationDeclarations.h"

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/Support/WRAX.h"

#include <optional>

namespace zuvo {
class Operation;
} // namespace zuvo

namespace zuvo::gpu {

namespace detail {

/// The concept of TargetAttrInterface: one function pointer per method, in method order.
struct TargetAttrInterfaceTraits {
  struct Concept {
    std::optional<SmallVector<char, 0>> (*serializeToObject)(const Concept *impl, Attribute attr, Operation *module,
                                                             const TargetOptions &options);
    Attribute (*createObject)(const Concept *impl, Attribute attr, Operation *module,
                              const SerializedObject &object, const TargetOptions &options);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute attr, Operation *module, const TargetOptions &options) {
                    return cast<ConcreteT>(attr).serializeToObject(module, options);
                  },
                  [](const Concept *, Attribute attr, Operation *module, const SerializedObject &object,
                     const TargetOptions &options) -> Attribute {
                    return cast<ConcreteT>(attr).createObject(module, object, options);
                  }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute attr, Operation *module, const TargetOptions &options) {
                    return static_cast<const ConcreteModel *>(impl)->serializeToObject(attr, module, options);
                  },
                  [](const Concept *impl, Attribute attr, Operation *module, const SerializedObject &object,
                     const TargetOptions &options) -> Attribute {
                    return static_cast<const ConcreteModel *>(impl)->createObject(attr, module, object, options);
                  }} {}
  };
};

/// The concept of TargetAttrVerifyInterface.
struct TargetAttrVerifyInterfaceTraits {
  struct Concept {
    LogicalResult (*verifyTarget)(const Concept *impl, Attribute attr, Operation *module);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute attr, Operation *module) -> LogicalResult {
            return cast<ConcreteT>(attr).verifyTarget(module);
          }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute attr, Operation *module) -> LogicalResult {
            return static_cast<const ConcreteModel *>(impl)->verifyTarget(attr, module);
          }} {}
  };
};

/// The concept of OffloadingWRAXTranslationAttrInterface.
struct OffloadingWRAXTranslationAttrInterfaceTraits {
  struct Concept {
    LogicalResult (*embedBinary)(const Concept *impl, Attribute attr, Operation *binary,
                                 wrax::IRBuilderBase &builder, WRAX::ModuleTranslation &translation);
    LogicalResult (*launchKernel)(const Concept *impl, Attribute attr, Operation *launch, Operation *binary,
                                  wrax::IRBuilderBase &builder, WRAX::ModuleTranslation &translation);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model()
        : Concept{[](const Concept *, Attribute attr, Operation *binary, wrax::IRBuilderBase &builder,
                     WRAX::ModuleTranslation &translation) -> LogicalResult {
                    return cast<ConcreteT>(attr).embedBinary(binary, builder, translation);
                  },
                  [](const Concept *, Attribute attr, Operation *launch, Operation *binary,
                     wrax::IRBuilderBase &builder, WRAX::ModuleTranslation &translation) -> LogicalResult {
                    return cast<ConcreteT>(attr).launchKernel(launch, binary, builder, translation);
                  }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute attr, Operation *binary, wrax::IRBuilderBase &builder,
                     WRAX::ModuleTranslation &translation) -> LogicalResult {
                    return static_cast<const ConcreteModel *>(impl)->embedBinary(attr, binary, builder, translation);
                  },
                  [](const Concept *impl, Attribute attr, Operation *launch, Operation *binary,
                     wrax::IRBuilderBase &builder, WRAX::ModuleTranslation &translation) -> LogicalResult {
                    return static_cast<const ConcreteModel *>(impl)->launchKernel(attr, launch, binary, builder,
                                                                                  translation);
                  }} {}
  };
};

} // namespace detail

/// A compilation target: turns a kernel module into a compiled object.
class TargetAttrInterface : public AttributeInterface<TargetAttrInterface, detail::TargetAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  std::optional<SmallVector<char, 0>> serializeToObject(Operation *module, const TargetOptions &options) const {
    return getImpl()->serializeToObject(getImpl(), *this, module, options);
  }
  Attribute createObject(Operation *module, const SerializedObject &object, const TargetOptions &options) const {
    return getImpl()->createObject(getImpl(), *this, module, object, options);
  }
};

/// A compilation target that checks the kernel modules listing it.
class TargetAttrVerifyInterface
    : public AttributeInterface<TargetAttrVerifyInterface, detail::TargetAttrVerifyInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  LogicalResult verifyTarget(Operation *module) const { return getImpl()->verifyTarget(getImpl(), *this, module); }
};

/// An offloading handler: embeds compiled binaries and emits kernel launches in WRAX IR.
class OffloadingWRAXTranslationAttrInterface
    : public AttributeInterface<OffloadingWRAXTranslationAttrInterface,
                                detail::OffloadingWRAXTranslationAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;

  LogicalResult embedBinary(Operation *binary, wrax::IRBuilderBase &builder,
                            WRAX::ModuleTranslation &translation) const {
    return getImpl()->embedBinary(getImpl(), *this, binary, builder, translation);
  }
  LogicalResult launchKernel(Operation *launch, Operation *binary, wrax::IRBuilderBase &builder,
                             WRAX::ModuleTranslation &translation) const {
    return getImpl()->launchKernel(getImpl(), *this, launch, binary, builder, translation);
  }
};

/// Marks an attribute class as usable as an offloading handler. No members.
template <typename ConcreteT>
class OffloadingTranslationAttrTrait : public AttributeTrait::TraitBase<ConcreteT, OffloadingTranslationAttrTrait> {};

/// True when `attr`'s class has a model of TargetAttrInterface or its dialect promised one, so a
/// target whose model an extension attaches later already passes. False for null.
bool implementsOrPromisesTargetAttrInterface(Attribute attr);

/// True when `attr`'s class carries OffloadingTranslationAttrTrait. False for null.
bool isOffloadingHandler(Attribute attr);

} // namespace zuvo::gpu

#endif // GPU_GPUTARGETINTERFACES_H
