/*
 * Wraps the creation of types, attributes and locations in calls that supply the builder's
 * context, and places new operations and blocks at a movable insertion point. That point is a
 * block and an iterator into its operations. Creating or cloning an operation ends in insert,
 * which links it in front of the iterator and then tells the listener, if there is one. The
 * iterator itself stays put, so a series of operations lands in creation order. With no block set,
 * operations are still created but remain unlinked. The implicit-location builder adds diagnostics
 * at its stored location.
 */
#include "zuvo/IR/Builders.h"

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/IRMapping.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/ErrorHandling.h"

namespace zuvo {

//===----------------------------------------------------------------------===//
// Builder
//===----------------------------------------------------------------------===//

Location Builder::getUnknownLoc() { return UnknownLoc::get(context); }
// The builder's context is not used here, so this also works in a builder that has none, unlike
// the overload taking text.
Location Builder::getFileLineColLoc(StringAttr filename, unsigned line, unsigned column) {
  return FileLineColLoc::get(filename, line, column);
}
Location Builder::getFileLineColLoc(StringRef filename, unsigned line, unsigned column) {
  return FileLineColLoc::get(context, filename, line, column);
}
Location Builder::getFusedLoc(ArrayRef<Location> locs, Attribute metadata) { return FusedLoc::get(context, locs, metadata); }

IntegerType Builder::getI1Type() { return IntegerType::get(context, 1); }
IntegerType Builder::getI8Type() { return IntegerType::get(context, 8); }
IntegerType Builder::getI16Type() { return IntegerType::get(context, 16); }
IntegerType Builder::getI32Type() { return IntegerType::get(context, 32); }
IntegerType Builder::getI64Type() { return IntegerType::get(context, 64); }
IntegerType Builder::getIntegerType(unsigned width) { return IntegerType::get(context, width); }
// False asks for the Unsigned type explicitly, whereas the overload without the flag leaves
// signedness to IntegerType::get.
IntegerType Builder::getIntegerType(unsigned width, bool isSigned) {
  return IntegerType::get(context, width, isSigned ? IntegerType::Signed : IntegerType::Unsigned);
}
IndexType Builder::getIndexType() { return IndexType::get(context); }
// The concrete float types are cast to FloatType so that callers see one return type for all four
// formats.
FloatType Builder::getF16Type() { return cast<FloatType>(Float16Type::get(context)); }
FloatType Builder::getBF16Type() { return cast<FloatType>(BFloat16Type::get(context)); }
FloatType Builder::getF32Type() { return cast<FloatType>(Float32Type::get(context)); }
FloatType Builder::getF64Type() { return cast<FloatType>(Float64Type::get(context)); }
NoneType Builder::getNoneType() { return NoneType::get(context); }
// The ranges are copied into contiguous arrays before the type is looked up; up to four types a
// side need no heap memory.
FunctionType Builder::getFunctionType(TypeRange inputs, TypeRange results) {
  SmallVector<Type, 4> in(inputs.begin(), inputs.end()), out(results.begin(), results.end());
  return FunctionType::get(context, in, out);
}
TupleType Builder::getTupleType(TypeRange elementTypes) {
  SmallVector<Type, 4> elements(elementTypes.begin(), elementTypes.end());
  return TupleType::get(context, elements);
}

NamedAttribute Builder::getNamedAttr(StringRef name, Attribute value) {
  return NamedAttribute(getStringAttr(name), value);
}
UnitAttr Builder::getUnitAttr() { return UnitAttr::get(context); }
BoolAttr Builder::getBoolAttr(bool value) { return BoolAttr::get(context, value); }
IntegerAttr Builder::getI8IntegerAttr(int8_t value) { return IntegerAttr::get(getI8Type(), value); }
IntegerAttr Builder::getI16IntegerAttr(int16_t value) { return IntegerAttr::get(getI16Type(), value); }
IntegerAttr Builder::getI32IntegerAttr(int32_t value) { return IntegerAttr::get(getI32Type(), value); }
IntegerAttr Builder::getI64IntegerAttr(int64_t value) { return IntegerAttr::get(getI64Type(), value); }
IntegerAttr Builder::getSI32IntegerAttr(int32_t value) {
  return IntegerAttr::get(getIntegerType(32, /*isSigned=*/true), value);
}
IntegerAttr Builder::getUI32IntegerAttr(uint32_t value) {
  // Widening from the unsigned type keeps the value non-negative: 0xFFFFFFFF is passed as
  // 4294967295, not as -1.
  return IntegerAttr::get(getIntegerType(32, /*isSigned=*/false), int64_t(value));
}
IntegerAttr Builder::getIndexAttr(int64_t value) { return IntegerAttr::get(getIndexType(), value); }
IntegerAttr Builder::getIntegerAttr(Type type, int64_t value) { return IntegerAttr::get(type, value); }
FloatAttr Builder::getFloatAttr(Type type, double value) { return FloatAttr::get(type, value); }
// Each float has an exact double, so the widening adds no rounding.
FloatAttr Builder::getF32FloatAttr(float value) { return FloatAttr::get(getF32Type(), double(value)); }
FloatAttr Builder::getF64FloatAttr(double value) { return FloatAttr::get(getF64Type(), value); }
StringAttr Builder::getStringAttr(StringRef bytes) { return StringAttr::get(context, bytes); }
TypeAttr Builder::getTypeAttr(Type type) { return TypeAttr::get(type); }
ArrayAttr Builder::getArrayAttr(ArrayRef<Attribute> values) { return ArrayAttr::get(context, values); }
// Builds one IntegerAttr per element: the values 1 and 2 become an array of two i32 attributes. An
// empty input gives an empty array.
ArrayAttr Builder::getI32ArrayAttr(ArrayRef<int32_t> values) {
  SmallVector<Attribute, 8> attrs;
  for (int32_t value : values) attrs.push_back(getI32IntegerAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getI64ArrayAttr(ArrayRef<int64_t> values) {
  SmallVector<Attribute, 8> attrs;
  for (int64_t value : values) attrs.push_back(getI64IntegerAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getStrArrayAttr(ArrayRef<StringRef> values) {
  SmallVector<Attribute, 8> attrs;
  for (StringRef value : values) attrs.push_back(getStringAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getTypeArrayAttr(TypeRange values) {
  SmallVector<Attribute, 8> attrs;
  for (Type value : values) attrs.push_back(getTypeAttr(value));
  return getArrayAttr(attrs);
}
DictionaryAttr Builder::getDictionaryAttr(ArrayRef<NamedAttribute> values) { return DictionaryAttr::get(context, values); }
// The dense forms from here on keep their values as packed raw bytes in a single attribute, in
// contrast to the array forms above with one attribute per element.
DenseBoolArrayAttr Builder::getDenseBoolArrayAttr(ArrayRef<bool> values) { return DenseBoolArrayAttr::get(context, values); }
DenseI8ArrayAttr Builder::getDenseI8ArrayAttr(ArrayRef<int8_t> values) { return DenseI8ArrayAttr::get(context, values); }
DenseI16ArrayAttr Builder::getDenseI16ArrayAttr(ArrayRef<int16_t> values) { return DenseI16ArrayAttr::get(context, values); }
DenseI32ArrayAttr Builder::getDenseI32ArrayAttr(ArrayRef<int32_t> values) { return DenseI32ArrayAttr::get(context, values); }
DenseI64ArrayAttr Builder::getDenseI64ArrayAttr(ArrayRef<int64_t> values) { return DenseI64ArrayAttr::get(context, values); }
DenseF32ArrayAttr Builder::getDenseF32ArrayAttr(ArrayRef<float> values) { return DenseF32ArrayAttr::get(context, values); }
DenseF64ArrayAttr Builder::getDenseF64ArrayAttr(ArrayRef<double> values) { return DenseF64ArrayAttr::get(context, values); }
FlatSymbolRefAttr Builder::getSymbolRefAttr(StringRef name) { return SymbolRefAttr::get(context, name); }
// The root is given as text and the path below it as finished references: for @a::@b the root is
// "a" and nested holds @b.
SymbolRefAttr Builder::getSymbolRefAttr(StringRef root, ArrayRef<FlatSymbolRefAttr> nested) {
  return SymbolRefAttr::get(getStringAttr(root), nested);
}
AffineMapAttr Builder::getAffineMapAttr(AffineMap map) { return AffineMapAttr::get(map); }

// Covers integer, index and float types only. Other types, shaped ones included, give a null
// attribute, which callers have to test for.
Attribute Builder::getZeroAttr(Type type) {
  if (isa<IntegerType, IndexType>(type)) return getIntegerAttr(type, 0);
  if (isa<FloatType>(type)) return getFloatAttr(type, 0.0);
  return Attribute();
}

//===----------------------------------------------------------------------===//
// OpBuilder
//===----------------------------------------------------------------------===//

OpBuilder::Listener::~Listener() = default;

// A builder made from a detached region or block has no context for the Builder shorthands;
// creating operations still works (they take the context of their location).
OpBuilder::OpBuilder(Region *region, Listener *listener) : OpBuilder(region->getContext(), listener) {
  // An empty region leaves the insertion point unset, so operations stay unlinked until a point is
  // set or createBlock makes a block.
  if (!region->empty()) setInsertionPointToStart(&region->front());
}

// Starts in front of op, which must already be in a block.
OpBuilder::OpBuilder(Operation *op, Listener *listener) : OpBuilder(op->getContext(), listener) {
  setInsertionPoint(op);
}

OpBuilder::OpBuilder(Block *block, Block::iterator point, Listener *listener)
    : OpBuilder(block->getParent() ? block->getParent()->getContext() : nullptr, listener) {
  setInsertionPoint(block, point);
}

// The point is the operation that is first now: creating x and then y in front of a gives x y a,
// not y x a.
OpBuilder OpBuilder::atBlockBegin(Block *block, Listener *listener) { return OpBuilder(block, block->begin(), listener); }
OpBuilder OpBuilder::atBlockEnd(Block *block, Listener *listener) { return OpBuilder(block, block->end(), listener); }
OpBuilder OpBuilder::atBlockTerminator(Block *block, Listener *listener) {
  // A block without terminator has nothing to insert before: the end stands in for it.
  Operation *terminator = block->getTerminator();
  return OpBuilder(block, terminator ? block->getOperations().iteratorAt(terminator) : block->end(), listener);
}

// The block's list supplies the iterator, so an op outside a block cannot be used. With the point
// at c in a b c, creating x and y gives a b x y c.
void OpBuilder::setInsertionPoint(Operation *op) {
  setInsertionPoint(op->getBlock(), op->getBlock()->getOperations().iteratorAt(op));
}

void OpBuilder::setInsertionPointAfter(Operation *op) {
  auto next = op->getBlock()->getOperations().iteratorAt(op);
  // The point is the operation behind op, or the end if op is last. After a in a b, creating x and
  // y gives a x y b.
  setInsertionPoint(op->getBlock(), ++next);
}

// A result exists from right behind its operation. A block argument has no defining operation and
// exists from the start of its block, so that is where the point goes.
void OpBuilder::setInsertionPointAfterValue(Value value) {
  if (Operation *op = value.getDefiningOp()) return setInsertionPointAfter(op);
  setInsertionPointToStart(cast<BlockArgument>(value).getOwner());
}

Block *OpBuilder::createBlock(Region *parent, Region::iterator insertPt, TypeRange argTypes, ArrayRef<Location> locs) {
  assert(argTypes.size() == locs.size() && "one location per block argument");
  // A default iterator means the end of the region.
  if (insertPt == Region::iterator()) insertPt = parent->end();
  Block *block = new Block();
  // The arguments are added before the block is linked and reported, so a listener sees them in
  // place.
  block->addArguments(argTypes, locs);
  parent->getBlocks().insert(insertPt, block);
  // The builder moves into the new block and does not return by itself; a caller that wants to go
  // on at the old point has to save and restore it.
  setInsertionPointToEnd(block);
  // The block comes from no other region, hence the null region and default iterator.
  if (listener) listener->notifyBlockInserted(block, nullptr, Region::iterator());
  return block;
}

// insertBefore must be in a region, which also becomes the parent of the new block.
Block *OpBuilder::createBlock(Block *insertBefore, TypeRange argTypes, ArrayRef<Location> locs) {
  Region *parent = insertBefore->getParent();
  return createBlock(parent, parent->getBlocks().iteratorAt(insertBefore), argTypes, locs);
}

// Without a block, op comes back unlinked and unreported, and the caller has to place or destroy
// it.
Operation *OpBuilder::insert(Operation *op) {
  if (block) {
    block->getOperations().insert(insertPoint, op);
    // Reported only after linking, so the listener can look at op's block and neighbours.
    if (listener) listener->notifyOperationInserted(op, InsertPoint());
  }
  return op;
}

Operation *OpBuilder::create(const OperationState &state) { return insert(Operation::create(state)); }

Operation *OpBuilder::create(Location loc, StringAttr opName, ValueRange operands, TypeRange types,
                             ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                             MutableArrayRef<std::unique_ptr<Region>> regions) {
  // The name is resolved in the builder's context, so this overload needs one even though
  // create(state) does not.
  OperationState state(loc, OperationName(opName.getValue(), context), operands, types, attributes, successors, regions);
  return create(state);
}

Operation *OpBuilder::clone(Operation &op, IRMapping &mapper) {
  Operation *copy = op.clone(mapper);
  // Reports the copy itself if there is a block to insert into. The nested reports below follow it
  // and do not depend on a block.
  insert(copy);
  // Tell the listener about the operations nested in the copy too.
  if (listener)
    for (Region &region : copy->getRegions())
      region.walk<WalkOrder::PreOrder>([&](Operation *nested) { listener->notifyOperationInserted(nested, InsertPoint()); });
  return copy;
}

// The mapping lives only for this call. To share one mapping between several clones, use the
// overload that takes it.
Operation *OpBuilder::clone(Operation &op) {
  IRMapping mapper;
  return clone(op, mapper);
}

// The regions' contents are not copied, so the single report from insert is enough and no walk
// follows.
Operation *OpBuilder::cloneWithoutRegions(Operation &op, IRMapping &mapper) { return insert(op.cloneWithoutRegions(mapper)); }

Operation *OpBuilder::cloneWithoutRegions(Operation &op) {
  IRMapping mapper;
  return cloneWithoutRegions(op, mapper);
}

// Looks the name up in the location's context. An unregistered name ends the process, in builds
// without asserts too, so a name that is returned is registered.
OperationName OpBuilder::getCheckedOperationName(StringRef opName, Location location) {
  OperationName name(opName, location.getContext());
  if (!name.isRegistered())
    wrax::report_fatal_error(std::string("cannot build operation '") + opName.str() + "': no loaded dialect registers it");
  return name;
}

//===----------------------------------------------------------------------===//
// ImplicitLocOpBuilder
//===----------------------------------------------------------------------===//

InFlightDiagnostic ImplicitLocOpBuilder::emitError(StringRef message) { return zuvo::emitError(loc, message); }
// The zuvo:: prefix is needed in these three: an unqualified call would find the member of the
// same name and hide the free function that takes a location.
InFlightDiagnostic ImplicitLocOpBuilder::emitWarning(StringRef message) { return zuvo::emitWarning(loc, message); }
InFlightDiagnostic ImplicitLocOpBuilder::emitRemark(StringRef message) { return zuvo::emitRemark(loc, message); }

} // namespace zuvo
