/*
 * Gives the arith operations their builders, result types, checks and textual syntax, and decides
 * when a division may be speculated. Builders and parsers both fill an OperationState with
 * operands, properties and result types. The inference methods derive the result type from
 * operands or properties, and `hasInferredResultTypes` compares an existing operation against that
 * same rule. Printing and parsing mirror each other, so a change to one needs the same change in
 * the other. The binary operations share templates and macros, while constant, comparison, select
 * and index cast are written out.
 */
#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::arith {

//===----------------------------------------------------------------------===//
// Dialect and type classes
//===----------------------------------------------------------------------===//

ArithDialect::ArithDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<ArithDialect>()) {
  // An operation has to be in `ArithOpsList` to be registered here.
  opgen::registerOperations(*this, ArithOpsList{});
}

// Makes an `arith.constant` for an attribute, or returns null when this dialect cannot hold it as
// one.
Operation *ArithDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type, Location loc) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  // The new constant takes its result type from the attribute and not from `type`, so a mismatch
  // has to be refused here or the caller would get a value of another type.
  if (!typed || typed.getType() != type || !isa<IntegerAttr, FloatAttr>(value)) return nullptr;
  return ConstantOp::create(builder, loc, typed).getOperation();
}

void registerArithDialect(DialectRegistry &registry) { registry.insert<ArithDialect>(); }

namespace {
// Lets one scalar test serve both shapes: a vector is judged by its element type, anything else by
// itself.
bool isScalarOrVectorOf(Type type, function_ref<bool(Type)> scalar) {
  if (auto vector = dyn_cast<VectorType>(type)) return scalar(vector.getElementType());
  return scalar(type);
}
} // namespace

bool isIntegerLike(Type type) {
  // Signless integers and `index` pass; an integer type with explicit signedness, such as `si32`,
  // does not.
  return isScalarOrVectorOf(type, [](Type t) { return t.isSignlessIntOrIndex(); });
}
bool isFloatLike(Type type) {
  return isScalarOrVectorOf(type, [](Type t) { return isa<FloatType>(t); });
}
bool isBoolLike(Type type) {
  return isScalarOrVectorOf(type, [](Type t) { return t.isSignlessInteger(1); });
}

namespace {
/// i1 of the shape of `type`: a vector of i1 for a vector, i1 otherwise.
Type getBoolLike(Type type) {
  Type i1 = IntegerType::get(type.getContext(), 1);
  // The scalable dimensions are carried over with the shape: `vector<[4]xi32>` gives
  // `vector<[4]xi1>`. Dropping them would give a different type.
  if (auto vector = dyn_cast<VectorType>(type)) return VectorType::get(vector.getShape(), i1, vector.getScalableDims());
  return i1;
}

LogicalResult inferFromOperand(ValueRange operands, unsigned index, SmallVectorImpl<Type> &types) {
  // Inference may be asked with too few operands, so the count is checked before the access and
  // `types` is left untouched on failure.
  if (operands.size() <= index) return failure();
  types.push_back(operands[index].getType());
  return success();
}

/// Whether `op` has exactly the result type `inferFromOperand` gives it: one result, of the type
/// of its operand `index`.
bool hasTypeOfOperand(Operation *op, unsigned index) {
  return op->getNumOperands() > index && op->getNumResults() == 1 &&
         op->getResult(0).getType() == op->getOperand(index).getType();
}

//===----------------------------------------------------------------------===//
// Syntax helpers
//===----------------------------------------------------------------------===//

/// Reads an optional `<name><kw, kw...>` flag set into `bits`.
ParseResult parseOptionalFlags(OpAsmParser &parser, StringRef name, ArrayRef<FlagKeyword> keywords, uint32_t &bits) {
  bits = 0;
  // A missing flag set is not an error; it leaves `bits` at 0.
  if (failed(parser.parseOptionalKeyword(name))) return success();
  if (parser.parseLess()) return failure();
  do {
    // Taken before the keyword is consumed, so that an unknown flag is reported where it stands.
    SMLoc loc = parser.getCurrentLocation();
    StringRef keyword;
    if (parser.parseKeyword(&keyword)) return failure();
    const FlagKeyword *found = nullptr;
    for (const FlagKeyword &candidate : keywords)
      if (candidate.keyword == keyword) found = &candidate;
    if (!found) return parser.emitError(loc, "unknown ") << name << " flag '" << keyword << "'";
    // Flags add up and repeating one changes nothing: `overflow<nsw, nuw>` gives 1 | 2 = 3.
    bits |= found->bits;
  } while (succeeded(parser.parseOptionalComma()));
  return parser.parseGreater();
}

/// Prints ` <name><kw, ...>` for non-zero `bits`, combined keywords first.
void printFlags(OpAsmPrinter &printer, StringRef name, ArrayRef<FlagKeyword> keywords, uint32_t bits) {
  if (bits == 0) return;
  printer << " " << name << "<";
  bool first = true;
  for (const FlagKeyword &candidate : keywords) {
    // A keyword is printed only if all of its bits are still to be printed. So 127 prints as
    // `fast` alone, while 3 fails the test for `fast` and prints as `reassoc, nnan`.
    if ((bits & candidate.bits) != candidate.bits) continue;
    printer << (first ? "" : ", ") << candidate.keyword;
    // Keeps the single keywords from being printed again after a combined one has covered them.
    bits &= ~candidate.bits;
    first = false;
  }
  printer << ">";
}

/// The flag set of an operation: its name in the syntax, keywords and property field.
template <typename OpT> struct FlagSyntax {
  StringRef name;
  // A view of the static tables in the keyword getters, so it stays valid after the function that
  // made this object returns.
  ArrayRef<FlagKeyword> keywords;
  // Null for an operation without flags: parsing and printing then skip the flag set.
  IntegerAttr OpT::Properties::*field = nullptr;
};

/// `%lhs, %rhs [flags] attr-dict : type` of a binary operation whose operands and result share a type.
template <typename OpT> ParseResult parseBinary(OpAsmParser &parser, OperationState &result, FlagSyntax<OpT> flags) {
  OpAsmParser::UnresolvedOperand lhs, rhs;
  Type type;
  uint32_t bits = 0;
  // The operands come before their type in the text, so they are only recorded here and are
  // resolved once the type is known.
  if (parser.parseOperand(lhs) || parser.parseComma() || parser.parseOperand(rhs)) return failure();
  if (flags.field && parseOptionalFlags(parser, flags.name, flags.keywords, bits)) return failure();
  if (parser.parseOptionalAttrDict(result.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(lhs, type, result.operands) || parser.resolveOperand(rhs, type, result.operands))
    return failure();
  // The property is set only for non-zero bits. An operation written without flags thus keeps a
  // null attribute, just like one from `buildBinary`; `overflow<nsw, nuw>` stores 3 as an i32.
  if (flags.field && bits)
    result.getOrAddProperties<typename OpT::Properties>().*flags.field =
        IntegerAttr::get(IntegerType::get(parser.getContext(), 32), int64_t(bits));
  result.addTypes(type);
  return success();
}

// Writes the form that `parseBinary` reads, in the same order.
template <typename OpT> void printBinary(OpT op, OpAsmPrinter &printer, FlagSyntax<OpT> flags) {
  printer << " ";
  printer.printOperand(op->getOperand(0));
  printer << ", ";
  printer.printOperand(op->getOperand(1));
  if (flags.field) {
    IntegerAttr attr = op.getProperties().*flags.field;
    // A null attribute means that no flags were given.
    if (attr) printFlags(printer, flags.name, flags.keywords, uint32_t(attr.getValue().getZExtValue()));
  }
  // The flags were printed in their own syntax, so they are left out of the dictionary. Both names
  // are listed because this template serves integer and float operations alike.
  printer.printOptionalAttrDict(op.getOperation(), {"overflowFlags", "fastmath"});
  printer << " : " << op->getResult(0).getType();
}

template <typename OpT> FlagSyntax<OpT> overflowSyntax() {
  // The member pointer belongs to the properties of one operation, so the syntax object is made
  // per operation type.
  return {"overflow", getOverflowFlagKeywords(), &OpT::Properties::overflowFlags};
}
template <typename OpT> FlagSyntax<OpT> fastMathSyntax() {
  return {"fastmath", getFastMathFlagKeywords(), &OpT::Properties::fastmath};
}

void buildBinary(OperationState &state, Value lhs, Value rhs) {
  state.addOperands({lhs, rhs});
  // The result type is that of the left operand; the right one is expected to have the same type,
  // and this is not checked here.
  state.addTypes(lhs.getType());
}

/// Divisions are speculatable only by a constant divisor that cannot trap: not zero, and for a
/// signed division not -1 (whose quotient of the minimum overflows).
Speculation::Speculatability getDivisionSpeculatability(Value divisor, bool isSigned) {
  APInt value;
  // A divisor that is not known to be constant might be zero at run time, so it counts as not
  // speculatable. A constant 4 passes.
  if (!matchPattern(divisor, m_ConstantInt(&value)) || value.isZero()) return Speculation::NotSpeculatable;
  // Matters only when signed: as an unsigned i8 divisor, all ones is simply 255.
  if (isSigned && value.isAllOnes()) return Speculation::NotSpeculatable;
  return Speculation::Speculatable;
}
} // namespace

//===----------------------------------------------------------------------===//
// Binary operations: builders, result types and syntax
//===----------------------------------------------------------------------===//

// Every binary operation: its builder and result type.
#define ZUVO_ARITH_BINARY(OP)                                                                                \
  void OP::build(OpBuilder &, OperationState &state, Value lhs, Value rhs) { buildBinary(state, lhs, rhs); } \
  LogicalResult OP::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands,          \
                                     DictionaryAttr, OpaqueProperties, RegionRange,                        \
                                     SmallVectorImpl<Type> &inferredReturnTypes) {                         \
    return inferFromOperand(operands, 0, inferredReturnTypes);                                             \
  }                                                                                                        \
  bool OP::hasInferredResultTypes(Operation *op) { return hasTypeOfOperand(op, 0); }
// The ones with flags also their syntax, `%lhs, %rhs overflow<...> : type`; the others declare it.
#define ZUVO_ARITH_FLAGGED_BINARY(OP, SYNTAX)                                                                \
  ZUVO_ARITH_BINARY(OP)                                                                                      \
  ParseResult OP::parse(OpAsmParser &parser, OperationState &result) {                                     \
    return parseBinary<OP>(parser, result, SYNTAX);                                                        \
  }                                                                                                        \
  void OP::print(OpAsmPrinter &printer) { printBinary<OP>(*this, printer, SYNTAX); }

// The second argument is an expression that is evaluated at each parse and print, and it binds the
// operation to its own flag property. Integer operations take overflow flags and float operations
// fast-math flags.
ZUVO_ARITH_FLAGGED_BINARY(AddIOp, overflowSyntax<AddIOp>())
ZUVO_ARITH_FLAGGED_BINARY(SubIOp, overflowSyntax<SubIOp>())
ZUVO_ARITH_FLAGGED_BINARY(MulIOp, overflowSyntax<MulIOp>())
ZUVO_ARITH_FLAGGED_BINARY(ShLIOp, overflowSyntax<ShLIOp>())
ZUVO_ARITH_BINARY(DivUIOp)
ZUVO_ARITH_BINARY(DivSIOp)
ZUVO_ARITH_BINARY(RemUIOp)
ZUVO_ARITH_BINARY(AndIOp)
ZUVO_ARITH_BINARY(OrIOp)
ZUVO_ARITH_BINARY(XOrIOp)
ZUVO_ARITH_BINARY(ShRUIOp)
ZUVO_ARITH_BINARY(ShRSIOp)
ZUVO_ARITH_FLAGGED_BINARY(AddFOp, fastMathSyntax<AddFOp>())
ZUVO_ARITH_FLAGGED_BINARY(MulFOp, fastMathSyntax<MulFOp>())
ZUVO_ARITH_FLAGGED_BINARY(MaximumFOp, fastMathSyntax<MaximumFOp>())
ZUVO_ARITH_FLAGGED_BINARY(MinimumFOp, fastMathSyntax<MinimumFOp>())
#undef ZUVO_ARITH_FLAGGED_BINARY
#undef ZUVO_ARITH_BINARY

Speculation::Speculatability DivUIOp::getSpeculatability() { return getDivisionSpeculatability(getRhs(), false); }
Speculation::Speculatability DivSIOp::getSpeculatability() { return getDivisionSpeculatability(getRhs(), true); }
// A remainder has the same trouble with a zero divisor as the division.
Speculation::Speculatability RemUIOp::getSpeculatability() { return getDivisionSpeculatability(getRhs(), false); }

//===----------------------------------------------------------------------===//
// arith.constant
//===----------------------------------------------------------------------===//

void ConstantOp::build(OpBuilder &, OperationState &state, TypedAttr value) {
  // The result type is read from the value, so the two agree from the start and `value` must not
  // be null.
  state.getOrAddProperties<Properties>().value = value;
  state.addTypes(value.getType());
}

LogicalResult ConstantOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange, DictionaryAttr,
                                           OpaqueProperties properties, RegionRange,
                                           SmallVectorImpl<Type> &inferredReturnTypes) {
  // With no operands to infer from, the type comes from the properties. It fails when there is no
  // record or when the value is null or has no type.
  const auto *record = properties.as<Properties *>();
  auto typed = record ? dyn_cast_or_null<TypedAttr>(record->value) : TypedAttr();
  if (!typed) return failure();
  inferredReturnTypes.push_back(typed.getType());
  return success();
}

bool ConstantOp::hasInferredResultTypes(Operation *op) {
  // Applies the rule of `inferReturnTypes` to the properties the operation already stores, without
  // collecting a type list.
  const auto *record = op->getPropertiesStorage().as<Properties *>();
  auto typed = record ? dyn_cast_or_null<TypedAttr>(record->value) : TypedAttr();
  return typed && op->getNumResults() == 1 && op->getResult(0).getType() == typed.getType();
}

LogicalResult ConstantOp::verify() {
  auto typed = dyn_cast<TypedAttr>(getValueAttr());
  if (!typed) return emitOpError("value must be a typed attribute");
  Type type = getOperation()->getResult(0).getType();
  // Building and parsing both take the result type from the value, so this catches operations that
  // got their types and properties in another way.
  if (typed.getType() != type)
    return emitOpError("value type ") << typed.getType() << " must match the result type " << type;
  // Being typed is not enough: other attributes also have a type, but only integer and float ones
  // are accepted as constants.
  if (!isa<IntegerAttr, FloatAttr>(getValueAttr()) || !(isIntegerLike(type) || isFloatLike(type)))
    return emitOpError("value must be an integer or float attribute");
  return success();
}

ParseResult ConstantOp::parse(OpAsmParser &parser, OperationState &result) {
  SMLoc loc = parser.getCurrentLocation();
  Attribute value;
  // The dictionary comes before the value here, unlike in the other operations. No `: type` is
  // read separately, because it is part of the attribute, as in `7 : i32`.
  if (parser.parseOptionalAttrDict(result.attributes) || parser.parseAttribute(value)) return failure();
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed) return parser.emitError(loc, "expected a typed attribute");
  result.getOrAddProperties<Properties>().value = value;
  result.addTypes(typed.getType());
  return success();
}

void ConstantOp::print(OpAsmPrinter &printer) {
  // The value follows in its own syntax, so it is kept out of the dictionary.
  printer.printOptionalAttrDict(getOperation(), {"value"});
  printer << " " << getValueAttr();
}

// Returns a plain `ConstantOp`; the class only offers a shorter way to create one of type `index`.
ConstantOp ConstantIndexOp::create(OpBuilder &builder, Location loc, int64_t value) {
  return ConstantOp::create(builder, loc, cast<TypedAttr>(builder.getIndexAttr(value)));
}

ConstantOp ConstantIntOp::create(OpBuilder &builder, Location loc, int64_t value, Type type) {
  // The cast requires that the builder made a typed attribute, since the constant takes its result
  // type from it.
  return ConstantOp::create(builder, loc, cast<TypedAttr>(builder.getIntegerAttr(type, value)));
}

ConstantOp ConstantIntOp::create(OpBuilder &builder, Location loc, int64_t value, unsigned width) {
  // Forwards to the overload above with the integer type of that width, so 8 gives an `i8`.
  return create(builder, loc, value, builder.getIntegerType(width));
}

//===----------------------------------------------------------------------===//
// arith.cmpi
//===----------------------------------------------------------------------===//

void CmpIOp::build(OpBuilder &builder, OperationState &state, CmpIPredicate predicate, Value lhs, Value rhs) {
  // Stored as an i64 number, not as an enum: `slt` becomes 2. The parser must build the same
  // attribute, or equal comparisons would differ in their properties.
  state.getOrAddProperties<Properties>().predicate =
      IntegerAttr::get(builder.getIntegerType(64), int64_t(predicate));
  state.addOperands({lhs, rhs});
  // The result has the shape of the operands: i32 gives i1, and `vector<4xi32>` gives
  // `vector<4xi1>`.
  state.addTypes(getBoolLike(lhs.getType()));
}

LogicalResult CmpIOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                       OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  if (operands.empty()) return failure();
  inferredReturnTypes.push_back(getBoolLike(operands[0].getType()));
  return success();
}

// A cheap test that makes no new type. False does not mean that the types are wrong: a correct
// vector comparison gets it too.
bool CmpIOp::hasInferredResultTypes(Operation *op) {
  // Operands of any type but a vector give i1; a vector operand takes the full inference.
  return op->getNumOperands() != 0 && op->getNumResults() == 1 && !isa<VectorType>(op->getOperand(0).getType()) &&
         op->getResult(0).getType().isSignlessInteger(1);
}

LogicalResult CmpIOp::verify() {
  // The stored number can be outside the known predicates, for example 10, and would then have no
  // keyword and no evaluation.
  if (!symbolizeCmpIPredicate(getPredicate())) return emitOpError("predicate ") << getPredicate() << " is unknown";
  Type expected = getBoolLike(getLhs().getType());
  if (getOperation()->getResult(0).getType() != expected)
    return emitOpError("result type must be ") << expected << " for operands of type " << getLhs().getType();
  return success();
}

ParseResult CmpIOp::parse(OpAsmParser &parser, OperationState &result) {
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  OpAsmParser::UnresolvedOperand lhs, rhs;
  Type type;
  if (parser.parseKeyword(&keyword)) return failure();
  std::optional<CmpIPredicate> predicate = symbolizeCmpIPredicate(keyword);
  // `loc` was taken before the keyword was read, so the error points at the keyword itself.
  if (!predicate) return parser.emitError(loc, "unknown comparison predicate '") << keyword << "'";
  if (parser.parseComma() || parser.parseOperand(lhs) || parser.parseComma() || parser.parseOperand(rhs) ||
      parser.parseOptionalAttrDict(result.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(lhs, type, result.operands) || parser.resolveOperand(rhs, type, result.operands))
    return failure();
  result.getOrAddProperties<Properties>().predicate =
      IntegerAttr::get(IntegerType::get(parser.getContext(), 64), int64_t(*predicate));
  // The type in the text is that of the operands; the i1 or vector of i1 of the result is derived
  // from it.
  result.addTypes(getBoolLike(type));
  return success();
}

void CmpIOp::print(OpAsmPrinter &printer) {
  std::optional<CmpIPredicate> predicate = symbolizeCmpIPredicate(getPredicate());
  // Printing must also work on an operation that fails verification, so an unknown number gets a
  // placeholder instead of being dereferenced. The placeholder does not parse back.
  printer << " " << (predicate ? stringifyCmpIPredicate(*predicate) : StringRef("<unknown>")) << ", ";
  printer.printOperand(getLhs());
  printer << ", ";
  printer.printOperand(getRhs());
  printer.printOptionalAttrDict(getOperation(), {"predicate"});
  // The operand type is printed because the result type follows from it, but not the other way
  // round: i1 would not tell i32 from i64.
  printer << " : " << getLhs().getType();
}

//===----------------------------------------------------------------------===//
// arith.select
//===----------------------------------------------------------------------===//

void SelectOp::build(OpBuilder &, OperationState &state, Value condition, Value trueValue, Value falseValue) {
  // The order is relied on elsewhere: type inference takes operand 1, the true value, and the
  // printer writes the operands as they are stored.
  state.addOperands({condition, trueValue, falseValue});
  state.addTypes(trueValue.getType());
}

LogicalResult SelectOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                         OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  // Operand 0 is the condition, whose type says nothing about the result, so the true value at
  // index 1 is used.
  return inferFromOperand(operands, 1, inferredReturnTypes);
}

bool SelectOp::hasInferredResultTypes(Operation *op) { return hasTypeOfOperand(op, 1); }

LogicalResult SelectOp::verify() {
  // A scalar condition selects whole values; a vector condition selects lanes of equal shape.
  Type conditionType = getCondition().getType();
  if (!isa<VectorType>(conditionType)) return success();
  // Values of `vector<4xi32>` need a condition of `vector<4xi1>`. Scalar values give i1 here, so a
  // vector condition over scalars is rejected too.
  if (getBoolLike(getTrueValue().getType()) != conditionType)
    return emitOpError("condition type ") << conditionType << " must be i1 or match the shape of "
                                          << getTrueValue().getType();
  return success();
}

ParseResult SelectOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand condition, trueValue, falseValue;
  Type type;
  if (parser.parseOperand(condition) || parser.parseComma() || parser.parseOperand(trueValue) ||
      parser.parseComma() || parser.parseOperand(falseValue) || parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColonType(type))
    return failure();
  // `: i1, vector<4xi32>` names the condition type first when it is not i1.
  Type conditionType = IntegerType::get(parser.getContext(), 1);
  // Only the comma shows that the type read first belonged to the condition. For `: vector<4xi1>,
  // vector<4xi32>` it moves to `conditionType` and the second becomes the type of the values; for
  // `: i32` the condition stays i1.
  if (succeeded(parser.parseOptionalComma())) {
    conditionType = type;
    if (parser.parseType(type)) return failure();
  }
  // Each call appends to the operand list, so the order of the calls fixes the order of the
  // operands.
  if (parser.resolveOperand(condition, conditionType, result.operands) ||
      parser.resolveOperand(trueValue, type, result.operands) || parser.resolveOperand(falseValue, type, result.operands))
    return failure();
  result.addTypes(type);
  return success();
}

void SelectOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperands(getOperation()->getOperands());
  printer.printOptionalAttrDict(getOperation());
  printer << " : ";
  // Mirrors the parser, which assumes i1 when a single type is given; a vector condition therefore
  // has to be spelled out.
  if (isa<VectorType>(getCondition().getType())) printer << getCondition().getType() << ", ";
  printer << getOperation()->getResult(0).getType();
}

//===----------------------------------------------------------------------===//
// arith.index_cast
//===----------------------------------------------------------------------===//

void IndexCastOp::build(OpBuilder &, OperationState &state, Type resultType, Value in) {
  // The result type cannot be derived from the operand, since an `index` may be cast to integers
  // of different widths, so the caller passes it.
  state.addOperands(in);
  state.addTypes(resultType);
}

LogicalResult IndexCastOp::verify() {
  Type from = getIn().getType(), to = getOperation()->getResult(0).getType();
  auto fromVector = dyn_cast<VectorType>(from), toVector = dyn_cast<VectorType>(to);
  // Either both sides are vectors of equal shape or neither is a vector. The first test makes it
  // enough to ask `fromVector` before both shapes are read.
  if (bool(fromVector) != bool(toVector) || (fromVector && fromVector.getShape() != toVector.getShape()))
    return emitOpError("operand and result must have the same shape");
  // Equal answers mean that both or neither are `index`. So `i32` to `index` passes, while `i32`
  // to `i64` and `index` to `index` are rejected; vectors are judged by their elements.
  if (getElementTypeOrSelf(from).isIndex() == getElementTypeOrSelf(to).isIndex())
    return emitOpError("exactly one of the operand type ") << from << " and the result type " << to
                                                          << " must be index";
  return success();
}

} // namespace zuvo::arith

#include "ArithOps.cpp.inc"
