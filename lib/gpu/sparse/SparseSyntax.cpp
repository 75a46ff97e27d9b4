// The custom directives of the sparse operations' text.

#include "gpu/sparse/SparseSyntax.h"

#include "gpu/GPUAsyncDependencies.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OptionalTypeList.h"

#include "wrax/ADT/STLExtras.h"

namespace zuvo::gpu {

namespace {

/// `{`, an attribute of class `AttrT` (its bare keyword or a full attribute), `}`.
template <typename AttrT> ParseResult parseBracedEnum(OpAsmParser &parser, AttrT &result) {
  // Parsing stops at the first step that fails, because each result converts to true on failure.
  // If the opening brace is missing, `result` is never touched.
  return failure(parser.parseLBrace() || parser.parseCustomAttributeWithFallback(result) || parser.parseRBrace());
}

template <typename AttrT> void printBracedEnum(OpAsmPrinter &printer, AttrT attr) {
  printer.getStream() << "{";
  if (attr) printer.printStrippedAttrOrType(attr);
  printer.getStream() << "}";
}

// Shared body of both parseAsyncDependenciesAndFlag overloads, with the flag's type choosing the
// attribute class to read. The dependencies come first in the text, so they must be consumed
// before the brace is expected.
template <typename AttrT>
ParseResult parsePrefixAndFlag(OpAsmParser &parser, Type &asyncTokenType,
                               SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies, AttrT &flag) {
  return failure(parseAsyncDependencies(parser, asyncTokenType, asyncDependencies) || parseBracedEnum(parser, flag));
}

} // namespace

ParseResult parseAsyncDependenciesAndFlag(OpAsmParser &parser, Type &asyncTokenType,
                                          SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies,
                                          Prune2To4SpMatFlagAttr &flag) {
  return parsePrefixAndFlag(parser, asyncTokenType, asyncDependencies, flag);
}

ParseResult parseAsyncDependenciesAndFlag(OpAsmParser &parser, Type &asyncTokenType,
                                          SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies,
                                          SpGEMMWorkEstimationOrComputeKindAttr &flag) {
  return parsePrefixAndFlag(parser, asyncTokenType, asyncDependencies, flag);
}

void printAsyncDependenciesAndFlag(OpAsmPrinter &printer, Operation *op, Type asyncTokenType,
                                   OperandRange asyncDependencies, Prune2To4SpMatFlagAttr flag) {
  printAsyncDependencies(printer, op, asyncTokenType, asyncDependencies);
  // A missing flag is written out as PruneAndCheck, so the text names the mode explicitly. `flag`
  // is a by-value parameter, so the operation itself is not changed. Building the attribute needs
  // the operation's context; with a null `op` the braces stay empty.
  if (!flag && op) flag = Prune2To4SpMatFlagAttr::get(op->getContext(), Prune2To4SpMatFlag::PruneAndCheck);
  printBracedEnum(printer, flag);
}

// Unlike the prune overload, this one substitutes no default for a null flag.
void printAsyncDependenciesAndFlag(OpAsmPrinter &printer, Operation *op, Type asyncTokenType,
                                   OperandRange asyncDependencies, SpGEMMWorkEstimationOrComputeKindAttr flag) {
  printAsyncDependencies(printer, op, asyncTokenType, asyncDependencies);
  printBracedEnum(printer, flag);
}

ParseResult parseOperandWithMode(OpAsmParser &parser, OpAsmParser::UnresolvedOperand &operand,
                                 TransposeModeAttr &mode) {
  if (parser.parseOperand(operand, /*allowResultNumber=*/true)) return failure();
  // The mode is optional: without a brace the operand alone is a complete parse, and `mode` keeps
  // the value it came in with. Once a brace is open, both a mode and the closing brace are
  // required.
  if (failed(parser.parseOptionalLBrace())) return success();
  return failure(parser.parseCustomAttributeWithFallback(mode) || parser.parseRBrace());
}

void printOperandWithMode(OpAsmPrinter &printer, Operation *, Value operand, TransposeModeAttr mode) {
  printer.printOperand(operand);
  // A null mode and NonTranspose print alike, as the bare operand, so the text does not tell them
  // apart. Other modes follow the operand in braces, the form parseOperandWithMode reads.
  if (mode && mode.getValue() != TransposeMode::NonTranspose) printBracedEnum(printer, mode);
}

ParseResult parseOperandListOrEmpty(OpAsmParser &parser,
                                    SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands) {
  // No delimiter surrounds the list, so an empty one leaves no trace in the text.
  return parser.parseOperandList(operands, OpAsmParser::Delimiter::None, /*allowResultNumber=*/true);
}

void printOperandListOrEmpty(OpAsmPrinter &printer, Operation *, OperandRange operands) {
  printer.printOperands(operands);
}

ParseResult parseTypeListOrEmpty(OpAsmParser &parser, SmallVectorImpl<Type> &types) {
  return parseOptionalTypeList(parser, types);
}

void printTypeListOrEmpty(OpAsmPrinter &printer, Operation *, TypeRange types) {
  // Commas go only between types: one type prints bare, and an empty range prints nothing.
  wrax::interleaveComma(types, printer.getStream(), [&](Type type) { printer.printType(type); });
}

} // namespace zuvo::gpu
