/*
 * Defines two uniqued GPU attributes, from their storage and checks to their textual form. In
 * both, parse gathers the parameters and hands them to getChecked, verify turns a bad target away
 * with a diagnostic, and the storage's key decides which attributes are the same. The accessors
 * read the stored fields through getImpl, and print works from them. print writes its pieces in
 * the order parse expects, so the two must change together. Both attributes test their target for
 * the same interface, but the selector also takes an integer index or nothing.
 */
#include "gpu/GPUObjectAttrs.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"

#include "wrax/Support/ErrorHandling.h"

#include <tuple>

namespace zuvo::gpu {
namespace detail {

// Holds one ObjectAttr's parameters. A parameter's position in KeyTy is its only link to a field,
// so a new or moved one has to be carried through the constructor, operator== and hashKey alike.
struct ObjectAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Attribute, CompilationTarget, StringAttr, DictionaryAttr, KernelTableAttr>;

  explicit ObjectAttrStorage(const KeyTy &key)
      : target(std::get<0>(key)), format(std::get<1>(key)), object(std::get<2>(key)),
        properties(std::get<3>(key)), kernels(std::get<4>(key)) {}

  bool operator==(const KeyTy &key) const {
    return target == std::get<0>(key) && format == std::get<1>(key) && object == std::get<2>(key) &&
           properties == std::get<3>(key) && kernels == std::get<4>(key);
  }
  static hash_code hashKey(const KeyTy &key) {
    // Hashes the same five parameters that operator== compares, so equal keys get equal hashes.
    // Leaving one out of the comparison would merge attributes that differ in it.
    return hash_combine(std::get<0>(key), std::get<1>(key), Attribute(std::get<2>(key)),
                        Attribute(std::get<3>(key)), Attribute(std::get<4>(key)));
  }
  static ObjectAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ObjectAttrStorage>()) ObjectAttrStorage(key);
  }

  Attribute target;
  CompilationTarget format;
  StringAttr object;
  // Null when the attribute has no properties; print then leaves the clause out. The same goes for
  // kernels.
  DictionaryAttr properties;
  KernelTableAttr kernels;
};

// The key is the bare target, the only parameter. Null is a valid key: a selector written without
// a target.
struct SelectObjectAttrStorage : public AttributeStorage {
  using KeyTy = Attribute;

  explicit SelectObjectAttrStorage(Attribute target) : target(target) {}

  bool operator==(const KeyTy &key) const { return key == target; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static SelectObjectAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<SelectObjectAttrStorage>()) SelectObjectAttrStorage(key);
  }

  Attribute target;
};

} // namespace detail

//===----------------------------------------------------------------------===//
// ObjectAttr
//===----------------------------------------------------------------------===//

ObjectAttr ObjectAttr::get(ZUVOContext *context, Attribute target, CompilationTarget format, StringAttr object,
                           DictionaryAttr properties, KernelTableAttr kernels) {
  return Base::get(context, target, format, object, properties, kernels);
}

ObjectAttr ObjectAttr::get(Attribute target, CompilationTarget format, StringAttr object, DictionaryAttr properties,
                           KernelTableAttr kernels) {
  // Without a target there is no context to make the attribute in, and `get` cannot report.
  if (!target) wrax::report_fatal_error(StringRef("ObjectAttr::get: the target attribute is null"));
  return get(target.getContext(), target, format, object, properties, kernels);
}

ObjectAttr ObjectAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                  Attribute target, CompilationTarget format, StringAttr object,
                                  DictionaryAttr properties, KernelTableAttr kernels) {
  return Base::getChecked(emitError, context, target, format, object, properties, kernels);
}

ObjectAttr ObjectAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, Attribute target,
                                  CompilationTarget format, StringAttr object, DictionaryAttr properties,
                                  KernelTableAttr kernels) {
  // A null target fails verification, which reports it; only a present target has a context.
  if (!target) {
    (void)verify(emitError, target, format, object, properties, kernels);
    // verify's result can be dropped because a null target always fails it; the null attribute
    // tells the caller.
    return ObjectAttr();
  }
  return getChecked(emitError, target.getContext(), target, format, object, properties, kernels);
}

LogicalResult ObjectAttr::verify(function_ref<InFlightDiagnostic()> emitError, Attribute target, CompilationTarget,
                                 StringAttr, DictionaryAttr, KernelTableAttr) {
  // Tested apart from the interface check below, which would also turn null away but with a less
  // exact message.
  if (!target) return emitError() << "the target attribute cannot be null";
  if (!implementsOrPromisesTargetAttrInterface(target))
    return emitError() << "the target attribute must implement or promise the `gpu::TargetAttrInterface`";
  return success();
}

Attribute ObjectAttr::getTarget() const { return getImpl()->target; }
CompilationTarget ObjectAttr::getFormat() const { return getImpl()->format; }
StringAttr ObjectAttr::getObject() const { return getImpl()->object; }
DictionaryAttr ObjectAttr::getProperties() const { return getImpl()->properties; }
KernelTableAttr ObjectAttr::getKernels() const { return getImpl()->kernels; }

namespace {

/// Reports that parameter `parameter` (of kind `kind`) of `owner` could not be read.
Attribute reportParameter(AsmParser &parser, StringRef owner, StringRef parameter, StringRef kind) {
  parser.emitError(parser.getCurrentLocation())
      << "failed to parse " << owner << " parameter '" << parameter << "' which is to be a `" << kind << "`";
  return Attribute();
}

/// `format =` ahead of the object, or nothing for the default fatbin.
FailureOr<CompilationTarget> parseObjectFormat(AsmParser &parser) {
  // Taken before the keyword is consumed, so both errors below point at the keyword and not past
  // it.
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword))) return CompilationTarget::Fatbin;
  // Whatever keyword comes here is taken for a format. If kernels is written first and properties
  // second, the word properties ends up in this lookup.
  std::optional<CompilationTarget> format = symbolizeCompilationTarget(keyword);
  if (!format) return parser.emitError(loc, "expected keyword for GPU object format");
  // Optional only in name: once a format keyword is consumed, the equal sign must follow.
  if (failed(parser.parseOptionalEqual())) return parser.emitError(loc, "expected an equal sign");
  return *format;
}

} // namespace

Attribute ObjectAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess()) return Attribute();
  Attribute target;
  if (parser.parseAttribute(target)) return reportParameter(parser, "GPU_ObjectAttr", "target", "Attribute");
  if (parser.parseComma()) return Attribute();

  DictionaryAttr properties;
  if (succeeded(parser.parseOptionalKeyword("properties"))) {
    if (parser.parseEqual()) return Attribute();
    if (parser.parseAttribute(properties))
      return reportParameter(parser, "GPU_ObjectAttr", "properties", "DictionaryAttr");
    // Each optional clause consumes its own trailing comma, so whatever comes next starts at its
    // first token whether or not the clause was there.
    if (parser.parseComma()) return Attribute();
  }
  KernelTableAttr kernels;
  if (succeeded(parser.parseOptionalKeyword("kernels"))) {
    if (parser.parseEqual()) return Attribute();
    // Accepts the shortened form that print writes with printStrippedAttrOrType.
    if (parser.parseCustomAttributeWithFallback(kernels))
      return reportParameter(parser, "GPU_ObjectAttr", "kernels", "KernelTableAttr");
    if (parser.parseComma()) return Attribute();
  }

  FailureOr<CompilationTarget> format = parseObjectFormat(parser);
  if (failed(format)) return Attribute();
  StringAttr object;
  if (parser.parseAttribute(object)) return reportParameter(parser, "GPU_ObjectAttr", "object", "StringAttr");
  if (parser.parseGreater()) return Attribute();
  // A rejected target is reported at the start of the attribute and gives null, where get has no
  // way to report.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(), target, *format, object,
                    properties, kernels);
}

// The target and each clause end in a comma, and the next piece brings its own leading space.
// Without clauses and with the Fatbin format, only the target, a comma and the object stand
// between the angle brackets.
void ObjectAttr::print(AsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  os << "<";
  printer.printAttribute(getTarget());
  os << ",";
  if (DictionaryAttr properties = getProperties()) {
    os << " properties = ";
    printer.printAttribute(properties);
    os << ",";
  }
  if (KernelTableAttr kernels = getKernels()) {
    os << " kernels = ";
    printer.printStrippedAttrOrType(kernels);
    os << ",";
  }
  os << " ";
  CompilationTarget format = getFormat();
  // Fatbin is left unwritten because parseObjectFormat returns it when no keyword is found.
  if (format != CompilationTarget::Fatbin) {
    StringRef keyword = stringifyCompilationTarget(format);
    if (keyword.empty()) os << static_cast<uint32_t>(format);
    else os << keyword;
    os << " = ";
  }
  printer.printAttribute(getObject());
  os << ">";
}

//===----------------------------------------------------------------------===//
// SelectObjectAttr
//===----------------------------------------------------------------------===//

SelectObjectAttr SelectObjectAttr::get(ZUVOContext *context, Attribute target) { return Base::get(context, target); }

SelectObjectAttr SelectObjectAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                              Attribute target) {
  return Base::getChecked(emitError, context, target);
}

LogicalResult SelectObjectAttr::verify(function_ref<InFlightDiagnostic()> emitError, Attribute target) {
  if (!target) return success();
  if (auto index = dyn_cast<IntegerAttr>(target)) {
    // The selector reads the index with getInt, a signed 64-bit number: a value it reads as
    // negative (such as 255 : ui8), or a negative one of any width, is no position.
    APInt value = index.getValue();
    // Zero passes. The second test catches wide values whose low 64 bits do not show the sign:
    // -2^64 in 65 bits reads as 0 through getInt, yet is negative. Unsigned types skip it, as
    // their top bit is part of the magnitude.
    if (index.getInt() < 0 || (!index.getType().isUnsignedInteger() && value.isNegative()))
      return emitError() << "the object index must be positive";
    // getInt keeps only the low 64 bits of a wider value, which would name another object.
    if (value.getActiveBits() > 63) return emitError() << "the object index must fit in a signed 64-bit integer";
    // Only 0 to 2^63 - 1 gets here. 2^64 in a 128-bit type, for example, has 65 active bits and is
    // refused above instead of being read as index 0.
    return success();
  }
  if (implementsOrPromisesTargetAttrInterface(target)) return success();
  return emitError() << "the target attribute must be a GPU Target attribute";
}

Attribute SelectObjectAttr::getTarget() const { return getImpl()->target; }

Attribute SelectObjectAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  Attribute target;
  // Without an opening bracket the target stays null, which verify accepts. Once the bracket is
  // consumed, a target and the closing bracket are required.
  if (succeeded(parser.parseOptionalLess())) {
    if (parser.parseAttribute(target))
      return reportParameter(parser, "GPU_SelectObjectAttr", "target", "Attribute");
    if (parser.parseGreater()) return Attribute();
  }
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(), target);
}

void SelectObjectAttr::print(AsmPrinter &printer) const {
  Attribute target = getTarget();
  // Writes nothing at all, which parse reads back as a null target.
  if (!target) return;
  printer.getStream() << "<";
  printer.printAttribute(target);
  printer.getStream() << ">";
}

} // namespace zuvo::gpu
