#ifndef ZUVO_BYTECODE_BYTECODEIMPLEMENTATION_H
#define ZUVO_BYTECODE_BYTECODEIMPLEMENTATION_H

// What a dialect implements to store its attributes and types in bytecode in an encoding of its
// own instead of their textual form.

#include "zuvo/Bytecode/DialectBytecodeReader.h"
#include "zuvo/Bytecode/DialectBytecodeWriter.h"
#include "zuvo/IR/DialectInterface.h"

namespace zuvo {

/// The bytecode encoding of a dialect's attributes and types. The writer offers each attribute
/// and type of the dialect to `writeAttribute`/`writeType`; what they write is the entry, read
/// back by `readAttribute`/`readType` with a reader limited to it. When they fail (the default),
/// the entry holds the printed text, read back with the textual parser.
///
/// An entry may refer to other attributes and types (`writeAttribute`, `writeType` of the
/// writer) but never, directly or not, to itself.
class BytecodeDialectInterface : public DialectInterface::Base<BytecodeDialectInterface> {
public:
  explicit BytecodeDialectInterface(Dialect *dialect) : Base(dialect) {}

  /// Reads an attribute written by `writeAttribute`; null after reporting through the reader.
  virtual Attribute readAttribute(DialectBytecodeReader &reader) const;
  /// Reads a type written by `writeType`; null after reporting through the reader.
  virtual Type readType(DialectBytecodeReader &reader) const;

  /// Writes `attr` in the dialect's encoding; failure, having written anything or nothing,
  /// makes the writer store the attribute's text instead.
  virtual LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const;
  virtual LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const;
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEIMPLEMENTATION_H
