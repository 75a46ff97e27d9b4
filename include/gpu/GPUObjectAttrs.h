#ifndef GPU_GPUOBJECTATTRS_H
#define GPU_GPUOBJECTATTRS_H

// Compiled objects and the choice among them.
//
// ObjectAttr, #gpu.object<#target, properties = {...}, kernels = <[...]>, bin = "bytes">
//   one compiled object: the target it was compiled for (which must implement or promise
//   TargetAttrInterface), its format, its bytes, and optional properties and kernel table.
//   Without a format keyword the format is fatbin, and a fatbin object prints without one.
//   get(...)                    uniqued, unchecked
//   getChecked(emitError, ...)  verified first: null after a diagnostic
//   The forms without a context read it from the target: getChecked reports a null target and
//   returns null, get stops with a fatal error.
//
// SelectObjectAttr, #gpu.select_object, #gpu.select_object<1>, #gpu.select_object<#target>
//   the dialect's offloading handler (it carries OffloadingTranslationAttrTrait): which object
//   of a binary to use, by position (a non-negative integer) or by target; none by default.

#include "gpu/GPUEnums.h"
#include "gpu/GPUKernelMetadataAttrs.h"
#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo {
class AsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {
namespace detail {
struct ObjectAttrStorage;
struct SelectObjectAttrStorage;
} // namespace detail

class ObjectAttr : public Attribute::AttrBase<ObjectAttr, Attribute, detail::ObjectAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.object";
  static constexpr StringRef mnemonic = "object";

  static ObjectAttr get(ZUVOContext *context, Attribute target, CompilationTarget format, StringAttr object,
                        DictionaryAttr properties, KernelTableAttr kernels);
  static ObjectAttr get(Attribute target, CompilationTarget format, StringAttr object, DictionaryAttr properties,
                        KernelTableAttr kernels);
  static ObjectAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context, Attribute target,
                               CompilationTarget format, StringAttr object, DictionaryAttr properties,
                               KernelTableAttr kernels);
  static ObjectAttr getChecked(function_ref<InFlightDiagnostic()> emitError, Attribute target,
                               CompilationTarget format, StringAttr object, DictionaryAttr properties,
                               KernelTableAttr kernels);

  /// The target must be present and implement or promise TargetAttrInterface; nothing else is
  /// examined.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Attribute target,
                              CompilationTarget format, StringAttr object, DictionaryAttr properties,
                              KernelTableAttr kernels);

  Attribute getTarget() const;
  CompilationTarget getFormat() const;
  StringAttr getObject() const;
  DictionaryAttr getProperties() const;
  KernelTableAttr getKernels() const;

  static Attribute parse(AsmParser &parser, Type type);
  /// A format that is no case (only unchecked `get` makes one) prints as its number, which the
  /// parser refuses rather than reading another format.
  void print(AsmPrinter &printer) const;
};

class SelectObjectAttr : public Attribute::AttrBase<SelectObjectAttr, Attribute, detail::SelectObjectAttrStorage,
                                                    OffloadingTranslationAttrTrait> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.select_object";
  static constexpr StringRef mnemonic = "select_object";

  /// `target` may be null (no selection), an integer (the object's position) or a target.
  static SelectObjectAttr get(ZUVOContext *context, Attribute target);
  static SelectObjectAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                     Attribute target);

  /// An integer must not be negative (tested on its full width; unsigned integers never are);
  /// any other attribute must implement or promise TargetAttrInterface.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Attribute target);

  Attribute getTarget() const;

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

} // namespace zuvo::gpu

#endif // GPU_GPUOBJECTATTRS_H
