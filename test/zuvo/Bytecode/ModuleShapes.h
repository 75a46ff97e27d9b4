#ifndef ZUVO_TEST_BYTECODE_MODULESHAPES_H
#define ZUVO_TEST_BYTECODE_MODULESHAPES_H

// Modules of several shapes, large enough for the reader's pool and its windows, as IR text,
// and a way to damage the IR section of a file.

#include "BytecodeTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {

/// `count` functions of `length` straight-line operations each; every fourth one takes a block
/// argument and returns a value, so that functions differ in their templates.
std::string functions(int count, int length, const std::string &indent = "");
/// Functions whose blocks use values before the text defines them.
std::string forwardReferences(int count, int length);
/// Kernel modules, each with kernels, and a host function launching them.
std::string kernelModules(int count, int length);
/// Isolated operations inside functions and inside nested modules: the bodies read apart are
/// the innermost ones, and what holds them is read in order.
std::string nestedIsolated(int count, int length);
/// One module holding many small modules of small functions, small functions and empty
/// modules, and with `withValues` operations that define and use values of the module's block
/// between them: most of what is read lies one level below the top, in small pieces.
std::string smallPiecesInOneModule(int count, bool withValues = false);
/// Functions whose operations start at columns that move by a little (one byte of column
/// move), by a lot (several bytes) or not at all from one to the next.
std::string varyingColumns(int count, int length);

/// Modules of many isolated operations, as text: `count` functions of `ops` additions each,
/// with a constant, a discardable attribute and a branch to a second block.
std::string manyFunctions(int count, int ops);
/// Isolated operations inside isolated operations: modules of functions, functions holding
/// regions of unregistered operations, and operations of many results, whose templates are not
/// shared; with an operation without regions between the modules.
std::string isolatedInIsolated(int count);
/// Functions with locations of every kind, in every place (bodies continuing from the location
/// before them, changing files, block arguments with locations, locations written as
/// attributes).
std::string mixedLocations(int count);

struct ShapeCase {
  const char *name;
  std::string text;
};
/// One module of each shape above, and one of many small functions.
std::vector<ShapeCase> largeShapeCases();

/// The bytes of the IR section of `bytes` changed by `change`, the rest of the file kept.
std::string withIR(const std::string &bytes, const std::function<void(std::vector<uint8_t> &)> &change);

} // namespace zuvo::test_bytecode

#endif // ZUVO_TEST_BYTECODE_MODULESHAPES_H
