#ifndef ZUVO_IR_OPGENSUPPORT_H
#define ZUVO_IR_OPGENSUPPORT_H

// The shared half of the generated operation classes. The operation-definition generator emits,
// per operation, only what differs between operations (the properties record with its schema,
// accessors naming their group or field, the checks in their declared order); everything that
// works the same for every operation lives here, once:
//  - the property hooks (dictionary conversion both ways, hashing, inherent-attribute access,
//    bytecode), driven by the record's `schema()`: a tuple of `AttrField`s in storage order and
//    the segment arrays;
//  - operand and result group positions, computed so that no index wraps and no range is read
//    past its end, whatever the segment sizes or operand counts say;
//  - the message shapes of the checkers and of `verifyInvariantsImpl`;
//  - the generic builders and the `create` forms.

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/Bytecode/DialectBytecodeReader.h"
#include "zuvo/Bytecode/DialectBytecodeWriter.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Region.h"

#include "wrax/ADT/APInt.h"
#include "wrax/Support/ErrorHandling.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zuvo {
class OpAsmParser;
class OpAsmPrinter;
class RewritePatternSet;
class SymbolTableCollection;

namespace opgen {

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

/// The operation classes of one definition file, in declaration order.
template <typename... Ops> struct OpList {
  static constexpr size_t size = sizeof...(Ops);
};

/// Registers every class of `list` with `dialect`, in the list's order.
template <typename... Ops> void registerOperations(Dialect &dialect, OpList<Ops...>) {
  (RegisteredOperationName::insert<Ops>(dialect), ...);
}

namespace detail {
struct OperationRegistration {
  StringRef className;
  void (*insert)(Dialect &);
};
template <typename OpT> void insertOperation(Dialect &dialect) { RegisteredOperationName::insert<OpT>(dialect); }
template <typename... Ops> void appendRegistrations(SmallVectorImpl<OperationRegistration> &out, OpList<Ops...>) {
  (out.push_back(OperationRegistration{Ops::getClassName(), &insertOperation<Ops>}), ...);
}
void registerInClassNameOrder(Dialect &dialect, SmallVectorImpl<OperationRegistration> &registrations);
} // namespace detail

/// Registers the classes of all `lists` with `dialect` in byte order of their class names
/// (upper case before lower case), whatever file declared them.
template <typename... Lists> void registerOperationsInClassNameOrder(Dialect &dialect) {
  SmallVector<detail::OperationRegistration, 16> registrations;
  (detail::appendRegistrations(registrations, Lists{}), ...);
  detail::registerInClassNameOrder(dialect, registrations);
}

//===----------------------------------------------------------------------===//
// Properties schema
//===----------------------------------------------------------------------===//

enum class Presence : uint8_t { Required, Optional, Unit, DefaultValued };

/// One inherent attribute of a properties record: its name, its field and how it may be absent.
/// `AttrT` is the field's handle class; `Attribute` for a field of no particular class. The name
/// keeps its length, so that a lookup by name mostly stops at a length that differs.
template <typename Record, typename AttrT> struct AttrField {
  using AttrType = AttrT;
  StringRef name;
  AttrT Record::*member;
  Presence presence;
};

/// A segment-size array of `N` groups: the field, and how many attribute fields are written
/// before it in bytecode below version 6 (its name's sorted place among the attribute names).
template <typename Record, size_t N> struct SegmentField {
  static constexpr size_t size = N;
  std::array<int32_t, N> Record::*member;
  unsigned densePosition;
};

/// Stands for an absent segment-size array.
struct NoSegments {};

template <typename Fields, typename OperandSegments, typename ResultSegments> struct PropertySchema {
  Fields fields;
  OperandSegments operandSegments;
  ResultSegments resultSegments;
};
template <typename Fields, typename OperandSegments, typename ResultSegments>
PropertySchema(Fields, OperandSegments, ResultSegments) -> PropertySchema<Fields, OperandSegments, ResultSegments>;

inline constexpr StringRef kOperandSegmentSizes = "operandSegmentSizes";
inline constexpr StringRef kResultSegmentSizes = "resultSegmentSizes";
inline constexpr StringRef kLegacyOperandSegmentSizes = "operand_segment_sizes";
inline constexpr StringRef kLegacyResultSegmentSizes = "result_segment_sizes";
/// Below this bytecode version segment sizes are written as a dense array among the fields.
inline constexpr int64_t kSparseSegmentsVersion = 6;

template <typename Record> inline constexpr bool kIsEmptyRecord = std::is_same_v<Record, EmptyProperties>;

namespace detail {
/// Whether `name` is the field name `fieldName`: the lengths are compared inline first, since a
/// lookup by name compares against every field and most of them differ in length.
inline bool sameName(StringRef name, StringRef fieldName) {
  return name.size() == fieldName.size() && std::char_traits<char>::compare(name.data(), fieldName.data(), name.size()) == 0;
}

template <typename T> struct IsSegmentField : std::false_type {};
template <typename Record, size_t N> struct IsSegmentField<SegmentField<Record, N>> : std::true_type {};

/// Calls `fn` on each segment array of the schema: (array, camel name, legacy name).
template <typename Record, typename Schema, typename RecordRef, typename Fn>
bool forEachSegments(const Schema &schema, RecordRef &record, Fn &&fn) {
  bool ok = true;
  if constexpr (IsSegmentField<std::remove_cv_t<decltype(schema.operandSegments)>>::value)
    ok = fn(record.*(schema.operandSegments.member), kOperandSegmentSizes, kLegacyOperandSegmentSizes,
            schema.operandSegments.densePosition);
  if constexpr (IsSegmentField<std::remove_cv_t<decltype(schema.resultSegments)>>::value)
    ok = ok && fn(record.*(schema.resultSegments.member), kResultSegmentSizes, kLegacyResultSegmentSizes,
                  schema.resultSegments.densePosition);
  return ok;
}

/// Calls `fn` on field number `index` of the tuple `fields`.
template <typename Tuple, typename Fn, size_t... Is>
void visitFieldAt(const Tuple &fields, size_t index, Fn &&fn, std::index_sequence<Is...>) {
  ((index == Is ? (fn(std::get<Is>(fields)), 0) : 0), ...);
}

LogicalResult reportInvalidField(function_ref<InFlightDiagnostic()> emitError, StringRef name, Attribute value);
LogicalResult convertSegmentSizes(MutableArrayRef<int32_t> sizes, Attribute value, StringRef name,
                                  function_ref<InFlightDiagnostic()> emitError);
DenseI32ArrayAttr segmentSizesAttr(ZUVOContext *context, ArrayRef<int32_t> sizes);
LogicalResult readDenseSegmentSizes(DialectBytecodeReader &reader, MutableArrayRef<int32_t> sizes);

/// Stores `value` into the field when it is of the field's class; else reports and fails.
template <typename Record, typename AttrT>
bool convertField(Record &record, const AttrField<Record, AttrT> &field, Attribute value,
                  function_ref<InFlightDiagnostic()> emitError) {
  if constexpr (std::is_same_v<AttrT, Attribute>) {
    record.*(field.member) = value;
    return true;
  } else {
    if (auto typed = dyn_cast<AttrT>(value)) {
      record.*(field.member) = typed;
      return true;
    }
    return succeeded(reportInvalidField(emitError, field.name, value));
  }
}
} // namespace detail

LogicalResult reportError(function_ref<InFlightDiagnostic()> emitError, StringRef message);

/// Converts a dictionary into the record: each field takes the entry of its name when present
/// (failing on an entry of another class), then the segment arrays take "operandSegmentSizes"
/// (or, when absent, the legacy "operand_segment_sizes") and the result counterpart. An empty
/// record accepts any dictionary. A null `emitError` fails silently. `names` are the registered
/// names (see `forEachInherentAttr`): entries found by them need no comparison of text.
template <typename Record>
LogicalResult setPropertiesFromAttr(ArrayRef<StringAttr> names, Record &record, Attribute attr,
                                    function_ref<InFlightDiagnostic()> emitError) {
  auto dictionary = dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dictionary) return reportError(emitError, "expected DictionaryAttr to set properties");
  if constexpr (kIsEmptyRecord<Record>) {
    (void)names, (void)record;
    return success();
  } else {
    constexpr auto schema = Record::schema();
    constexpr size_t numFields = std::tuple_size_v<std::remove_cv_t<decltype(schema.fields)>>;
    auto lookup = [&](size_t index, StringRef name) {
      return index < names.size() ? dictionary.get(names[index]) : dictionary.get(name);
    };
    size_t index = 0;
    bool ok = std::apply(
        [&](const auto &...field) {
          return ([&](const auto &f) {
            Attribute value = lookup(index++, f.name);
            return !value || detail::convertField(record, f, value, emitError);
          }(field) && ...);
        },
        schema.fields);
    if (!ok) return failure();
    ok = detail::forEachSegments<Record>(schema, record, [&](auto &sizes, StringRef name, StringRef legacy, unsigned) {
      Attribute value = name == kOperandSegmentSizes ? lookup(numFields, name) : dictionary.get(name);
      if (!value) value = dictionary.get(legacy);
      return !value || succeeded(detail::convertSegmentSizes(sizes, value, name, emitError));
    });
    return success(ok);
  }
}
template <typename Record>
LogicalResult setPropertiesFromAttr(Record &record, Attribute attr, function_ref<InFlightDiagnostic()> emitError) {
  return setPropertiesFromAttr(ArrayRef<StringAttr>(), record, attr, emitError);
}

namespace detail {
/// Entry `index` of `names` (the operation's registered names: the fields' in storage order,
/// then the operand segment sizes', which the generator writes from the same list as the
/// schema); null when it has none.
inline StringAttr registeredAttrName(ArrayRef<StringAttr> names, size_t index, [[maybe_unused]] StringRef name) {
  if (index >= names.size()) return StringAttr();
  assert(names[index].getValue() == name && "registered names out of step with the schema");
  return names[index];
}

/// Calls `fn(name, value)` for every set field of the record, in storage order, then for each
/// segment array (always, `value` made only then). The names come from `names` where it has
/// them, else they are uniqued in `contextOf()`. With `wanted`, only the names it accepts are
/// visited. A fold over the fields, so that a record with nothing set costs a few tests.
template <typename Record, typename ContextFn, typename Fn>
void forEachInherentAttr(ArrayRef<StringAttr> names, ContextFn &&contextOf, const Record &record,
                         function_ref<bool(StringRef)> wanted, Fn &&fn) {
  constexpr auto schema = Record::schema();
  constexpr size_t numFields = std::tuple_size_v<std::remove_cv_t<decltype(schema.fields)>>;
  auto nameAt = [&](size_t index, StringRef name) {
    StringAttr known = registeredAttrName(names, index, name);
    return known ? known : StringAttr::get(contextOf(), name);
  };
  [&]<size_t... Is>(std::index_sequence<Is...>) {
    ((record.*(std::get<Is>(schema.fields).member) && (!wanted || wanted(std::get<Is>(schema.fields).name))
          ? fn(nameAt(Is, std::get<Is>(schema.fields).name), Attribute(record.*(std::get<Is>(schema.fields).member)))
          : void()),
     ...);
  }(std::make_index_sequence<numFields>{});
  forEachSegments<Record>(schema, record, [&](const auto &sizes, StringRef name, StringRef, unsigned) {
    if (wanted && !wanted(name)) return true;
    // Only the operand segment sizes are among the registered names, after the fields.
    fn(nameAt(name == kOperandSegmentSizes ? numFields : names.size(), name),
       Attribute(segmentSizesAttr(contextOf(), sizes)));
    return true;
  });
}

template <typename Record, typename ContextFn>
Attribute propertiesAsAttr(ArrayRef<StringAttr> names, ContextFn &&contextOf, const Record &record) {
  if constexpr (kIsEmptyRecord<Record>) {
    (void)names, (void)contextOf, (void)record;
    return Attribute();
  } else {
    SmallVector<NamedAttribute, 8> entries;
    forEachInherentAttr(names, contextOf, record, nullptr,
                        [&](StringAttr name, Attribute value) { entries.push_back(NamedAttribute(name, value)); });
    if (entries.empty()) return Attribute();
    return DictionaryAttr::get(contextOf(), entries);
  }
}

template <typename Record, typename ContextFn>
void appendInherentAttrs(ArrayRef<StringAttr> names, ContextFn &&contextOf, const Record &record, NamedAttrList &attrs,
                         function_ref<bool(StringRef)> wanted) {
  if constexpr (kIsEmptyRecord<Record>)
    (void)names, (void)contextOf, (void)record, (void)attrs, (void)wanted;
  else
    forEachInherentAttr(names, contextOf, record, wanted,
                        [&](StringAttr name, Attribute value) { attrs.append(name, value); });
}
} // namespace detail

/// The record as a dictionary: every set field, then the segment arrays (always); null when the
/// dictionary would be empty.
template <typename Record> Attribute getPropertiesAsAttr(ZUVOContext *context, const Record &record) {
  return detail::propertiesAsAttr({}, [context] { return context; }, record);
}
template <typename Record> Attribute getPropertiesAsAttr(ArrayRef<StringAttr> names, Operation *op, const Record &record) {
  return detail::propertiesAsAttr(names, [op] { return op->getContext(); }, record);
}

/// Combines the fields (by identity) and the segment arrays (by content), in storage order.
template <typename Record> hash_code computePropertiesHash(const Record &record) {
  if constexpr (kIsEmptyRecord<Record>) {
    (void)record;
    return hash_combine();
  } else {
    constexpr auto schema = Record::schema();
    hash_code hash = hash_combine();
    std::apply([&](const auto &...field) { ((hash = hash_combine(hash, Attribute(record.*(field.member)))), ...); },
               schema.fields);
    detail::forEachSegments<Record>(schema, record, [&](const auto &sizes, StringRef, StringRef, unsigned) {
      hash = hash_combine(hash, hash_combine_range(sizes.begin(), sizes.end()));
      return true;
    });
    return hash;
  }
}

/// The field named `name` (exact comparison), or the segment array under either of its names;
/// empty when `name` is not inherent.
template <typename Record>
std::optional<Attribute> getInherentAttr(ZUVOContext *context, const Record &record, StringRef name) {
  if constexpr (kIsEmptyRecord<Record>) {
    (void)context, (void)record, (void)name;
    return std::nullopt;
  } else {
    constexpr auto schema = Record::schema();
    std::optional<Attribute> result;
    std::apply(
        [&](const auto &...field) {
          ((!result && detail::sameName(name, field.name) ? (void)(result = Attribute(record.*(field.member))) : void()), ...);
        },
        schema.fields);
    if (result) return result;
    detail::forEachSegments<Record>(schema, record, [&](const auto &sizes, StringRef camel, StringRef legacy, unsigned) {
      if (!result && (name == camel || name == legacy)) result = detail::segmentSizesAttr(context, sizes);
      return true;
    });
    return result;
  }
}

/// Stores `value` into the field named `name`: a value of another class clears a typed field. A
/// segment name takes only a dense i32 array of exactly the array's length. Other names are
/// ignored.
template <typename Record> void setInherentAttr(Record &record, StringRef name, Attribute value) {
  if constexpr (kIsEmptyRecord<Record>) {
    (void)record, (void)name, (void)value;
  } else {
    constexpr auto schema = Record::schema();
    bool matched = false;
    std::apply(
        [&](const auto &...field) {
          (([&](const auto &f) {
             if (matched || !detail::sameName(name, f.name)) return;
             matched = true;
             using AttrT = typename std::remove_cvref_t<decltype(f)>::AttrType;
             if constexpr (std::is_same_v<AttrT, Attribute>) record.*(f.member) = value;
             else record.*(f.member) = dyn_cast_or_null<AttrT>(value);
           }(field)),
           ...);
        },
        schema.fields);
    if (matched) return;
    detail::forEachSegments<Record>(schema, record, [&](auto &sizes, StringRef camel, StringRef legacy, unsigned) {
      if (name != camel && name != legacy) return true;
      auto array = dyn_cast_or_null<DenseI32ArrayAttr>(value);
      if (array && size_t(array.size()) == sizes.size()) std::copy(array.asArrayRef().begin(), array.asArrayRef().end(), sizes.begin());
      return true;
    });
  }
}

/// Appends every set field, then the segment arrays under their camel-case names; with `wanted`,
/// only the attributes whose names it accepts.
template <typename Record> void populateInherentAttrs(ZUVOContext *context, const Record &record, NamedAttrList &attrs) {
  detail::appendInherentAttrs({}, [context] { return context; }, record, attrs, nullptr);
}
template <typename Record>
void populateInherentAttrs(ArrayRef<StringAttr> names, Operation *op, const Record &record, NamedAttrList &attrs,
                           function_ref<bool(StringRef)> wanted) {
  detail::appendInherentAttrs(names, [op] { return op->getContext(); }, record, attrs, wanted);
}

/// Converts a dictionary written by hand (a parsed properties dictionary): the fields are looked
/// up in `declarationOrder` (storage indices), a missing required field fails, and an entry whose
/// name was never looked up fails as an unknown key.
template <typename Record, size_t K>
LogicalResult setPropertiesFromParsedAttr(Record &record, Attribute attr, function_ref<InFlightDiagnostic()> emitError,
                                          const std::array<unsigned, K> &declarationOrder) {
  auto dictionary = dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dictionary) return reportError(emitError, "expected DictionaryAttr to set properties");
  constexpr auto schema = Record::schema();
  constexpr size_t numFields = std::tuple_size_v<std::remove_cv_t<decltype(schema.fields)>>;
  SmallVector<StringRef, 16> lookedUp;
  bool ok = true;
  for (unsigned position : declarationOrder) {
    if (!ok) break;
    detail::visitFieldAt(schema.fields, position, [&](const auto &field) {
      lookedUp.push_back(field.name);
      Attribute value = dictionary.get(field.name);
      if (!value) {
        if (field.presence == Presence::Required) {
          if (emitError) emitError() << "expected key entry for " << field.name << " in DictionaryAttr to set Properties.";
          ok = false;
        }
        return;
      }
      ok = detail::convertField(record, field, value, emitError);
    }, std::make_index_sequence<numFields>{});
  }
  if (!ok) return failure();
  ok = detail::forEachSegments<Record>(schema, record, [&](auto &sizes, StringRef name, StringRef legacy, unsigned) {
    lookedUp.push_back(name);
    Attribute value = dictionary.get(name);
    if (!value) {
      lookedUp.push_back(legacy);
      value = dictionary.get(legacy);
    }
    return !value || succeeded(detail::convertSegmentSizes(sizes, value, name, emitError));
  });
  if (!ok) return failure();
  for (const NamedAttribute &entry : dictionary.getValue()) {
    StringRef key = entry.getName().getValue();
    if (std::find(lookedUp.begin(), lookedUp.end(), key) != lookedUp.end()) continue;
    if (emitError) emitError() << "unknown key '" << key << "' when parsing properties dictionary";
    return failure();
  }
  return success();
}

/// Reads the record in the order `writeProperties` wrote it.
template <typename Record> LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
  Record &record = state.getOrAddProperties<Record>();
  constexpr auto schema = Record::schema();
  const bool dense = reader.getBytecodeVersion() < kSparseSegmentsVersion;
  auto readDenseAt = [&](unsigned position) {
    if (!dense) return true;
    return detail::forEachSegments<Record>(schema, record, [&](auto &sizes, StringRef, StringRef, unsigned at) {
      return at != position || succeeded(detail::readDenseSegmentSizes(reader, sizes));
    });
  };
  unsigned index = 0;
  bool ok = std::apply(
      [&](const auto &...field) {
        return ([&](const auto &f) {
          if (!readDenseAt(index++)) return false;
          if (f.presence == Presence::Required) return succeeded(reader.readAttribute(record.*(f.member)));
          return succeeded(reader.readOptionalAttribute(record.*(f.member)));
        }(field) && ...);
      },
      schema.fields);
  if (!ok || !readDenseAt(index)) return failure();
  if (!dense) {
    ok = detail::forEachSegments<Record>(schema, record, [&](auto &sizes, StringRef, StringRef, unsigned) {
      return succeeded(reader.readSparseArray(MutableArrayRef<int32_t>(sizes)));
    });
  }
  return success(ok);
}

/// Writes the fields in storage order (required ones as attributes, the others as optional
/// attributes), with the segment arrays as dense arrays at their sorted place below version 6
/// and as sparse arrays after all fields from version 6 on.
template <typename Record> void writeProperties(DialectBytecodeWriter &writer, ZUVOContext *context, const Record &record) {
  constexpr auto schema = Record::schema();
  const bool dense = writer.getBytecodeVersion() < kSparseSegmentsVersion;
  auto writeDenseAt = [&](unsigned position) {
    if (!dense) return;
    detail::forEachSegments<Record>(schema, record, [&](const auto &sizes, StringRef, StringRef, unsigned at) {
      if (at == position) writer.writeAttribute(detail::segmentSizesAttr(context, sizes));
      return true;
    });
  };
  unsigned index = 0;
  std::apply(
      [&](const auto &...field) {
        (([&](const auto &f) {
           writeDenseAt(index++);
           if (f.presence == Presence::Required) writer.writeAttribute(record.*(f.member));
           else writer.writeOptionalAttribute(record.*(f.member));
         }(field)),
         ...);
      },
      schema.fields);
  writeDenseAt(index);
  if (!dense) {
    detail::forEachSegments<Record>(schema, record, [&](const auto &sizes, StringRef, StringRef, unsigned) {
      writer.writeSparseArray(ArrayRef<int32_t>(sizes));
      return true;
    });
  }
}

/// The properties record of `op` as `Record` (a default record when the operation has none).
template <typename Record> Record propertiesOf(Operation *op) {
  if constexpr (kIsEmptyRecord<Record>) {
    (void)op;
    return Record();
  } else {
    OpaqueProperties storage = op->getPropertiesStorage();
    if (!storage || op->getPropertiesStorageSize() < int(sizeof(Record))) return Record();
    return *storage.as<Record *>();
  }
}

/// Entry `index` of the registered attribute-name list of `name`; null when there is none.
StringAttr attributeNameAt(OperationName name, unsigned index);

//===----------------------------------------------------------------------===//
// Attribute kinds
//===----------------------------------------------------------------------===//

enum class IntegerSignedness { Signless, Signed, Unsigned };

/// True for an integer attribute whose type is the `width`-bit integer type of `signedness`.
bool isIntegerAttrOf(Attribute attr, unsigned width, IntegerSignedness signedness);
/// True for an integer attribute of type `index`.
bool isIndexAttr(Attribute attr);
/// The low 64 bits of the attribute's value, zero- or sign-extended from the value's width.
uint64_t integerLowBits(IntegerAttr attr, bool signExtend);
/// The attribute's value as `T`: its low bits, sign-extended for a signed `T`.
template <typename T> T integerValue(IntegerAttr attr) {
  return static_cast<T>(integerLowBits(attr, std::is_signed_v<T>));
}
/// An integer attribute of the `width`-bit integer type of `signedness` holding the low `width`
/// bits of `value`.
IntegerAttr makeIntegerAttr(ZUVOContext *context, unsigned width, IntegerSignedness signedness, uint64_t value);
/// An `index` integer attribute of `value`.
IntegerAttr makeIndexAttr(ZUVOContext *context, const APInt &value);

//===----------------------------------------------------------------------===//
// Group positions and ranges
//===----------------------------------------------------------------------===//

namespace detail {
/// (start, length) clipped to `total` values.
constexpr std::pair<unsigned, unsigned> clip(uint64_t start, uint64_t length, unsigned total) {
  if (start > total) start = total;
  if (length > total - start) length = total - start;
  return {unsigned(start), unsigned(length)};
}
} // namespace detail

// The group positions are inline: the generated accessors call them with a constant group
// index (and a constant variadic table), which the compiler then folds.

/// (start, length) of group `index` from a segment-size array: the start is the sum of the
/// earlier entries. Negative entries count as 0, and the result is clipped to `total` values, so
/// a bad array never yields a position past the end.
constexpr std::pair<unsigned, unsigned> segmentGroupPosition(ArrayRef<int32_t> sizes, unsigned index, unsigned total) {
  uint64_t start = 0;
  for (size_t i = 0; i < index && i < sizes.size(); ++i) start += uint64_t(sizes[i] > 0 ? sizes[i] : 0);
  uint64_t length = index < sizes.size() && sizes[index] > 0 ? uint64_t(sizes[index]) : 0;
  return detail::clip(start, length, total);
}
/// (start, length) of group `index` without segments: the variadic groups (`variadic[i]`, an
/// optional group counting as variadic) share the values beyond the fixed groups equally. Too
/// few values shrink the variadic groups to 0 and clip the rest to `total`.
constexpr std::pair<unsigned, unsigned> variadicGroupPosition(ArrayRef<bool> variadic, unsigned index, unsigned total) {
  if (index >= variadic.size()) return {total, 0};
  uint64_t numVariadic = 0, variadicBefore = 0;
  for (size_t i = 0; i < variadic.size(); ++i) {
    numVariadic += variadic[i];
    if (i < index) variadicBefore += variadic[i];
  }
  uint64_t numFixed = variadic.size() - numVariadic;
  uint64_t variadicSize = numVariadic && total >= numFixed ? (total - numFixed) / numVariadic : 0;
  // Group i starts after the fixed groups before it (one value each) and the variadic ones.
  uint64_t start = (index - variadicBefore) + variadicBefore * variadicSize;
  uint64_t length = variadic[index] ? variadicSize : 1;
  return detail::clip(start, length, total);
}

// The group ranges are inline as well, so that an accessor of a fixed group folds into a few
// loads.
inline OperandRange operandGroup(Operation *op, std::pair<unsigned, unsigned> position) {
  OperandRange operands = op->getOperands();
  auto [start, length] = detail::clip(position.first, position.second, unsigned(operands.size()));
  return operands.slice(start, length);
}
inline ResultRange resultGroup(Operation *op, std::pair<unsigned, unsigned> position) {
  ResultRange results = op->getResults();
  auto [start, length] = detail::clip(position.first, position.second, unsigned(results.size()));
  return results.slice(start, length);
}
MutableOperandRange mutableOperandGroup(Operation *op, std::pair<unsigned, unsigned> position);
/// The group's range, rewriting segment entry `group` (under the last registered attribute name)
/// when the range changes length; the sizes are those of the operation at that time.
MutableOperandRange mutableOperandGroup(Operation *op, std::pair<unsigned, unsigned> position, unsigned group);
MutableArrayRef<Region> regionsFrom(Operation *op, unsigned index);
Block *successorAt(Operation *op, unsigned index);
SmallVector<Block *, 2> successorsFrom(Operation *op, unsigned index);

template <typename RangeT> using RangeElementType = std::remove_cvref_t<decltype(*std::declval<const RangeT &>().begin())>;

template <typename RangeT> unsigned rangeSize(const RangeT &range) { return static_cast<unsigned>(range.size()); }

/// The sub-range at `position`, clipped to the range.
template <typename RangeT> RangeT sliceRange(const RangeT &range, std::pair<unsigned, unsigned> position) {
  size_t size = range.size();
  size_t start = std::min<size_t>(position.first, size);
  size_t length = std::min<size_t>(position.second, size - start);
  if constexpr (requires { range.slice(start, length); }) return RangeT(range.slice(start, length));
  else return RangeT(std::next(range.begin(), start), std::next(range.begin(), start + length));
}

/// The element of a one-element range; null for an empty range or one of several elements.
template <typename RangeT> RangeElementType<RangeT> soleElement(const RangeT &range) {
  if (range.size() != 1) return RangeElementType<RangeT>();
  return *range.begin();
}

//===----------------------------------------------------------------------===//
// Checkers and verification
//===----------------------------------------------------------------------===//

using TypeChecker = LogicalResult (*)(Operation *, Type, StringRef, unsigned);
using AttrChecker = LogicalResult (*)(Attribute, StringRef, function_ref<InFlightDiagnostic()>);

/// "'op' op <valueKind> #<index> must be <constraint>, but got <type>".
LogicalResult reportTypeMismatch(Operation *op, Type type, StringRef valueKind, unsigned index, StringRef constraint);
/// "attribute '<name>' failed to satisfy constraint: <constraint>" behind what `emitError` began.
LogicalResult reportAttributeMismatch(function_ref<InFlightDiagnostic()> emitError, StringRef name, StringRef constraint);
/// "'op' op region #<index> ('<name>') failed to verify constraint: <constraint>".
LogicalResult reportRegionMismatch(Operation *op, StringRef name, unsigned index, StringRef constraint);

/// The operation-level form of an attribute checker: reports with the operation prefix. Inline,
/// so that the generated verifier calls the checker directly.
inline LogicalResult verifyAttribute(Operation *op, Attribute attr, StringRef name, AttrChecker checker) {
  return checker(attr, name, [op]() { return op->emitOpError(); });
}
/// Runs `checker` on the entry of `attrs` under `name` (when present).
LogicalResult verifyListedAttribute(NamedAttrList &attrs, StringAttr name, StringRef displayName, AttrChecker checker,
                                    function_ref<InFlightDiagnostic()> emitError);

/// One inherent attribute that `verifyListedAttributes` checks: its name and its checker.
struct ListedAttrCheck {
  StringRef name;
  AttrChecker checker;
};
/// Runs each check, in order, on the entry of `attrs` under its name (the last one of that name)
/// when there is one, as `verifyListedAttribute` would one after the other; the entries are
/// matched to the checks in one walk over the list.
LogicalResult verifyListedAttributes(NamedAttrList &attrs, ArrayRef<ListedAttrCheck> checks,
                                     function_ref<InFlightDiagnostic()> emitError);

/// Fails unless the segment sizes are non-negative and add up to `count` values.
LogicalResult verifySegmentLayout(Operation *op, ArrayRef<int32_t> sizes, unsigned count, StringRef valueKind);
/// Fails unless `count` values can be split into the declared groups.
LogicalResult verifyGroupLayout(Operation *op, ArrayRef<bool> variadic, unsigned count, StringRef valueKind);
/// Fails unless the operation has the declared regions (at least `declared - 1` with a variadic
/// last region).
LogicalResult verifyRegionCount(Operation *op, unsigned declared, bool variadicLast);

enum class GroupArity { Single, Optional, Variadic };

LogicalResult reportGroupSize(Operation *op, GroupArity arity, StringRef valueKind, unsigned index, size_t size);

/// What the generated verifier asks of one group of operands or results: its arity and the
/// checker of its values' types (null when any type will do), whose verdict rests on the type alone.
struct GroupCheck {
  GroupArity arity;
  TypeChecker checker;
};

/// The group checks of an operation whose operands (results) are not one value per group: the
/// layout check (against the segment sizes when `segmentSizes` is given, else against the
/// variadic groups), then each group's size and its values' types in order, the values numbered
/// from 0 across the groups. One table-driven walk serves the operations whose groups do not
/// stand at places known from the count alone (optional groups, several variadic ones), so that
/// each such class carries a table rather than a sequence of calls. A value of the type its
/// checker just accepted passes.
LogicalResult verifyOperandGroups(Operation *op, const ArrayRef<int32_t> *segmentSizes, ArrayRef<GroupCheck> groups);
LogicalResult verifyResultGroups(Operation *op, const ArrayRef<int32_t> *segmentSizes, ArrayRef<GroupCheck> groups);

/// One group of an operation whose values are laid out by segment sizes, as the generated
/// verifier checks it once `verifySegmentLayout` passed: its size (`sizes` past its end hold
/// none), numbered from `start`, the number of values before it, which moves past the group.
/// The groups are checked one after the other in their order, each call with its arity fixed.
template <GroupArity Arity, typename RangeT>
inline LogicalResult verifySegmentGroup(Operation *op, const RangeT &, ArrayRef<int32_t> sizes, size_t group,
                                        unsigned &start, StringRef valueKind) {
  unsigned length = group < sizes.size() ? unsigned(sizes[group]) : 0u;
  if ((Arity == GroupArity::Single && length != 1) || (Arity == GroupArity::Optional && length > 1))
    return reportGroupSize(op, Arity, valueKind, start, length);
  start += length;
  return success();
}

/// The same for a group whose values' types `Checker` judges, after its size, in order: the
/// checker is called directly, and a value of the type it accepted last (`accepted`, kept per
/// checker) passes without a call.
template <GroupArity Arity, TypeChecker Checker, typename RangeT>
inline LogicalResult verifySegmentGroup(Operation *op, const RangeT &values, ArrayRef<int32_t> sizes, size_t group,
                                        unsigned &start, StringRef valueKind, Type &accepted) {
  unsigned first = start;
  if (failed(verifySegmentGroup<Arity>(op, values, sizes, group, start, valueKind))) return failure();
  for (unsigned i = first; i < start; ++i) {
    Type type = values[i].getType();
    if (type == accepted && accepted) continue;
    if (failed(Checker(op, type, valueKind, i))) return failure();
    accepted = type;
  }
  return success();
}

/// True when every value is non-null and all have one type.
bool allTypesEqual(std::initializer_list<Value> values);
bool regionHasOneBlock(Region &region);

/// Lets a diagnostic report itself and answers failure.
template <typename DiagnosticT> LogicalResult fail(DiagnosticT &&) { return failure(); }

/// An error emitter at a location with a fixed prefix (the adaptors' "'name' op ").
struct LocationDiagnostic {
  Location location;
  StringRef prefix;
  InFlightDiagnostic operator()() const;
  LogicalResult fail(StringRef message) const;
};

/// Calls `setName` with the group's first value and the group's name, when the group has values.
void nameResultGroup(ResultRange group, StringRef name, function_ref<void(Value, StringRef)> setName);

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

void addRegions(OperationState &state, unsigned count);

/// Converts the builder's named attributes into the state's record through the class's
/// conversion; stops the process when they do not convert.
template <typename OpT> void convertBuilderAttributes(OperationState &state, ArrayRef<NamedAttribute> attributes) {
  using Properties = typename OpT::Properties;
  if constexpr (!kIsEmptyRecord<Properties>) {
    if (attributes.empty()) return;
    Properties &properties = state.getOrAddProperties<Properties>();
    DictionaryAttr dictionary = DictionaryAttr::get(state.getContext(), attributes);
    if (failed(OpT::setPropertiesFromAttr(properties, dictionary, nullptr)))
      wrax::report_fatal_error("Property conversion failed.");
  }
}

template <typename OpT> void copyProperties(OperationState &state, const typename OpT::Properties &properties) {
  if constexpr (!kIsEmptyRecord<typename OpT::Properties>) state.getOrAddProperties<typename OpT::Properties>() = properties;
  else (void)state, (void)properties;
}

template <typename OpT> void inferResultTypes(OperationState &state) {
  SmallVector<Type, 4> types;
  if (failed(OpT::inferReturnTypes(state.getContext(), state.location, ValueRange(state.operands),
                                   state.attributes.getDictionary(state.getContext()), state.getRawProperties(),
                                   RegionRange(state.regions), types)))
    wrax::report_fatal_error("Failed to infer result type(s).");
  state.addTypes(TypeRange(types));
}

template <typename OpT> void buildEmpty(OpBuilder &, OperationState &state, unsigned numRegions) {
  addRegions(state, numRegions);
}

template <typename OpT>
void buildGeneric(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange operands,
                  ArrayRef<NamedAttribute> attributes, unsigned numRegions) {
  state.addOperands(operands);
  state.addAttributes(attributes);
  addRegions(state, numRegions);
  convertBuilderAttributes<OpT>(state, attributes);
  state.addTypes(resultTypes);
}

template <typename OpT>
void buildWithProperties(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange operands,
                         const typename OpT::Properties &properties, ArrayRef<NamedAttribute> discardableAttributes,
                         unsigned numRegions) {
  state.addOperands(operands);
  copyProperties<OpT>(state, properties);
  state.addAttributes(discardableAttributes);
  addRegions(state, numRegions);
  state.addTypes(resultTypes);
}

template <typename OpT>
void buildInferred(OpBuilder &, OperationState &state, ValueRange operands, ArrayRef<NamedAttribute> attributes,
                   unsigned numRegions) {
  state.addOperands(operands);
  state.addAttributes(attributes);
  addRegions(state, numRegions);
  convertBuilderAttributes<OpT>(state, attributes);
  inferResultTypes<OpT>(state);
}

template <typename OpT>
void buildInferredWithProperties(OpBuilder &, OperationState &state, ValueRange operands,
                                 const typename OpT::Properties &properties,
                                 ArrayRef<NamedAttribute> discardableAttributes, unsigned numRegions) {
  state.addOperands(operands);
  copyProperties<OpT>(state, properties);
  state.addAttributes(discardableAttributes);
  addRegions(state, numRegions);
  inferResultTypes<OpT>(state);
}

/// Builds an operation of class `OpT` at `location` with `OpT::build(builder, state, args...)`,
/// inserts it at the builder's insertion point and returns it; a null handle when the created
/// operation is of another class.
template <typename OpT, typename... Args> OpT createOperation(OpBuilder &builder, Location location, Args &&...args) {
  OperationState state(location, OpT::getOperationName());
  OpT::build(builder, state, std::forward<Args>(args)...);
  Operation *op = builder.create(state);
  return dyn_cast_or_null<OpT>(op);
}

} // namespace opgen
} // namespace zuvo

#endif // ZUVO_IR_OPGENSUPPORT_H
