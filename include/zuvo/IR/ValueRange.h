#ifndef ZUVO_IR_VALUERANGE_H
#define ZUVO_IR_VALUERANGE_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Value.h"

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/SmallVector.h"

#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace zuvo {

class Region;
class ResultRange;
class TypeRange;

namespace detail {
/// A random-access iterator over an indexed range: the range answers `dereference(index)`.
template <typename RangeT, typename ValueT>
class IndexedRangeIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = ValueT;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = ValueT;

  IndexedRangeIterator() = default;
  IndexedRangeIterator(const RangeT &range, std::ptrdiff_t index) : range(range), index(index) {}
  ValueT operator*() const { return range.dereference(size_t(index)); }
  ValueT operator[](std::ptrdiff_t n) const { return range.dereference(size_t(index + n)); }
  IndexedRangeIterator &operator++() { ++index; return *this; }
  IndexedRangeIterator operator++(int) { auto old = *this; ++index; return old; }
  IndexedRangeIterator &operator--() { --index; return *this; }
  IndexedRangeIterator operator--(int) { auto old = *this; --index; return old; }
  IndexedRangeIterator &operator+=(std::ptrdiff_t n) { index += n; return *this; }
  IndexedRangeIterator &operator-=(std::ptrdiff_t n) { index -= n; return *this; }
  friend IndexedRangeIterator operator+(IndexedRangeIterator it, std::ptrdiff_t n) { return it += n; }
  friend IndexedRangeIterator operator+(std::ptrdiff_t n, IndexedRangeIterator it) { return it += n; }
  friend IndexedRangeIterator operator-(IndexedRangeIterator it, std::ptrdiff_t n) { return it -= n; }
  friend std::ptrdiff_t operator-(const IndexedRangeIterator &a, const IndexedRangeIterator &b) { return a.index - b.index; }
  bool operator==(const IndexedRangeIterator &other) const { return index == other.index; }
  auto operator<=>(const IndexedRangeIterator &other) const { return index <=> other.index; }
  size_t getIndex() const { return size_t(index); }

private:
  // A copy of the (small) range, so that an iterator outlives a temporary range it came from.
  RangeT range;
  std::ptrdiff_t index = 0;
};

/// The members every indexed range shares; `DerivedT` supplies `dereference(i)` and
/// `slice(start, n)`.
template <typename DerivedT, typename ValueT>
class IndexedRangeBase {
public:
  using iterator = IndexedRangeIterator<DerivedT, ValueT>;
  using const_iterator = iterator;
  using value_type = ValueT;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  iterator begin() const { return iterator(*derived(), 0); }
  iterator end() const { return iterator(*derived(), std::ptrdiff_t(count)); }
  ValueT operator[](size_t index) const { assert(index < count && "range index out of bounds"); return derived()->dereference(index); }
  ValueT front() const { return (*this)[0]; }
  ValueT back() const { return (*this)[count - 1]; }
  DerivedT drop_front(size_t n = 1) const { assert(n <= count); return derived()->slice(n, count - n); }
  DerivedT drop_back(size_t n = 1) const { assert(n <= count); return derived()->slice(0, count - n); }
  DerivedT take_front(size_t n = 1) const { return derived()->slice(0, n < count ? n : count); }
  template <typename VectorT = wrax::SmallVector<ValueT>> VectorT vec() const { return VectorT(begin(), end()); }
  /// Copies the elements into a vector.
  operator std::vector<ValueT>() const { return std::vector<ValueT>(begin(), end()); }

protected:
  explicit IndexedRangeBase(size_t count = 0) : count(count) {}
  size_t count;

private:
  const DerivedT *derived() const { return static_cast<const DerivedT *>(this); }
};
} // namespace detail

/// The operands of an operation (or a slice of them), as values.
class OperandRange : public detail::IndexedRangeBase<OperandRange, Value> {
public:
  OperandRange() = default;
  OperandRange(OpOperand *base, size_t count) : IndexedRangeBase(count), base(base) {}

  /// The operand number of the first operand in the range (0 for an empty range of an
  /// operation without operands).
  unsigned getBeginOperandIndex() const;
  TypeRange getTypes() const;
  wrax::MutableArrayRef<OpOperand> getOpOperands() const { return {base, count}; }
  OperandRange slice(size_t start, size_t n) const { assert(start + n <= count); return OperandRange(base + start, n); }
  Value dereference(size_t index) const { return base[index].get(); }
  OpOperand *getBase() const { return base; }

private:
  OpOperand *base = nullptr;
};

/// The results of an operation (or a slice of them).
class ResultRange : public detail::IndexedRangeBase<ResultRange, OpResult> {
public:
  ResultRange() = default;
  /// `first` is the first result of the range; the others follow it downwards in memory.
  ResultRange(detail::OpResultImpl *first, size_t count) : IndexedRangeBase(count), first(first) {}

  TypeRange getTypes() const;
  ResultRange slice(size_t start, size_t n) const {
    assert(start + n <= count);
    return ResultRange(count ? first->getNextResultAtOffset(std::ptrdiff_t(start)) : nullptr, n);
  }
  OpResult dereference(size_t index) const { return OpResult(first->getNextResultAtOffset(std::ptrdiff_t(index))); }
  detail::OpResultImpl *getBase() const { return first; }

  /// Every use of every result in the range.
  class use_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OpOperand;
    using difference_type = std::ptrdiff_t;
    using pointer = OpOperand *;
    using reference = OpOperand &;
    use_iterator(const ResultRange *range, bool atEnd);
    OpOperand &operator*() const { return *use; }
    OpOperand *operator->() const { return use; }
    use_iterator &operator++();
    bool operator==(const use_iterator &other) const { return use == other.use && index == other.index; }

  private:
    void skipEmpty();
    // The range's first result and size (not the range object: ranges are often temporaries).
    detail::OpResultImpl *first;
    size_t count;
    size_t index;
    OpOperand *use = nullptr;
  };
  use_iterator use_begin() const { return use_iterator(this, false); }
  use_iterator use_end() const { return use_iterator(this, true); }
  wrax::iterator_range<use_iterator> getUses() const { return {use_begin(), use_end()}; }
  bool use_empty() const;
  /// Users of the results, one entry per use.
  wrax::SmallVector<Operation *> getUsers() const;

  void replaceAllUsesWith(ArrayRef<Value> values) const;
  void replaceAllUsesWith(const ResultRange &values) const;
  void replaceAllUsesWith(Operation *op) const;
  void replaceUsesWithIf(ArrayRef<Value> values, function_ref<bool(OpOperand &)> shouldReplace) const;

private:
  detail::OpResultImpl *first = nullptr;
};

/// Any contiguous sequence of values: an array of values, operands, results or block arguments.
/// It does not own the elements.
class ValueRange : public detail::IndexedRangeBase<ValueRange, Value> {
public:
  ValueRange() = default;
  ValueRange(const Value &value) : ValueRange(&value, 1) {}
  ValueRange(const Value *values, size_t count) : IndexedRangeBase(count), kind(Kind::Values), base(values) {}
  ValueRange(ArrayRef<Value> values) : ValueRange(values.data(), values.size()) {}
  template <size_t N> ValueRange(const Value (&values)[N]) : ValueRange(values, N) {}
  /// A range over a braced list; it must not outlive the full expression (argument use only).
  ValueRange(std::initializer_list<Value> values) : ValueRange(std::data(values), values.size()) {}
  ValueRange(const wrax::SmallVectorImpl<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  ValueRange(const std::vector<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  ValueRange(ArrayRef<BlockArgument> args) : IndexedRangeBase(args.size()), kind(Kind::BlockArgs), base(args.data()) {}
  ValueRange(ArrayRef<OpResult> results) : IndexedRangeBase(results.size()), kind(Kind::ResultHandles), base(results.data()) {}
  ValueRange(const OperandRange &operands)
      : IndexedRangeBase(operands.size()), kind(Kind::Operands), base(operands.getBase()) {}
  ValueRange(const ResultRange &results)
      : IndexedRangeBase(results.size()), kind(Kind::Results), base(results.getBase()) {}

  ValueRange slice(size_t start, size_t n) const;
  /// Inline: every walk over operands, results or types of a range comes through here.
  Value dereference(size_t index) const {
    switch (kind) {
    case Kind::Values: return static_cast<const Value *>(base)[index];
    case Kind::BlockArgs: return static_cast<const BlockArgument *>(base)[index];
    case Kind::ResultHandles: return static_cast<const OpResult *>(base)[index];
    case Kind::Operands: return static_cast<const OpOperand *>(base)[index].get();
    case Kind::Results:
      return OpResult(static_cast<const detail::OpResultImpl *>(base)->getNextResultAtOffset(std::ptrdiff_t(index)));
    }
    return Value();
  }
  TypeRange getTypes() const;
  /// The values as a plain array, when the range is one; else null.
  const Value *getValueArray() const { return kind == Kind::Values ? static_cast<const Value *>(base) : nullptr; }

private:
  enum class Kind : unsigned char { Values, BlockArgs, ResultHandles, Operands, Results };
  Kind kind = Kind::Values;
  const void *base = nullptr;
};

/// Any contiguous sequence of types: an array of types, or the types of a range of values.
class TypeRange : public detail::IndexedRangeBase<TypeRange, Type> {
public:
  TypeRange() = default;
  TypeRange(const Type &type) : TypeRange(&type, 1) {}
  TypeRange(const Type *types, size_t count) : IndexedRangeBase(count), types(types) {}
  TypeRange(ArrayRef<Type> types) : TypeRange(types.data(), types.size()) {}
  template <size_t N> TypeRange(const Type (&types)[N]) : TypeRange(types, N) {}
  /// A range over a braced list; it must not outlive the full expression (argument use only).
  TypeRange(std::initializer_list<Type> types) : TypeRange(std::data(types), types.size()) {}
  TypeRange(const wrax::SmallVectorImpl<Type> &types) : TypeRange(ArrayRef<Type>(types)) {}
  TypeRange(const std::vector<Type> &types) : TypeRange(ArrayRef<Type>(types)) {}
  explicit TypeRange(ValueRange values) : IndexedRangeBase(values.size()), values(values) {}
  TypeRange(const OperandRange &values) : TypeRange(ValueRange(values)) {}
  TypeRange(const ResultRange &values) : TypeRange(ValueRange(values)) {}
  /// A range over an array of a type handle class (`ArrayRef<IntegerType>`): such handles have
  /// the layout of `Type`.
  template <typename T, std::enable_if_t<std::is_base_of_v<Type, T> && !std::is_same_v<T, Type> &&
                                         sizeof(T) == sizeof(Type)> * = nullptr>
  TypeRange(ArrayRef<T> types) : TypeRange(reinterpret_cast<const Type *>(types.data()), types.size()) {}

  TypeRange slice(size_t start, size_t n) const {
    assert(start + n <= count);
    TypeRange result;
    result.count = n;
    if (types) result.types = types + start;
    else result.values = values.slice(start, n);
    return result;
  }
  /// The types as a plain array, when the range is one; else null.
  const Type *getTypeArray() const { return types; }
  /// The type of a null value (left by a dropped use in unverified IR) is null.
  Type dereference(size_t index) const {
    if (types) return types[index];
    Value value = values[index];
    return value ? value.getType() : Type();
  }

private:
  const Type *types = nullptr;
  ValueRange values;
};

bool operator==(const TypeRange &a, const TypeRange &b);
inline raw_ostream &operator<<(raw_ostream &os, const TypeRange &types) {
  wrax::interleaveComma(types, os);
  return os;
}

/// A sequence of regions: the regions of an operation, a list of region pointers, or the
/// regions an `OperationState` holds.
class RegionRange : public detail::IndexedRangeBase<RegionRange, Region *> {
public:
  RegionRange() = default;
  RegionRange(wrax::MutableArrayRef<Region> regions) : IndexedRangeBase(regions.size()), kind(Kind::Regions), base(regions.data()) {}
  RegionRange(ArrayRef<Region *> regions) : IndexedRangeBase(regions.size()), kind(Kind::Pointers), base(regions.data()) {}
  RegionRange(ArrayRef<std::unique_ptr<Region>> regions)
      : IndexedRangeBase(regions.size()), kind(Kind::Owned), base(regions.data()) {}
  RegionRange(const wrax::SmallVectorImpl<std::unique_ptr<Region>> &regions)
      : RegionRange(ArrayRef<std::unique_ptr<Region>>(regions.data(), regions.size())) {}

  RegionRange slice(size_t start, size_t n) const;
  Region *dereference(size_t index) const;

private:
  enum class Kind : unsigned char { Regions, Pointers, Owned };
  Kind kind = Kind::Pointers;
  const void *base = nullptr;
};

/// A writable view of a slice of an operation's operands. Growing or shrinking the slice shifts
/// the operands after it. When the slice is one group of an operation whose operand groups are
/// sized by a segment-size array, the range carries that group's index and the array (under its
/// name): every change of length rewrites the array through `Operation::setAttr`, so the
/// operation's properties keep matching its operands.
class MutableOperandRange {
public:
  /// (group index, segment-size name and current sizes). Without sizes (a null value) the
  /// current ones are read from the owner when the range changes, so that a range that is only
  /// looked at makes no attribute.
  using OperandSegment = std::pair<unsigned, NamedAttribute>;

  MutableOperandRange(Operation *owner, unsigned start, unsigned length, ArrayRef<OperandSegment> segments = {});
  /// All operands of `owner`.
  explicit MutableOperandRange(Operation *owner);
  /// The range of a single operand.
  MutableOperandRange(OpOperand &operand);

  /// A sub-range, optionally carrying one more segment to keep in step.
  MutableOperandRange slice(unsigned subStart, unsigned subLength,
                            std::optional<OperandSegment> segment = std::nullopt) const;

  void append(ValueRange values);
  void assign(ValueRange values);
  void assign(Value value);
  /// Inserts `values` before position `index` of the range.
  void insert(unsigned index, ValueRange values);
  void erase(unsigned subStart, unsigned subLength = 1);
  void clear();

  unsigned size() const { return length; }
  bool empty() const { return length == 0; }
  Operation *getOwner() const { return owner; }
  unsigned getStart() const { return start; }
  OpOperand &operator[](unsigned index) const;

  OperandRange getAsOperandRange() const;
  operator OperandRange() const { return getAsOperandRange(); }

  using iterator = OpOperand *;
  OpOperand *begin() const;
  OpOperand *end() const;

private:
  /// Records the new length and rewrites the segment arrays.
  void updateLength(unsigned newLength);

  Operation *owner;
  unsigned start, length;
  wrax::SmallVector<OperandSegment, 1> operandSegments;
};

} // namespace zuvo

#endif // ZUVO_IR_VALUERANGE_H
