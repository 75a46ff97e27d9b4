// gpu.module: builders, targets, the target verification and the offloading handler, with the
// attributes of the "targettest" dialect.

#include "KernelTestSupport.h"

#include "gpu/core/TargetTestDialect.h"
#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Builders.h"

namespace zuvo::gpu::kerneltest {
namespace {

using namespace targettest;

// Builds gpu.module operations at the end of one builtin module, or parses them from text, and
// compares verifier messages and printed text with exact strings. The fixture loads the test
// dialect before a test creates attributes of it, then points the builder into the module.
// Operations made by create() are owned by that module, and the loops that build one per case
// erase it again. The inherited errors list is overwritten by each verifyOp() and parse(), so a
// check of it concerns the latest such call.
class GPUModuleOpTest : public KernelTest {
protected:
  GPUModuleOpTest() {
    context.getOrLoadDialect<TargetTestDialect>();
    builder.setInsertionPointToEnd(module->getBody());
  }

  // The symbol name is fixed, so two calls in one test leave modules of the same name side by
  // side. The tests verify and print the single operation, not the module around it.
  GPUModuleOp create(ArrayRef<Attribute> targets, Attribute handler = {}) {
    return GPUModuleOp::create(builder, builder.getUnknownLoc(), "kernels", targets, handler);
  }

  // The context lives in the base class, so it is constructed before this module and destroyed
  // after it, as the IR needs.
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder{&context};
};

TEST_F(GPUModuleOpTest, BuildersMakeOneEmptyBlock) {
  GPUModuleOp withoutTargets = create({});
  ASSERT_TRUE(withoutTargets);
  // Without targets the attribute is absent, not an empty array. The difference matters because an
  // absent list verifies while an empty one is rejected.
  EXPECT_FALSE(withoutTargets.getTargetsAttr());
  EXPECT_FALSE(withoutTargets.getOffloadingHandler());
  EXPECT_EQ(withoutTargets.getSymName(), "kernels");
  ASSERT_EQ(withoutTargets.getBodyRegion().getBlocks().size(), 1u);
  EXPECT_TRUE(withoutTargets.getBodyRegion().front().empty());
  EXPECT_TRUE(succeeded(verifyOp(withoutTargets))) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(printed(withoutTargets), "gpu.module @kernels {\n}");

  Attribute handler = HandlerAttr::get(&context);
  GPUModuleOp full = create({PlainTargetAttr::get(&context)}, handler);
  EXPECT_EQ(full.getOffloadingHandler(), handler);
  EXPECT_EQ(printed(full), "gpu.module @kernels<#targettest.handler> [#targettest.plain] {\n}");
}

TEST_F(GPUModuleOpTest, HasTargetComparesIdentity) {
  Attribute plain = PlainTargetAttr::get(&context), full = FullTargetAttr::get(&context);
  // With no targets attribute at all the lookup has to answer false instead of reading a null
  // array.
  EXPECT_FALSE(create({}).hasTarget(plain));
  GPUModuleOp op = create({plain});
  EXPECT_TRUE(op.hasTarget(plain));
  EXPECT_TRUE(op.hasTarget(PlainTargetAttr::get(&context))); // uniqued: the same attribute
  EXPECT_FALSE(op.hasTarget(full));
  // A null attribute may be asked for and matches nothing, even when the operation has targets.
  EXPECT_FALSE(op.hasTarget(Attribute()));
}

TEST_F(GPUModuleOpTest, SetTargetsReplacesAndMayEmpty) {
  GPUModuleOp op = create({PlainTargetAttr::get(&context)});
  // The builder takes plain attributes but this setter takes the interface, hence the casts. The
  // new list replaces the old one and keeps its order: one target before, two after, with the full
  // target at index 0.
  op.setTargets({cast<TargetAttrInterface>(FullTargetAttr::get(&context)),
                 cast<TargetAttrInterface>(PlainTargetAttr::get(&context))});
  ASSERT_TRUE(op.getTargetsAttr());
  EXPECT_EQ(op.getTargetsAttr().size(), 2u);
  EXPECT_EQ(op.getTargetsAttr()[0], FullTargetAttr::get(&context));
  EXPECT_TRUE(succeeded(verifyOp(op)));

  // An empty list stores an empty array, which the target checker rejects.
  op.setTargets(ArrayRef<TargetAttrInterface>());
  ASSERT_TRUE(op.getTargetsAttr());
  EXPECT_TRUE(op.getTargetsAttr().empty());
  EXPECT_TRUE(failed(verifyOp(op)));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'gpu.module' op attribute 'targets' failed to satisfy constraint: array of GPU "
                            "target attributes with at least 1 elements");
}

TEST_F(GPUModuleOpTest, TargetsVerifyTheModule) {
  struct Case {
    const char *label;
    std::vector<Attribute> targets;
    // Puts a "reject" unit attribute on the operation, which the full target answers with its
    // error.
    bool reject;
    // The complete expected list of messages; an empty list means that verification succeeds.
    std::vector<std::string> errors;
  } cases[] = {
      {"verifying target accepts", {FullTargetAttr::get(&context)}, false, {}},
      {"verifying target rejects", {FullTargetAttr::get(&context)}, true, {"rejected by the full target"}},
      // The first failing target ends verification: the second is not asked.
      {"two rejecting targets", {FullTargetAttr::get(&context), FullTargetAttr::get(&context)}, true,
       {"rejected by the full target"}},
      // Targets without the verification interface are never asked.
      {"plain target is not asked", {PlainTargetAttr::get(&context)}, true, {}},
      {"promised target passes", {PromisedTargetAttr::get(&context)}, true, {}},
      {"other attribute", {OtherAttr::get(&context)}, false,
       {"'gpu.module' op attribute 'targets' failed to satisfy constraint: array of GPU target attributes with "
        "at least 1 elements"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    GPUModuleOp op = create(c.targets);
    // The plain and promised rows set the mark too, so their success shows that no target reacted
    // to it, not that there was nothing to reject.
    if (c.reject) op->setAttr("reject", UnitAttr::get(&context));
    EXPECT_EQ(succeeded(verifyOp(op)), c.errors.empty());
    // Comparing the whole list is what proves the early stop: two rejecting targets must leave one
    // message, not two.
    EXPECT_EQ(errors, c.errors);
    op->erase();
  }
}

TEST_F(GPUModuleOpTest, OffloadingHandlerNeedsTheTrait) {
  struct Case {
    const char *label;
    Attribute handler;
    bool accepted;
  } cases[] = {
      {"handler", HandlerAttr::get(&context), true},
      {"target", PlainTargetAttr::get(&context), false},
      {"string", StringAttr::get(&context, "handler"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The targets stay absent, so the handler constraint is the one that decides each row.
    GPUModuleOp op = create({}, c.handler);
    EXPECT_EQ(succeeded(verifyOp(op)), c.accepted);
    if (!c.accepted) {
      ASSERT_FALSE(errors.empty());
      EXPECT_EQ(errors.front(), "'gpu.module' op attribute 'offloadingHandler' failed to satisfy constraint: any "
                                "attribute with the `OffloadingTranslationAttrTrait` trait.");
    }
    op->erase();
  }
}

TEST_F(GPUModuleOpTest, SyntaxReadsHandlerAndTargets) {
  struct Case {
    const char *source;
    const char *print; // empty: the source itself
  } cases[] = {
      {"gpu.module @m {\n}", ""},
      {"gpu.module @m<#targettest.handler> [#targettest.full, #targettest.promised] {\n}", ""},
      // The handler reads back from either spacing and prints attached to the symbol.
      {"gpu.module @m <#targettest.handler> {\n}", "gpu.module @m<#targettest.handler> {\n}"},
      {"gpu.module @m [#targettest.plain] attributes {test.note} {\n}", ""},
      {"gpu.module @m {}", "gpu.module @m {\n}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    OwningOpRef<ModuleOp> parsed = parse(c.source);
    ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors.front());
    // This reference points into the parsed module, which has to stay alive until the end of the
    // iteration.
    Operation &op = parsed->getBody()->front();
    ASSERT_TRUE(isa<GPUModuleOp>(&op));
    // parse() does not verify, so the check is made here explicitly.
    EXPECT_TRUE(succeeded(verifyOp(&op))) << (errors.empty() ? "" : errors.front());
    // Tests the first character of the expected text: "" selects the source, so that row must
    // print back unchanged, while "gpu.module @m {}" has to gain a line break between its braces.
    EXPECT_EQ(printed(&op), *c.print ? c.print : c.source);
  }
}

TEST_F(GPUModuleOpTest, AdaptorVerifyReportsFixedTexts) {
  GPUModuleOp::Properties properties;
  // The adaptor is checked without an operation, so verifyOp() cannot collect its messages. The
  // capture has to exist before the first verify() and stays open for all three.
  ScopedDiagnosticCapture capture(&context);
  GPUModuleOpAdaptor missingName(ValueRange{}, DictionaryAttr(), properties);
  EXPECT_TRUE(failed(missingName.verify(UnknownLoc::get(&context))));
  // With the name present the check gets past it and reaches the empty target array.
  properties.sym_name = StringAttr::get(&context, "m");
  properties.targets = ArrayAttr::get(&context, {});
  GPUModuleOpAdaptor emptyTargets(ValueRange{}, DictionaryAttr(), properties);
  EXPECT_TRUE(failed(emptyTargets.verify(UnknownLoc::get(&context))));
  // Clearing the targets makes them absent, which is accepted, so the handler becomes the failing
  // attribute.
  properties.targets = {};
  properties.offloadingHandler = StringAttr::get(&context, "h");
  GPUModuleOpAdaptor badHandler(ValueRange{}, DictionaryAttr(), properties);
  EXPECT_TRUE(failed(badHandler.verify(UnknownLoc::get(&context))));
  std::vector<std::string> messages;
  for (const CapturedDiagnostic &diag : capture.getDiagnostics()) messages.push_back(diag.message);
  // One message for each of the three calls, in call order, so none of them reported a second
  // problem.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "'gpu.module' op requires attribute 'sym_name'",
                "'gpu.module' op attribute 'targets' failed to satisfy constraint: array of GPU target attributes "
                "with at least 1 elements",
                "'gpu.module' op attribute 'offloadingHandler' failed to satisfy constraint: any attribute with the "
                "`OffloadingTranslationAttrTrait` trait."}));
}

} // namespace
} // namespace zuvo::gpu::kerneltest
