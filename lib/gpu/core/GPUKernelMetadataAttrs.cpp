/*
 * Implements two uniqued attributes: the description of one kernel and a table of such
 * descriptions. A description is created through Base::get or Base::getChecked, with name,
 * function type, argument attributes and metadata as the storage key. A table's entries are first
 * put in name order, unless the caller says they already are, because verify finds duplicates by
 * comparing neighbours and the text lookup searches by halving. Parsing ends in the checked forms,
 * so text with correct syntax can still be rejected by verify, and printing follows the same
 * grammar.
 */
#include "gpu/GPUKernelMetadataAttrs.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include "wrax/Support/ErrorHandling.h"

#include <algorithm>

namespace zuvo::gpu {
namespace detail {

// The key is the whole content, so descriptions with the same four parts share one storage and can
// be compared by handle. argAttrs and metadata are null when not given.
struct KernelMetadataAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringAttr, Type, ArrayAttr, DictionaryAttr>;

  explicit KernelMetadataAttrStorage(const KeyTy &key)
      : name(std::get<0>(key)), functionType(std::get<1>(key)), argAttrs(std::get<2>(key)),
        metadata(std::get<3>(key)) {}

  bool operator==(const KeyTy &key) const {
    return name == std::get<0>(key) && functionType == std::get<1>(key) && argAttrs == std::get<2>(key) &&
           metadata == std::get<3>(key);
  }
  // Covers the same four parts as operator==, which uniquing relies on: equal keys must hash
  // alike.
  static hash_code hashKey(const KeyTy &key) {
    return hash_combine(Attribute(std::get<0>(key)), std::get<1>(key), Attribute(std::get<2>(key)),
                        Attribute(std::get<3>(key)));
  }
  static KernelMetadataAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<KernelMetadataAttrStorage>()) KernelMetadataAttrStorage(key);
  }

  StringAttr name;
  Type functionType;
  ArrayAttr argAttrs;
  DictionaryAttr metadata;
};

/// The entries live in one block of the context's allocator, copied when the storage is made.
struct KernelTableAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<KernelMetadataAttr>;

  explicit KernelTableAttrStorage(ArrayRef<KernelMetadataAttr> entries) : entries(entries) {}

  // Order counts in both comparison and hash. Tables given as b, a and as a, b become one
  // attribute only because get and getChecked sort first.
  bool operator==(const KeyTy &key) const { return key == entries; }
  static hash_code hashKey(const KeyTy &key) { return hash_combine_range(key.begin(), key.end()); }
  static KernelTableAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    // The key may view a caller's array or the local vector in KernelTableAttr::get, so the
    // entries are copied before that goes away.
    return new (allocator.allocate<KernelTableAttrStorage>()) KernelTableAttrStorage(allocator.copyInto(key));
  }

  ArrayRef<KernelMetadataAttr> entries;
};

} // namespace detail

namespace {

/// The text of an entry's name; empty for a null entry or name, which only unchecked `get`
/// lets into a table.
StringRef nameOf(KernelMetadataAttr entry) {
  if (!entry) return StringRef();
  StringAttr name = entry.getName();
  return name ? name.getValue() : StringRef();
}

// Compares text byte by byte, so kernel_10 comes before kernel_2, and entries without a name come
// first. The text lookup depends on the same order.
bool precedesByName(KernelMetadataAttr lhs, KernelMetadataAttr rhs) { return nameOf(lhs) < nameOf(rhs); }

/// The context of the context-less forms: the name's. `get` cannot report, so it stops.
ZUVOContext *contextOfName(StringAttr name) {
  if (!name) wrax::report_fatal_error(StringRef("KernelMetadataAttr::get: the kernel name is null"));
  return name.getContext();
}

} // namespace

//===----------------------------------------------------------------------===//
// KernelMetadataAttr
//===----------------------------------------------------------------------===//

KernelMetadataAttr KernelMetadataAttr::get(ZUVOContext *context, StringAttr name, Type functionType,
                                           ArrayAttr argAttrs, DictionaryAttr metadata) {
  return Base::get(context, name, functionType, argAttrs, metadata);
}

KernelMetadataAttr KernelMetadataAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                                  ZUVOContext *context, StringAttr name, Type functionType,
                                                  ArrayAttr argAttrs, DictionaryAttr metadata) {
  return Base::getChecked(emitError, context, name, functionType, argAttrs, metadata);
}

KernelMetadataAttr KernelMetadataAttr::get(StringAttr name, Type functionType, ArrayAttr argAttrs,
                                           DictionaryAttr metadata) {
  return get(contextOfName(name), name, functionType, argAttrs, metadata);
}

KernelMetadataAttr KernelMetadataAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, StringAttr name,
                                                  Type functionType, ArrayAttr argAttrs, DictionaryAttr metadata) {
  // Without a name there is no context; verification reports the missing name.
  if (!name) {
    (void)verify(emitError, name, functionType, argAttrs, metadata);
    return KernelMetadataAttr();
  }
  return getChecked(emitError, name.getContext(), name, functionType, argAttrs, metadata);
}

KernelMetadataAttr KernelMetadataAttr::get(FunctionOpInterface kernel, DictionaryAttr metadata) {
  return get(kernel->getContext(), kernel.getNameAttr(), kernel.getFunctionType(), kernel.getArgAttrsAttr(),
             metadata);
}

KernelMetadataAttr KernelMetadataAttr::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                                  FunctionOpInterface kernel, DictionaryAttr metadata) {
  // The context comes from the operation and not from the name, so a missing name reaches verify
  // like other bad input.
  return getChecked(emitError, kernel->getContext(), kernel.getNameAttr(), kernel.getFunctionType(),
                    kernel.getArgAttrsAttr(), metadata);
}

// Only the name and the argument attributes are checked. A null argAttrs is valid, while a null
// element inside it is not.
LogicalResult KernelMetadataAttr::verify(function_ref<InFlightDiagnostic()> emitError, StringAttr name, Type,
                                         ArrayAttr argAttrs, DictionaryAttr) {
  if (!name || name.getValue().empty()) return emitError() << "the kernel name can't be empty";
  if (!argAttrs) return success();
  for (Attribute argAttr : argAttrs.getValue())
    if (!isa_and_present<DictionaryAttr>(argAttr))
      return emitError() << "all attributes in the array must be a dictionary attribute";
  return success();
}

StringAttr KernelMetadataAttr::getName() const { return getImpl()->name; }
Type KernelMetadataAttr::getFunctionType() const { return getImpl()->functionType; }
ArrayAttr KernelMetadataAttr::getArgAttrs() const { return getImpl()->argAttrs; }
DictionaryAttr KernelMetadataAttr::getMetadata() const { return getImpl()->metadata; }

// Two descriptions with the same name are equivalent in this order even if their metadata differs,
// so it is not a test of equality.
bool KernelMetadataAttr::operator<(KernelMetadataAttr other) const { return precedesByName(*this, other); }

// Attributes are immutable, so added entries give another attribute with the same name, type and
// argument attributes. Callers must use the returned handle.
KernelMetadataAttr KernelMetadataAttr::appendMetadata(ArrayRef<NamedAttribute> entries) const {
  if (entries.empty()) return *this;
  NamedAttrList merged;
  if (DictionaryAttr metadata = getMetadata()) merged.append(metadata.getValue());
  // The dictionary keeps the entry added last for a name, so an appended value replaces.
  merged.append(entries);
  ZUVOContext *context = getContext();
  // The unchecked form is enough: verify looks only at the name and argument attributes, which are
  // taken over as they are.
  return get(context, getName(), getFunctionType(), getArgAttrs(), merged.getDictionary(context));
}

namespace {

/// Reports that parameter `parameter` of kind `kind` could not be read.
ParseResult reportMetadataParameter(AsmParser &parser, StringRef parameter, StringRef kind) {
  // The diagnostic converts to a failed ParseResult, so a caller can return it directly; those
  // that return an Attribute discard it.
  return parser.emitError(parser.getCurrentLocation())
         << "failed to parse GPU_KernelMetadataAttr parameter '" << parameter << "' which is to be a `" << kind
         << "`";
}

/// The keyed optional parameters: `arg_attrs = [...]` and `metadata = {...}`, each at most once.
struct OptionalMetadataParameters {
  ArrayAttr argAttrs;
  DictionaryAttr metadata;
  bool seenArgAttrs = false;
  bool seenMetadata = false;

  /// `key` has been read; reads `= value`.
  ParseResult parseValue(AsmParser &parser, StringRef key) {
    if (parser.parseEqual()) return failure();
    if (key == "arg_attrs" && !seenArgAttrs) {
      seenArgAttrs = true;
      if (parser.parseAttribute(argAttrs)) return reportMetadataParameter(parser, "arg_attrs", "ArrayAttr");
      return success();
    }
    if (key == "metadata" && !seenMetadata) {
      seenMetadata = true;
      if (parser.parseAttribute(metadata)) return reportMetadataParameter(parser, "metadata", "DictionaryAttr");
      return success();
    }
    // Reached by an unknown key and by a repeated one: in `arg_attrs = [], arg_attrs = []` the
    // second fails the seen test.
    return parser.emitError(parser.getCurrentLocation()) << "duplicate or unknown struct parameter name: " << key;
  }

  /// After the function type: `[, [key = value {, key = value}]]`. A lone comma is an empty group.
  ParseResult parse(AsmParser &parser) {
    // Without a comma both parameters stay null, which is how absent ones are passed on.
    if (failed(parser.parseOptionalComma())) return success();
    StringRef key;
    if (failed(parser.parseOptionalKeyword(&key))) return success();
    if (parseValue(parser, key)) return failure();
    // Inside the list a comma demands another key, unlike the first one, so `, metadata = {},` is
    // an error.
    while (succeeded(parser.parseOptionalComma())) {
      if (parser.parseKeyword(&key))
        return parser.emitError(parser.getCurrentLocation()) << "expected a parameter name in struct";
      if (parseValue(parser, key)) return failure();
    }
    return success();
  }
};

} // namespace

Attribute KernelMetadataAttr::parse(AsmParser &parser, Type) {
  // Taken at the `<`, so that verify's complaints, such as an empty name, point at the start of
  // the body.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess()) return Attribute();
  StringAttr name;
  if (parser.parseAttribute(name)) {
    (void)reportMetadataParameter(parser, "name", "StringAttr");
    return Attribute();
  }
  if (parser.parseComma()) return Attribute();
  Type functionType;
  if (parser.parseType(functionType)) {
    (void)reportMetadataParameter(parser, "function_type", "Type");
    return Attribute();
  }
  OptionalMetadataParameters optional;
  if (optional.parse(parser) || parser.parseGreater()) return Attribute();
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(), name, functionType,
                    optional.argAttrs, optional.metadata);
}

void KernelMetadataAttr::print(AsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  os << "<";
  printer.printAttribute(getName());
  os << ", ";
  printer.printType(getFunctionType());
  ArrayAttr argAttrs = getArgAttrs();
  DictionaryAttr metadata = getMetadata();
  // One separator follows the type if either optional part exists, and another stands between them
  // if both do. A kernel k with neither, whose type has no inputs or results, prints as `<"k", ()
  // -> ()>`.
  if (argAttrs || metadata) os << ", ";
  if (argAttrs) {
    os << "arg_attrs = ";
    printer.printAttribute(argAttrs);
  }
  if (argAttrs && metadata) os << ", ";
  if (metadata) {
    os << "metadata = ";
    printer.printAttribute(metadata);
  }
  os << ">";
}

//===----------------------------------------------------------------------===//
// KernelTableAttr
//===----------------------------------------------------------------------===//

namespace {

/// `entries` in name order: the input itself when it already is (no copy), else a sorted copy
/// kept in `storage`.
ArrayRef<KernelMetadataAttr> inNameOrder(ArrayRef<KernelMetadataAttr> entries, bool isSorted,
                                         SmallVectorImpl<KernelMetadataAttr> &storage) {
  // Passing isSorted as true skips the test, so the caller then answers for the order that verify
  // and the text lookup depend on.
  if (isSorted || std::is_sorted(entries.begin(), entries.end(), precedesByName)) return entries;
  storage.assign(entries.begin(), entries.end());
  // Same-named entries become neighbours and keep their relative order.
  std::stable_sort(storage.begin(), storage.end(), precedesByName);
  return storage;
}

} // namespace

KernelTableAttr KernelTableAttr::get(ZUVOContext *context, ArrayRef<KernelMetadataAttr> entries, bool isSorted) {
  SmallVector<KernelMetadataAttr, 8> storage;
  // The view may point into storage, which lives until Base::get returns; after that the attribute
  // has its own copy.
  return Base::get(context, inNameOrder(entries, isSorted, storage));
}

KernelTableAttr KernelTableAttr::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                            ArrayRef<KernelMetadataAttr> entries, bool isSorted) {
  SmallVector<KernelMetadataAttr, 8> storage;
  return Base::getChecked(emitError, context, inNameOrder(entries, isSorted, storage));
}

LogicalResult KernelTableAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                      ArrayRef<KernelMetadataAttr> entries) {
  // A null entry has no name to compare; only a caller's unchecked handle can be one.
  if (std::find(entries.begin(), entries.end(), KernelMetadataAttr()) != entries.end())
    return emitError() << "expected all kernels to be non-null";
  // Relies on name order: for a, b, b the step i = 2 finds the pair. Tables with no entry or one
  // skip the loop and are valid.
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i - 1].getName() == entries[i].getName())
      return emitError() << "expected all kernels to be uniquely named";
  return success();
}

ArrayRef<KernelMetadataAttr> KernelTableAttr::getKernelTable() const { return getImpl()->entries; }

KernelMetadataAttr KernelTableAttr::lookup(StringRef name) const {
  ArrayRef<KernelMetadataAttr> entries = getKernelTable();
  // Finds the first entry not less than name. In a, c, e a search for c stops at c; for d it stops
  // at e.
  const KernelMetadataAttr *found = std::partition_point(
      entries.begin(), entries.end(), [&](KernelMetadataAttr entry) { return nameOf(entry) < name; });
  // The end test comes first, since a name after the last entry, or an empty table, leaves nothing
  // to read. A stop at a different name, as for d, means it is absent.
  if (found == entries.end() || nameOf(*found) != name) return KernelMetadataAttr();
  return *found;
}

KernelMetadataAttr KernelTableAttr::lookup(StringAttr name) const {
  // Small tables: comparing the uniqued names beats comparing text.
  constexpr size_t linearSearchLimit = 16;
  ArrayRef<KernelMetadataAttr> entries = getKernelTable();
  // Up to and including 16 entries are scanned; from 17 on the text search takes over, with a null
  // name answered before its text is read.
  if (entries.size() > linearSearchLimit) return name ? lookup(name.getValue()) : KernelMetadataAttr();
  for (KernelMetadataAttr entry : entries)
    if (entry && entry.getName() == name) return entry;
  return KernelMetadataAttr();
}

Attribute KernelTableAttr::parse(AsmParser &parser, Type) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess()) return Attribute();
  SmallVector<KernelMetadataAttr, 8> entries;
  // The bracketed list is optional because print writes an empty table as `<>`.
  if (succeeded(parser.parseOptionalLSquare())) {
    auto parseEntry = [&]() -> ParseResult {
      KernelMetadataAttr entry;
      if (parser.parseCustomAttributeWithFallback(entry)) return failure();
      entries.push_back(entry);
      return success();
    };
    if (parser.parseCommaSeparatedList(parseEntry)) {
      parser.emitError(parser.getCurrentLocation())
          << "failed to parse GPU_KernelTableAttr parameter 'kernel_table' which is to be a "
             "`::wrax::ArrayRef<KernelMetadataAttr>`";
      return Attribute();
    }
    if (parser.parseRSquare()) return Attribute();
  }
  if (parser.parseGreater()) return Attribute();
  // The text may list kernels in whatever order, so they are sorted here: b, a is stored, and
  // later printed, as a, b.
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(), entries, /*isSorted=*/false);
}

void KernelTableAttr::print(AsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  os << "<";
  ArrayRef<KernelMetadataAttr> entries = getKernelTable();
  if (!entries.empty()) {
    os << "[";
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i) os << ", ";
      printer.printAttribute(entries[i]);
    }
    os << "]";
  }
  os << ">";
}

} // namespace zuvo::gpu
