/*
 * Holds the paired parsers and printers for two pieces of matrix syntax: an operand with its
 * indices in brackets, and a fragment type that also settles a scalar type.
 */
#include "gpu/mma/MatrixSyntax.h"

#include "gpu/GPUTypes.h"

namespace zuvo::gpu {

ParseResult parseIndexedOperand(OpAsmParser &parser, OpAsmParser::UnresolvedOperand &operand,
                                SmallVectorImpl<OpAsmParser::UnresolvedOperand> &indices) {
  if (parser.parseOperand(operand)) return failure();
  return parser.parseOperandList(indices, AsmParser::Delimiter::Square);
}

// The brackets are printed even without indices, because the parser requires them.
void printIndexedOperand(OpAsmPrinter &printer, Operation *, Value operand, OperandRange indices) {
  printer.printOperand(operand);
  printer.getStream() << "[";
  printer.printOperands(indices);
  printer.getStream() << "]";
}

// The scalar type is not in the text but is taken from the fragment, so a fragment of f32 gives
// f32.
ParseResult parseMatrixOfScalar(OpAsmParser &parser, Type &matrixType, Type &scalarType) {
  if (parser.parseType(matrixType)) return failure();
  auto matrix = dyn_cast<MMAMatrixType>(matrixType);
  if (!matrix) return parser.emitError(parser.getNameLoc()) << "'res' must be MMAMatrix type, but got " << matrixType;
  scalarType = matrix.getElementType();
  return success();
}

// The scalar type is dropped since parsing recovers it.
void printMatrixOfScalar(OpAsmPrinter &printer, Operation *, Type matrixType, Type) {
  printer.printType(matrixType);
}

} // namespace zuvo::gpu
