// The stand-in targets and handlers of the test dialects: what each implements, promises or
// carries, which the IR tests of kernel modules and binaries rely on.

#include "TestAttributes.h"
#include "TestDialect.h"
#include "TestPromisedDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::test;

namespace {

// Each test gets its own context and an empty module, so an attribute that one test sets on the
// module cannot reach another test.
class TestTargetAttrsTest : public ::testing::Test {
protected:
  TestTargetAttrsTest() {
    DialectRegistry registry;
    registerTestDialect(registry);
    context.appendDialectRegistry(registry);
    // The registry only makes the dialects available. The tests call `get` on their attribute
    // classes directly, without parser text that could load a dialect on demand, so both are
    // loaded here.
    context.loadDialect<TestDialect, TestPromisedDialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
  }

  // The context is declared before the module, so it is destroyed after it; the module refers to
  // the context until its own destruction.
  ZUVOContext context;
  OwningOpRef<ModuleOp> module;
};

TEST_F(TestTargetAttrsTest, WhatEachAttributeImplementsPromisesOrCarries) {
  struct Row {
    const char *text;
    bool implementsOrPromises;
    bool hasTargetModel;
    bool verifies;
    bool isHandler;
  };
  const Row rows[] = {
      {"#test.target", true, true, true, false},
      {"#test.target_unverified<\"u\">", true, true, false, false},
      // Only promised: the verifiers accept it, but no model can be dispatched to.
      {"#test_promised.target", true, false, false, false},
      {"#test.handler", false, false, false, true},
      {"#test.plain<\"p\">", false, false, false, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    Attribute attr = parseAttribute(row.text, &context);
    // An assertion, not an expectation: the queries below need a non-null attribute.
    ASSERT_TRUE(attr);
    EXPECT_EQ(implementsOrPromisesTargetAttrInterface(attr), row.implementsOrPromises);
    EXPECT_EQ(isa<TargetAttrInterface>(attr), row.hasTargetModel);
    EXPECT_EQ(isa<TargetAttrVerifyInterface>(attr), row.verifies);
    EXPECT_EQ(isOffloadingHandler(attr), row.isHandler);
  }
}

TEST_F(TestTargetAttrsTest, TheLabelIsPartOfTheAttribute) {
  StringAttr a = StringAttr::get(&context, "a");
  // The label is the whole storage key, so the same class with the same label, built or parsed,
  // compares equal.
  EXPECT_EQ(TargetAttr::get(&context, a), parseAttribute("#test.target<\"a\">", &context));
  EXPECT_NE(TargetAttr::get(&context, a), TargetAttr::get(&context));
  // Both sides are converted to `Attribute` so that two different classes can be compared: an
  // equal label does not make them equal.
  EXPECT_NE(Attribute(TargetAttr::get(&context, a)), Attribute(UnverifiedTargetAttr::get(&context, a)));
  EXPECT_FALSE(TargetAttr::get(&context).getLabel());
  EXPECT_EQ(PromisedTargetAttr::get(&context, a).getLabel(), a);
}

TEST_F(TestTargetAttrsTest, TheTargetRejectsAModuleMarkedForRejection) {
  auto target = cast<TargetAttrVerifyInterface>(Attribute(TargetAttr::get(&context)));
  Operation *op = module->getOperation();
  struct Row {
    const char *label;
    Attribute reject;
    std::vector<std::string> errors;
  };
  const Row rows[] = {
      {"unmarked", Attribute(), {}},
      {"marked", UnitAttr::get(&context), {"test target rejected the module"}},
      // Only the unit attribute marks a module.
      {"not a unit", StringAttr::get(&context, "yes"), {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // The rows share one module, so the mark of an earlier row has to be replaced or removed. The
    // third row overwrites the unit attribute of the second with a string.
    if (row.reject) op->setAttr("test.reject", row.reject);
    else op->removeAttr(StringAttr::get(&context, "test.reject"));
    // A new capture for each row keeps the errors of one row out of the next comparison.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_EQ(succeeded(target.verifyTarget(op)), row.errors.empty());
    EXPECT_EQ(capture.getErrors(), row.errors);
  }
}

} // namespace
