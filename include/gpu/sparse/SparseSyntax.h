#ifndef GPU_SPARSE_SPARSESYNTAX_H
#define GPU_SPARSE_SPARSESYNTAX_H

// The pieces of the sparse operations' text that the declarative syntax writes through custom
// directives, because they are glued to their neighbours or keep their space when empty:
//   custom<AsyncDependenciesAndFlag>   `async [%t]{PRUNE_ONLY}`: the async prefix, then an
//                                      enumeration keyword in braces with no space before them
//   custom<OperandWithMode>            `%a{TRANSPOSE}`: a matrix operand and its transpose mode,
//                                      the braces written only for a mode other than NON_TRANSPOSE
//   custom<OperandListOrEmpty>         a comma-separated operand list that may be empty
//   custom<TypeListOrEmpty>            a comma-separated type list that may be empty
// (an empty list still keeps the space before its place, as every custom directive does).
// Each parser reports its own diagnostic and fails; each printer writes no space before or
// after its text.

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo {
class OpAsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {

/// The async prefix (see parseAsyncDependencies), then `{`, the keyword of `flag`'s class (or a
/// full attribute of that class) and `}`.
ParseResult parseAsyncDependenciesAndFlag(OpAsmParser &parser, Type &asyncTokenType,
                                          SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies,
                                          Prune2To4SpMatFlagAttr &flag);
ParseResult parseAsyncDependenciesAndFlag(OpAsmParser &parser, Type &asyncTokenType,
                                          SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies,
                                          SpGEMMWorkEstimationOrComputeKindAttr &flag);
/// The async prefix directly followed by `{keyword}`. A cleared pruning flag is written as its
/// default, PRUNE_AND_CHECK.
void printAsyncDependenciesAndFlag(OpAsmPrinter &printer, Operation *op, Type asyncTokenType,
                                   OperandRange asyncDependencies, Prune2To4SpMatFlagAttr flag);
void printAsyncDependenciesAndFlag(OpAsmPrinter &printer, Operation *op, Type asyncTokenType,
                                   OperandRange asyncDependencies, SpGEMMWorkEstimationOrComputeKindAttr flag);

/// An operand (a result number allowed), then optionally `{`, a transpose mode and `}`. `mode`
/// is set only when a mode is written.
ParseResult parseOperandWithMode(OpAsmParser &parser, OpAsmParser::UnresolvedOperand &operand,
                                 TransposeModeAttr &mode);
/// The operand, then `{keyword}` unless the mode is NON_TRANSPOSE; a cleared mode reads as
/// NON_TRANSPOSE.
void printOperandWithMode(OpAsmPrinter &printer, Operation *op, Value operand, TransposeModeAttr mode);

/// Operands separated by commas (result numbers allowed), none at all when no operand is next.
ParseResult parseOperandListOrEmpty(OpAsmParser &parser,
                                    SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands);
/// The operands joined by ", "; nothing for an empty list.
void printOperandListOrEmpty(OpAsmPrinter &printer, Operation *op, OperandRange operands);

/// Types separated by commas, none at all when the next token cannot start a type.
ParseResult parseTypeListOrEmpty(OpAsmParser &parser, SmallVectorImpl<Type> &types);
/// The types joined by ", "; nothing for an empty list.
void printTypeListOrEmpty(OpAsmPrinter &printer, Operation *op, TypeRange types);

} // namespace zuvo::gpu

#endif // GPU_SPARSE_SPARSESYNTAX_H
