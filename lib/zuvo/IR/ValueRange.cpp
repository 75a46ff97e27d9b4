/*
 * Implements views over operands, results, values and regions, and the one range that can edit
 * what it covers. The read-only ranges keep a base pointer, a count and, where several storage
 * forms are possible, a kind that tells how to step from the base; slicing moves the base and sets
 * the count. MutableOperandRange instead keeps an owner with a start and a length, and sends its
 * edits to the owner. Each edit that changes the number of operands ends in updateLength, which
 * keeps the range and the owner's segment size attributes in step with the operands.
 */
#include "zuvo/IR/ValueRange.h"

#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

//===----------------------------------------------------------------------===//
// OperandRange / ResultRange
//===----------------------------------------------------------------------===//

unsigned OperandRange::getBeginOperandIndex() const { return base ? base->getOperandNumber() : 0; }

TypeRange OperandRange::getTypes() const { return TypeRange(ValueRange(*this)); }
TypeRange ResultRange::getTypes() const { return TypeRange(ValueRange(*this)); }

// An end iterator has its index at the range's size; a begin iterator moves at once to the first
// result that has a use.
ResultRange::use_iterator::use_iterator(const ResultRange *range, bool atEnd)
    : first(range->first), count(range->size()), index(atEnd ? range->size() : 0) {
  if (!atEnd) skipEmpty();
}

// Stops at the first use of the nearest result, from index on, that has one. With three results of
// 0, 2 and 0 uses, iteration starts at index 1, yields two uses, then runs to index 3 with a null
// use, which is the end state.
void ResultRange::use_iterator::skipEmpty() {
  while (index < count) {
    use = first->getNextResultAtOffset(std::ptrdiff_t(index))->getFirstUse();
    if (use) return;
    ++index;
  }
  use = nullptr;
}

ResultRange::use_iterator &ResultRange::use_iterator::operator++() {
  use = use->getNextOperandUsingThisValue();
  if (!use) {
    ++index;
    skipEmpty();
  }
  return *this;
}

bool ResultRange::use_empty() const {
  for (OpResult result : *this)
    if (!result.use_empty()) return false;
  return true;
}

// An operation is listed once for each use, so one that takes two of these results, or one result
// twice, appears twice.
SmallVector<Operation *> ResultRange::getUsers() const {
  SmallVector<Operation *> users;
  for (OpResult result : *this)
    for (OpOperand &use : result.getUses()) users.push_back(use.getOwner());
  return users;
}

void ResultRange::replaceAllUsesWith(ArrayRef<Value> values) const {
  // Where assertions are compiled out, the loop bound below is the shorter of the two lists, so
  // neither is read past its end.
  assert(values.size() == size() && "replacing results with a different number of values");
  for (size_t i = 0, e = std::min(values.size(), size()); i < e; ++i) (*this)[i].replaceAllUsesWith(values[i]);
}

void ResultRange::replaceAllUsesWith(const ResultRange &values) const {
  assert(values.size() == size() && "replacing results with a different number of values");
  for (size_t i = 0, e = std::min(values.size(), size()); i < e; ++i) (*this)[i].replaceAllUsesWith(values[i]);
}

void ResultRange::replaceAllUsesWith(Operation *op) const { replaceAllUsesWith(op->getResults()); }

void ResultRange::replaceUsesWithIf(ArrayRef<Value> values, function_ref<bool(OpOperand &)> shouldReplace) const {
  assert(values.size() == size() && "replacing results with a different number of values");
  for (size_t i = 0, e = std::min(values.size(), size()); i < e; ++i)
    (*this)[i].replaceUsesWithIf(values[i], shouldReplace);
}

//===----------------------------------------------------------------------===//
// ValueRange / TypeRange / RegionRange
//===----------------------------------------------------------------------===//

ValueRange ValueRange::slice(size_t start, size_t n) const {
  assert(start + n <= count && "slice out of range");
  ValueRange result = *this;
  result.count = n;
  // The base has no element type of its own, so each kind casts it back first; adding start then
  // steps by the size of that kind's element.
  switch (kind) {
  case Kind::Values: result.base = static_cast<const Value *>(base) + start; break;
  case Kind::BlockArgs: result.base = static_cast<const BlockArgument *>(base) + start; break;
  case Kind::ResultHandles: result.base = static_cast<const OpResult *>(base) + start; break;
  case Kind::Operands: result.base = static_cast<const OpOperand *>(base) + start; break;
  case Kind::Results:
    // Results are reached through getNextResultAtOffset rather than by plain pointer steps. An
    // empty slice may start just past the last result, where there is none to step to, so it keeps
    // the old base.
    result.base = n ? static_cast<const detail::OpResultImpl *>(base)->getNextResultAtOffset(std::ptrdiff_t(start)) : base;
    break;
  }
  return result;
}

TypeRange ValueRange::getTypes() const { return TypeRange(*this); }

bool operator==(const TypeRange &a, const TypeRange &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0, e = a.size(); i < e; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

RegionRange RegionRange::slice(size_t start, size_t n) const {
  assert(start + n <= count && "slice out of range");
  RegionRange result = *this;
  result.count = n;
  switch (kind) {
  case Kind::Regions: result.base = static_cast<const Region *>(base) + start; break;
  case Kind::Pointers: result.base = static_cast<Region *const *>(base) + start; break;
  case Kind::Owned: result.base = static_cast<const std::unique_ptr<Region> *>(base) + start; break;
  }
  return result;
}

// The caller gets a plain pointer in each case; for the Owned kind the region still belongs to its
// unique_ptr.
Region *RegionRange::dereference(size_t index) const {
  switch (kind) {
  case Kind::Regions: return const_cast<Region *>(static_cast<const Region *>(base) + index);
  case Kind::Pointers: return static_cast<Region *const *>(base)[index];
  case Kind::Owned: return static_cast<const std::unique_ptr<Region> *>(base)[index].get();
  }
  return nullptr;
}

//===----------------------------------------------------------------------===//
// MutableOperandRange
//===----------------------------------------------------------------------===//

MutableOperandRange::MutableOperandRange(Operation *owner, unsigned start, unsigned length,
                                         ArrayRef<OperandSegment> segments)
    : owner(owner), start(start), length(length) {
  assert(start + length <= owner->getNumOperands() && "range out of the operation's operands");
  operandSegments.append(segments.begin(), segments.end());
}

MutableOperandRange::MutableOperandRange(Operation *owner) : MutableOperandRange(owner, 0, owner->getNumOperands()) {}

MutableOperandRange::MutableOperandRange(OpOperand &operand)
    : MutableOperandRange(operand.getOwner(), operand.getOperandNumber(), 1) {}

// The slice inherits this range's segments and may add one of its own, so resizing it adjusts the
// enclosing groups' sizes as well. It is a separate range: this one's length does not follow its
// edits.
MutableOperandRange MutableOperandRange::slice(unsigned subStart, unsigned subLength,
                                               std::optional<OperandSegment> segment) const {
  assert(subStart + subLength <= length && "slice out of range");
  MutableOperandRange result(owner, start + subStart, subLength, operandSegments);
  if (segment) result.operandSegments.push_back(*segment);
  return result;
}

// New operands go right behind the range: with start 2 and length 3, two values are inserted at
// operand 5 and the length becomes 5.
void MutableOperandRange::append(ValueRange values) {
  if (values.empty()) return;
  owner->insertOperands(start + length, values);
  updateLength(length + unsigned(values.size()));
}

void MutableOperandRange::assign(ValueRange values) {
  owner->setOperands(start, length, values);
  // With an equal count the segment sizes still hold, so the attributes are not rebuilt.
  if (length != values.size()) updateLength(unsigned(values.size()));
}

void MutableOperandRange::assign(Value value) {
  // Replacing a single operand changes no length, so the one slot is set directly.
  if (length == 1) {
    owner->setOperand(start, value);
    return;
  }
  assign(ValueRange(value));
}

void MutableOperandRange::insert(unsigned index, ValueRange values) {
  assert(index <= length && "insertion point out of range");
  if (values.empty()) return;
  owner->insertOperands(start + index, values);
  updateLength(length + unsigned(values.size()));
}

// subStart counts from the start of the range, not from the owner's first operand.
void MutableOperandRange::erase(unsigned subStart, unsigned subLength) {
  assert(subStart + subLength <= length && "erasing out of range");
  if (subLength == 0) return;
  owner->eraseOperands(start + subStart, subLength);
  updateLength(length - subLength);
}

void MutableOperandRange::clear() {
  if (length == 0) return;
  owner->eraseOperands(start, length);
  updateLength(0);
}

OpOperand &MutableOperandRange::operator[](unsigned index) const {
  assert(index < length && "index out of range");
  return owner->getOpOperand(start + index);
}

OperandRange MutableOperandRange::getAsOperandRange() const { return owner->getOperands().slice(start, length); }

OpOperand *MutableOperandRange::begin() const { return owner->getOpOperands().data() + start; }
OpOperand *MutableOperandRange::end() const { return begin() + length; }

// Runs after the owner's operands have changed, and touches only the bookkeeping.
void MutableOperandRange::updateLength(unsigned newLength) {
  // Taken before length is overwritten, and signed so that a range can shrink: going from 3 to 1
  // gives -2, which turns sizes [2, 3] into [2, 1] for segment 1.
  int32_t diff = int32_t(newLength) - int32_t(length);
  length = newLength;
  // Each segment names one group of the operands; its entry grows or shrinks with the range.
  for (OperandSegment &segment : operandSegments) {
    // Sizes held in the segment itself come before those on the owner, which are looked up by name
    // only when the segment holds none.
    Attribute current = segment.second.getValue();
    if (!current) current = owner->getAttr(segment.second.getName());
    auto sizes = dyn_cast_or_null<DenseI32ArrayAttr>(current);
    // A segment without an i32 array, or whose index lies beyond it, is skipped; the range's own
    // length has changed all the same.
    if (!sizes || segment.first >= sizes.size()) continue;
    SmallVector<int32_t, 8> newSizes(sizes.asArrayRef());
    newSizes[segment.first] += diff;
    auto newAttr = DenseI32ArrayAttr::get(owner->getContext(), newSizes);
    // A segment that read its sizes from the owner reads them again the next time.
    if (segment.second.getValue()) segment.second.setValue(newAttr);
    owner->setAttr(segment.second.getName(), newAttr);
  }
}

} // namespace zuvo
