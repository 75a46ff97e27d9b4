// Building and the property hooks of the kernel-body terminators.

#include "KernelTestSupport.h"

#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu::kerneltest {
namespace {

class TerminatorsTest : public KernelTest {
protected:
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
};

TEST_F(TerminatorsTest, TerminatorBuildersAndResults) {
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(module->getBody());
  Location loc = builder.getUnknownLoc();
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

TEST_F(TerminatorsTest, EmptyPropertiesConversion) {
  EmptyProperties properties;
  auto emitError = [&] { return zuvo::emitError(UnknownLoc::get(&context)); };
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(succeeded(TerminatorOp::setPropertiesFromAttr(properties, DictionaryAttr::get(&context), emitError)));
  Attribute nonEmpty = DictionaryAttr::get(&context, {NamedAttribute(StringAttr::get(&context, "x"),
                                                                      UnitAttr::get(&context))});
  EXPECT_TRUE(succeeded(TerminatorOp::setPropertiesFromAttr(properties, nonEmpty, emitError)));
  EXPECT_TRUE(failed(TerminatorOp::setPropertiesFromAttr(properties, UnitAttr::get(&context), emitError)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "expected DictionaryAttr to set properties");
  EXPECT_FALSE(TerminatorOp::getPropertiesAsAttr(&context, properties));
}

} // namespace
} // namespace zuvo::gpu::kerneltest
