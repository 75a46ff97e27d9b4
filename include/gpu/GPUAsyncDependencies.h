#ifndef GPU_GPUASYNCDEPENDENCIES_H
#define GPU_GPUASYNCDEPENDENCIES_H

// The async prefix of the asynchronous gpu operations' text, read and written in one place. It
// stands after the operation name and takes four forms:
//   (nothing)     no token result, no dependencies
//   async         a token result, no dependencies        %t = gpu.wait async
//   async [a, b]  a token result and dependencies        %t = gpu.wait async [%a, %b]
//   [a, b]        dependencies only                      gpu.wait [%a, %b]

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo {
class OpAsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {

/// Reads the async prefix. On the keyword `async`, sets `asyncTokenType` to `!gpu.async.token`
/// (the caller initialises it to null and, when it is set, adds the token result after the
/// operation's fixed results); an operation written with `async` must bind a result name, else
/// "needs to be named when marked 'async'" is reported where the prefix begins. Then reads an
/// optional `[`-enclosed, comma-separated operand list (result numbers such as %t#1 allowed),
/// appending it to `asyncDependencies`, which the caller resolves as tokens.
ParseResult parseAsyncDependencies(OpAsmParser &parser, Type &asyncTokenType,
                                   SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies);

/// Writes the async prefix: "async" when `asyncTokenType` is set (the type of the operation's
/// token result, null when it has none), then, when there are dependencies, one space after
/// "async" and "[%a, %b]". Writes nothing without a token and dependencies. The caller writes
/// the space before the prefix. `op` is not used.
void printAsyncDependencies(OpAsmPrinter &printer, Operation *op, Type asyncTokenType,
                            OperandRange asyncDependencies);

} // namespace zuvo::gpu

#endif // GPU_GPUASYNCDEPENDENCIES_H
