#ifndef GPU_TEST_CORE_TARGETTESTDIALECT_H
#define GPU_TEST_CORE_TARGETTESTDIALECT_H

// A small dialect ("targettest") of parameterless attributes for the tests of the target
// interfaces and of the attributes that need a target:
//   #targettest.full      implements TargetAttrInterface and TargetAttrVerifyInterface
//   #targettest.plain     implements TargetAttrInterface only
//   #targettest.promised  implements nothing; the dialect promises TargetAttrInterface for it,
//                         and PromisedTargetModel can be attached in a test
//   #targettest.handler   an offloading handler: the trait and OffloadingWRAXTranslationAttrInterface
//   #targettest.other     implements nothing and is promised nothing

#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpImplementation.h"

#include <string>

namespace zuvo::gpu {
/// What the test targets serialize: the bytes, kept apart from the library, which only names the
/// class.
class SerializedObject {
public:
  explicit SerializedObject(std::string bytes) : bytes(std::move(bytes)) {}
  std::string bytes;
};
} // namespace zuvo::gpu

namespace zuvo::gpu::targettest {

/// Serializes to "<target>:<operation name>"; createObject wraps the bytes in a string attribute.
template <typename ConcreteT> struct SerializingTarget {
  std::optional<SmallVector<char, 0>> serializeToObject(Operation *module, const TargetOptions &options) const;
  Attribute createObject(Operation *module, const SerializedObject &object, const TargetOptions &options) const;
};

class FullTargetAttr : public Attribute::AttrBase<FullTargetAttr, Attribute, AttributeStorage,
                                                  TargetAttrInterface::Trait, TargetAttrVerifyInterface::Trait>,
                       public SerializingTarget<FullTargetAttr> {
public:
  using Base::Base;
  static constexpr StringRef name = "targettest.full";
  static constexpr StringRef mnemonic = "full";
  static FullTargetAttr get(ZUVOContext *context) { return Base::get(context); }
  /// Fails, with an error on the module, when the module carries the unit attribute "reject".
  LogicalResult verifyTarget(Operation *module) const;
};

class PlainTargetAttr
    : public Attribute::AttrBase<PlainTargetAttr, Attribute, AttributeStorage, TargetAttrInterface::Trait>,
      public SerializingTarget<PlainTargetAttr> {
public:
  using Base::Base;
  static constexpr StringRef name = "targettest.plain";
  static constexpr StringRef mnemonic = "plain";
  static PlainTargetAttr get(ZUVOContext *context) { return Base::get(context); }
};

class PromisedTargetAttr : public Attribute::AttrBase<PromisedTargetAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "targettest.promised";
  static constexpr StringRef mnemonic = "promised";
  static PromisedTargetAttr get(ZUVOContext *context) { return Base::get(context); }
};

/// Records what the handler's methods were given, for the dispatch tests.
struct HandlerCalls {
  int embedCalls = 0;
  int launchCalls = 0;
  Operation *lastLaunch = nullptr;
  Operation *lastBinary = nullptr;
  wrax::IRBuilderBase *lastBuilder = nullptr;
  WRAX::ModuleTranslation *lastTranslation = nullptr;
};
HandlerCalls &handlerCalls();

class HandlerAttr : public Attribute::AttrBase<HandlerAttr, Attribute, AttributeStorage,
                                               OffloadingTranslationAttrTrait,
                                               OffloadingWRAXTranslationAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "targettest.handler";
  static constexpr StringRef mnemonic = "handler";
  static HandlerAttr get(ZUVOContext *context) { return Base::get(context); }
  /// Records the call; fails when `binary` is null.
  LogicalResult embedBinary(Operation *binary, wrax::IRBuilderBase &builder,
                            WRAX::ModuleTranslation &translation) const;
  /// Records the call; fails when `launch` is null.
  LogicalResult launchKernel(Operation *launch, Operation *binary, wrax::IRBuilderBase &builder,
                             WRAX::ModuleTranslation &translation) const;
};

class OtherAttr : public Attribute::AttrBase<OtherAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "targettest.other";
  static constexpr StringRef mnemonic = "other";
  static OtherAttr get(ZUVOContext *context) { return Base::get(context); }
};

/// The model an extension would attach to keep the dialect's promise for PromisedTargetAttr:
/// serializes to "promised" and creates no object.
struct PromisedTargetModel : public TargetAttrInterface::ExternalModel<PromisedTargetModel, PromisedTargetAttr> {
  std::optional<SmallVector<char, 0>> serializeToObject(Attribute attr, Operation *module,
                                                        const TargetOptions &options) const;
  Attribute createObject(Attribute attr, Operation *module, const SerializedObject &object,
                         const TargetOptions &options) const;
};

class TargetTestDialect : public Dialect {
public:
  explicit TargetTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "targettest"; }
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

} // namespace zuvo::gpu::targettest

#endif // GPU_TEST_CORE_TARGETTESTDIALECT_H
