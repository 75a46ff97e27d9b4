#include "zuvo/IR/OpGenSupport.h"

#include <algorithm>

namespace zuvo {
namespace opgen {

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void detail::registerInClassNameOrder(Dialect &dialect, SmallVectorImpl<OperationRegistration> &registrations) {
  // StringRef compares bytes, so upper-case letters sort before lower-case ones.
  std::stable_sort(registrations.begin(), registrations.end(),
                   [](const OperationRegistration &a, const OperationRegistration &b) { return a.className < b.className; });
  for (const OperationRegistration &registration : registrations) registration.insert(dialect);
}

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

LogicalResult reportError(function_ref<InFlightDiagnostic()> emitError, StringRef message) {
  if (emitError) emitError() << message;
  return failure();
}

LogicalResult detail::reportInvalidField(function_ref<InFlightDiagnostic()> emitError, StringRef name, Attribute value) {
  if (emitError) emitError() << "Invalid attribute `" << name << "` in property conversion: " << value;
  return failure();
}

LogicalResult detail::convertSegmentSizes(MutableArrayRef<int32_t> sizes, Attribute value, StringRef name,
                                          function_ref<InFlightDiagnostic()> emitError) {
  // The framework's conversion reports in its own words; the prefix names the array.
  auto prefixed = [&]() -> InFlightDiagnostic {
    InFlightDiagnostic diagnostic = emitError();
    diagnostic << "for `" << name << "`: ";
    return diagnostic;
  };
  if (!emitError) return convertFromAttribute(sizes, value, nullptr);
  return convertFromAttribute(sizes, value, prefixed);
}

DenseI32ArrayAttr detail::segmentSizesAttr(ZUVOContext *context, ArrayRef<int32_t> sizes) {
  return DenseI32ArrayAttr::get(context, sizes);
}

LogicalResult detail::readDenseSegmentSizes(DialectBytecodeReader &reader, MutableArrayRef<int32_t> sizes) {
  DenseI32ArrayAttr array;
  if (failed(reader.readAttribute(array))) return failure();
  ArrayRef<int32_t> values = array.asArrayRef();
  if (values.size() > sizes.size()) {
    reader.emitError() << "size mismatch for operand/result_segment_size";
    return failure();
  }
  // A shorter array fills the front; the remaining entries keep their value.
  std::copy(values.begin(), values.end(), sizes.begin());
  return success();
}

StringAttr attributeNameAt(OperationName name, unsigned index) {
  ArrayRef<StringAttr> names = name.getAttributeNames();
  return index < names.size() ? names[index] : StringAttr();
}

//===----------------------------------------------------------------------===//
// Attribute kinds
//===----------------------------------------------------------------------===//

static IntegerType::SignednessSemantics toSemantics(IntegerSignedness signedness) {
  switch (signedness) {
  case IntegerSignedness::Signed: return IntegerType::Signed;
  case IntegerSignedness::Unsigned: return IntegerType::Unsigned;
  case IntegerSignedness::Signless: break;
  }
  return IntegerType::Signless;
}

bool isIntegerAttrOf(Attribute attr, unsigned width, IntegerSignedness signedness) {
  auto integer = dyn_cast_or_null<IntegerAttr>(attr);
  if (!integer) return false;
  auto type = dyn_cast<IntegerType>(integer.getType());
  return type && type.getWidth() == width && type.getSignedness() == toSemantics(signedness);
}

bool isIndexAttr(Attribute attr) {
  auto integer = dyn_cast_or_null<IntegerAttr>(attr);
  return integer && isa<IndexType>(integer.getType());
}

uint64_t integerLowBits(IntegerAttr attr, bool signExtend) {
  // The stored low word, sign-extended from the width as `getInt` reads it, without a copy of
  // the value: accessors of counts read it for most operations. Unsigned reads keep the low
  // `width` bits only.
  auto type = dyn_cast<IntegerType>(attr.getType());
  unsigned width = type ? type.getWidth() : IndexType::kInternalStorageBitWidth;
  uint64_t bits = uint64_t(attr.getInt());
  if (!signExtend && width < 64) bits &= (uint64_t(1) << width) - 1;
  return bits;
}

IntegerAttr makeIntegerAttr(ZUVOContext *context, unsigned width, IntegerSignedness signedness, uint64_t value) {
  if (width < 64) value &= (uint64_t(1) << width) - 1;
  return IntegerAttr::get(IntegerType::get(context, width, toSemantics(signedness)), APInt(width, value));
}

IntegerAttr makeIndexAttr(ZUVOContext *context, const APInt &value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

//===----------------------------------------------------------------------===//
// Group positions and ranges
//===----------------------------------------------------------------------===//

using detail::clip;

MutableOperandRange mutableOperandGroup(Operation *op, std::pair<unsigned, unsigned> position) {
  auto [start, length] = clip(position.first, position.second, op->getNumOperands());
  return MutableOperandRange(op, start, length);
}

MutableOperandRange mutableOperandGroup(Operation *op, std::pair<unsigned, unsigned> position, unsigned group) {
  auto [start, length] = clip(position.first, position.second, op->getNumOperands());
  // The segment-size name is the last entry of the registered attribute-name list.
  ArrayRef<StringAttr> names = op->getName().getAttributeNames();
  StringAttr sizeName = names.empty() ? StringAttr::get(op->getContext(), kOperandSegmentSizes) : names.back();
  // The sizes are read from the operation when the range changes: most ranges are only read.
  MutableOperandRange::OperandSegment segment(group, NamedAttribute(sizeName, Attribute()));
  return MutableOperandRange(op, start, length, segment);
}

MutableArrayRef<Region> regionsFrom(Operation *op, unsigned index) {
  MutableArrayRef<Region> regions = op->getRegions();
  return regions.drop_front(std::min<size_t>(index, regions.size()));
}

Block *successorAt(Operation *op, unsigned index) {
  return index < op->getNumSuccessors() ? op->getSuccessor(index) : nullptr;
}

SmallVector<Block *, 2> successorsFrom(Operation *op, unsigned index) {
  SmallVector<Block *, 2> successors;
  for (unsigned i = index, e = op->getNumSuccessors(); i < e; ++i) successors.push_back(op->getSuccessor(i));
  return successors;
}

//===----------------------------------------------------------------------===//
// Checkers and verification
//===----------------------------------------------------------------------===//

LogicalResult reportTypeMismatch(Operation *op, Type type, StringRef valueKind, unsigned index, StringRef constraint) {
  op->emitOpError(valueKind) << " #" << index << " must be " << constraint << ", but got " << type;
  return failure();
}

LogicalResult reportAttributeMismatch(function_ref<InFlightDiagnostic()> emitError, StringRef name, StringRef constraint) {
  if (emitError) emitError() << "attribute '" << name << "' failed to satisfy constraint: " << constraint;
  return failure();
}

LogicalResult reportRegionMismatch(Operation *op, StringRef name, unsigned index, StringRef constraint) {
  InFlightDiagnostic diagnostic = op->emitOpError("region #");
  diagnostic << index;
  if (name.empty()) diagnostic << " ";
  else diagnostic << " ('" << name << "') ";
  diagnostic << "failed to verify constraint: " << constraint;
  return failure();
}

LogicalResult verifyListedAttribute(NamedAttrList &attrs, StringAttr name, StringRef displayName, AttrChecker checker,
                                    function_ref<InFlightDiagnostic()> emitError) {
  Attribute attr = name ? attrs.get(name) : attrs.get(displayName);
  if (!attr) return success();
  return checker(attr, displayName, emitError);
}

LogicalResult verifyListedAttributes(NamedAttrList &attrs, ArrayRef<ListedAttrCheck> checks,
                                     function_ref<InFlightDiagnostic()> emitError) {
  if (attrs.empty()) return success();
  SmallVector<Attribute, 16> found(checks.size());
  for (const NamedAttribute &entry : attrs.getAttrs()) {
    StringRef name = entry.getName().getValue();
    for (size_t i = 0; i < checks.size(); ++i)
      if (checks[i].name == name) found[i] = entry.getValue();
  }
  for (size_t i = 0; i < checks.size(); ++i)
    if (found[i] && failed(checks[i].checker(found[i], checks[i].name, emitError))) return failure();
  return success();
}

static void printSizes(InFlightDiagnostic &diagnostic, ArrayRef<int32_t> sizes) {
  diagnostic << "[";
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (i) diagnostic << ", ";
    diagnostic << int64_t(sizes[i]);
  }
  diagnostic << "]";
}

LogicalResult verifySegmentLayout(Operation *op, ArrayRef<int32_t> sizes, unsigned count, StringRef valueKind) {
  int64_t sum = 0;
  bool negative = false;
  for (int32_t size : sizes) {
    negative |= size < 0;
    sum += size;
  }
  if (!negative && sum == int64_t(count)) return success();
  InFlightDiagnostic diagnostic = op->emitOpError(valueKind);
  diagnostic << " segment sizes ";
  printSizes(diagnostic, sizes);
  diagnostic << " must be non-negative and add up to the " << count << " " << valueKind << "s";
  return failure();
}

/// "expected 2 operands, but found 1" / "expected 2 or more operands, but found 1": the wording
/// of the framework's count traits, which normally report the same mismatch first.
static LogicalResult reportCount(Operation *op, unsigned expected, bool orMore, StringRef what, unsigned found) {
  op->emitOpError("expected ") << expected << (orMore ? " or more " : " ") << what
                               << (expected == 1 && !orMore ? "" : "s") << ", but found " << found;
  return failure();
}

LogicalResult verifyGroupLayout(Operation *op, ArrayRef<bool> variadic, unsigned count, StringRef valueKind) {
  unsigned numVariadic = unsigned(std::count(variadic.begin(), variadic.end(), true));
  unsigned numFixed = unsigned(variadic.size()) - numVariadic;
  if (numVariadic == 0 ? count != numFixed : count < numFixed)
    return reportCount(op, numFixed, numVariadic != 0, valueKind, count);
  if (numVariadic > 1 && (count - numFixed) % numVariadic != 0) {
    op->emitOpError("cannot split ") << (count - numFixed) << " " << valueKind << "s evenly among " << numVariadic
                                     << " variadic groups";
    return failure();
  }
  return success();
}

LogicalResult verifyRegionCount(Operation *op, unsigned declared, bool variadicLast) {
  unsigned count = op->getNumRegions();
  if (variadicLast ? count + 1 >= declared : count == declared) return success();
  return reportCount(op, variadicLast ? declared - 1 : declared, variadicLast, "region", count);
}

LogicalResult reportGroupSize(Operation *op, GroupArity arity, StringRef valueKind, unsigned index, size_t size) {
  op->emitOpError(valueKind) << " group starting at #" << index << " requires "
                             << (arity == GroupArity::Optional ? "0 or 1 element" : "1 element") << ", but found "
                             << uint64_t(size);
  return failure();
}

namespace {
/// The walk of `verifyOperandGroups` and `verifyResultGroups` over `values`, the operation's
/// operands or results. The positions are those the group accessors give: from the segment sizes
/// as `segmentGroupPosition` reads them, else as `variadicGroupPosition` shares the values among
/// the variadic groups (once the layout check passed, the variadic groups share what the fixed
/// ones leave equally). The walk reads each group's length once and the values by index.
template <typename RangeT>
LogicalResult verifyGroups(Operation *op, const RangeT &values, const ArrayRef<int32_t> *segmentSizes,
                           ArrayRef<GroupCheck> groups, StringRef valueKind) {
  unsigned count = unsigned(values.size());
  unsigned variadicSize = 0;
  if (segmentSizes) {
    if (failed(verifySegmentLayout(op, *segmentSizes, count, valueKind))) return failure();
  } else {
    unsigned numVariadic = 0;
    for (const GroupCheck &group : groups) numVariadic += group.arity != GroupArity::Single;
    unsigned numFixed = unsigned(groups.size()) - numVariadic;
    if (numVariadic == 0 ? count != numFixed
                         : count < numFixed || (numVariadic > 1 && (count - numFixed) % numVariadic != 0)) {
      SmallVector<bool, 16> variadic;
      for (const GroupCheck &group : groups) variadic.push_back(group.arity != GroupArity::Single);
      return verifyGroupLayout(op, variadic, count, valueKind);
    }
    // Mostly one variadic group, which takes what the fixed ones leave, without a division.
    if (numVariadic) variadicSize = numVariadic == 1 ? count - numFixed : (count - numFixed) / numVariadic;
  }
  // Once the layout passed, the groups lie one after the other within the values: the segment
  // sizes are non-negative and add up to `count` (entries past the last group are not read, and
  // groups past the last entry are empty), and without segments the fixed groups and the equal
  // variadic shares add up to `count`.
  ArrayRef<int32_t> sizes = segmentSizes ? *segmentSizes : ArrayRef<int32_t>();
  unsigned start = 0, index = 0;
  // A checker judges the type alone (the operation, kind and position only go into its report),
  // and the values of an operation mostly share a few types, as a launch's sizes are all `index`:
  // a value of the type the same checker accepted last passes without a call.
  TypeChecker lastChecker = nullptr;
  Type lastType;
  for (size_t g = 0; g < groups.size(); ++g) {
    const GroupCheck &group = groups[g];
    unsigned length;
    if (segmentSizes) length = g < sizes.size() ? unsigned(sizes[g]) : 0u;
    else length = group.arity == GroupArity::Single ? 1u : variadicSize;
    if ((group.arity == GroupArity::Single && length != 1) || (group.arity == GroupArity::Optional && length > 1))
      return reportGroupSize(op, group.arity, valueKind, index, length);
    if (group.checker) {
      for (unsigned i = start, e = start + length; i < e; ++i, ++index) {
        Type type = values[i].getType();
        if (group.checker == lastChecker && type == lastType) continue;
        if (failed(group.checker(op, type, valueKind, index))) return failure();
        lastChecker = group.checker;
        lastType = type;
      }
    } else {
      index += length;
    }
    start += length;
  }
  return success();
}
} // namespace

LogicalResult verifyOperandGroups(Operation *op, const ArrayRef<int32_t> *segmentSizes, ArrayRef<GroupCheck> groups) {
  return verifyGroups(op, op->getOperands(), segmentSizes, groups, "operand");
}

LogicalResult verifyResultGroups(Operation *op, const ArrayRef<int32_t> *segmentSizes, ArrayRef<GroupCheck> groups) {
  return verifyGroups(op, op->getResults(), segmentSizes, groups, "result");
}

bool allTypesEqual(std::initializer_list<Value> values) {
  if (values.size() == 0) return true;
  const Value &first = *values.begin();
  if (!first) return false;
  for (const Value &value : values)
    if (!value || value.getType() != first.getType()) return false;
  return true;
}

bool regionHasOneBlock(Region &region) { return region.getBlocks().size() == 1; }

InFlightDiagnostic LocationDiagnostic::operator()() const {
  InFlightDiagnostic diagnostic = emitError(location);
  diagnostic << prefix;
  return diagnostic;
}

LogicalResult LocationDiagnostic::fail(StringRef message) const {
  (*this)() << message;
  return failure();
}

void nameResultGroup(ResultRange group, StringRef name, function_ref<void(Value, StringRef)> setName) {
  if (!group.empty()) setName(group[0], name);
}

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

void addRegions(OperationState &state, unsigned count) {
  for (unsigned i = 0; i < count; ++i) state.addRegion();
}

} // namespace opgen
} // namespace zuvo
