/*
 * Defines a test dialect and the text form of an operation that chains the sparse directives, so
 * that each can be exercised without a real sparse operation. Parsing gathers operands unresolved,
 * since their types come later in the text, and resolves them at the end. Printing emits the same
 * pieces in the same order, so the two must change together.
 */
#include "SparseSyntaxTestOps.h"

#include "gpu/GPUDialect.h"
#include "gpu/GPUTypes.h"
#include "gpu/sparse/SparseSyntax.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"

namespace zuvo::gpu::sparsesyntaxtest {

SparseSyntaxTestDialect::SparseSyntaxTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<SparseSyntaxTestDialect>()) {
  // The operation's operand types belong to the GPU dialect, which must be loaded in the context
  // before parsing can build them.
  context->getOrLoadDialect<GPUDialect>();
  opgen::registerOperations(*this, SparseSyntaxTestOpsList{});
}

// The directives in the order of the text, as the generated syntax calls them.
ParseResult GlueOp::parse(OpAsmParser &parser, OperationState &state) {
  Type tokenType, dataType;
  SmallVector<OpAsmParser::UnresolvedOperand, 2> dependencies, sizes;
  SmallVector<Type, 2> sizeTypes;
  OpAsmParser::UnresolvedOperand matrix, data;
  Properties &properties = state.getOrAddProperties<Properties>();
  if (parseAsyncDependenciesAndFlag(parser, tokenType, dependencies, properties.flag) ||
      parseOperandWithMode(parser, matrix, properties.mode) || parser.parseComma() || parser.parseOperand(data))
    return failure();
  // Sizes are optional: the first token that is not a comma ends the list, possibly with none
  // read.
  while (succeeded(parser.parseOptionalComma()))
    if (parser.parseOperand(sizes.emplace_back())) return failure();
  if (parser.parseColon() || parser.parseType(dataType) || parser.parseColon() ||
      parseTypeListOrEmpty(parser, sizeTypes) || parser.parseKeyword("end"))
    return failure();
  // Must follow the order in which operands are resolved below: two dependencies and one size give
  // {2, 1, 1, 1}.
  properties.operandSegmentSizes = {int32_t(dependencies.size()), 1, 1, int32_t(sizes.size())};
  // The type stays null without async, and then no result is added.
  if (tokenType) state.addTypes(tokenType);
  return failure(parser.resolveOperands(dependencies, AsyncTokenType::get(parser.getContext()), state.operands) ||
                 parser.resolveOperand(matrix, SparseSpMatHandleType::get(parser.getContext()), state.operands) ||
                 parser.resolveOperand(data, dataType, state.operands) ||
                 parser.resolveOperands(sizes, sizeTypes, parser.getCurrentLocation(), state.operands));
}

void GlueOp::print(OpAsmPrinter &printer) {
  Value token = getAsyncToken();
  printer << " ";
  printAsyncDependenciesAndFlag(printer, getOperation(), token ? token.getType() : Type(), getAsyncDependencies(),
                                getFlagAttr());
  printer << " ";
  printOperandWithMode(printer, getOperation(), getMatrix(), getModeAttr());
  printer << ", ";
  printer.printOperand(getData());
  for (Value size : getSizes()) {
    printer << ", ";
    printer.printOperand(size);
  }
  printer << " : ";
  printer.printType(getData().getType());
  // With no sizes, this trailing space and the one before "end" meet, giving ":  end".
  printer << " : ";
  printTypeListOrEmpty(printer, getOperation(), getSizes().getTypes());
  printer << " end";
}

} // namespace zuvo::gpu::sparsesyntaxtest

#include "SparseSyntaxTestOps.cpp.inc"
