/*
 * Reads and writes the two operand lists of an allocation: the dynamic sizes in parentheses, which
 * are written even when empty, then the symbol operands in square brackets, which may be absent.
 */
#include "gpu/memory/MemoryOpSyntax.h"

#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

ParseResult parseAllocSizes(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &dynamicSizes,
                            SmallVectorImpl<OpAsmParser::UnresolvedOperand> &symbolOperands) {
  if (parser.parseOperandList(dynamicSizes, OpAsmParser::Delimiter::Paren)) return failure();
  return parser.parseOperandList(symbolOperands, OpAsmParser::Delimiter::OptionalSquare);
}

void printAllocSizes(OpAsmPrinter &printer, Operation *, OperandRange dynamicSizes, OperandRange symbolOperands) {
  printer << "(";
  printer.printOperands(dynamicSizes);
  printer << ")";
  // An empty symbol list prints no brackets, which the optional delimiter of the parser accepts.
  if (symbolOperands.empty()) return;
  printer << "[";
  printer.printOperands(symbolOperands);
  printer << "]";
}

} // namespace zuvo::gpu
