// The text of gpu.barrier: the named, memfence and scope clauses in any order, each at most
// once, printed back in that fixed order.

#include "gpu/collectives/BarrierOps.h"

#include "gpu/kernel/ParsedAttrChecks.h"

#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

namespace {
// Reads and writes the clause form of gpu.barrier. The parser loops over optional keywords,
// storing memfence and scope straight into the properties while it collects the named operand and
// its type; the attribute dictionary follows, and the operand is resolved last. One flag per
// clause turns a repetition into an error reported at the operation's name. The printer leaves out
// what is absent or at workgroup scope, so its text can be shorter than what was parsed.
ParseResult reportRepeatedClause(OpAsmParser &parser, StringRef clause) {
  return parser.emitError(parser.getNameLoc())
         << "`" << clause << "` clause can appear at most once in the expansion of the oilist directive";
}

/// `( [operand] : [type] )`; either part may be missing.
ParseResult parseNamedClause(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                             SmallVectorImpl<Type> &types, SMLoc &operandLoc) {
  // The parentheses and the colon are required even when both parts are missing, so `named(:)`
  // parses and leaves both lists empty.
  if (parser.parseLParen()) return failure();
  operandLoc = parser.getCurrentLocation();
  OpAsmParser::UnresolvedOperand operand;
  OptionalParseResult parsedOperand = parser.parseOptionalOperand(operand);
  // An optional parse has three outcomes: no value means nothing was there and is fine, a value
  // holding failure means a malformed operand, and a value holding success means one was read.
  if (parsedOperand.has_value()) {
    if (failed(*parsedOperand)) return failure();
    operands.push_back(operand);
  }
  if (parser.parseColon()) return failure();
  Type type;
  OptionalParseResult parsedType = parser.parseOptionalType(type);
  if (parsedType.has_value()) {
    if (failed(*parsedType)) return failure();
    types.push_back(type);
  }
  return parser.parseRParen();
}
} // namespace

ParseResult BarrierOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &properties = result.getOrAddProperties<Properties>();
  SmallVector<OpAsmParser::UnresolvedOperand, 1> operands;
  SmallVector<Type, 1> types;
  SMLoc operandLoc = parser.getCurrentLocation();
  bool seenNamed = false, seenMemfence = false, seenScope = false;
  // Each round consumes one clause and starts again, which is what allows any order; the first
  // token that is none of the three keywords ends the loop.
  while (true) {
    if (succeeded(parser.parseOptionalKeyword("named"))) {
      if (seenNamed) return reportRepeatedClause(parser, "named");
      seenNamed = true;
      if (parseNamedClause(parser, operands, types, operandLoc)) return failure();
      continue;
    }
    if (succeeded(parser.parseOptionalKeyword("memfence"))) {
      if (seenMemfence) return reportRepeatedClause(parser, "memfence");
      seenMemfence = true;
      ArrayAttr spaces;
      OptionalParseResult parsed = parser.parseOptionalAttribute(spaces);
      if (parsed.has_value() && failed(*parsed)) return failure();
      // A bare `memfence` leaves the property unset, the same as no clause, whereas `memfence []`
      // stores an empty list.
      if (spaces) properties.address_spaces = spaces;
      continue;
    }
    if (succeeded(parser.parseOptionalKeyword("scope"))) {
      if (seenScope) return reportRepeatedClause(parser, "scope");
      seenScope = true;
      BarrierScopeAttr scope;
      if (parser.parseCustomAttributeWithFallback(scope)) return failure();
      if (scope) properties.scope = scope;
      continue;
    }
    break;
  }
  if (parseCheckedAttrDict<BarrierOp>(parser, result, false)) return failure();
  // A type without an operand names no barrier.
  if (operands.empty()) return success();
  // The lists must match in length here: an operand written without its type arrives as one
  // operand against zero types and fails to resolve.
  return parser.resolveOperands(operands, types, operandLoc, result.operands);
}

void BarrierOp::print(OpAsmPrinter &printer) {
  if (Value namedBarrier = getNamedBarrier()) {
    printer << " named(";
    printer.printOperand(namedBarrier);
    printer << " : " << namedBarrier.getType() << ")";
  }
  if (std::optional<ArrayAttr> spaces = getAddressSpaces()) {
    printer << " memfence ";
    printer.printAttributeWithoutType(*spaces);
  }
  // Workgroup scope is left unprinted, so text without a scope clause has to keep meaning
  // workgroup.
  if (BarrierScope scope = getScope(); scope != BarrierScope::Workgroup) {
    printer << " scope ";
    printer.printStrippedAttrOrType(BarrierScopeAttr::get(getContext(), scope));
  }
  // The two properties written as clauses are withheld from the dictionary; otherwise they would
  // appear twice in the text.
  printer.printOptionalAttrDict(getOperation(), {"address_spaces", "scope"});
}

} // namespace zuvo::gpu
