#ifndef ZUVO_BYTECODE_BYTECODEREADER_H
#define ZUVO_BYTECODE_BYTECODEREADER_H

// Reading bytecode files (the format is described in Encoding.h) back into IR.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/Support/WRAX.h"

namespace wrax {
class MemoryBuffer;
} // namespace wrax

namespace zuvo {

class Block;

/// True when `buffer` starts with the bytecode magic number (text IR never does).
bool isBytecode(StringRef buffer);

/// Reads the bytecode file `buffer` and appends its top-level operations to `block`. Dialects
/// the file names are loaded; operations and dialects that are not registered are accepted as
/// `config` and the context allow, like the text parser does. Every malformed, truncated or
/// hostile input is reported as an error at `sourceName:0:<byte offset>` and gives failure,
/// leaving `block` as it was. Verifies the operations when `config` asks for it.
LogicalResult readBytecodeFile(StringRef buffer, Block *block, const ParserConfig &config,
                               StringRef sourceName = "<bytecode>");
/// The same for a memory buffer, named by its identifier.
LogicalResult readBytecodeFile(const wrax::MemoryBuffer &buffer, Block *block, const ParserConfig &config);

/// Reads `buffer` into a module: the file's single top-level `builtin.module`, or a new module
/// holding all its top-level operations. Null on failure.
OwningOpRef<ModuleOp> readBytecodeFile(StringRef buffer, const ParserConfig &config,
                                       StringRef sourceName = "<bytecode>");

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEREADER_H
