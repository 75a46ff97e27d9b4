// gpu.binary: the default offloading handler of the builders, the parser and the printer, and
// the fixed texts of the adaptor's checks.

#include "KernelTestSupport.h"

#include "gpu/GPUObjectAttrs.h"
#include "gpu/core/TargetTestDialect.h"
#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Builders.h"

namespace zuvo::gpu::kerneltest {
namespace {

using namespace targettest;

// Builds gpu.binary operations at the end of one module, with targets and handlers borrowed from a
// test dialect so that no real target is needed.
class BinaryOpTest : public KernelTest {
protected:
  BinaryOpTest() {
    // The test dialect has to be loaded before its attributes can be created, so this happens
    // before a test calls object() or HandlerAttr::get.
    context.getOrLoadDialect<TargetTestDialect>();
    builder.setInsertionPointToEnd(module->getBody());
  }

  // An object that passes verification. Its Fatbin format does not appear in the text, which shows
  // only the target and the bytes, as the printed forms below rely on.
  Attribute object() {
    return ObjectAttr::get(&context, PlainTargetAttr::get(&context), CompilationTarget::Fatbin,
                           StringAttr::get(&context, "bytes"), DictionaryAttr(), KernelTableAttr());
  }

  // The context belongs to the base class, so it exists before this initializer runs and outlives
  // the module.
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder{&context};
};

TEST_F(BinaryOpTest, BuildersStoreTheDefaultHandler) {
  Attribute defaultHandler = BinaryOp::getDefaultOffloadingHandler(&context);
  // The default is a select_object attribute with no argument, the same one that
  // `<#gpu.select_object>` spells out in text.
  EXPECT_EQ(defaultHandler, SelectObjectAttr::get(&context, Attribute()));
  // A null handler asks the builder for the default, which it stores in the operation instead of
  // leaving the property absent.
  BinaryOp binary = BinaryOp::create(builder, builder.getUnknownLoc(), "bin", Attribute(), {object()});
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary.getOffloadingHandlerAttr(), defaultHandler);
  EXPECT_EQ(binary.getSymName(), "bin");
  EXPECT_TRUE(succeeded(verifyOp(binary))) << (errors.empty() ? "" : errors.front());
  // The default handler is left out of the text. The two spaces after @bin are part of the exact
  // output: one stands on each side of the place where a handler would be.
  EXPECT_EQ(printed(binary), "gpu.binary @bin  [#gpu.object<#targettest.plain, \"bytes\">]");

  Attribute handler = HandlerAttr::get(&context);
  BinaryOp handled = BinaryOp::create(builder, builder.getUnknownLoc(), "handled", handler, {object()});
  EXPECT_EQ(handled.getOffloadingHandlerAttr(), handler);
  // Any handler but the default is printed in angle brackets, so it is not lost when the text is
  // read back.
  EXPECT_EQ(printed(handled), "gpu.binary @handled <#targettest.handler> [#gpu.object<#targettest.plain, \"bytes\">]");

  // No objects: the property stays absent and verification asks for it.
  BinaryOp empty = BinaryOp::create(builder, builder.getUnknownLoc(), "empty", Attribute(), ArrayRef<Attribute>());
  EXPECT_FALSE(empty.getObjectsAttr());
  EXPECT_TRUE(failed(verifyOp(empty)));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'gpu.binary' op requires attribute 'objects'");
}

TEST_F(BinaryOpTest, AbsentHandlerPrintsAsTheDefault) {
  BinaryOp binary = BinaryOp::create(builder, builder.getUnknownLoc(), "bin", Attribute(), {object()});
  // Takes away the handler that the builder stored, giving a state that the builder itself does
  // not produce.
  binary.getProperties().offloadingHandler = Attribute();
  // An absent handler is valid, unlike absent objects.
  EXPECT_TRUE(succeeded(verifyOp(binary)));
  EXPECT_EQ(printed(binary), "gpu.binary @bin  [#gpu.object<#targettest.plain, \"bytes\">]");
}

TEST_F(BinaryOpTest, WrittenAndOmittedDefaultHandlerReadTheSame) {
  OwningOpRef<ModuleOp> omitted = parse("gpu.binary @bin [#gpu.object<#targettest.plain, \"x\">]");
  ASSERT_TRUE(omitted) << (errors.empty() ? "" : errors.front());
  OwningOpRef<ModuleOp> written = parse("gpu.binary @bin <#gpu.select_object> [#gpu.object<#targettest.plain, \"x\">]");
  ASSERT_TRUE(written) << (errors.empty() ? "" : errors.front());
  auto first = cast<BinaryOp>(&omitted->getBody()->front());
  auto second = cast<BinaryOp>(&written->getBody()->front());
  // Attributes are unique within a context, so equality here means that both spellings give the
  // very same handler. The printed text then cannot tell which spelling was read.
  EXPECT_EQ(first.getOffloadingHandlerAttr(), second.getOffloadingHandlerAttr());
  EXPECT_EQ(printed(first), printed(second));
  EXPECT_EQ(printed(first), "gpu.binary @bin  [#gpu.object<#targettest.plain, \"x\">]");
}

TEST_F(BinaryOpTest, PropertyDictionaries) {
  BinaryOp::Properties properties;
  // Properties with nothing set convert to a null attribute and not to an empty dictionary.
  EXPECT_FALSE(BinaryOp::getPropertiesAsAttr(&context, properties));
  auto emitError = [&] { return zuvo::emitError(UnknownLoc::get(&context)); };
  // One capture spans both conversions, so the single diagnostic counted at the end also shows
  // that the accepted dictionary reported nothing.
  ScopedDiagnosticCapture capture(&context);
  // Any attribute converts into the handler; the typed fields check their class.
  Attribute handler = StringAttr::get(&context, "not a handler");
  DictionaryAttr accepted = DictionaryAttr::get(&context, {NamedAttribute(StringAttr::get(&context, "offloadingHandler"), handler)});
  // A string passes as handler at this stage. Whether the attribute has the required trait is left
  // to verification.
  EXPECT_TRUE(succeeded(BinaryOp::setPropertiesFromAttr(properties, accepted, emitError)));
  EXPECT_EQ(properties.offloadingHandler, handler);
  DictionaryAttr rejected = DictionaryAttr::get(
      &context, {NamedAttribute(StringAttr::get(&context, "objects"), StringAttr::get(&context, "x"))});
  // The field for the objects is typed as an array, so a string is refused during the conversion
  // and its value is quoted in the message.
  EXPECT_TRUE(failed(BinaryOp::setPropertiesFromAttr(properties, rejected, emitError)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "Invalid attribute `objects` in property conversion: \"x\"");
}

TEST_F(BinaryOpTest, AdaptorVerifyReportsFixedTexts) {
  BinaryOp::Properties properties;
  // Messages pile up over the four rounds and are compared as a whole, so a round that reported
  // two errors, or none, would also fail the test.
  std::vector<std::string> messages;
  auto verifyProperties = [&] {
    ScopedDiagnosticCapture capture(&context);
    // The adaptor checks the properties without an operation being built, and still its messages
    // begin with the operation's name.
    BinaryOpAdaptor adaptor(ValueRange{}, DictionaryAttr(), properties);
    EXPECT_TRUE(failed(adaptor.verify(UnknownLoc::get(&context))));
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) messages.push_back(diag.message);
  };
  // Both required attributes are missing, yet only objects is reported, because the checks stop at
  // the first failure.
  verifyProperties();
  // With the objects in place the check gets one step further, to the missing symbol name.
  properties.objects = ArrayAttr::get(&context, {object()});
  verifyProperties();
  properties.sym_name = StringAttr::get(&context, "bin");
  // Both required attributes are now set, so the integer, which lacks the trait, is the only thing
  // left to report.
  properties.offloadingHandler = IntegerAttr::get(IntegerType::get(&context, 32), 1);
  verifyProperties();
  // The bad handler has to go first, since its error would be reported in place of the one about
  // the objects.
  properties.offloadingHandler = {};
  // The array has one element, so it is the kind of the element that fails and not the length.
  properties.objects = ArrayAttr::get(&context, {StringAttr::get(&context, "x")});
  verifyProperties();
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "'gpu.binary' op requires attribute 'objects'",
                          "'gpu.binary' op requires attribute 'sym_name'",
                          "'gpu.binary' op attribute 'offloadingHandler' failed to satisfy constraint: any attribute "
                          "with the `OffloadingTranslationAttrTrait` trait.",
                          "'gpu.binary' op attribute 'objects' failed to satisfy constraint: an array of GPU object "
                          "attributes with at least 1 elements"}));
}

} // namespace
} // namespace zuvo::gpu::kerneltest
