#ifndef ZUVO_IR_OPERATION_H
#define ZUVO_IR_OPERATION_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/IRList.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Value.h"
#include "zuvo/IR/ValueRange.h"
#include "zuvo/IR/Walk.h"

#include <optional>

namespace zuvo {

class Block;
class BlockOperand;
class IRMapping;
class OperationArena;
class OpFoldResult;
class OpPrintingFlags;
class Region;

/// An operation: the generic record every operation class is a handle over. It holds its
/// operands (with use lists), results, regions, successors, a properties record and a
/// dictionary of discardable attributes, and belongs to at most one block.
///
/// One allocation holds the results (in front of the operation), the operation, its successor
/// slots, its regions and its properties record; only the operand array grows separately, so
/// creating an operation costs time linear in its size.
class alignas(8) Operation final : public IRListNode<Operation> {
public:
  /// Creates an operation from `state`. The properties record is initialised from the state's
  /// record (copied) or default, default-valued properties are filled, `propertiesAttr` is
  /// converted, and every state attribute whose name is inherent goes into the properties; the
  /// rest become discardable attributes. The state's regions are moved into the operation.
  /// The same, carved out of `arena` when one is given.
  static Operation *create(const OperationState &state, OperationArena *arena = nullptr);
  /// The same from the pieces. The regions' bodies are moved into the new operation's regions.
  static Operation *create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                           NamedAttrList &&attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                           RegionRange regions);
  /// The same with `numRegions` empty regions.
  static Operation *create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                           NamedAttrList &&attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                           unsigned numRegions);
  /// The same, carved out of `arena` when one is given (see `OperationArena`).
  static Operation *create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                           DictionaryAttr attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                           unsigned numRegions, OperationArena *arena = nullptr);

  Operation(const Operation &) = delete;
  Operation &operator=(const Operation &) = delete;

  OperationName getName() const { return name; }
  /// The context, from the operation's name: shared by every operation of the name, so it is
  /// at hand where the operation's own location may not be.
  ZUVOContext *getContext() const { return name.getContext(); }
  Location getLoc() const { return location; }
  void setLoc(Location loc) { location = loc; }
  /// The dialect of the operation (for an unregistered one, its namespace's loaded dialect).
  Dialect *getDialect() const { return name.getDialect(); }
  bool isRegistered() const { return name.isRegistered(); }
  std::optional<RegisteredOperationName> getRegisteredInfo() const { return name.getRegisteredInfo(); }

  //===--------------------------------------------------------------------===//
  // Position in the IR
  //===--------------------------------------------------------------------===//

  Block *getBlock() const { return block; }
  Region *getParentRegion() const;
  /// The operation holding the region of this operation's block; null at the top.
  Operation *getParentOp() const;
  template <typename OpT> OpT getParentOfType() const {
    for (Operation *op = getParentOp(); op; op = op->getParentOp())
      if (auto typed = dyn_cast<OpT>(op)) return typed;
    return OpT();
  }
  /// True when `other` is nested, at any depth, in this operation's regions.
  bool isProperAncestor(Operation *other) const;
  bool isAncestor(Operation *other) const { return this == other || isProperAncestor(other); }
  /// True when this operation comes before `other` in their common block. Both must be in the
  /// same block. The block numbers its operations lazily, so a run of queries costs linear time.
  bool isBeforeInBlock(Operation *other) const;

  /// Unlinks the operation from its block without destroying it.
  void remove();
  /// Unlinks and destroys the operation. Its results must be unused.
  void erase();
  /// Destroys an operation that is in no block.
  void destroy();
  void moveBefore(Operation *other);
  void moveBefore(Block *block, IRList<Operation, Block>::iterator position);
  void moveAfter(Operation *other);
  void moveAfter(Block *block, IRList<Operation, Block>::iterator position);

  /// Drops every operand and every use of the operands held by the nested operations, so that
  /// a tree of operations can be destroyed in any order.
  void dropAllReferences();
  /// Drops all uses of this operation's results.
  void dropAllUses();

  /// A copy of the operation and everything nested in it; `mapper` records the correspondence
  /// and supplies replacements for values defined outside.
  Operation *clone(IRMapping &mapper) const;
  Operation *clone() const;
  /// A copy with the same operands, attributes and properties but empty regions.
  Operation *cloneWithoutRegions(IRMapping &mapper) const;
  Operation *cloneWithoutRegions() const;

  //===--------------------------------------------------------------------===//
  // Operands
  //===--------------------------------------------------------------------===//

  unsigned getNumOperands() const { return numOperands; }
  Value getOperand(unsigned index) const { assert(index < numOperands); return operandStorage[index].get(); }
  void setOperand(unsigned index, Value value) { assert(index < numOperands); operandStorage[index].set(value); }
  OperandRange getOperands() const { return OperandRange(operandStorage, numOperands); }
  MutableArrayRef<OpOperand> getOpOperands() { return {operandStorage, numOperands}; }
  OpOperand &getOpOperand(unsigned index) { assert(index < numOperands); return operandStorage[index]; }
  TypeRange getOperandTypes() const { return getOperands().getTypes(); }
  /// Replaces all operands by `values` (the count may change).
  void setOperands(ValueRange values);
  /// Replaces the `length` operands from `start` by `values` (the count may change).
  void setOperands(unsigned start, unsigned length, ValueRange values);
  /// Inserts `values` before operand `index`, moving the later operands up.
  void insertOperands(unsigned index, ValueRange values);
  void eraseOperand(unsigned index) { eraseOperands(index, 1); }
  void eraseOperands(unsigned index, unsigned length = 1);
  /// Erases the operands whose positions are set in `eraseIndices`.
  void eraseOperands(ArrayRef<bool> eraseIndices);

  //===--------------------------------------------------------------------===//
  // Results
  //===--------------------------------------------------------------------===//

  unsigned getNumResults() const { return numResults; }
  OpResult getResult(unsigned index) const { assert(index < numResults); return OpResult(getResultImpl(index)); }
  ResultRange getResults() const { return ResultRange(numResults ? getResultImpl(0) : nullptr, numResults); }
  TypeRange getResultTypes() const { return getResults().getTypes(); }
  /// True when no result has a use.
  bool use_empty() const { return getResults().use_empty(); }
  bool hasOneUse() const;
  wrax::iterator_range<ResultRange::use_iterator> getUses() const { return getResults().getUses(); }
  SmallVector<Operation *> getUsers() const { return getResults().getUsers(); }
  void replaceAllUsesWith(ValueRange values) { getResults().replaceAllUsesWith(values.vec()); }
  void replaceAllUsesWith(Operation *op) { getResults().replaceAllUsesWith(op); }

  //===--------------------------------------------------------------------===//
  // Regions and successors
  //===--------------------------------------------------------------------===//

  unsigned getNumRegions() const { return numRegions; }
  MutableArrayRef<Region> getRegions() const { return {getRegionStorage(), numRegions}; }
  Region &getRegion(unsigned index) const;

  unsigned getNumSuccessors() const { return numSuccessors; }
  MutableArrayRef<BlockOperand> getBlockOperands() const { return {getSuccessorStorage(), numSuccessors}; }
  Block *getSuccessor(unsigned index) const;
  void setSuccessor(Block *block, unsigned index);
  SmallVector<Block *, 2> getSuccessors() const;

  //===--------------------------------------------------------------------===//
  // Attributes and properties
  //===--------------------------------------------------------------------===//

  /// The attribute `name`: the inherent one when the operation has properties and an inherent
  /// attribute of that name (even if unset), else the discardable one.
  Attribute getAttr(StringAttr attrName) const;
  Attribute getAttr(StringRef attrName) const;
  template <typename AttrT> AttrT getAttrOfType(StringRef attrName) const { return dyn_cast_or_null<AttrT>(getAttr(attrName)); }
  template <typename AttrT> AttrT getAttrOfType(StringAttr attrName) const { return dyn_cast_or_null<AttrT>(getAttr(attrName)); }
  bool hasAttr(StringRef attrName) const { return static_cast<bool>(getAttr(attrName)); }
  template <typename AttrT> bool hasAttrOfType(StringRef attrName) const { return isa_and_nonnull<AttrT>(getAttr(attrName)); }

  /// The inherent attribute `name`; empty when `name` is not inherent to the operation.
  std::optional<Attribute> getInherentAttr(StringRef attrName) const;
  /// Sets inherent attribute `name` through the class's hook (a wrong-kind value clears it).
  void setInherentAttr(StringAttr attrName, Attribute value);

  Attribute getDiscardableAttr(StringRef attrName) const { return attrs.get(attrName); }
  Attribute getDiscardableAttr(StringAttr attrName) const { return attrs.get(attrName); }
  void setDiscardableAttr(StringAttr attrName, Attribute value);
  void setDiscardableAttr(StringRef attrName, Attribute value);
  /// Removes the discardable attribute; returns its old value (null when absent).
  Attribute removeDiscardableAttr(StringAttr attrName);
  Attribute removeDiscardableAttr(StringRef attrName);
  DictionaryAttr getDiscardableAttrDictionary() const { return attrs; }
  ArrayRef<NamedAttribute> getDiscardableAttrs() const { return attrs.getValue(); }
  void setDiscardableAttrs(DictionaryAttr dictionary);
  void setDiscardableAttrs(ArrayRef<NamedAttribute> attributes);

  /// Sets `name`: through `setInherentAttr` when the operation has properties and `name` is
  /// inherent, else as a discardable attribute.
  void setAttr(StringAttr attrName, Attribute value);
  void setAttr(StringRef attrName, Attribute value);
  /// Removes `name` (clearing it when inherent); returns the old value.
  Attribute removeAttr(StringAttr attrName);
  Attribute removeAttr(StringRef attrName);
  /// The inherent attributes merged with the discardable ones, as a dictionary.
  DictionaryAttr getAttrDictionary() const;
  /// All attributes, inherent ones included, in dictionary order.
  ArrayRef<NamedAttribute> getAttrs() const { return getAttrDictionary().getValue(); }
  /// Replaces all attributes: inherent names go to the properties, the rest become discardable.
  void setAttrs(DictionaryAttr dictionary);
  void setAttrs(ArrayRef<NamedAttribute> attributes);

  /// The properties record (null storage when the operation has none).
  OpaqueProperties getPropertiesStorage() const {
    return propertiesSize ? OpaqueProperties(const_cast<char *>(getPropertiesBytes())) : OpaqueProperties(nullptr);
  }
  int getPropertiesStorageSize() const { return propertiesSize; }
  /// The properties as an attribute (null when there are none).
  Attribute getPropertiesAsAttribute() const;
  /// Converts `attr` into the properties record through the registered hook.
  LogicalResult setPropertiesFromAttribute(Attribute attr, function_ref<InFlightDiagnostic()> emitError);
  /// Copies the properties of `source`, which must point at a record of this operation's class.
  void copyProperties(OpaqueProperties source);
  hash_code hashProperties() const;

  //===--------------------------------------------------------------------===//
  // Diagnostics
  //===--------------------------------------------------------------------===//

  /// An error at the operation's location, without a prefix.
  InFlightDiagnostic emitError(StringRef message = "");
  /// An error whose text begins with "'" + name + "' op ".
  InFlightDiagnostic emitOpError(StringRef message = "");
  InFlightDiagnostic emitWarning(StringRef message = "");
  InFlightDiagnostic emitRemark(StringRef message = "");

  //===--------------------------------------------------------------------===//
  // Traits, folding, walking, printing
  //===--------------------------------------------------------------------===//

  template <template <typename> class Trait> bool hasTrait() const { return name.hasTrait<Trait>(); }
  template <template <typename> class Trait> bool mightHaveTrait() const { return name.mightHaveTrait<Trait>(); }

  /// Folds through the class's fold hook with the constant values of the operands (null where
  /// unknown). On success `results` holds one value or attribute per result, or is empty when
  /// the operation was updated in place.
  LogicalResult fold(ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results);
  /// Folds with the constant operands found among the defining operations.
  LogicalResult fold(SmallVectorImpl<OpFoldResult> &results);

  /// Visits this operation and everything nested in it. The callback takes `Operation*`,
  /// `Region*`, `Block*` or an operation class, and returns `void` or `WalkResult`.
  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&callback) {
    return detail::walk<Order>(this, std::forward<Fn>(callback));
  }

  /// Prints the operation. Until a full printer is linked in, the generic form.
  void print(raw_ostream &os) const;
  /// Prints the operation with `flags`: in its custom form unless the flags ask for the generic
  /// one or it does not verify; locations when asked.
  void print(raw_ostream &os, const OpPrintingFlags &flags) const;
  void dump() const;

  /// The operation at `pointer` (an `Operation*` made opaque).
  static Operation *getFromOpaquePointer(const void *pointer) { return static_cast<Operation *>(const_cast<void *>(pointer)); }

private:
  friend class Block;
  friend class Region;
  friend class IRList<Operation, Block>;
  friend class OpOperand;

  Operation(Location location, OperationName name, unsigned numResults, unsigned numSuccessors, unsigned numRegions,
            int propertiesSize, DictionaryAttr attrs);
  ~Operation();
  /// Allocates and constructs an operation with its record initialised (copied from
  /// `properties` or default, then default-valued fields filled); attributes are set after.
  /// `typeAt(i)` gives the type of result i, `operandAt(i)` operand i. The memory comes from
  /// `arena` when given, else from the heap.
  template <typename TypeAt, typename OperandAt>
  static Operation *allocate(Location location, OperationName name, unsigned numResults, TypeAt typeAt,
                             unsigned numOperands, OperandAt operandAt, OpaqueProperties properties,
                             ArrayRef<Block *> successors, unsigned numRegions, OperationArena *arena);
  /// Destroys the operation and everything nested in it once all their uses are dropped: one
  /// drop at the top keeps tearing down a deep tree linear.
  void destroyAfterDrop();

  detail::OpResultImpl *getResultImpl(unsigned index) const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this)) - 1 - index;
  }
  BlockOperand *getSuccessorStorage() const;
  /// True when the operands live in the operation's own allocation (those it was created with),
  /// false when they were moved to a buffer of their own or there are none.
  bool hasInlineOperandStorage() const;
  Region *getRegionStorage() const;
  const char *getPropertiesBytes() const;
  char *getPropertiesBytes() { return const_cast<char *>(static_cast<const Operation *>(this)->getPropertiesBytes()); }
  /// Makes room for `newCount` operands, keeping the current ones.
  void reserveOperands(unsigned newCount);

  Block *block = nullptr;
  /// The position in the block when the block's numbering is valid.
  mutable unsigned orderIndex = 0;
  unsigned numResults;
  unsigned numSuccessors;
  unsigned numRegions;
  unsigned numOperands = 0;
  unsigned operandCapacity = 0;
  int propertiesSize;
  /// For an operation carved out of an arena's chunk, how far its memory lies from the chunk's
  /// start; 0 for one allocated on its own.
  uint32_t chunkOffset = 0;
  OpOperand *operandStorage = nullptr;
  Location location;
  OperationName name;
  DictionaryAttr attrs;
};

inline raw_ostream &operator<<(raw_ostream &os, const Operation &op) {
  op.print(os);
  return os;
}

/// A successor slot of a terminator: a use of a block.
class BlockOperand : public IROperand<BlockOperand, Block *> {
public:
  using IROperand::IROperand;
  unsigned getOperandNumber() const;
  static IRObjectWithUseList<BlockOperand> *getUseList(Block *block);
};

} // namespace zuvo

#endif // ZUVO_IR_OPERATION_H
