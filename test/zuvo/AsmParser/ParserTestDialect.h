#ifndef ZUVO_TEST_ASMPARSER_PARSERTESTDIALECT_H
#define ZUVO_TEST_ASMPARSER_PARSERTESTDIALECT_H

// A small dialect ("ptd") whose types, attributes and operations read their own syntax through
// the parser interfaces, for the parser tests: a dotted type mnemonic, a dimension list, pretty
// and angle-bracket attribute forms, custom operations with regions and region arguments, an
// operation isolated from above, and an operation without properties.

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::ptd {

namespace detail {
struct ShapeTypeStorage;
struct SpaceAttrStorage;
struct LevelAttrStorage;
} // namespace detail

/// `!ptd.async.token`.
class AsyncTokenType : public Type::TypeBase<AsyncTokenType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptd.async.token";
  static AsyncTokenType get(ZUVOContext *context) { return Base::get(context); }
};

/// `!ptd.shape<16x16xf16, "AOp">`.
class ShapeType : public Type::TypeBase<ShapeType, Type, detail::ShapeTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptd.shape";
  static ShapeType get(ZUVOContext *context, ArrayRef<int64_t> shape, Type elementType, StringRef operand);
  ArrayRef<int64_t> getShape() const;
  Type getElementType() const;
  StringRef getOperand() const;
};

/// `#ptd.flag`.
class FlagAttr : public Attribute::AttrBase<FlagAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptd.flag";
  static FlagAttr get(ZUVOContext *context) { return Base::get(context); }
};

/// `#ptd.space<workgroup>`; its stripped form (for parseCustomAttributeWithFallback) is the
/// keyword alone.
class SpaceAttr : public Attribute::AttrBase<SpaceAttr, Attribute, detail::SpaceAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptd.space";
  static SpaceAttr get(ZUVOContext *context, StringRef space);
  StringRef getSpace() const;
  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

/// `#ptd<level 3>`: a body that is not a bare identifier, so it takes the angle form.
class LevelAttr : public Attribute::AttrBase<LevelAttr, Attribute, detail::LevelAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptd.level";
  static LevelAttr get(ZUVOContext *context, int64_t level);
  int64_t getLevel() const;
};

/// `"ptd.empty"() : () -> ()`: no properties record at all.
class EmptyOp : public Op<EmptyOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.empty"; }
};

/// `%r = ptd.add %a, %b : i32`.
class AddOp : public Op<AddOp, OpTrait::NOperands<2>::Impl, OpTrait::OneResult, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.add"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// `ptd.loop (%i: index, %j: index) { ... }`: region arguments declared by the operation.
class LoopOp : public Op<LoopOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.loop"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// `ptd.shadow (%i: index) { ... }`: like `ptd.loop`, with name shadowing enabled.
class ShadowOp : public Op<ShadowOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.shadow"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// `ptd.isolated { ... }`: isolated from above, so its region starts a fresh name scope.
class IsolatedOp : public Op<IsolatedOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion,
                             OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.isolated"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// `ptd.probe ...`: reads one piece of syntax named by its first keyword and stores what it
/// read as attributes, so that tests can drive the parser interfaces one method at a time.
class ProbeOp : public Op<ProbeOp, OpTrait::ZeroResults, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.probe"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
};

/// `%t = ptd.fail`: a parse hook that fails without reporting anything.
class SilentFailOp : public Op<SilentFailOp, OpTrait::ZeroOperands, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptd.fail"; }
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
};

class ParserTestDialect : public Dialect {
public:
  explicit ParserTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "ptd"; }
  Type parseType(DialectAsmParser &parser) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

} // namespace zuvo::ptd

#endif // ZUVO_TEST_ASMPARSER_PARSERTESTDIALECT_H
