// Building and the property hooks of the kernel-body terminators.

#include "KernelTestSupport.h"

#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"

namespace zuvo::gpu::kerneltest {
namespace {

// Builds `gpu.terminator` and `gpu.return` and checks their operands, results, verification and
// printed text. `createFunction` nests a kernel module and a function and leaves the builder in
// the function's entry block, so the next operation created becomes part of its body. The return
// tests then verify the whole function, because the operand count is judged against the function's
// type. The last test uses no operations at all and calls the static property hooks directly.
class TerminatorsTest : public KernelTest {
protected:
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder{&context};
  Location loc = builder.getUnknownLoc();

  /// A gpu.func of `type` in a new kernel module; the builder is left at the end of its entry block.
  GPUFuncOp createFunction(FunctionType type) {
    // The insertion point moves inward in three steps: the outer module, the kernel module's body,
    // then the function's entry block. Each call starts again from the outer module.
    builder.setInsertionPointToEnd(module->getBody());
    auto container = GPUModuleOp::create(builder, loc, "kernels", ArrayAttr());
    builder.setInsertionPointToEnd(&container.getBodyRegion().front());
    // The function comes without a terminator, so a caller has to add a return before verifying
    // it.
    auto function = GPUFuncOp::create(builder, loc, "f", type);
    builder.setInsertionPointToEnd(&function.getBody().front());
    return function;
  }
};

TEST_F(TerminatorsTest, TerminatorBuildersAndResults) {
  builder.setInsertionPointToEnd(module->getBody());
  // Sits directly in the module body, which is enough to inspect it but is no kernel body, so this
  // one is not verified.
  TerminatorOp plain = TerminatorOp::create(builder, loc);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->getNumResults(), 0u);
  EXPECT_EQ(plain->getNumOperands(), 0u);

  // A result type makes an operation that its zero-results check rejects, before the parent.
  TerminatorOp typed = TerminatorOp::create(builder, loc, TypeRange{builder.getIndexType()});
  ASSERT_TRUE(typed);
  EXPECT_TRUE(failed(verifyOp(typed)));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'gpu.terminator' op requires zero results");
}

TEST_F(TerminatorsTest, ReturnBuildersAndPrint) {
  Type f32 = builder.getF32Type(), index = builder.getIndexType();
  // Inputs and results have the same types, which lets the entry block's arguments be returned as
  // they are.
  GPUFuncOp function = createFunction(builder.getFunctionType({f32, index}, {f32, index}));
  Block &entry = function.getBody().front();
  ReturnOp values = ReturnOp::create(builder, loc, entry.getArguments());
  EXPECT_EQ(values.getOperands().size(), 2u);
  EXPECT_EQ(values.getOperandGroup(0).size(), 2u);
  EXPECT_TRUE(succeeded(verifyOp(function))) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(printed(function), "gpu.func @f(%arg0: f32, %arg1: index) -> (f32, index) {\n"
                               "  gpu.return %arg0, %arg1 : f32, index\n}");

  // The mutable range covers every operand; erasing through it changes the count check.
  values.getOperandsMutable().erase(1);
  // One operand is left for two declared results.
  EXPECT_TRUE(failed(verifyOp(function)));
  // `errors` holds the attached note as an entry of its own, after the error, with a "note: "
  // prefix.
  EXPECT_EQ(errors, (std::vector<std::string>{"'gpu.return' op expected 2 result operands",
                                              "note: return type declared here"}));
}

TEST_F(TerminatorsTest, ReturnWithoutValues) {
  GPUFuncOp function = createFunction(builder.getFunctionType({}, {}));
  ReturnOp bare = ReturnOp::create(builder, loc);
  EXPECT_EQ(bare->getNumOperands(), 0u);
  ImplicitLocOpBuilder implicit(loc, builder);
  EXPECT_EQ(ReturnOp::create(implicit)->getNumOperands(), 0u);
  // Two returns were built at the end of one block. A terminator must be the last operation of its
  // block, so the first has to go before the function can verify.
  bare->erase();
  EXPECT_TRUE(succeeded(verifyOp(function))) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(printed(function), "gpu.func @f() {\n  gpu.return\n}");
}

TEST_F(TerminatorsTest, EmptyPropertiesConversion) {
  EmptyProperties properties;
  auto emitError = [&] { return zuvo::emitError(UnknownLoc::get(&context)); };
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(succeeded(TerminatorOp::setPropertiesFromAttr(properties, DictionaryAttr::get(&context), emitError)));
  Attribute nonEmpty = DictionaryAttr::get(&context, {NamedAttribute(StringAttr::get(&context, "x"),
                                                                      UnitAttr::get(&context))});
  // An unknown key is no error here: the hook looks at the attribute's kind, not at its entries.
  EXPECT_TRUE(succeeded(TerminatorOp::setPropertiesFromAttr(properties, nonEmpty, emitError)));
  EXPECT_TRUE(failed(TerminatorOp::setPropertiesFromAttr(properties, UnitAttr::get(&context), emitError)));
  // Taken after three calls, so the two successful ones reported nothing.
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "expected DictionaryAttr to set properties");
  // With nothing to store, the result is a null attribute rather than an empty dictionary.
  EXPECT_FALSE(TerminatorOp::getPropertiesAsAttr(&context, properties));
  // The return operation has the same empty record.
  EXPECT_TRUE(succeeded(ReturnOp::setPropertiesFromAttr(properties, nonEmpty, emitError)));
  EXPECT_TRUE(failed(ReturnOp::setPropertiesFromAttr(properties, UnitAttr::get(&context), emitError)));
}

} // namespace
} // namespace zuvo::gpu::kerneltest
