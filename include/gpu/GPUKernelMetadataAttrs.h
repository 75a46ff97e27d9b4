#ifndef GPU_GPUKERNELMETADATAATTRS_H
#define GPU_GPUKERNELMETADATAATTRS_H

// The description of the kernels in a compiled object.
//
// KernelMetadataAttr, #gpu.kernel_metadata<"name", (i32) -> (), arg_attrs = [{}], metadata = {}>
//   one kernel: its symbol name (not empty), function type (any type), the attribute dictionaries
//   of its arguments (optional) and further metadata (optional, not interpreted here).
//   get(...)                      uniqued, unchecked; get(FunctionOpInterface, metadata) reads the
//                                 function's name, type and argument attributes
//   getChecked(emitError, ...)    verified first: null after a diagnostic
//   appendMetadata(entries)       a copy whose metadata also holds `entries`; a name already
//                                 present takes the appended value
//
// KernelTableAttr, #gpu.kernel_table<[#gpu.kernel_metadata<...>, ...]>
//   kernel metadata in order of name (bytes compared as unsigned values, a prefix first).
//   get(context, entries, isSorted)         sorts unless `isSorted` promises name order
//   getChecked(emitError, context, ...)     also requires distinct names
//   lookup(StringRef) / lookup(StringAttr)  the entry with that name, or null
//   Parsing always sorts and requires distinct names; `<>` is the empty table.
//
// The forms taking no context read it from the name (resp. the function); a null name makes
// getChecked report and return null, and get stop with a fatal error.

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpImplementation.h"

#include <tuple>

namespace zuvo {
class AsmPrinter;
class FunctionOpInterface;
} // namespace zuvo

namespace zuvo::gpu {
namespace detail {
struct KernelMetadataAttrStorage;
struct KernelTableAttrStorage;
} // namespace detail

class KernelMetadataAttr : public Attribute::AttrBase<KernelMetadataAttr, Attribute, detail::KernelMetadataAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.kernel_metadata";
  static constexpr StringRef mnemonic = "kernel_metadata";

  static KernelMetadataAttr get(ZUVOContext *context, StringAttr name, Type functionType, ArrayAttr argAttrs,
                                DictionaryAttr metadata);
  static KernelMetadataAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                       StringAttr name, Type functionType, ArrayAttr argAttrs,
                                       DictionaryAttr metadata);
  static KernelMetadataAttr get(StringAttr name, Type functionType, ArrayAttr argAttrs, DictionaryAttr metadata);
  static KernelMetadataAttr getChecked(function_ref<InFlightDiagnostic()> emitError, StringAttr name,
                                       Type functionType, ArrayAttr argAttrs, DictionaryAttr metadata);
  /// From a function: its symbol name, function type and argument attributes (null when it has
  /// none), with `metadata` (may be null).
  static KernelMetadataAttr get(FunctionOpInterface kernel, DictionaryAttr metadata);
  static KernelMetadataAttr getChecked(function_ref<InFlightDiagnostic()> emitError, FunctionOpInterface kernel,
                                       DictionaryAttr metadata);

  /// The name must not be empty; every argument attribute must be a dictionary.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, StringAttr name, Type functionType,
                              ArrayAttr argAttrs, DictionaryAttr metadata);

  StringAttr getName() const;
  Type getFunctionType() const;
  ArrayAttr getArgAttrs() const;
  DictionaryAttr getMetadata() const;

  /// This attribute with `entries` added to its metadata; itself when `entries` is empty.
  KernelMetadataAttr appendMetadata(ArrayRef<NamedAttribute> entries) const;

  /// Name order: byte-wise, a proper prefix first.
  bool operator<(KernelMetadataAttr other) const;

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

class KernelTableAttr : public Attribute::AttrBase<KernelTableAttr, Attribute, detail::KernelTableAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.kernel_table";
  static constexpr StringRef mnemonic = "kernel_table";

  /// The table of `entries` in name order; `isSorted` promises that they already are (unchecked).
  static KernelTableAttr get(ZUVOContext *context, ArrayRef<KernelMetadataAttr> entries, bool isSorted = false);
  /// As `get`, then `verify` on the ordered entries; null after a diagnostic.
  static KernelTableAttr getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                    ArrayRef<KernelMetadataAttr> entries, bool isSorted = false);

  /// Neighbouring entries must not share a name (compared by identity), which finds every
  /// duplicate of entries in name order.
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<KernelMetadataAttr> entries);

  ArrayRef<KernelMetadataAttr> getKernelTable() const;
  size_t size() const { return getKernelTable().size(); }
  bool empty() const { return getKernelTable().empty(); }
  const KernelMetadataAttr *begin() const { return getKernelTable().begin(); }
  const KernelMetadataAttr *end() const { return getKernelTable().end(); }

  /// The entry named `name`, or null: a binary search on the text.
  KernelMetadataAttr lookup(StringRef name) const;
  /// The entry named `name`, or null: up to 16 entries compared by identity of the name, a binary
  /// search on the text above that.
  KernelMetadataAttr lookup(StringAttr name) const;

  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

} // namespace zuvo::gpu

#endif // GPU_GPUKERNELMETADATAATTRS_H
