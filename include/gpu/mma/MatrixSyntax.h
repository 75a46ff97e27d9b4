#ifndef GPU_MMA_MATRIXSYNTAX_H
#define GPU_MMA_MATRIXSYNTAX_H

// The irregular pieces of the textual forms of the warp-level matrix operations, used as
// `custom<Name>(...)` directives of their declared syntax:
//   IndexedOperand      `%m[%i, %j]`: an operand and its bracketed indices, with no space between
//   MatrixOfScalar      a fragment type, which also gives the type of the scalar it is made of

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

ParseResult parseIndexedOperand(OpAsmParser &parser, OpAsmParser::UnresolvedOperand &operand,
                                SmallVectorImpl<OpAsmParser::UnresolvedOperand> &indices);
void printIndexedOperand(OpAsmPrinter &printer, Operation *op, Value operand, OperandRange indices);

/// Reads any type; one that is not a fragment is reported at the operation name as
/// "'res' must be MMAMatrix type, but got <type>". `scalarType` becomes its element type.
ParseResult parseMatrixOfScalar(OpAsmParser &parser, Type &matrixType, Type &scalarType);
void printMatrixOfScalar(OpAsmPrinter &printer, Operation *op, Type matrixType, Type scalarType);

} // namespace zuvo::gpu

#endif // GPU_MMA_MATRIXSYNTAX_H
