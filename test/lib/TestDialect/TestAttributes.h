#ifndef ZUVO_TEST_TESTATTRIBUTES_H
#define ZUVO_TEST_TESTATTRIBUTES_H

// The attributes of the "test" dialect, stand-ins for the compilation targets and offloading
// handlers that other libraries plug into the gpu dialect. Each takes an optional label, written
// `#test.target<"name">` and printed back:
//   #test.target             TargetAttrInterface and TargetAttrVerifyInterface; rejects a module
//                            that carries the unit attribute "test.reject"
//   #test.target_unverified  TargetAttrInterface only, so it is never asked to verify
//   #test.handler            an offloading handler: OffloadingTranslationAttrTrait and the
//                            offloading translation interface, whose methods do nothing
//   #test.plain              none of these
// The second test dialect (TestPromisedDialect.h) has a target it only promises.

#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpImplementation.h"

#include <utility>

namespace zuvo::test {
namespace detail {
/// The storage of a labelled attribute: the label, null when none is written.
struct LabelStorage : public AttributeStorage {
  using KeyTy = StringAttr;
  explicit LabelStorage(StringAttr label) : label(label) {}
  bool operator==(const KeyTy &key) const { return key == label; }
  static LabelStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<LabelStorage>()) LabelStorage(key);
  }
  StringAttr label;
};
} // namespace detail

/// The common base of the labelled test attributes of class `ConcreteT`.
template <typename ConcreteT, template <typename> class... Traits>
class LabeledAttr : public Attribute::AttrBase<ConcreteT, Attribute, detail::LabelStorage, Traits...> {
public:
  using Base = Attribute::AttrBase<ConcreteT, Attribute, detail::LabelStorage, Traits...>;
  using Base::Base;
  static ConcreteT get(ZUVOContext *context, StringAttr label = {}) { return Base::get(context, label); }
  /// The label, null when none is written.
  StringAttr getLabel() const { return this->getImpl()->label; }
};

/// Reads a mnemonic and an optional `<"label">`: the mnemonic, and the label or null. Reports
/// and fails on malformed text.
FailureOr<std::pair<StringRef, StringAttr>> parseMnemonicAndLabel(DialectAsmParser &parser);
/// Reports "unknown <dialect> attribute: <mnemonic>" at `loc`.
void reportUnknownMnemonic(DialectAsmParser &parser, SMLoc loc, StringRef dialect, StringRef mnemonic);
/// Writes the mnemonic, then `<"label">` when the label is set.
void printMnemonicAndLabel(AsmPrinter &printer, StringRef mnemonic, StringAttr label);

/// The labelled attribute of one of `Attrs` that the text names, or null (reported).
template <typename... Attrs> Attribute parseLabeledAttr(DialectAsmParser &parser, StringRef dialect) {
  SMLoc loc = parser.getCurrentLocation();
  FailureOr<std::pair<StringRef, StringAttr>> parsed = parseMnemonicAndLabel(parser);
  if (failed(parsed)) return Attribute();
  auto [mnemonic, label] = *parsed;
  Attribute result;
  (void)(... || (mnemonic == Attrs::mnemonic && (result = Attrs::get(parser.getContext(), label), true)));
  if (!result) reportUnknownMnemonic(parser, loc, dialect, mnemonic);
  return result;
}

/// Writes `attr`, one of `Attrs`, as `mnemonic<"label">`.
template <typename... Attrs> void printLabeledAttr(Attribute attr, AsmPrinter &printer) {
  (void)(... || (isa<Attrs>(attr) &&
                 (printMnemonicAndLabel(printer, Attrs::mnemonic, cast<Attrs>(attr).getLabel()), true)));
}

/// What both test targets do as targets: serialize a module to its operation name, and make no
/// object of it (null).
struct SerializingTestTarget {
  std::optional<SmallVector<char, 0>> serializeToObject(Operation *module, const gpu::TargetOptions &options) const;
  Attribute createObject(Operation *module, const gpu::SerializedObject &object,
                         const gpu::TargetOptions &options) const;
};

class TargetAttr : public LabeledAttr<TargetAttr, gpu::TargetAttrInterface::Trait,
                                      gpu::TargetAttrVerifyInterface::Trait>,
                   public SerializingTestTarget {
public:
  using LabeledAttr::LabeledAttr;
  static constexpr StringRef name = "test.target";
  static constexpr StringRef mnemonic = "target";

  /// Fails with "test target rejected the module", on the module, when it carries the unit
  /// attribute "test.reject".
  LogicalResult verifyTarget(Operation *module) const;
};

class UnverifiedTargetAttr : public LabeledAttr<UnverifiedTargetAttr, gpu::TargetAttrInterface::Trait>,
                             public SerializingTestTarget {
public:
  using LabeledAttr::LabeledAttr;
  static constexpr StringRef name = "test.target_unverified";
  static constexpr StringRef mnemonic = "target_unverified";
};

class HandlerAttr : public LabeledAttr<HandlerAttr, gpu::OffloadingTranslationAttrTrait,
                                       gpu::OffloadingWRAXTranslationAttrInterface::Trait> {
public:
  using LabeledAttr::LabeledAttr;
  static constexpr StringRef name = "test.handler";
  static constexpr StringRef mnemonic = "handler";

  /// Both succeed without doing anything.
  LogicalResult embedBinary(Operation *binary, wrax::IRBuilderBase &builder,
                            WRAX::ModuleTranslation &translation) const;
  LogicalResult launchKernel(Operation *launch, Operation *binary, wrax::IRBuilderBase &builder,
                             WRAX::ModuleTranslation &translation) const;
};

class PlainAttr : public LabeledAttr<PlainAttr> {
public:
  using LabeledAttr::LabeledAttr;
  static constexpr StringRef name = "test.plain";
  static constexpr StringRef mnemonic = "plain";
};

} // namespace zuvo::test

#endif // ZUVO_TEST_TESTATTRIBUTES_H
