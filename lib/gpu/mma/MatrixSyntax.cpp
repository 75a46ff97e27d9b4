#include "gpu/mma/MatrixSyntax.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu {

namespace {
/// A type of class `TypeT`, read with the framework's typed parser, stored as a plain type.
template <typename TypeT> ParseResult parseTypeOfClass(OpAsmParser &parser, Type &type) {
  TypeT typed;
  if (parser.parseType(typed)) return failure();
  type = typed;
  return success();
}
} // namespace

ParseResult parseIndexedOperand(OpAsmParser &parser, OpAsmParser::UnresolvedOperand &operand,
                                SmallVectorImpl<OpAsmParser::UnresolvedOperand> &indices) {
  if (parser.parseOperand(operand)) return failure();
  return parser.parseOperandList(indices, AsmParser::Delimiter::Square);
}

void printIndexedOperand(OpAsmPrinter &printer, Operation *, Value operand, OperandRange indices) {
  printer.printOperand(operand);
  printer.getStream() << "[";
  printer.printOperands(indices);
  printer.getStream() << "]";
}

ParseResult parseMatrixFragmentType(OpAsmParser &parser, Type &type) {
  return parseTypeOfClass<MMAMatrixType>(parser, type);
}

void printMatrixFragmentType(OpAsmPrinter &printer, Operation *, Type type) { printer.printType(type); }

ParseResult parseRankedMemRefType(OpAsmParser &parser, Type &type) {
  return parseTypeOfClass<MemRefType>(parser, type);
}

void printRankedMemRefType(OpAsmPrinter &printer, Operation *, Type type) { printer.printType(type); }

ParseResult parseMatrixOfScalar(OpAsmParser &parser, Type &matrixType, Type &scalarType) {
  if (parser.parseType(matrixType)) return failure();
  auto matrix = dyn_cast<MMAMatrixType>(matrixType);
  if (!matrix) return parser.emitError(parser.getNameLoc()) << "'res' must be MMAMatrix type, but got " << matrixType;
  scalarType = matrix.getElementType();
  return success();
}

void printMatrixOfScalar(OpAsmPrinter &printer, Operation *, Type matrixType, Type) {
  printer.printType(matrixType);
}

} // namespace zuvo::gpu
