#ifndef ZUVO_BYTECODE_BYTECODEOPINTERFACE_H
#define ZUVO_BYTECODE_BYTECODEOPINTERFACE_H

#include "zuvo/Bytecode/DialectBytecodeReader.h"
#include "zuvo/Bytecode/DialectBytecodeWriter.h"
#include "zuvo/IR/OpDefinition.h"

namespace zuvo {

namespace detail {
/// The function table of `BytecodeOpInterface`: reading a properties record into an operation
/// state (static: there is no operation yet) and writing an operation's record.
struct BytecodeOpInterfaceTraits {
  struct Concept {
    LogicalResult (*readProperties)(DialectBytecodeReader &reader, OperationState &state);
    void (*writeProperties)(const Concept *impl, Operation *op, DialectBytecodeWriter &writer);
  };

  /// The model of an operation class with `static readProperties(reader, state)` and
  /// `writeProperties(writer)`; a class with neither reads and writes nothing.
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&read, &write} {}
    static LogicalResult read(DialectBytecodeReader &reader, OperationState &state) {
      if constexpr (requires { ConcreteOp::readProperties(reader, state); }) return ConcreteOp::readProperties(reader, state);
      else return (void)reader, (void)state, success();
    }
    static void write(const Concept *, Operation *op, DialectBytecodeWriter &writer) {
      if constexpr (requires(ConcreteOp concrete) { concrete.writeProperties(writer); })
        cast<ConcreteOp>(op).writeProperties(writer);
      else (void)op, (void)writer;
    }
  };

  /// An external model: `ConcreteModel` has `static readProperties(reader, state)` and
  /// `writeProperties(Operation *, writer) const`.
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&read, &write} {}
    static LogicalResult read(DialectBytecodeReader &reader, OperationState &state) {
      return ConcreteModel::readProperties(reader, state);
    }
    static void write(const Concept *impl, Operation *op, DialectBytecodeWriter &writer) {
      static_cast<const ConcreteModel *>(impl)->writeProperties(op, writer);
    }
  };
};
} // namespace detail

/// The bytecode encoding of an operation's properties. Every operation class with a properties
/// record of its own lists `BytecodeOpInterface::Trait`; the bytecode writer calls
/// `writeProperties` on the operation and the reader calls `readProperties` through the
/// operation name before the operation exists.
class BytecodeOpInterface : public OpInterface<BytecodeOpInterface, detail::BytecodeOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  void writeProperties(DialectBytecodeWriter &writer) { getImpl()->writeProperties(getImpl(), getOperation(), writer); }

  /// Reads the properties of an operation of `name` into `state`; fails when the operation's
  /// class does not implement the interface.
  static LogicalResult readProperties(OperationName name, DialectBytecodeReader &reader, OperationState &state) {
    if (std::optional<RegisteredOperationName> info = name.getRegisteredInfo())
      if (auto *conceptImpl = info->getInterface<BytecodeOpInterface>()) return conceptImpl->readProperties(reader, state);
    reader.emitError() << "'" << name.getStringRef() << "' has no bytecode encoding of its properties";
    return failure();
  }
};

} // namespace zuvo

#endif // ZUVO_BYTECODE_BYTECODEOPINTERFACE_H
