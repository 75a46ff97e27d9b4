#ifndef ZUVO_IR_VALUE_H
#define ZUVO_IR_VALUE_H

#include "zuvo/IR/Location.h"
#include "zuvo/IR/Types.h"
#include "zuvo/IR/UseList.h"
#include "zuvo/Support/WRAX.h"

#include "wrax/ADT/STLExtras.h"
#include "wrax/ADT/function_ref.h"

#include <cstdint>
#include <functional>

namespace zuvo {

class Block;
class BlockArgument;
class OpOperand;
class OpResult;
class Operation;
class Region;
class Value;

namespace detail {

/// The storage of a value: its type and the head of its use list. Results live in an array in
/// front of their operation (`OpResultImpl`); block arguments are allocated one by one
/// (`BlockArgumentImpl`).
class ValueImpl : public IRObjectWithUseList<OpOperand> {
public:
  enum class Kind : unsigned char { OpResult, BlockArgument };

  Type getType() const { return type; }
  void setType(Type newType) { type = newType; }
  Kind getKind() const { return kind; }

protected:
  ValueImpl(Type type, Kind kind) : type(type), kind(kind) {}

private:
  Type type;
  Kind kind;
};

/// A result of an operation. Results sit in memory directly before their operation in reverse
/// order (result 0 closest to it), so the owner is found from the result number alone.
class OpResultImpl : public ValueImpl {
public:
  OpResultImpl(Type type, unsigned resultNumber) : ValueImpl(type, Kind::OpResult), resultNumber(resultNumber) {}
  unsigned getResultNumber() const { return resultNumber; }
  Operation *getOwner() const {
    return reinterpret_cast<Operation *>(const_cast<OpResultImpl *>(this + resultNumber + 1));
  }
  /// The result `offset` places after this one (results are laid out downwards).
  OpResultImpl *getNextResultAtOffset(std::ptrdiff_t offset) const { return const_cast<OpResultImpl *>(this - offset); }

private:
  unsigned resultNumber;
};

/// An argument of a block, with its own location.
class BlockArgumentImpl : public ValueImpl {
public:
  BlockArgumentImpl(Type type, Block *owner, unsigned index, Location loc)
      : ValueImpl(type, Kind::BlockArgument), owner(owner), index(index), loc(loc) {}

private:
  friend class zuvo::BlockArgument;
  friend class zuvo::Block;
  Block *owner;
  unsigned index;
  /// How far the storage lies from the start of the arena chunk it was carved out of; 0 when it
  /// came from the heap.
  uint32_t chunkOffset = 0;
  Location loc;
};

} // namespace detail

/// A handle on an SSA value (an operation result or a block argument). It compares by identity
/// and is null when default-constructed.
class Value {
public:
  Value(std::nullptr_t = nullptr) {}
  Value(detail::ValueImpl *impl) : impl(impl) {}

  explicit operator bool() const { return impl != nullptr; }
  friend bool operator==(Value a, Value b) { return a.impl == b.impl; }
  bool operator!() const { return impl == nullptr; }

  Type getType() const { return impl->getType(); }
  void setType(Type type) { impl->setType(type); }
  ZUVOContext *getContext() const { return getType().getContext(); }

  /// The location of the defining operation, or the block argument's own.
  Location getLoc() const;
  void setLoc(Location loc);

  /// The operation that defines this value; null for a block argument.
  Operation *getDefiningOp() const;
  template <typename OpT> OpT getDefiningOp() const { return dyn_cast_or_null<OpT>(getDefiningOp()); }

  /// The block that defines this value (the block of the argument, or of the defining operation).
  Block *getParentBlock() const;
  Region *getParentRegion() const;

  using use_iterator = IRObjectWithUseList<OpOperand>::use_iterator;
  using user_iterator = IRObjectWithUseList<OpOperand>::user_iterator;
  use_iterator use_begin() const { return impl->use_begin(); }
  use_iterator use_end() const { return impl->use_end(); }
  wrax::iterator_range<use_iterator> getUses() const { return {use_begin(), use_end()}; }
  user_iterator user_begin() const { return impl->user_begin(); }
  user_iterator user_end() const { return impl->user_end(); }
  wrax::iterator_range<user_iterator> getUsers() const { return {user_begin(), user_end()}; }
  bool use_empty() const { return impl->use_empty(); }
  bool hasOneUse() const { return impl->hasOneUse(); }
  void dropAllUses() const { impl->dropAllUses(); }

  /// Makes every use of this value use `newValue` instead.
  void replaceAllUsesWith(Value newValue) const;
  /// Like `replaceAllUsesWith`, except for the uses owned by `exceptedUser`.
  void replaceAllUsesExcept(Value newValue, Operation *exceptedUser) const;
  /// Replaces the uses for which `shouldReplace` answers true.
  void replaceUsesWithIf(Value newValue, function_ref<bool(OpOperand &)> shouldReplace) const;
  /// True when some use of this value is owned by an operation other than `op`.
  bool isUsedOutsideOf(Operation *op) const;

  void print(raw_ostream &os) const;
  void dump() const;

  detail::ValueImpl *getImpl() const { return impl; }
  void *getAsOpaquePointer() const { return impl; }
  static Value getFromOpaquePointer(const void *pointer) {
    return Value(static_cast<detail::ValueImpl *>(const_cast<void *>(pointer)));
  }
  static bool classof(Value) { return true; }

protected:
  detail::ValueImpl *impl = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Value value) {
  value.print(os);
  return os;
}

/// A result of an operation.
class OpResult : public Value {
public:
  OpResult(std::nullptr_t = nullptr) {}
  OpResult(detail::OpResultImpl *impl) : Value(impl) {}

  Operation *getOwner() const { return getResultImpl()->getOwner(); }
  unsigned getResultNumber() const { return getResultImpl()->getResultNumber(); }

  static bool classof(Value value) { return value.getImpl()->getKind() == detail::ValueImpl::Kind::OpResult; }
  static OpResult getFromOpaquePointer(const void *pointer) {
    return OpResult(static_cast<detail::OpResultImpl *>(const_cast<void *>(pointer)));
  }
  detail::OpResultImpl *getResultImpl() const { return static_cast<detail::OpResultImpl *>(impl); }
};

/// An argument of a block.
class BlockArgument : public Value {
public:
  BlockArgument(std::nullptr_t = nullptr) {}
  BlockArgument(detail::BlockArgumentImpl *impl) : Value(impl) {}

  Block *getOwner() const { return getArgImpl()->owner; }
  unsigned getArgNumber() const { return getArgImpl()->index; }
  Location getLoc() const { return getArgImpl()->loc; }
  void setLoc(Location loc) { getArgImpl()->loc = loc; }

  static bool classof(Value value) { return value.getImpl()->getKind() == detail::ValueImpl::Kind::BlockArgument; }
  static BlockArgument getFromOpaquePointer(const void *pointer) {
    return BlockArgument(static_cast<detail::BlockArgumentImpl *>(const_cast<void *>(pointer)));
  }

private:
  friend class Block;
  detail::BlockArgumentImpl *getArgImpl() const { return static_cast<detail::BlockArgumentImpl *>(impl); }
};

/// An operand of an operation: a use of a value.
class OpOperand : public IROperand<OpOperand, Value> {
public:
  using IROperand::IROperand;
  /// The position of this operand among its owner's operands.
  unsigned getOperandNumber() const;
  static IRObjectWithUseList<OpOperand> *getUseList(Value value) { return value.getImpl(); }
};

inline wrax::hash_code hash_value(Value value) { return wrax::hash_value(value.getAsOpaquePointer()); }

} // namespace zuvo

template <> struct std::hash<zuvo::Value> {
  size_t operator()(zuvo::Value value) const { return std::hash<const void *>()(value.getAsOpaquePointer()); }
};
template <> struct std::hash<zuvo::OpResult> : std::hash<zuvo::Value> {};
template <> struct std::hash<zuvo::BlockArgument> : std::hash<zuvo::Value> {};

#endif // ZUVO_IR_VALUE_H
