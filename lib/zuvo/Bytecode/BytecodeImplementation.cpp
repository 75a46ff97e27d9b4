/*
 * Fallbacks for a dialect without its own bytecode encoding: reading reports an error and yields
 * null, while writing just fails, with no diagnostic and nothing written.
 */
#include "zuvo/Bytecode/BytecodeImplementation.h"

#include "zuvo/IR/Dialect.h"

namespace zuvo {

Attribute BytecodeDialectInterface::readAttribute(DialectBytecodeReader &reader) const {
  // A null result fails the whole entry; `FileReader::readAttrTypeEntry` adds its generic message
  // only when no error was counted during this call.
  reader.emitError() << "dialect '" << getDialect()->getNamespace() << "' has no bytecode encoding of its attributes";
  return Attribute();
}

Type BytecodeDialectInterface::readType(DialectBytecodeReader &reader) const {
  reader.emitError() << "dialect '" << getDialect()->getNamespace() << "' has no bytecode encoding of its types";
  return Type();
}

// The writer is left untouched, so no partial encoding has to be undone after the failure.
LogicalResult BytecodeDialectInterface::writeAttribute(Attribute, DialectBytecodeWriter &) const { return failure(); }

LogicalResult BytecodeDialectInterface::writeType(Type, DialectBytecodeWriter &) const { return failure(); }

} // namespace zuvo
