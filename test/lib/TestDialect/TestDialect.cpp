/*
 * Implements the test dialect: its registration, the custom text of its operations, and the
 * interface methods through which analyses and transformations query them. Operations with
 * operands share one parser and printer pair, which also sorts inherent attributes from
 * discardable ones. The interface methods mostly turn an operation's own attributes and operands
 * into the answer, so a test can write the wanted effects, ranges or bounds directly in its input.
 * Range and bound methods that lack the data they need add nothing, leaving the value
 * unconstrained, while the verifiers report malformed operations as errors.
 */
#include "TestDialect.h"

#include "TestAttributes.h"
#include "TestPromisedDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Region.h"

#include <algorithm>

namespace zuvo::test {

// The attribute classes listed here have to match the lists in `parseAttribute` and
// `printAttribute`: a class missing from the first would be reported as unknown, and one missing
// from the second would print nothing.
TestDialect::TestDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  opgen::registerOperations(*this, TestOpsList{});
  opgen::registerOperations(*this, TestSyntaxOpsList{});
  addAttributes<TargetAttr, UnverifiedTargetAttr, HandlerAttr, PlainAttr>();
}

Attribute TestDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  return parseLabeledAttr<TargetAttr, UnverifiedTargetAttr, HandlerAttr, PlainAttr>(parser, getDialectNamespace());
}

void TestDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printLabeledAttr<TargetAttr, UnverifiedTargetAttr, HandlerAttr, PlainAttr>(attr, printer);
}

void registerTestDialect(DialectRegistry &registry) { registry.insert<TestDialect, TestPromisedDialect>(); }

//===----------------------------------------------------------------------===//
// Custom syntax
//===----------------------------------------------------------------------===//

namespace {
/// Moves the inherent attributes of the operation being parsed out of `state.attributes` into
/// its properties dictionary, so that the custom forms may write them in the attribute
/// dictionary like the discardable ones.
void moveInherentAttributes(OperationState &state) {
  // These are the names the operation declares as inherent; anything else in the dictionary is
  // discardable.
  ArrayRef<StringAttr> names = state.name.getAttributeNames();
  NamedAttrList inherent, discardable;
  for (const NamedAttribute &attr : state.attributes)
    (std::find(names.begin(), names.end(), attr.getName()) != names.end() ? inherent : discardable).append(attr);
  // With no inherent attribute written, `propertiesAttr` is left as it was and the dictionary
  // stays untouched.
  if (inherent.empty()) return;
  // For an operation that declares `kind`, `{kind = "ub", note = 1}` leaves `note` in
  // `state.attributes` and puts `kind` in `propertiesAttr`.
  state.attributes = discardable;
  state.propertiesAttr = inherent.getDictionary(state.getContext());
}

/// `%a, %b {attrs} : type, type`: the types pair with the operands; one type serves every
/// operand, and without a type list every operand is an `index`.
ParseResult parseOperandsAttrsAndTypes(OpAsmParser &parser, OperationState &state) {
  // The operands stay unresolved until the types, which come last in the text, are known.
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SmallVector<Type, 4> types;
  if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes)) return failure();
  SMLoc typesLoc = parser.getCurrentLocation();
  if (parser.parseOptionalColonTypeList(types)) return failure();
  moveInherentAttributes(state);
  // `%a, %b : i32` makes both operands `i32`, and `%a, %b` alone makes both `index`. Two or more
  // types take the path below, which pairs them with the operands by position.
  if (types.size() <= 1) {
    Type type = types.empty() ? Type(parser.getBuilder().getIndexType()) : types.front();
    return parser.resolveOperands(operands, type, state.operands);
  }
  return parser.resolveOperands(operands, types, typesLoc, state.operands);
}

/// The form `parseOperandsAttrsAndTypes` reads; one type when every operand has it.
void printOperandsAttrsAndTypes(OpAsmPrinter &printer, Operation *op) {
  if (op->getNumOperands() != 0) {
    printer << " ";
    printer.printOperands(op->getOperands());
  }
  printer.printOptionalAttrDict(op->getAttrs());
  // Without operands there is no type to print, and `types.front()` below would have no element to
  // read.
  if (op->getNumOperands() == 0) return;
  TypeRange types = op->getOperandTypes();
  // Operands of types `i32, i32` print as a single `: i32`, which the parser spreads over both
  // again; `i32, i64` prints in full.
  bool uniform = std::all_of(types.begin(), types.end(), [&](Type type) { return type == types.front(); });
  printer << " : ";
  if (uniform) printer.printType(types.front());
  else printer << types;
}
} // namespace

ParseResult ValueOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<Type, 4> types;
  // This operation takes no operands, so the types after the colon are those of its results, and
  // leaving them out gives an operation without results.
  if (parser.parseOptionalAttrDict(result.attributes) || parser.parseOptionalColonTypeList(types)) return failure();
  result.addTypes(types);
  return success();
}

void ValueOp::print(OpAsmPrinter &printer) {
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  if (getOperation()->getNumResults() != 0) printer << " : " << TypeRange(getOperation()->getResultTypes());
}

ParseResult UseOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseOperandsAttrsAndTypes(parser, result);
}

void UseOp::print(OpAsmPrinter &printer) { printOperandsAttrsAndTypes(printer, getOperation()); }

ParseResult LoopOp::parse(OpAsmParser &parser, OperationState &result) {
  Region *body = result.addRegion();
  // The attributes need their keyword because both a dictionary and a region begin with `{`.
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) || parser.parseRegion(*body)) return failure();
  // `{}` is a body without operations: it still has its one block.
  if (body->empty()) body->push_back(new Block());
  return success();
}

void LoopOp::print(OpAsmPrinter &printer) {
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs());
  printer << " ";
  // The entry block's arguments are left out of the text, so they do not survive printing and
  // parsing.
  printer.printRegion(getOperation()->getRegion(0), /*printEntryBlockArgs=*/false);
}

ParseResult BoundOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseOperandsAttrsAndTypes(parser, result);
}

void BoundOp::print(OpAsmPrinter &printer) { printOperandsAttrsAndTypes(printer, getOperation()); }

LogicalResult BoundOp::verify() {
  auto shaped = dyn_cast<ShapedType>(getValue().getType());
  std::optional<uint64_t> dim = getDim();
  // A value that is not shaped is bounded as a whole, so a dimension is an error here; for a
  // shaped value it is mandatory.
  if (!shaped) {
    if (dim) return emitOpError("asks for dimension ") << int64_t(*dim) << " of a value that is not shaped";
    return success();
  }
  if (!dim) return emitOpError("needs a dimension for a shaped value");
  // The rank is checked first because an unranked type has no rank to compare with. The cast turns
  // a huge unsigned dimension into a negative one, which is rejected too. For `memref<?x4xf64>`,
  // of rank 2, dimensions 0 and 1 pass and 2 fails.
  if (!shaped.hasRank() || int64_t(*dim) < 0 || int64_t(*dim) >= shaped.getRank())
    return emitOpError("asks for dimension ") << int64_t(*dim) << " of " << getValue().getType();
  return success();
}

ParseResult CompareOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseOperandsAttrsAndTypes(parser, result);
}

void CompareOp::print(OpAsmPrinter &printer) { printOperandsAttrsAndTypes(printer, getOperation()); }

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

OpFoldResult ConstantOp::fold(FoldAdaptor) { return getValueAttr(); }

//===----------------------------------------------------------------------===//
// Side effects and speculation
//===----------------------------------------------------------------------===//

void AllocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The effect is tied to the result, so an analysis can tell which value is the new allocation.
  // The last two arguments are the stage and whether the effect covers the full region of memory.
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0), 0, true);
}

void FreeOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  effects.emplace_back(MemoryEffects::Free::get(), &getOperation()->getOpOperand(0), 0, true);
}

void ReadOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // With the flag set, an extra read tied to no value is reported ahead of the one on operand 0,
  // so the operation may read memory beyond its operand.
  if (getWhole()) effects.emplace_back(MemoryEffects::Read::get(), 0, false);
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0), 0, true);
}

void WriteOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // Unlike the effects above, this one is at stage 1, covers only part of the memory, and names a
  // resource other than the default.
  effects.emplace_back(MemoryEffects::Write::get(), getOperation()->getOperand(0), 1, false,
                       SideEffects::AutomaticAllocationScopeResource::get());
}

void ReallocOp::getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // The stages order the effects within the one operation: the old memory is read, then freed at
  // stage 1, and the new memory is allocated at stage 2.
  effects.emplace_back(MemoryEffects::Read::get(), &getOperation()->getOpOperand(0));
  effects.emplace_back(MemoryEffects::Free::get(), &getOperation()->getOpOperand(0), 1, true);
  effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0), 2, true);
}

Speculation::Speculatability SpeculationOp::getSpeculatability() {
  // Kind 2 leaves the answer to the operations nested inside; a kind other than 1 or 2 falls back
  // to not speculatable.
  switch (getKind()) {
  case 1:
    return Speculation::Speculatable;
  case 2:
    return Speculation::RecursivelySpeculatable;
  default:
    return Speculation::NotSpeculatable;
  }
}

//===----------------------------------------------------------------------===//
// Region branches
//===----------------------------------------------------------------------===//

void RegionBranchOp::getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
  // Control enters region 0 from the parent and leaves it for the results. The region is not its
  // own successor, so this does not describe a loop, and the parent has no edge that skips the
  // body.
  if (point.isParent()) regions.push_back(RegionSuccessor(&getOperation()->getRegion(0)));
  else regions.push_back(RegionSuccessor(ValueRange(getOperation()->getResults())));
}

// The successor is ignored because the parent has only one, region 0, and it receives all the
// operands.
OperandRange RegionBranchOp::getEntrySuccessorOperands(RegionSuccessor) { return getOperation()->getOperands(); }

bool RegionBranchOp::areTypesCompatible(Type lhs, Type rhs) {
  if (lhs == rhs) return true;
  // With `compatible_widths`, an integer may flow into an integer at least as wide (a rule that
  // tells the source from the input).
  auto source = dyn_cast<IntegerType>(lhs), input = dyn_cast<IntegerType>(rhs);
  // The direction matters: `i8` into `i32` is compatible, `i32` into `i8` is not. Types that are
  // not integers, `index` included, must be equal even with the flag.
  return getCompatibleWidths() && source && input && source.getWidth() <= input.getWidth();
}

//===----------------------------------------------------------------------===//
// Type inference
//===----------------------------------------------------------------------===//

LogicalResult InferSameOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                            OpaqueProperties properties, RegionRange,
                                            SmallVectorImpl<Type> &inferredReturnTypes) {
  // Null properties count as "do not fail", so inference also works for a caller that has none to
  // pass; the null check has to precede the dereference.
  if (operands.empty() || (properties && properties.as<Properties *>()->fail)) return failure();
  inferredReturnTypes.push_back(operands[0].getType());
  return success();
}

void InferSameOp::build(OpBuilder &, OperationState &state, Value input) {
  state.addOperands(input);
  // A builder has no result through which to report failure, so failed inference ends in a fatal
  // error.
  if (failed(inferReturnTypesForState(state))) reportFatalInferReturnTypesError(state);
}

LogicalResult InferWideningOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands,
                                                DictionaryAttr, OpaqueProperties, RegionRange,
                                                SmallVectorImpl<Type> &inferredReturnTypes) {
  if (operands.empty()) return failure();
  inferredReturnTypes.push_back(operands[0].getType());
  return success();
}

bool InferWideningOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {
  // Inferred and actual types are compared by position. An inferred `i8` accepts an actual `i32`,
  // but an inferred `i32` does not accept `i8`; a pair that is not two integers has to be equal.
  if (inferred.size() != actual.size()) return false;
  for (size_t i = 0; i < inferred.size(); ++i) {
    if (inferred[i] == actual[i]) continue;
    auto narrow = dyn_cast<IntegerType>(inferred[i]);
    auto wide = dyn_cast<IntegerType>(actual[i]);
    if (!narrow || !wide || narrow.getWidth() > wide.getWidth()) return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Integer ranges
//===----------------------------------------------------------------------===//

namespace {
/// The range the four attributes spell, at the width of `umin`; null attributes give nothing.
std::optional<ConstantIntRanges> rangeFromAttributes(IntegerAttr umin, IntegerAttr umax, IntegerAttr smin,
                                                     IntegerAttr smax) {
  // A partial set of attributes counts as no range, since all four limits are needed to build one.
  if (!umin || !umax || !smin || !smax) return std::nullopt;
  unsigned width = umin.getValue().getBitWidth();
  // The four limits of a range must have one width, so the other attributes are brought to that of
  // `umin`. Widening copies the sign bit: an 8-bit -1 becomes a 16-bit -1.
  auto at = [&](IntegerAttr attr) { return attr.getValue().sextOrTrunc(width); };
  return ConstantIntRanges(at(umin), at(umax), at(smin), at(smax));
}
} // namespace

void WithBoundsOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  if (auto range = rangeFromAttributes(getUminAttr(), getUmaxAttr(), getSminAttr(), getSmaxAttr()))
    setResultRange(getOutput(), *range);
}

void JoinOp::inferResultRanges(ArrayRef<ConstantIntRanges> argRanges, SetIntRangeFn setResultRange) {
  // The result is the smallest range covering the inputs: unsigned [0, 3] and [10, 20] join to [0,
  // 20], which also admits the gap from 4 to 9. Without operands, or when widths differ, no range
  // is set, as a union needs equal widths.
  if (argRanges.empty()) return;
  ConstantIntRanges joined = argRanges.front();
  for (const ConstantIntRanges &range : argRanges.drop_front()) {
    if (range.getBitWidth() != joined.getBitWidth()) return;
    joined = joined.rangeUnion(range);
  }
  setResultRange(getOutput(), joined);
}

void RegionWithBoundsOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  std::optional<ConstantIntRanges> range =
      rangeFromAttributes(getUminAttr(), getUmaxAttr(), getSminAttr(), getSmaxAttr());
  Region &body = getOperation()->getRegion(0);
  // `front()` below needs a block, so an empty region is left alone.
  if (!range || body.empty()) return;
  // The range goes to the entry block's arguments, the same one for each, and not to the
  // operation's results.
  for (BlockArgument argument : body.front().getArguments()) setResultRange(argument, *range);
}

//===----------------------------------------------------------------------===//
// Value bounds
//===----------------------------------------------------------------------===//

void BoundedOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  // The comparison operators on `cstr.bound(value)` add a constraint to the set; they do not
  // compute a truth value. Both limits are inclusive, and either may be absent, leaving that side
  // open.
  if (IntegerAttr lower = getLowerAttr()) cstr.bound(value) >= lower.getValue().getSExtValue();
  if (IntegerAttr upper = getUpperAttr()) cstr.bound(value) <= upper.getValue().getSExtValue();
}

LogicalResult LinearOp::verify() {
  // Coefficients pair with operands by position, so the counts have to agree.
  if (getCoefficients().size() != getOperation()->getNumOperands())
    return emitOpError() << "has " << getOperation()->getNumOperands() << " operands but "
                         << getCoefficients().size() << " coefficients";
  return success();
}

void LinearOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  ArrayRef<int64_t> coefficients = getCoefficients();
  // The loop below reads one operand per coefficient, so the count is checked again for an
  // operation that has not been verified.
  if (coefficients.size() != getOperation()->getNumOperands()) return;
  // The sum starts from the constant. With constant 5 and coefficients 2 and 3, the value is
  // constrained to equal `5 + a * 2 + b * 3`. With no operands it equals the constant.
  AffineExpr sum = cstr.getExpr(int64_t(getConstant()));
  for (unsigned i = 0; i < coefficients.size(); ++i)
    sum = sum + cstr.getExpr(getOperation()->getOperand(i)) * coefficients[i];
  cstr.bound(value) == sum;
}

void ShapedOp::populateBoundsForShapedValueDim(Value value, int64_t dim, ValueBoundsConstraintSet &cstr) {
  auto shaped = dyn_cast<ShapedType>(value.getType());
  // A static dimension gets no constraint here, since its size is already in the type and no
  // operand stands for it.
  if (!shaped || !shaped.hasRank() || dim < 0 || dim >= shaped.getRank() || !shaped.isDynamicDim(unsigned(dim)))
    return;
  // The position of this dimension among the dynamic ones picks the operand.
  unsigned position = 0;
  // In `memref<?x4x?xf64>`, dimension 2 has one dynamic dimension before it, so its size is
  // operand 1; dimension 0 takes operand 0.
  for (int64_t d = 0; d < dim; ++d) position += shaped.isDynamicDim(unsigned(d)) ? 1 : 0;
  // With too few operands the dimension stays unconstrained, which keeps the access below within
  // range.
  if (position >= getOperation()->getNumOperands()) return;
  cstr.bound(value)[dim] == getOperation()->getOperand(position);
}

void BoundedRegionOp::populateBoundsForIndexValue(Value value, ValueBoundsConstraintSet &cstr) {
  auto argument = dyn_cast<BlockArgument>(value);
  Region &body = getOperation()->getRegion(0);
  // Only arguments of the entry block are bounded; results and arguments of later blocks get no
  // constraint.
  if (!argument || body.empty() || argument.getOwner() != &body.front()) return;
  // The range is half-open, like that of a loop counter: with operand 0 equal to 8, the argument
  // lies between 0 and 7.
  cstr.bound(value) >= 0;
  cstr.bound(value) < getOperation()->getOperand(0);
}

} // namespace zuvo::test

#include "TestOps.cpp.inc"
