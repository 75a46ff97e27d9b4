#ifndef ZUVO_TEST_BYTECODE_BYTECODETESTDIALECT_H
#define ZUVO_TEST_BYTECODE_BYTECODETESTDIALECT_H

// The "test_bytecode" dialect: operations with the shapes of properties the bytecode stores
// (BytecodeTestOps.ops.py), and attributes and types of which some have an encoding of their own
// and some go by their text:
//   !test_bytecode.handle         a singleton type, stored as text
//   !test_bytecode.box<T>         a type around another type, encoded by the dialect
//   #test_bytecode.level<N>       an integer attribute, encoded by the dialect
//   #test_bytecode.note<"text">   a string attribute, stored as text

#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"

#include "test_bytecode/BytecodeTestOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace test_bytecode {

namespace detail {
struct BoxTypeStorage;
struct LevelAttrStorage;
struct NoteAttrStorage;
} // namespace detail

class HandleType : public Type::TypeBase<HandleType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "test_bytecode.handle";
  static HandleType get(ZUVOContext *context) { return Base::get(context); }
};

class BoxType : public Type::TypeBase<BoxType, Type, detail::BoxTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "test_bytecode.box";
  static BoxType get(Type inner);
  Type getInner() const;
};

class LevelAttr : public Attribute::AttrBase<LevelAttr, Attribute, detail::LevelAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "test_bytecode.level";
  static LevelAttr get(ZUVOContext *context, int64_t level);
  int64_t getLevel() const;
};

class NoteAttr : public Attribute::AttrBase<NoteAttr, Attribute, detail::NoteAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "test_bytecode.note";
  static NoteAttr get(ZUVOContext *context, StringRef text);
  StringRef getText() const;
};

class BytecodeTestDialect : public Dialect {
public:
  explicit BytecodeTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_bytecode"; }

  Type parseType(DialectAsmParser &parser) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

/// Adds the dialect to `registry`.
void registerBytecodeTestDialect(DialectRegistry &registry);

} // namespace test_bytecode
} // namespace zuvo

#endif // ZUVO_TEST_BYTECODE_BYTECODETESTDIALECT_H
