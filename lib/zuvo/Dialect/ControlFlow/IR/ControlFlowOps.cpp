/*
 * Implements the control-flow dialect: an unconditional branch and a two-way conditional branch,
 * each with building, parsing, printing and successor queries. A branch keeps its target blocks as
 * successors and the values it forwards to them as ordinary operands. The conditional form stores
 * everything in one operand list, so its builder and parser must also record segment sizes that
 * tell the accessors where each group begins.
 */
#include "zuvo/Dialect/ControlFlow/IR/ControlFlowOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::cf {

ControlFlowDialect::ControlFlowDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ControlFlowDialect>()) {
  opgen::registerOperations(*this, ControlFlowOpsList{});
}

void registerControlFlowDialect(DialectRegistry &registry) { registry.insert<ControlFlowDialect>(); }

//===----------------------------------------------------------------------===//
// cf.br
//===----------------------------------------------------------------------===//

void BranchOp::build(OpBuilder &, OperationState &state, Block *dest, ValueRange destOperands) {
  state.addOperands(destOperands);
  state.addSuccessors(dest);
}

// The index is ignored because there is a single successor, and all operands are forwarded to it.
SuccessorOperands BranchOp::getSuccessorOperands(unsigned) { return SuccessorOperands(getDestOperandsMutable()); }

// The target does not depend on operand values, so the answer is known even without constants.
Block *BranchOp::getSuccessorForOperands(ArrayRef<Attribute>) { return getOperation()->getSuccessor(0); }

ParseResult BranchOp::parse(OpAsmParser &parser, OperationState &result) {
  Block *dest = nullptr;
  SmallVector<Value, 4> operands;
  // The forwarded operands arrive as resolved values, which is why they can be added directly with
  // no separate resolve step.
  if (parser.parseSuccessorAndUseList(dest, operands) || parser.parseOptionalAttrDict(result.attributes))
    return failure();
  result.addSuccessors(dest);
  result.addOperands(operands);
  return success();
}

void BranchOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printSuccessorAndUseList(getOperation()->getSuccessor(0), getOperation()->getOperands());
  printer.printOptionalAttrDict(getOperation());
}

//===----------------------------------------------------------------------===//
// cf.cond_br
//===----------------------------------------------------------------------===//

void CondBranchOp::build(OpBuilder &, OperationState &state, Value condition, Block *trueDest,
                         ValueRange trueOperands, Block *falseDest, ValueRange falseOperands) {
  // The order condition, true operands, false operands is fixed: the segment sizes below describe
  // the list by position. With two true operands and one false operand they are {1, 2, 1}.
  state.addOperands(condition);
  state.addOperands(trueOperands);
  state.addOperands(falseOperands);
  state.addSuccessors(trueDest);
  state.addSuccessors(falseDest);
  auto &properties = state.getOrAddProperties<Properties>();
  properties.operandSegmentSizes = {1, int32_t(trueOperands.size()), int32_t(falseOperands.size())};
}

SuccessorOperands CondBranchOp::getSuccessorOperands(unsigned index) {
  // Index 0 is the true destination, and any other index is treated as the false one.
  return SuccessorOperands(index == 0 ? getTrueDestOperandsMutable() : getFalseDestOperandsMutable());
}

Block *CondBranchOp::getSuccessorForOperands(ArrayRef<Attribute> operands) {
  // Known only for a constant condition.
  auto condition = operands.empty() ? IntegerAttr() : dyn_cast_or_null<IntegerAttr>(operands.front());
  // Null means that the target is undecided. It is returned for an empty list, for a null entry
  // and for a condition that is not an integer attribute.
  if (!condition) return nullptr;
  return getOperation()->getSuccessor(condition.getValue().isZero() ? 1 : 0);
}

ParseResult CondBranchOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand condition;
  Block *trueDest = nullptr, *falseDest = nullptr;
  SmallVector<Value, 4> trueOperands, falseOperands;
  Type i1 = parser.getBuilder().getIntegerType(1);
  // Resolving the condition appends it to result.operands at once, so it comes first. The
  // forwarded values are held in separate lists until the whole syntax has parsed, then added in
  // the same order as in build.
  if (parser.parseOperand(condition) || parser.resolveOperand(condition, i1, result.operands) ||
      parser.parseComma() || parser.parseSuccessorAndUseList(trueDest, trueOperands) || parser.parseComma() ||
      parser.parseSuccessorAndUseList(falseDest, falseOperands) || parser.parseOptionalAttrDict(result.attributes))
    return failure();
  result.addOperands(trueOperands);
  result.addOperands(falseOperands);
  result.addSuccessors(trueDest);
  result.addSuccessors(falseDest);
  // The sizes are rebuilt from the parsed lists, as the textual form does not carry them.
  auto &properties = result.getOrAddProperties<Properties>();
  properties.operandSegmentSizes = {1, int32_t(trueOperands.size()), int32_t(falseOperands.size())};
  return success();
}

void CondBranchOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(getCondition());
  printer << ", ";
  printer.printSuccessorAndUseList(getOperation()->getSuccessor(0), getTrueDestOperands());
  printer << ", ";
  printer.printSuccessorAndUseList(getOperation()->getSuccessor(1), getFalseDestOperands());
  // The segment sizes are hidden because the two printed operand lists already imply them and
  // parse recomputes them.
  printer.printOptionalAttrDict(getOperation(), {"operandSegmentSizes"});
}

} // namespace zuvo::cf

#include "ControlFlowOps.cpp.inc"
