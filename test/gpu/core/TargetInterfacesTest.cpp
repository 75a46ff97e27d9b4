/*
 * Checks that calls through the target, verification and offloading-handler interfaces reach the
 * model behind an attribute, and that arguments, results and failures pass through unchanged.
 * Tests cast a test dialect attribute to an interface, call it with the fixture's empty module and
 * compare the outcome with what that model is known to produce. A target can also merely promise
 * its interface, and one test attaches the model that was promised. The handler writes its calls
 * to a shared record, which has to be reset before counts are compared.
 */
#include "TargetTestDialect.h"

#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::targettest;

namespace {

class TargetInterfacesTest : public ::testing::Test {
protected:
  TargetInterfacesTest() {
    context.getOrLoadDialect<TargetTestDialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
  }

  static std::string text(const std::optional<SmallVector<char, 0>> &bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
  }

  // The order of these members matters: they are destroyed in reverse, so the module goes while
  // the context it was created in is still alive.
  ZUVOContext context;
  OwningOpRef<ModuleOp> module;
};

// The columns vary independently: plain is a target without a verifier, and handler is no target
// at all. Code that wants to verify a target therefore has to ask for the verification interface
// separately.
TEST_F(TargetInterfacesTest, WhatEachAttributeImplementsPromisesOrCarries) {
  struct Row {
    const char *label;
    Attribute attr;
    bool implementsOrPromises;
    bool hasTargetModel;
    bool verifies;
    bool isHandler;
  };
  const Row rows[] = {
      {"full", FullTargetAttr::get(&context), true, true, true, false},
      {"plain", PlainTargetAttr::get(&context), true, true, false, false},
      // A promise counts for the test, but there is no model to dispatch to yet.
      {"promised", PromisedTargetAttr::get(&context), true, false, false, false},
      {"handler", HandlerAttr::get(&context), false, false, false, true},
      {"other", OtherAttr::get(&context), false, false, false, false},
      {"string", StringAttr::get(&context, "target"), false, false, false, false},
      {"integer", IntegerAttr::get(IntegerType::get(&context, 64), 1), false, false, false, false},
      {"null", Attribute(), false, false, false, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(implementsOrPromisesTargetAttrInterface(row.attr), row.implementsOrPromises);
    // The null row calls for the if_present form here, since a plain dyn_cast must not be given a
    // null attribute.
    EXPECT_EQ(static_cast<bool>(dyn_cast_if_present<TargetAttrInterface>(row.attr)), row.hasTargetModel);
    EXPECT_EQ(static_cast<bool>(dyn_cast_if_present<TargetAttrVerifyInterface>(row.attr)), row.verifies);
    EXPECT_EQ(isOffloadingHandler(row.attr), row.isHandler);
    EXPECT_EQ(static_cast<bool>(dyn_cast_if_present<OffloadingWRAXTranslationAttrInterface>(row.attr)),
              row.isHandler);
  }
}

// Interfaces and traits are looked up by these IDs, so two that coincided would make a query for
// one answer for the other.
TEST_F(TargetInterfacesTest, InterfaceAndTraitIdentitiesAreDistinct) {
  EXPECT_NE(TargetAttrInterface::getInterfaceID(), TargetAttrVerifyInterface::getInterfaceID());
  EXPECT_NE(TargetAttrInterface::getInterfaceID(), OffloadingWRAXTranslationAttrInterface::getInterfaceID());
  EXPECT_NE(TypeID::get<OffloadingTranslationAttrTrait>(), TargetAttrInterface::getInterfaceID());
  EXPECT_TRUE(HandlerAttr::get(&context).hasTrait(TypeID::get<OffloadingTranslationAttrTrait>()));
}

TEST_F(TargetInterfacesTest, TargetMethodsDispatchToTheModel) {
  auto full = cast<TargetAttrInterface>(Attribute(FullTargetAttr::get(&context)));
  auto plain = cast<TargetAttrInterface>(Attribute(PlainTargetAttr::get(&context)));
  TargetOptions options;
  // The expected text names both the target and the operation. Using two targets shows that the
  // attribute picks the model, and "builtin.module" shows that the operation arrived there.
  EXPECT_EQ(text(full.serializeToObject(module->getOperation(), options)), "full:builtin.module");
  EXPECT_EQ(text(plain.serializeToObject(module->getOperation(), options)), "plain:builtin.module");
  // A failed serialization comes back as it was produced.
  EXPECT_EQ(text(full.serializeToObject(nullptr, options)), "<none>");

  // The literal is split because a hex escape takes in every hex digit that follows: joined up,
  // the E of ELF would become part of the escape.
  SerializedObject serialized("\x7f" "ELF bytes");
  EXPECT_EQ(full.createObject(module->getOperation(), serialized, options),
            StringAttr::get(&context, "\x7f" "ELF bytes"));
}

TEST_F(TargetInterfacesTest, VerifyTargetPassesTheModelsResultBack) {
  auto verifier = cast<TargetAttrVerifyInterface>(Attribute(FullTargetAttr::get(&context)));
  {
    // The inner block ends this capture before the failing call, so the second capture starts out
    // empty and holds that call's message alone.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_TRUE(succeeded(verifier.verifyTarget(module->getOperation())));
    EXPECT_TRUE(capture.empty());
  }
  // This attribute on the module is what makes the full target's model refuse it; the verifier and
  // the operation are the same as before.
  module->getOperation()->setAttr("reject", UnitAttr::get(&context));
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(verifier.verifyTarget(module->getOperation())));
  EXPECT_EQ(capture.getErrors(), std::vector<std::string>{"rejected by the full target"});
}

// Attaching the model settles the promise: the dialect no longer lists it, and isa turns from
// false to true. The combined query stays true afterwards, now because the interface is
// implemented.
TEST_F(TargetInterfacesTest, AttachingTheModelKeepsThePromise) {
  Attribute promised = PromisedTargetAttr::get(&context);
  Dialect &dialect = promised.getDialect();
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument in two.
  EXPECT_TRUE((dialect.hasPromisedInterface<TargetAttrInterface, PromisedTargetAttr>()));
  EXPECT_FALSE(isa<TargetAttrInterface>(promised));

  PromisedTargetAttr::attachInterface<PromisedTargetModel>(context);
  EXPECT_FALSE((dialect.hasPromisedInterface<TargetAttrInterface, PromisedTargetAttr>()));
  EXPECT_TRUE(implementsOrPromisesTargetAttrInterface(promised));
  auto target = dyn_cast<TargetAttrInterface>(promised);
  ASSERT_TRUE(target);
  TargetOptions options;
  EXPECT_EQ(text(target.serializeToObject(module->getOperation(), options)), "promised");
  // This model makes no object, and its null attribute comes back to the caller as it is.
  EXPECT_FALSE(target.createObject(module->getOperation(), SerializedObject(""), options));
  // The verification interface was neither implemented nor promised.
  EXPECT_FALSE(isa<TargetAttrVerifyInterface>(promised));
}

TEST_F(TargetInterfacesTest, HandlerMethodsPassTheirArgumentsThrough) {
  // The translation types are only declared; the handler sees the addresses it is given.
  int builderAnchor = 0;
  int translationAnchor = 0;
  auto &builder = *reinterpret_cast<wrax::IRBuilderBase *>(&builderAnchor);
  auto &translation = *reinterpret_cast<WRAX::ModuleTranslation *>(&translationAnchor);
  auto handler = cast<OffloadingWRAXTranslationAttrInterface>(Attribute(HandlerAttr::get(&context)));
  Operation *binary = module->getOperation();
  // Held by reference, so the checks below see what later calls record. The reset makes the counts
  // start from zero whatever ran earlier.
  HandlerCalls &calls = handlerCalls();
  calls = HandlerCalls();

  EXPECT_TRUE(succeeded(handler.embedBinary(binary, builder, translation)));
  EXPECT_EQ(calls.embedCalls, 1);
  EXPECT_EQ(calls.lastBinary, binary);
  EXPECT_EQ(calls.lastBuilder, &builder);
  EXPECT_EQ(calls.lastTranslation, &translation);
  EXPECT_TRUE(failed(handler.embedBinary(nullptr, builder, translation)));

  Operation *launch = module->getOperation();
  // A null binary is allowed for a launch and is recorded as null, whereas a null launch operation
  // makes the call fail.
  EXPECT_TRUE(succeeded(handler.launchKernel(launch, nullptr, builder, translation)));
  EXPECT_EQ(calls.launchCalls, 1);
  EXPECT_EQ(calls.lastLaunch, launch);
  EXPECT_EQ(calls.lastBinary, nullptr);
  EXPECT_TRUE(failed(handler.launchKernel(nullptr, binary, builder, translation)));
  // The refused launch is counted too, which shows that the null operation reached the handler and
  // was turned down there.
  EXPECT_EQ(calls.launchCalls, 2);
}

} // namespace
