#ifndef ZUVO_TEST_TESTSYNTAXDIRECTIVES_H
#define ZUVO_TEST_TESTSYNTAXDIRECTIVES_H

// The custom directives of the test dialect's declarative syntaxes: the gpu dialect's async
// directive, and `<keyword>` for a string attribute.

#include "gpu/GPUAsyncDependencies.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo {
class OpAsmPrinter;
class Operation;

namespace test {

using gpu::parseAsyncDependencies;
using gpu::printAsyncDependencies;

/// `<keyword>`, stored as a string attribute.
ParseResult parseAngled(OpAsmParser &parser, StringAttr &label);
void printAngled(OpAsmPrinter &printer, Operation *op, StringAttr label);

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTSYNTAXDIRECTIVES_H
