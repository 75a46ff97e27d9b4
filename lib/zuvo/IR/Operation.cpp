/*
 * Creates, edits, moves, clones, folds and destroys operations. An operation is one allocation:
 * results below its address, then successors, regions, properties and initial operands above it.
 * The create overloads funnel into allocate, which builds these parts in place, and accessors find
 * them again by recomputing the layout from the stored counts. Operands may later move to a
 * separate buffer. Attributes are split between the properties, which are asked first, and a
 * dictionary of discardable ones. Teardown unlinks the operation from its block, drops references
 * throughout the nested IR, and only then frees memory.
 */
#include "zuvo/IR/Operation.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/IRMapping.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OperationArena.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/ZUVOContext.h"

#include <new>

namespace zuvo {

namespace {
// Rounds value up to a multiple of alignment, which must not be zero. For (13, 8) this is 20 / 8 *
// 8 = 16, and an aligned value stays put: (16, 8) gives 23 / 8 * 8 = 16.
constexpr size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

/// Where the trailing parts of an operation sit, relative to the operation's address.
/// What follows an operation in its allocation: successors, regions, properties, and the
/// operands it was created with. Operands added later move to a separate buffer.
struct TrailingLayout {
  size_t successorsOffset, regionsOffset, propertiesOffset, operandsOffset;
  // Each part starts where the previous one ends, rounded up for its own alignment. The accessors
  // rebuild this layout from the operation's counts, so changing a count after creation would make
  // them look in the wrong place.
  TrailingLayout(unsigned numSuccessors, unsigned numRegions, int propertiesSize) {
    successorsOffset = alignUp(sizeof(Operation), alignof(BlockOperand));
    regionsOffset = alignUp(successorsOffset + numSuccessors * sizeof(BlockOperand), alignof(Region));
    // The type of the properties is not known here, only their size, so they get a fixed 8-byte
    // alignment.
    propertiesOffset = alignUp(regionsOffset + numRegions * sizeof(Region), 8);
    operandsOffset = alignUp(propertiesOffset + size_t(propertiesSize), alignof(OpOperand));
  }
  // Measured from the operation's address, so the results stored below it are not included.
  // allocate adds them as its prefix.
  size_t getTotalSize(unsigned numOperands) const { return operandsOffset + numOperands * sizeof(OpOperand); }
};
} // namespace

//===----------------------------------------------------------------------===//
// Creation and destruction
//===----------------------------------------------------------------------===//

Operation::Operation(Location location, OperationName name, unsigned numResults, unsigned numSuccessors,
                     unsigned numRegions, int propertiesSize, DictionaryAttr attrs)
    : numResults(numResults), numSuccessors(numSuccessors), numRegions(numRegions), propertiesSize(propertiesSize),
      location(location), name(name), attrs(attrs) {}

// Builds the operation and all its parts in one piece of memory. typeAt and operandAt are called
// once per index, which lets create pass either plain array reads or range lookups. Without an
// arena the memory comes from the heap and chunkOffset stays 0, which is how destroyAfterDrop
// later knows the way to free it.
template <typename TypeAt, typename OperandAt>
[[gnu::always_inline]] inline Operation *
Operation::allocate(Location location, OperationName name, unsigned numResults, TypeAt typeAt, unsigned numOperands,
                    OperandAt operandAt, OpaqueProperties properties, ArrayRef<Block *> successors,
                    unsigned numRegions, OperationArena *arena) {
  unsigned numSuccessors = unsigned(successors.size());
  int propertiesSize = name.getOpPropertyByteSize();
  TrailingLayout layout(numSuccessors, numRegions, propertiesSize);
  // With two results the memory reads result 1, result 0, operation, so the operation's address is
  // two result slots past the start.
  size_t prefix = numResults * sizeof(detail::OpResultImpl);
  size_t size = prefix + layout.getTotalSize(numOperands);
  uint32_t chunkOffset = 0;
  char *memory = static_cast<char *>(arena ? arena->allocate(size, chunkOffset) : ::operator new(size));

  // The empty dictionary comes from the name's context, which the name holds, rather than
  // from the location's, which is a chain of loads away.
  ZUVOContext *context = name.getContext();
  // The operation starts with an empty dictionary instead of a null one, since getAttr reads attrs
  // without checking it.
  DictionaryAttr noAttrs = context->getEmptyDictionary();
  if (!noAttrs) [[unlikely]]
    noAttrs = DictionaryAttr::get(context);
  Operation *op = ::new (memory + prefix)
      Operation(location, name, numResults, numSuccessors, numRegions, propertiesSize, noAttrs);
  op->chunkOffset = chunkOffset;
  // Result i sits i + 1 slots below the operation.
  auto *results = reinterpret_cast<detail::OpResultImpl *>(op);
  for (unsigned i = 0; i < numResults; ++i) ::new (results - 1 - i) detail::OpResultImpl(typeAt(i), i);

  auto *successorSlots = reinterpret_cast<BlockOperand *>(reinterpret_cast<char *>(op) + layout.successorsOffset);
  for (unsigned i = 0; i < numSuccessors; ++i) ::new (successorSlots + i) BlockOperand(op, successors[i]);
  auto *regions = reinterpret_cast<Region *>(reinterpret_cast<char *>(op) + layout.regionsOffset);
  for (unsigned i = 0; i < numRegions; ++i) ::new (regions + i) Region(op);

  if (propertiesSize) name.initOpProperties(op->getPropertiesStorage(), properties);

  if (numOperands) {
    op->operandStorage = reinterpret_cast<OpOperand *>(reinterpret_cast<char *>(op) + layout.operandsOffset);
    op->operandCapacity = numOperands;
    for (unsigned i = 0; i < numOperands; ++i) ::new (op->operandStorage + i) OpOperand(op, operandAt(i));
    // Set once the slots hold constructed operands, because the destructor destroys exactly this
    // many.
    op->numOperands = numOperands;
  }
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                             NamedAttrList &&attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                             unsigned numRegions) {
  Operation *op = create(location, name, resultTypes, operands, DictionaryAttr(), properties, successors, numRegions);
  if (!attributes.empty()) op->setAttrs(attributes.getAttrs());
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                             DictionaryAttr attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                             unsigned numRegions, OperationArena *arena) {
  unsigned numResults = unsigned(resultTypes.size()), numOperands = unsigned(operands.size());
  // Null when the range is not backed by a plain array. A null pointer is still fine for an empty
  // range, since the lambda reading it is then not called.
  const Type *types = resultTypes.getTypeArray();
  const Value *values = operands.getValueArray();
  Operation *op;
  // Most operations are made from plain arrays (the parser's and the reader's): those are read
  // directly rather than through the ranges' choice of representation at every element.
  if ((types || !numResults) && (values || !numOperands))
    op = allocate(
        location, name, numResults, [types](unsigned i) { return types[i]; }, numOperands,
        [values](unsigned i) { return values[i]; }, properties, successors, numRegions, arena);
  else
    op = allocate(
        location, name, numResults, [&](unsigned i) { return resultTypes[i]; }, numOperands,
        [&](unsigned i) { return operands[i]; }, properties, successors, numRegions, arena);
  // Runs after the properties were initialised, so an inherent attribute in the dictionary
  // replaces the value that came with them. A null dictionary leaves both as they are.
  if (attributes) op->setAttrs(attributes);
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes, ValueRange operands,
                             NamedAttrList &&attributes, OpaqueProperties properties, ArrayRef<Block *> successors,
                             RegionRange regions) {
  Operation *op = create(location, name, resultTypes, operands, std::move(attributes), properties, successors,
                         unsigned(regions.size()));
  // The call above made the regions empty. takeBody moves each given body in, and a null entry
  // leaves its region empty.
  for (unsigned i = 0, e = unsigned(regions.size()); i < e; ++i)
    if (regions[i]) op->getRegion(i).takeBody(*regions[i]);
  return op;
}

// Applies the state in a fixed order: raw properties, then propertiesAttr, then the named
// attributes, so an inherent attribute given by name is written last. Region bodies are moved out
// of the state, so a second operation made from the same state would not get them.
Operation *Operation::create(const OperationState &state, OperationArena *arena) {
  Operation *op = create(state.location, state.name, state.types, state.operands, DictionaryAttr(),
                         state.getRawProperties(), state.successors, unsigned(state.regions.size()), arena);
  if (state.propertiesAttr) {
    Location loc = state.location;
    (void)op->setPropertiesFromAttribute(state.propertiesAttr, [&]() { return zuvo::emitError(loc); });
  }
  if (!state.attributes.empty()) op->setAttrs(state.attributes.getAttrs());
  for (unsigned i = 0, e = unsigned(state.regions.size()); i < e; ++i)
    if (state.regions[i]) op->getRegion(i).takeBody(*state.regions[i]);
  return op;
}

// Compares the current operand address with the place the layout gives for inline operands, so no
// flag has to be stored. Callers use the answer to decide whether operandStorage is a buffer of
// its own that must be freed.
bool Operation::hasInlineOperandStorage() const {
  TrailingLayout layout(numSuccessors, numRegions, propertiesSize);
  return reinterpret_cast<const char *>(operandStorage) == reinterpret_cast<const char *>(this) + layout.operandsOffset;
}

// Ends the lifetime of each part by hand, since they were built with placement new. Operands go
// before the buffer that holds them, and the allocation itself is left to destroyAfterDrop.
Operation::~Operation() {
  assert(!block && "destroying an operation that is still in a block");
  for (unsigned i = 0; i < numOperands; ++i) operandStorage[i].~OpOperand();
  if (!hasInlineOperandStorage()) ::operator delete(static_cast<void *>(operandStorage));
  for (Region &region : getRegions()) region.~Region();
  for (BlockOperand &successor : getBlockOperands()) successor.~BlockOperand();
  if (propertiesSize) name.destroyOpProperties(getPropertiesStorage());
  for (unsigned i = 0; i < numResults; ++i) getResultImpl(i)->~OpResultImpl();
}

void Operation::destroy() {
  // Nested operations may use each other's values in any order; unlink everything first.
  dropAllReferences();
  destroyAfterDrop();
}

// Second half of destroy. It relies on dropAllReferences having run over the whole nest, so that
// no operation freed here is still used by another one inside it.
void Operation::destroyAfterDrop() {
  for (Region &region : getRegions()) region.destroyBlocksAfterDrop();
  // The start of the allocation and the chunk offset are worked out from fields, so both must be
  // read before the destructor ends the object's lifetime.
  char *memory = reinterpret_cast<char *>(this) - numResults * sizeof(detail::OpResultImpl);
  uint32_t offset = chunkOffset;
  this->~Operation();
  // Arena operations sit behind their chunk's live count, so their offset is not 0. release
  // subtracts it from memory to reach the chunk, and the chunk is freed when its count drops to
  // zero.
  if (offset) OperationArena::release(memory, offset);
  else ::operator delete(static_cast<void *>(memory));
}

void Operation::remove() {
  if (block) block->getOperations().remove(this);
}

// Unlinking comes first because the destructor asserts that the operation is in no block.
void Operation::erase() {
  remove();
  destroy();
}

BlockOperand *Operation::getSuccessorStorage() const {
  TrailingLayout layout(numSuccessors, numRegions, propertiesSize);
  return reinterpret_cast<BlockOperand *>(reinterpret_cast<char *>(const_cast<Operation *>(this)) + layout.successorsOffset);
}

Region *Operation::getRegionStorage() const {
  TrailingLayout layout(numSuccessors, numRegions, propertiesSize);
  return reinterpret_cast<Region *>(reinterpret_cast<char *>(const_cast<Operation *>(this)) + layout.regionsOffset);
}

const char *Operation::getPropertiesBytes() const {
  TrailingLayout layout(numSuccessors, numRegions, propertiesSize);
  return reinterpret_cast<const char *>(this) + layout.propertiesOffset;
}

Region &Operation::getRegion(unsigned index) const {
  assert(index < numRegions && "region index out of range");
  return getRegionStorage()[index];
}

//===----------------------------------------------------------------------===//
// Position in the IR
//===----------------------------------------------------------------------===//

Region *Operation::getParentRegion() const { return block ? block->getParent() : nullptr; }

// Null for an operation outside a block, which also ends the upward walk in isProperAncestor.
Operation *Operation::getParentOp() const { return block ? block->getParentOp() : nullptr; }

// Starts at other's parent, so an operation is not its own proper ancestor. The cost is one step
// per nesting level.
bool Operation::isProperAncestor(Operation *other) const {
  while ((other = other->getParentOp()))
    if (other == this) return true;
  return false;
}

// Compares order indices, which are recomputed for the whole block only when they are out of date,
// so many queries between two changes stay cheap. An operation is not before itself.
bool Operation::isBeforeInBlock(Operation *other) const {
  assert(block && block == other->block && "operations must be in the same block");
  if (!block->isOpOrderValid()) block->recomputeOpOrder();
  return orderIndex < other->orderIndex;
}

// other must be in a block, since its block supplies both the list and the position.
void Operation::moveBefore(Operation *other) { moveBefore(other->getBlock(), other->getBlock()->getOperations().iteratorAt(other)); }

// position must not refer to this operation: it is unlinked first, and the iterator would then
// point at a node outside the list.
void Operation::moveBefore(Block *destBlock, IRList<Operation, Block>::iterator position) {
  remove();
  destBlock->getOperations().insert(position, this);
}

void Operation::moveAfter(Operation *other) {
  moveAfter(other->getBlock(), other->getBlock()->getOperations().iteratorAt(other));
}

void Operation::moveAfter(Block *destBlock, IRList<Operation, Block>::iterator position) {
  auto next = position;
  ++next;
  // The operation is already in the right place. Going on would unlink the very node that next
  // refers to and then insert in front of it.
  if (next.getNodePtr() == this) return;
  moveBefore(destBlock, next);
}

// Clears what this operation and its nested ones refer to, without freeing anything. Uses of its
// results by operations outside it remain; dropAllUses is for those.
void Operation::dropAllReferences() {
  for (OpOperand &operand : getOpOperands()) operand.drop();
  for (Region &region : getRegions()) region.dropAllReferences();
  for (BlockOperand &successor : getBlockOperands()) successor.drop();
}

void Operation::dropAllUses() {
  for (OpResult result : getResults()) result.dropAllUses();
}

// Looks at two uses at most instead of counting the whole list.
bool Operation::hasOneUse() const {
  auto uses = getUses();
  auto it = uses.begin();
  return it != uses.end() && ++it == uses.end();
}

//===----------------------------------------------------------------------===//
// Operands and successors
//===----------------------------------------------------------------------===//

void Operation::reserveOperands(unsigned newCount) {
  if (newCount <= operandCapacity) return;
  // Doubling keeps repeated insertions cheap, unless more is needed at once: from capacity 4, a
  // request for 5 gives 8 and a request for 11 gives 11.
  unsigned newCapacity = std::max(newCount, operandCapacity * 2);
  auto *fresh = static_cast<OpOperand *>(::operator new(newCapacity * sizeof(OpOperand)));
  // Moving an operand moves its place in the use list with it.
  for (unsigned i = 0; i < numOperands; ++i) {
    ::new (fresh + i) OpOperand(std::move(operandStorage[i]));
    operandStorage[i].~OpOperand();
  }
  // Inline slots are part of the operation's own allocation, so they simply stay behind unused.
  // Only an earlier separate buffer is freed.
  if (!hasInlineOperandStorage()) ::operator delete(static_cast<void *>(operandStorage));
  operandStorage = fresh;
  operandCapacity = newCapacity;
}

void Operation::insertOperands(unsigned index, ValueRange values) {
  assert(index <= numOperands && "insertion point out of range");
  // The values may be this operation's own operands: copy them before shifting.
  SmallVector<Value, 8> inserted(values.begin(), values.end());
  unsigned oldCount = numOperands, count = unsigned(inserted.size());
  if (count == 0) return;
  reserveOperands(oldCount + count);
  OpOperand *slots = operandStorage;
  // Shifts the tail up from the back so that no operand is overwritten before it has moved. Slots
  // from oldCount on are raw memory and need construction, while lower ones hold live operands and
  // are assigned. Inserting x, y at 1 into a, b, c constructs c in slot 4 and b in slot 3.
  for (unsigned i = oldCount; i-- > index;) {
    unsigned dest = i + count;
    if (dest >= oldCount) ::new (slots + dest) OpOperand(std::move(slots[i]));
    else slots[dest] = std::move(slots[i]);
  }
  // The gap may also reach past the old end. In the example above, slots 1 and 2 are live and are
  // set to x and y, whereas an append at index 3 would construct both.
  for (unsigned k = 0; k < count; ++k) {
    unsigned dest = index + k;
    if (dest >= oldCount) ::new (slots + dest) OpOperand(this, inserted[k]);
    else slots[dest].set(inserted[k]);
  }
  numOperands = oldCount + count;
}

void Operation::eraseOperands(unsigned index, unsigned length) {
  assert(index + length <= numOperands && "erasing operands out of range");
  if (length == 0) return;
  // Closes the gap from the front, then destroys the leftover slots at the end. Erasing 2 operands
  // at index 1 out of 4 moves slot 3 to slot 1 and destroys slots 2 and 3. The capacity is kept.
  for (unsigned i = index + length; i < numOperands; ++i) operandStorage[i - length] = std::move(operandStorage[i]);
  for (unsigned i = numOperands - length; i < numOperands; ++i) operandStorage[i].~OpOperand();
  numOperands -= length;
}

void Operation::eraseOperands(ArrayRef<bool> eraseIndices) {
  assert(eraseIndices.size() == numOperands && "one flag per operand");
  // Compacts in one pass, with kept as the next slot to fill. Flags false, true, false, true keep
  // slot 0, move slot 2 to slot 1, and destroy slots 2 and 3. The kept != i test avoids moving an
  // operand onto itself.
  unsigned kept = 0;
  for (unsigned i = 0; i < numOperands; ++i) {
    if (i < eraseIndices.size() && eraseIndices[i]) continue;
    if (kept != i) operandStorage[kept] = std::move(operandStorage[i]);
    ++kept;
  }
  for (unsigned i = kept; i < numOperands; ++i) operandStorage[i].~OpOperand();
  numOperands = kept;
}

void Operation::setOperands(ValueRange values) { setOperands(0, numOperands, values); }

void Operation::setOperands(unsigned start, unsigned length, ValueRange values) {
  assert(start + length <= numOperands && "operand range out of bounds");
  // Copied first, because the values may be a view of the operands being overwritten.
  SmallVector<Value, 8> newValues(values.begin(), values.end());
  // The overlap is overwritten in place and the rest inserted or erased. Replacing 2 operands with
  // 3 sets two and inserts one at start + 2; replacing 3 with 1 sets one and erases two from start
  // + 1.
  unsigned common = std::min(length, unsigned(newValues.size()));
  for (unsigned i = 0; i < common; ++i) operandStorage[start + i].set(newValues[i]);
  if (newValues.size() > length)
    insertOperands(start + length, ArrayRef<Value>(newValues).drop_front(length));
  else if (newValues.size() < length)
    eraseOperands(start + common, length - common);
}

Block *Operation::getSuccessor(unsigned index) const {
  assert(index < numSuccessors && "successor index out of range");
  return getSuccessorStorage()[index].get();
}

void Operation::setSuccessor(Block *successor, unsigned index) {
  assert(index < numSuccessors && "successor index out of range");
  getSuccessorStorage()[index].set(successor);
}

// Returns a copy of the pointers, so changing the result does not change the operation;
// setSuccessor does that.
SmallVector<Block *, 2> Operation::getSuccessors() const {
  SmallVector<Block *, 2> result;
  for (BlockOperand &successor : getBlockOperands()) result.push_back(successor.get());
  return result;
}

// The index is the distance from the owner's first successor slot, which works because allocate
// builds successors side by side in one array.
unsigned BlockOperand::getOperandNumber() const { return unsigned(this - getOwner()->getBlockOperands().data()); }

// The block is itself the list of its uses. This conversion to its base needs the full definition
// of Block.
IRObjectWithUseList<BlockOperand> *BlockOperand::getUseList(Block *block) { return block; }

//===----------------------------------------------------------------------===//
// Attributes and properties
//===----------------------------------------------------------------------===//

std::optional<Attribute> Operation::getInherentAttr(StringRef attrName) const {
  return name.getImpl()->getInherentAttr(const_cast<Operation *>(this), attrName);
}

void Operation::setInherentAttr(StringAttr attrName, Attribute value) {
  name.getImpl()->setInherentAttr(this, attrName, value);
}

Attribute Operation::getAttr(StringRef attrName) const {
  // An inherent attribute that is known but unset comes back as a null attribute, and the
  // dictionary is then not consulted. Only an empty optional falls through to it.
  if (propertiesSize)
    if (std::optional<Attribute> inherent = getInherentAttr(attrName)) return *inherent;
  return attrs.get(attrName);
}

Attribute Operation::getAttr(StringAttr attrName) const { return getAttr(attrName.getValue()); }

void Operation::setDiscardableAttr(StringAttr attrName, Attribute value) {
  // The dictionary is not edited in place: its entries are copied to a list, changed, and made
  // into a new dictionary. A null value means removal.
  NamedAttrList list(attrs);
  if (value) list.set(attrName, value);
  else list.erase(attrName);
  attrs = list.getDictionary(getContext());
}

void Operation::setDiscardableAttr(StringRef attrName, Attribute value) {
  setDiscardableAttr(StringAttr::get(getContext(), attrName), value);
}

Attribute Operation::removeDiscardableAttr(StringAttr attrName) { return removeDiscardableAttr(attrName.getValue()); }

Attribute Operation::removeDiscardableAttr(StringRef attrName) {
  Attribute old = attrs.get(attrName);
  // Nothing to remove, so the dictionary is not rebuilt and the caller gets a null attribute.
  if (!old) return Attribute();
  NamedAttrList list(attrs);
  list.erase(attrName);
  attrs = list.getDictionary(getContext());
  return old;
}

void Operation::setDiscardableAttrs(DictionaryAttr dictionary) {
  // A null argument becomes the empty dictionary, which keeps attrs usable without a check.
  attrs = dictionary ? dictionary : DictionaryAttr::get(getContext());
}

void Operation::setDiscardableAttrs(ArrayRef<NamedAttribute> attributes) {
  attrs = DictionaryAttr::get(getContext(), attributes);
}

void Operation::setAttr(StringAttr attrName, Attribute value) {
  // Whether a name is inherent is decided by asking the operation for it, even if its value is
  // null. This keeps such a name out of the discardable dictionary.
  if (propertiesSize && getInherentAttr(attrName.getValue()).has_value()) {
    setInherentAttr(attrName, value);
    return;
  }
  setDiscardableAttr(attrName, value);
}

void Operation::setAttr(StringRef attrName, Attribute value) { setAttr(StringAttr::get(getContext(), attrName), value); }

Attribute Operation::removeAttr(StringAttr attrName) {
  if (propertiesSize)
    if (std::optional<Attribute> inherent = getInherentAttr(attrName.getValue())) {
      // Storing a null attribute is how an inherent one is cleared. Its old value was read
      // beforehand and is returned.
      setInherentAttr(attrName, Attribute());
      return *inherent;
    }
  return removeDiscardableAttr(attrName);
}

Attribute Operation::removeAttr(StringRef attrName) { return removeAttr(StringAttr::get(getContext(), attrName)); }

DictionaryAttr Operation::getAttrDictionary() const {
  if (!propertiesSize) return attrs;
  // The inherent attributes come last so that they win over a discardable one of the same name.
  NamedAttrList merged(attrs);
  name.getImpl()->populateInherentAttrs(const_cast<Operation *>(this), merged);
  return merged.getDictionary(getContext());
}

// Replaces the discardable attributes as a whole, but writes only those inherent ones that are
// listed. Inherent attributes missing from the list keep their values, so an empty list clears the
// dictionary and leaves the properties alone.
void Operation::setAttrs(ArrayRef<NamedAttribute> attributes) {
  SmallVector<NamedAttribute, 8> discardable;
  for (const NamedAttribute &attr : attributes) {
    if (propertiesSize && getInherentAttr(attr.getName().getValue()).has_value())
      setInherentAttr(attr.getName(), attr.getValue());
    else
      discardable.push_back(attr);
  }
  attrs = DictionaryAttr::get(getContext(), discardable);
}

void Operation::setAttrs(DictionaryAttr dictionary) { setAttrs(dictionary ? dictionary.getValue() : ArrayRef<NamedAttribute>()); }

Attribute Operation::getPropertiesAsAttribute() const {
  return name.getImpl()->getPropertiesAsAttr(const_cast<Operation *>(this));
}

LogicalResult Operation::setPropertiesFromAttribute(Attribute attr, function_ref<InFlightDiagnostic()> emitError) {
  return name.setOpPropertiesFromAttribute(getPropertiesStorage(), attr, emitError);
}

void Operation::copyProperties(OpaqueProperties source) {
  if (propertiesSize) name.copyOpProperties(getPropertiesStorage(), source);
}

hash_code Operation::hashProperties() const { return name.hashOpProperties(getPropertiesStorage()); }

//===----------------------------------------------------------------------===//
// Diagnostics
//===----------------------------------------------------------------------===//

InFlightDiagnostic Operation::emitError(StringRef message) { return zuvo::emitError(getLoc(), message); }

// Prefixes the message with the operation's name, as in 'a.b' op message, and returns the
// diagnostic so that the caller can stream more into it.
InFlightDiagnostic Operation::emitOpError(StringRef message) {
  InFlightDiagnostic diag = zuvo::emitError(getLoc());
  diag << "'" << getName().getStringRef() << "' op " << message;
  return diag;
}

InFlightDiagnostic Operation::emitWarning(StringRef message) { return zuvo::emitWarning(getLoc(), message); }

InFlightDiagnostic Operation::emitRemark(StringRef message) { return zuvo::emitRemark(getLoc(), message); }

//===----------------------------------------------------------------------===//
// Cloning and folding
//===----------------------------------------------------------------------===//

Operation *Operation::cloneWithoutRegions(IRMapping &mapper) const {
  // Operands and successors go through the mapper, so a copy made after its operands' definitions
  // were cloned with the same mapper uses the cloned values.
  SmallVector<Value, 8> operands;
  for (Value operand : getOperands()) operands.push_back(mapper.lookupOrDefault(operand));
  SmallVector<Block *, 2> successors;
  for (BlockOperand &successor : getBlockOperands()) successors.push_back(mapper.lookupOrDefault(successor.get()));
  // The copy gets the same number of regions, all empty; clone fills them.
  Operation *copy = create(location, name, getResultTypes(), operands, attrs, getPropertiesStorage(), successors, numRegions);
  mapper.map(this, copy);
  for (unsigned i = 0; i < numResults; ++i) mapper.map(getResult(i), copy->getResult(i));
  return copy;
}

Operation *Operation::cloneWithoutRegions() const {
  IRMapping mapper;
  return cloneWithoutRegions(mapper);
}

Operation *Operation::clone(IRMapping &mapper) const {
  Operation *copy = cloneWithoutRegions(mapper);
  // The results were mapped by the call above, before any body is cloned, so nested operations
  // that use them can be pointed at the copy.
  for (unsigned i = 0; i < numRegions; ++i) getRegion(i).cloneInto(&copy->getRegion(i), mapper);
  return copy;
}

Operation *Operation::clone() const {
  IRMapping mapper;
  return clone(mapper);
}

LogicalResult Operation::fold(ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results) {
  return name.foldHook(this, operands, results);
}

// Collects one entry per operand for the fold hook, null where no constant was found, so that
// positions in constants match operand numbers.
LogicalResult Operation::fold(SmallVectorImpl<OpFoldResult> &results) {
  SmallVector<Attribute, 8> constants;
  for (Value operand : getOperands()) {
    Attribute constant;
    Operation *def = operand ? operand.getDefiningOp() : nullptr;
    // An operation may use its own result, and folding it from here would then recurse without
    // end. Constant-like definitions are folded with no operands to obtain their value.
    if (def && def != this && def->hasTrait<OpTrait::ConstantLike>()) {
      SmallVector<OpFoldResult, 1> folded;
      // A failed fold, or one that does not give exactly one result, leaves the entry null.
      if (succeeded(def->fold({}, folded)) && folded.size() == 1) constant = folded[0].getAttribute();
    }
    constants.push_back(constant);
  }
  return fold(constants, results);
}

// Printing: `Operation::print` and `dump` are defined with the operation printer
// (OperationPrinter.cpp).

} // namespace zuvo
