#ifndef ZUVO_TEST_INTERFACES_INTERFACESTESTSUPPORT_H
#define ZUVO_TEST_INTERFACES_INTERFACESTESTSUPPORT_H

#include "TestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zuvo::test {

/// A context with the test dialect loaded and a block to build into; its arguments serve as
/// values nothing is known about. Diagnostics are captured.
class InterfacesTest : public ::testing::Test {
public:
  InterfacesTest()
      : loc(UnknownLoc::get(&context)), builder(&context), indexType(IndexType::get(&context)),
        i32Type(IntegerType::get(&context, 32)), i64Type(IntegerType::get(&context, 64)), capture(&context) {
    context.loadDialect<TestDialect>();
    // The block lives in the region of a detached host, so that operations nested deeper may use
    // its values.
    OperationState state(loc, RecursiveEffectsOp::getOperationName());
    state.addRegion();
    host = Operation::create(state);
    block = builder.createBlock(&host->getRegion(0));
    builder.setInsertionPointToEnd(block);
  }
  ~InterfacesTest() override {
    host->dropAllReferences();
    host->destroy();
  }

  /// A fresh value of `type`.
  Value makeValue(Type type) { return block->addArgument(type, loc); }

  /// Builds an operation of class `OpT` with the generic builder.
  template <typename OpT>
  OpT make(TypeRange results, ValueRange operands = {}, ArrayRef<NamedAttribute> attributes = {}) {
    return OpT::create(builder, loc, results, operands, attributes);
  }
  NamedAttribute named(StringRef name, Attribute value) { return NamedAttribute(StringAttr::get(&context, name), value); }
  IntegerAttr integer(Type type, int64_t value) { return IntegerAttr::get(type, value); }
  IntegerAttr index(int64_t value) { return IntegerAttr::get(indexType, value); }

  /// A constant of `type` (index by default).
  Value constant(int64_t value, Type type = nullptr) {
    Type resultType = type ? type : indexType;
    return make<ConstantOp>(resultType, {}, {named("value", IntegerAttr::get(resultType, value))}).getOutput();
  }

  /// The errors reported so far, cleared.
  std::vector<std::string> takeErrors() {
    std::vector<std::string> errors = capture.getErrors();
    capture.clear();
    return errors;
  }

  ZUVOContext context;
  Location loc;
  Operation *host = nullptr;
  Block *block = nullptr;
  OpBuilder builder;
  Type indexType, i32Type, i64Type;
  ScopedDiagnosticCapture capture;
};

} // namespace zuvo::test

#endif // ZUVO_TEST_INTERFACES_INTERFACESTESTSUPPORT_H
