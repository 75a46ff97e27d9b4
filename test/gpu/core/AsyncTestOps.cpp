/*
 * Implements the test dialect's constructor and the custom text form of its wait, copy and launch
 * operations. Each parser first reads the shared async prefix through parsePrefix, which puts the
 * dependencies at the front of the operand list, and then appends the operation's own operands. A
 * result is added only if `async` was written. Each printer writes the same pieces in the same
 * order, so that printed text can be parsed again.
 */
#include "AsyncTestOps.h"

#include "gpu/GPUAsyncDependencies.h"
#include "gpu/GPUDialect.h"
#include "gpu/GPUTypes.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo::gpu::asynctest {

AsyncTestDialect::AsyncTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<AsyncTestDialect>()) {
  // The parsers below create the GPU dialect's token type, so that dialect must be loaded in the
  // context before any operation is parsed.
  context->getOrLoadDialect<GPUDialect>();
  opgen::registerOperations(*this, AsyncTestOpsList{});
}

namespace {
/// The async prefix of `state`: its dependencies resolved as tokens, and the token type when
/// `async` was written.
ParseResult parsePrefix(OpAsmParser &parser, OperationState &state, Type &tokenType, size_t &dependencyCount) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> dependencies;
  if (parseAsyncDependencies(parser, tokenType, dependencies)) return failure();
  dependencyCount = dependencies.size();
  // The dependencies go straight into `state.operands`, so the prefix must be parsed before any
  // other operand is resolved. Each one is resolved as a token, which is why a value of another
  // type is refused here.
  return parser.resolveOperands(dependencies, AsyncTokenType::get(parser.getContext()), state.operands);
}

// A null type tells the prefix printer that there is no token, and so no `async` to write.
Type tokenTypeOf(Value token) { return token ? token.getType() : Type(); }
} // namespace

// test_async.wait async [%a, %b] {attrs}
ParseResult WaitOp::parse(OpAsmParser &parser, OperationState &state) {
  Type tokenType;
  size_t count = 0;
  if (parsePrefix(parser, state, tokenType, count) || parser.parseOptionalAttrDict(state.attributes)) return failure();
  if (tokenType) state.addTypes(tokenType);
  return success();
}

void WaitOp::print(OpAsmPrinter &printer) {
  // This space is written even if the prefix is empty, so a bare wait prints with a trailing
  // space.
  printer << " ";
  printAsyncDependencies(printer, getOperation(), tokenTypeOf(getAsyncToken()), getAsyncDependencies());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

// test_async.copy async [%a] %dst, %src : type, type {attrs}
ParseResult CopyOp::parse(OpAsmParser &parser, OperationState &state) {
  Type tokenType;
  size_t count = 0;
  OpAsmParser::UnresolvedOperand dst, src;
  Type dstType, srcType;
  // The `||` chain stops at the first failure. The types come after both operands in the text, so
  // the operands are resolved only at the end, `dst` before `src`, behind the dependencies.
  if (parsePrefix(parser, state, tokenType, count) || parser.parseOperand(dst) || parser.parseComma() ||
      parser.parseOperand(src) || parser.parseColonType(dstType) || parser.parseComma() ||
      parser.parseType(srcType) || parser.resolveOperand(dst, dstType, state.operands) ||
      parser.resolveOperand(src, srcType, state.operands) || parser.parseOptionalAttrDict(state.attributes))
    return failure();
  if (tokenType) state.addTypes(tokenType);
  return success();
}

void CopyOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printAsyncDependencies(printer, getOperation(), tokenTypeOf(getAsyncToken()), getAsyncDependencies());
  // With an empty prefix this second space follows the first directly, giving two spaces before
  // the destination.
  printer << " ";
  printer.printOperand(getDst());
  printer << ", ";
  printer.printOperand(getSrc());
  printer << " : ";
  printer.printType(getDst().getType());
  printer << ", ";
  printer.printType(getSrc().getType());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

// test_async.launch async [%a] size %n object %o : type {attrs}
ParseResult LaunchOp::parse(OpAsmParser &parser, OperationState &state) {
  Type tokenType;
  size_t count = 0;
  OpAsmParser::UnresolvedOperand size, object;
  // The size is always an index, so it has no type in the text and can be resolved at once.
  if (parsePrefix(parser, state, tokenType, count) || parser.parseKeyword("size") || parser.parseOperand(size) ||
      parser.resolveOperand(size, IndexType::get(parser.getContext()), state.operands))
    return failure();
  int32_t objectCount = 0;
  if (succeeded(parser.parseOptionalKeyword("object"))) {
    Type objectType;
    if (parser.parseOperand(object) || parser.parseColonType(objectType) ||
        parser.resolveOperand(object, objectType, state.operands))
      return failure();
    objectCount = 1;
  }
  if (parser.parseOptionalAttrDict(state.attributes)) return failure();
  // The segments tell the three operand groups apart, since both the dependencies and the object
  // vary in number. For `async [%1, %0] size %2` they are {2, 1, 0}.
  state.getOrAddProperties<Properties>().operandSegmentSizes = {int32_t(count), 1, objectCount};
  if (tokenType) state.addTypes(tokenType);
  return success();
}

void LaunchOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printAsyncDependencies(printer, getOperation(), tokenTypeOf(getAsyncToken()), getAsyncDependencies());
  printer << " size ";
  printer.printOperand(getSize());
  // The object is null when its segment is 0, and then the keyword and the type are left out too.
  if (Value object = getObject()) {
    printer << " object ";
    printer.printOperand(object);
    printer << " : ";
    printer.printType(object.getType());
  }
  // The parser recomputes the segment sizes from the text, so they are left out of the printed
  // attributes.
  printer.printOptionalAttrDict(getOperation()->getAttrs(), {"operandSegmentSizes"});
}

} // namespace zuvo::gpu::asynctest

#include "AsyncTestOps.cpp.inc"
