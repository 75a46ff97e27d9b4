/*
 * Parses the optional and repeated pieces of an operation's textual syntax, then matches operands
 * with types. The group parsers append unresolved operands to the caller's list, and an absent
 * optional piece counts as success. Types come either from the text or from a list already at
 * hand, with a null type standing for an absent one. The last step accepts one operand with a
 * type, or neither, and reports anything else.
 */
#include "zuvo/IR/OpGenSyntax.h"

namespace zuvo::opgen {

OptionalParseResult parseOptionalOperandGroup(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                                              bool variadic) {
  OpAsmParser::UnresolvedOperand operand;
  OptionalParseResult first = parser.parseOptionalOperand(operand);
  // No value means that no operand was there, while a value holding failure means that parsing one
  // went wrong. Both go back to the caller unchanged.
  if (!first.has_value() || failed(*first)) return first;
  operands.push_back(operand);
  if (!variadic) return ParseResult(success());
  while (succeeded(parser.parseOptionalComma())) {
    if (parser.parseOperand(operand)) return ParseResult(failure());
    operands.push_back(operand);
  }
  return ParseResult(success());
}

ParseResult parseOperandGroup(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                              bool variadic, bool required) {
  if (required) {
    OpAsmParser::UnresolvedOperand operand;
    if (parser.parseOperand(operand)) return failure();
    operands.push_back(operand);
    if (!variadic) return success();
    while (succeeded(parser.parseOptionalComma())) {
      if (parser.parseOperand(operand)) return failure();
      operands.push_back(operand);
    }
    return success();
  }
  OptionalParseResult parsed = parseOptionalOperandGroup(parser, operands, variadic);
  // Absence turns into success here, so the caller can notice it only by operands not having
  // grown.
  return parsed.has_value() ? *parsed : ParseResult(success());
}

ParseResult parseOptionalTypeOf(AsmParser &parser, Type &type) {
  OptionalParseResult parsed = parser.parseOptionalType(type);
  return parsed.has_value() ? *parsed : ParseResult(success());
}

ParseResult takeTypeOf(AsmParser &parser, SMLoc loc, ArrayRef<Type> types, Type &type, bool optional) {
  if (types.size() == 1) {
    type = types.front();
    return success();
  }
  // type is left untouched here, so it must come in null for resolveOptionalOperand to read it as
  // absent.
  if (types.empty() && optional) return success();
  InFlightDiagnostic diag = parser.emitError(loc, "expected ");
  diag << (optional ? "at most 1 type" : "1 type") << ", but found " << types.size();
  return diag;
}

ParseResult resolveOptionalOperand(OpAsmParser &parser, ArrayRef<OpAsmParser::UnresolvedOperand> operands, Type type,
                                   SMLoc loc, SmallVectorImpl<Value> &result) {
  if (operands.empty() && !type) return success();
  if (operands.size() == 1 && type) return parser.resolveOperand(operands.front(), type, result);
  InFlightDiagnostic diag = parser.emitError(loc, "number of operands and types do not match: got ");
  diag << operands.size() << " operands and " << (type ? 1 : 0) << " types";
  return diag;
}

} // namespace zuvo::opgen
