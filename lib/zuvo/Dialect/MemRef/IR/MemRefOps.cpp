/*
 * Implements the memref operations: how they are built, checked, parsed, printed, folded and
 * described to memory-effect and speculation queries. Cast rules sit in one helper with two modes,
 * one for plain compatibility and one for casts that only lose static information; the cast
 * verifier and the folders draw on them. Load and store share parsing, printing and index-count
 * checks, and differ mainly in operand order. That order matters throughout, because effects refer
 * to operands by number and the parsers must produce the same layout as the builders.
 */
#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/Interfaces/PromisedInterfaces.h"

namespace zuvo::memref {

MemRefDialect::MemRefDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<MemRefDialect>()) {
  opgen::registerOperations(*this, MemRefOpsList{});
  // Loads and stores access memrefs at indices; the model comes with the library that needs it.
  declarePromisedInterfaces<IndexedAccessOpInterface, LoadOp, StoreOp>();
}

void registerMemRefDialect(DialectRegistry &registry) { registry.insert<MemRefDialect>(); }

//===----------------------------------------------------------------------===//
// Cast compatibility
//===----------------------------------------------------------------------===//

namespace {
/// Each pair equal or with a dynamic side (`erasing`: `to` dynamic wherever they differ).
bool sizesMatch(ArrayRef<int64_t> from, ArrayRef<int64_t> to, bool erasing) {
  // Ranks must agree before the loop, which indexes both lists by the same position.
  if (from.size() != to.size()) return false;
  for (size_t i = 0; i < from.size(); ++i) {
    // Going from 4 to dynamic passes in both modes, since the target merely knows less.
    if (from[i] == to[i] || ShapedType::isDynamic(to[i])) continue;
    // Going from dynamic to 4 asserts something new, so it passes only when `erasing` is false.
    // Two different static sizes, such as 4 and 5, fail in both modes.
    if (!erasing && ShapedType::isDynamic(from[i])) continue;
    return false;
  }
  return true;
}

/// The layouts of two ranked memrefs: equal, or both strided with matching strides and offset.
bool layoutsMatch(MemRefType from, MemRefType to, bool erasing) {
  // Equal layouts match without being decomposed, so two identical layouts that have no strided
  // form still pass.
  if (from.getLayout() == to.getLayout()) return true;
  SmallVector<int64_t, 4> fromStrides, toStrides;
  int64_t fromOffset = 0, toOffset = 0;
  if (failed(from.getStridesAndOffset(fromStrides, fromOffset)) || failed(to.getStridesAndOffset(toStrides, toOffset)))
    return false;
  // The offsets are wrapped as one-element lists so that they follow the same
  // dynamic-versus-static rule as the strides.
  return sizesMatch(fromStrides, toStrides, erasing) && sizesMatch({fromOffset}, {toOffset}, erasing);
}

// Shared rule behind both public queries. Element type and memory space must be identical in
// either mode; only shape, layout and rank may differ.
bool castMatches(Type from, Type to, bool erasing) {
  auto fromBase = dyn_cast<BaseMemRefType>(from), toBase = dyn_cast<BaseMemRefType>(to);
  if (!fromBase || !toBase) return false;
  if (fromBase.getElementType() != toBase.getElementType() || fromBase.getMemorySpace() != toBase.getMemorySpace())
    return false;
  auto fromRanked = dyn_cast<MemRefType>(from), toRanked = dyn_cast<MemRefType>(to);
  // Two unranked memrefs do not match, even when the types are equal, so at least one side must be
  // ranked.
  if (!fromRanked && !toRanked) return false;
  // Ranked to unranked erases the rank; unranked to ranked adds it.
  if (!fromRanked || !toRanked) return erasing ? !toRanked : true;
  // Both sides are ranked here. For example, a 4x8 shape matches ?x8 in both modes if the layouts
  // match too, while ?x8 to 4x8 matches only in the non-erasing mode.
  return sizesMatch(fromRanked.getShape(), toRanked.getShape(), erasing) && layoutsMatch(fromRanked, toRanked, erasing);
}

// Gives no value when `value` is not a constant integer, and also when the constant does not fit
// in a signed 64-bit integer.
std::optional<int64_t> getConstantInt(Value value) {
  APInt constant;
  if (!matchPattern(value, m_ConstantInt(&constant))) return std::nullopt;
  return constant.trySExtValue();
}
} // namespace

bool areCastCompatible(Type from, Type to) { return castMatches(from, to, false); }

// The direction matters: 4 to dynamic qualifies, dynamic to 4 does not. Ranked types that are
// equal also qualify, as nothing is gained by the cast.
bool isCastErasingInformation(Type from, Type to) { return castMatches(from, to, true); }

// Lets `op` read through casts that only hid information, by pointing its operands at the cast
// sources. Succeeds if at least one operand changed. The cast operations themselves stay in place,
// and the operand types of `op` can become more static, so `op` must accept that.
LogicalResult foldMemRefCast(Operation *op, Value inner) {
  bool changed = false;
  for (OpOperand &operand : op->getOpOperands()) {
    auto cast = dyn_cast_or_null<CastOp>(operand.get().getDefiningOp());
    // Operands that are the value `inner` are left alone even when a cast produces them.
    if (!cast || operand.get() == inner) continue;
    // A cast that adds information must stay, because reading its source would lose the sizes or
    // rank it asserts.
    if (!isCastErasingInformation(cast.getSource().getType(), cast->getResult(0).getType())) continue;
    operand.set(cast.getSource());
    changed = true;
  }
  return success(changed);
}

//===----------------------------------------------------------------------===//
// memref.alloc
//===----------------------------------------------------------------------===//

void AllocOp::build(OpBuilder &, OperationState &state, MemRefType type, ValueRange dynamicSizes,
                    ValueRange symbolOperands) {
  // Sizes go before symbols. The two groups share one flat operand list, so the segment sizes
  // stored below are what tells them apart.
  state.addOperands(dynamicSizes);
  state.addOperands(symbolOperands);
  state.addTypes(type);
  state.getOrAddProperties<Properties>().operandSegmentSizes = {int32_t(dynamicSizes.size()),
                                                                int32_t(symbolOperands.size())};
}

// Requires one size operand for each dynamic dimension: a shape of ?x4x? needs two. The alignment
// is optional and is checked only when present.
LogicalResult AllocOp::verify() {
  auto type = cast<MemRefType>(getOperation()->getResult(0).getType());
  int64_t dynamic = 0;
  for (int64_t size : type.getShape()) dynamic += ShapedType::isDynamic(size) ? 1 : 0;
  if (int64_t(getDynamicSizes().size()) != dynamic)
    return emitOpError("dimension operand count does not equal memref dynamic dimension count");
  // Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, but 12 & 11 is
  // 8. Zero needs its own test because it would pass the mask.
  if (std::optional<uint64_t> alignment = getAlignment(); alignment && (*alignment == 0 || (*alignment & (*alignment - 1))))
    return emitOpError("alignment ") << *alignment << " must be a power of two";
  return success();
}

// The effect is tied to the result, so it describes the new memref and not memory in general.
void AllocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0));
}

// Reads `(sizes)[symbols] attr-dict : type`. Operands are collected unresolved and resolved as
// index values afterwards, sizes first, to give the same order as the builder.
ParseResult AllocOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> sizes, symbols;
  MemRefType type;
  if (parser.parseOperandList(sizes, OpAsmParser::Delimiter::Paren)) return failure();
  // The bracketed list is optional, and the printer leaves it out when there are no symbols.
  if (succeeded(parser.parseOptionalLSquare())) {
    if (parser.parseOperandList(symbols) || parser.parseRSquare()) return failure();
  }
  // Taken before the dictionary is consumed, so that an error about the alignment points at the
  // dictionary and not past the type.
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) || parser.parseColonType(type)) return failure();
  Type index = parser.getBuilder().getIndexType();
  if (parser.resolveOperands(sizes, index, result.operands) || parser.resolveOperands(symbols, index, result.operands))
    return failure();
  auto &properties = result.getOrAddProperties<Properties>();
  // The alignment is written in the attribute dictionary; it is stored with the properties.
  if (Attribute alignment = result.attributes.erase("alignment")) {
    // An attribute of another kind turns into null here, which the next check reports as a parse
    // error.
    properties.alignment = dyn_cast<IntegerAttr>(alignment);
    if (!properties.alignment) return parser.emitError(attrLoc, "alignment must be an integer attribute");
  }
  // Derived from the lengths of the two parsed lists, so the text never needs to spell it out.
  properties.operandSegmentSizes = {int32_t(sizes.size()), int32_t(symbols.size())};
  result.addTypes(type);
  return success();
}

// Writes the form that the parser reads.
void AllocOp::print(OpAsmPrinter &printer) {
  printer << "(";
  printer.printOperands(getDynamicSizes());
  printer << ")";
  if (!getSymbolOperands().empty()) {
    printer << "[";
    printer.printOperands(getSymbolOperands());
    printer << "]";
  }
  // The segment sizes are hidden because parsing recomputes them from the two operand lists.
  printer.printOptionalAttrDict(getOperation(), {"operandSegmentSizes"});
  printer << " : " << getOperation()->getResult(0).getType();
}

//===----------------------------------------------------------------------===//
// memref.dealloc
//===----------------------------------------------------------------------===//

void DeallocOp::build(OpBuilder &, OperationState &state, Value memref) { state.addOperands(memref); }

// The effect is tied to operand 0, the memref being released.
void DeallocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Free::get(), &getOperation()->getOpOperand(0));
}

//===----------------------------------------------------------------------===//
// memref.dim
//===----------------------------------------------------------------------===//

void DimOp::build(OpBuilder &builder, OperationState &state, Value source, Value index) {
  state.addOperands({source, index});
  state.addTypes(builder.getIndexType());
}

std::optional<int64_t> DimOp::getConstantIndex() { return getConstantInt(getIndex()); }

// The op may be moved to where it would not otherwise run only if the index is known to be in
// range. That needs a constant index and a ranked source: for a 4x? memref, 0 and 1 qualify, while
// 2, -1 or an unknown index do not.
Speculation::Speculatability DimOp::getSpeculatability() {
  std::optional<int64_t> index = getConstantIndex();
  auto ranked = dyn_cast<MemRefType>(getSource().getType());
  if (!index || !ranked || *index < 0 || *index >= int64_t(ranked.getShape().size())) return Speculation::NotSpeculatable;
  return Speculation::Speculatable;
}

//===----------------------------------------------------------------------===//
// memref.cast
//===----------------------------------------------------------------------===//

void CastOp::build(OpBuilder &, OperationState &state, Type resultType, Value source) {
  state.addOperands(source);
  state.addTypes(resultType);
}

bool CastOp::areCastCompatible(Type from, Type to) { return memref::areCastCompatible(from, to); }

// Uses the non-erasing rule, so casts that add static information are valid as well as those that
// drop it.
LogicalResult CastOp::verify() {
  Type from = getSource().getType(), to = getOperation()->getResult(0).getType();
  if (!areCastCompatible(from, to))
    return emitOpError("operand type ") << from << " and result type " << to << " are cast incompatible";
  return success();
}

// Has two outcomes besides no change: a cast to the same type is replaced by its source, and a
// cast of a cast is rewritten in place. For example, with 4 to ? to 4, the outer cast is
// redirected to the original 4-element memref, and a later fold then sees equal types and returns
// that source.
OpFoldResult CastOp::fold(FoldAdaptor) {
  Value result = getOperation()->getResult(0);
  // Checked first, since a no-op cast needs no look at what produced its source.
  if (getSource().getType() == result.getType()) return getSource();
  // A cast of an erasing cast reads the inner source when that stays compatible.
  if (auto inner = dyn_cast_or_null<CastOp>(getSource().getDefiningOp());
      inner && areCastCompatible(inner.getSource().getType(), result.getType()) &&
      succeeded(foldMemRefCast(*this)))
    return result;
  // Reached also when the inner cast added information, because foldMemRefCast then refuses to
  // look through it. Returning the op's own result above instead signals an in-place change.
  return {};
}

//===----------------------------------------------------------------------===//
// memref.load and memref.store
//===----------------------------------------------------------------------===//

namespace {
/// `%memref[%i, ...] attr-dict : type`, the memref's type naming the index count.
ParseResult parseIndexedAccess(OpAsmParser &parser, OperationState &result, MemRefType &type) {
  // The memref cannot be resolved until its type has been read from the end of the text, so it is
  // held unresolved. The resolved operands are appended as memref, then indices.
  OpAsmParser::UnresolvedOperand memref;
  SmallVector<OpAsmParser::UnresolvedOperand, 4> indices;
  if (parser.parseOperand(memref) || parser.parseOperandList(indices, OpAsmParser::Delimiter::Square) ||
      parser.parseOptionalAttrDict(result.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(memref, type, result.operands) ||
      parser.resolveOperands(indices, parser.getBuilder().getIndexType(), result.operands))
    return failure();
  return success();
}

// Counterpart of parseIndexedAccess; it prints the memref's type, from which the parser can
// recover the element type.
void printIndexedAccess(OpAsmPrinter &printer, Operation *op, Value memref, ValueRange indices) {
  printer.printOperand(memref);
  printer << "[";
  printer.printOperands(indices);
  printer << "]";
  printer.printOptionalAttrDict(op);
  printer << " : " << memref.getType();
}

// The memref must be ranked, as the cast is unconditional. A rank-0 memref takes no indices, and a
// rank-2 one takes exactly two.
LogicalResult verifyIndexCount(Operation *op, Value memref, ValueRange indices) {
  size_t rank = cast<MemRefType>(memref.getType()).getShape().size();
  if (indices.size() != rank) return op->emitOpError("incorrect number of indices: expected ") << rank;
  return success();
}
} // namespace

// The result type comes from the memref, so the memref must be ranked and valid when this is
// called.
void LoadOp::build(OpBuilder &, OperationState &state, Value memref, ValueRange indices) {
  state.addOperands(memref);
  state.addOperands(indices);
  state.addTypes(cast<MemRefType>(memref.getType()).getElementType());
}

LogicalResult LoadOp::verify() {
  if (getOperation()->getResult(0).getType() != cast<MemRefType>(getMemref().getType()).getElementType())
    return emitOpError("result type must be the element type of the memref");
  return verifyIndexCount(*this, getMemref(), getIndices());
}

// The memref is operand 0 here, unlike in a store, where the value comes first.
void LoadOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0));
}

// The text does not name the result type; it is taken from the element type of the parsed memref
// type.
ParseResult LoadOp::parse(OpAsmParser &parser, OperationState &result) {
  MemRefType type;
  if (parseIndexedAccess(parser, result, type)) return failure();
  result.addTypes(type.getElementType());
  return success();
}

void LoadOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printIndexedAccess(printer, *this, getMemref(), getIndices());
}

// Fixes the order as value, memref, indices. The write effect and the parser both depend on the
// memref being operand 1.
void StoreOp::build(OpBuilder &, OperationState &state, Value value, Value memref, ValueRange indices) {
  state.addOperands({value, memref});
  state.addOperands(indices);
}

LogicalResult StoreOp::verify() {
  if (getValue().getType() != cast<MemRefType>(getMemref().getType()).getElementType())
    return emitOpError("value type must be the element type of the memref");
  return verifyIndexCount(*this, getMemref(), getIndices());
}

// Operand 1 is the memref; operand 0 is the stored value, which is not written to.
void StoreOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Write::get(), &getOperation()->getOpOperand(1));
}

// Reads `%value, %memref[%i, ...] attr-dict : type`. The value's type is known only once the
// memref type at the end has been parsed, so its operand is resolved last but must still be placed
// first.
ParseResult StoreOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand value;
  if (parser.parseOperand(value) || parser.parseComma()) return failure();
  // The value's operand comes first: parse the access into a scratch list, then order them.
  SmallVector<Value, 4> access;
  // Sets aside the operands gathered so far and gives the shared helper an empty list to fill.
  std::swap(access, result.operands);
  MemRefType type;
  if (parseIndexedAccess(parser, result, type)) return failure();
  // Swaps back: `access` now holds the memref and indices, and the result list is as it was before
  // the access was parsed.
  std::swap(access, result.operands);
  if (parser.resolveOperand(value, type.getElementType(), result.operands)) return failure();
  // With the value already appended, this completes the order: `%v, %m[%i]` gives v, m, i.
  result.addOperands(access);
  return success();
}

void StoreOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(getValue());
  printer << ", ";
  printIndexedAccess(printer, *this, getMemref(), getIndices());
}

} // namespace zuvo::memref

#include "MemRefOps.cpp.inc"
