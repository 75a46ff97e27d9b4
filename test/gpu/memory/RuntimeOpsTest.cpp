// The operations without async tokens: host registration, the default device, the dynamic
// shared memory view and gpu.printf: builders, checks made from code, effects and properties.

#include "MemoryTestSupport.h"

#include "gpu/GPUAttributes.h"
#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/AsmState.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

namespace zuvo::gpu::memorytest {
namespace {

// Builds host registration, default device, shared memory and printf operations from code and
// compares their verification messages, effects and property hooks with exact expectations.
// Creation accepts wrong operand types and stray results, so a typical check creates an operation,
// runs verifyOp and then reads firstError. That order matters because verifyOp clears the stored
// messages on each run. Tests that call property hooks or adaptors directly open their own
// diagnostic capture instead, with report() as the error callback for the hooks.
class RuntimeOpsTest : public MemoryTest {
protected:
  // Starts an error with no text of its own, so a captured message consists of exactly what the
  // called hook appends.
  InFlightDiagnostic report() { return emitError(loc()); }
  Type unranked(Type element) { return UnrankedMemRefType::get(element, Attribute()); }
  // The default gives memref<?xi8> in the workgroup address space; passing 16 gives memref<16xi8>
  // in the same space.
  MemRefType workgroupBytes(int64_t size = ShapedType::kDynamic) {
    return MemRefType::get({size}, builder.getIntegerType(8), MemRefLayoutAttrInterface(),
                           AddressSpaceAttr::get(&context, AddressSpace::Workgroup));
  }
};

TEST_F(RuntimeOpsTest, HostRegistrationTakesUnrankedMemRefs) {
  for (Type element : {Type(builder.getF32Type()), Type(builder.getIntegerType(8))}) {
    Value host = value(unranked(element));
    EXPECT_TRUE(succeeded(verifyOp(HostRegisterOp::create(builder, loc(), host)))) << firstError();
    EXPECT_TRUE(succeeded(verifyOp(HostUnregisterOp::create(builder, loc(), host)))) << firstError();
  }
  // A ranked memref is refused by both operations, even though its f32 element type was accepted
  // above in unranked form.
  Value ranked = value(memref({4}));
  EXPECT_TRUE(failed(verifyOp(HostRegisterOp::create(builder, loc(), ranked))));
  EXPECT_EQ(firstError(),
            "'gpu.host_register' op operand #0 must be unranked.memref of any non-token type values, but got memref<4xf32>");
  EXPECT_TRUE(failed(verifyOp(HostUnregisterOp::create(builder, loc(), ranked))));
  EXPECT_EQ(firstError(),
            "'gpu.host_unregister' op operand #0 must be unranked.memref of any non-token type values, but got memref<4xf32>");

  // A result type given to the builder is kept, and verification rejects it.
  HostRegisterOp withResult = HostRegisterOp::create(builder, loc(), TypeRange(builder.getIndexType()),
                                                     value(unranked(builder.getF32Type())));
  EXPECT_EQ(withResult->getNumResults(), 1u);
  EXPECT_TRUE(failed(verifyOp(withResult)));
  EXPECT_EQ(firstError(), "'gpu.host_register' op requires zero results");

  // Neither declares effects.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(withResult.getOperation()));
}

TEST_F(RuntimeOpsTest, DefaultDeviceIsAnI32AndWritesTheDefaultResource) {
  SetDefaultDeviceOp set = SetDefaultDeviceOp::create(builder, loc(), value(builder.getI32Type()));
  EXPECT_TRUE(succeeded(verifyOp(set))) << firstError();
  std::vector<MemoryEffects::EffectInstance> effects = effectsOf(set);
  ASSERT_EQ(effects.size(), 1u);
  // The write names no value and does not cover a full region, since a device setting is not tied
  // to an operand.
  expectEffect<MemoryEffects::Write>(effects[0], Value(), false);

  for (Type type : {Type(builder.getIndexType()), Type(builder.getI64Type())}) {
    EXPECT_TRUE(failed(verifyOp(SetDefaultDeviceOp::create(builder, loc(), value(type)))));
    // A substring is compared because the end of the message differs between the index and i64
    // cases.
    EXPECT_NE(firstError().find("operand #0 must be 32-bit signless integer, but got"), std::string::npos);
  }
}

TEST_F(RuntimeOpsTest, PropertylessOperationsAcceptAnyDictionary) {
  Builder b(&context);
  // One record is handed to the hooks of three operation classes, so their Properties types must
  // stay interchangeable.
  SetDefaultDeviceOp::Properties properties;
  ScopedDiagnosticCapture capture(&context);
  DictionaryAttr entries = b.getDictionaryAttr({b.getNamedAttr("anything", b.getUnitAttr())});
  EXPECT_TRUE(succeeded(SetDefaultDeviceOp::setPropertiesFromAttr(properties, entries, [&] { return report(); })));
  // A null callback is allowed: the hook still fails on a non-dictionary attribute but emits
  // nothing, which the empty capture confirms.
  EXPECT_TRUE(failed(SetDefaultDeviceOp::setPropertiesFromAttr(properties, b.getUnitAttr(), nullptr)));
  EXPECT_TRUE(capture.getDiagnostics().empty());
  EXPECT_TRUE(failed(HostRegisterOp::setPropertiesFromAttr(properties, b.getUnitAttr(), [&] { return report(); })));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "expected DictionaryAttr to set properties");
  // With no properties to convert, the answer is a null attribute rather than an empty dictionary.
  EXPECT_FALSE(SetDefaultDeviceOp::getPropertiesAsAttr(&context, properties));
  EXPECT_FALSE(DynamicSharedMemoryOp::getInherentAttr(&context, properties, "anything"));
  EXPECT_EQ(HostRegisterOp::computePropertiesHash(properties), DynamicSharedMemoryOp::computePropertiesHash(properties));
}

TEST_F(RuntimeOpsTest, DynamicSharedMemoryNeedsASymbolTableFirst) {
  // Outside any symbol table even a wrong type reports the missing table.
  OpBuilder detached(&context);
  // This block belongs to no region, so a search for an enclosing symbol table finds nothing.
  Block block;
  detached.setInsertionPointToEnd(&block);
  // The type is wrong twice, with a fixed size and no workgroup space, yet the missing table has
  // to be the first error.
  DynamicSharedMemoryOp outside = DynamicSharedMemoryOp::create(detached, loc(), memref({16}, builder.getIntegerType(8)));
  EXPECT_TRUE(failed(verifyOp(outside)));
  EXPECT_EQ(firstError(), "'gpu.dynamic_shared_memory' op must be inside an op with symbol table");
  outside->erase();

  // Inside the module (a symbol table) the type decides.
  DynamicSharedMemoryOp inside = DynamicSharedMemoryOp::create(builder, loc(), workgroupBytes());
  EXPECT_TRUE(succeeded(verifyOp(inside))) << firstError();
  EXPECT_EQ(inside.getType(), workgroupBytes());
  // The element type and address space are right here, so the fixed size of 16 alone causes the
  // rejection.
  DynamicSharedMemoryOp fixed = DynamicSharedMemoryOp::create(builder, loc(), TypeRange(Type(workgroupBytes(16))));
  EXPECT_TRUE(failed(verifyOp(fixed)));
  EXPECT_EQ(firstError(), "'gpu.dynamic_shared_memory' op result memref type must be memref<?xi8, #gpu.address_space<workgroup>>");

  // Pure: no effects, always speculatable.
  EXPECT_TRUE(effectsOf(inside).empty());
  // effectsOf also returns an empty list for an operation without the effect interface, so freedom
  // from effects is asked for separately.
  EXPECT_TRUE(isMemoryEffectFree(inside));
  EXPECT_EQ(cast<ConditionallySpeculatable>(inside.getOperation()).getSpeculatability(), Speculation::Speculatable);
}

TEST_F(RuntimeOpsTest, PrintfBuildersAndFormat) {
  Value i = value(builder.getI32Type()), f = value(builder.getF32Type());
  PrintfOp fromText = PrintfOp::create(builder, loc(), "%d %f\n", ValueRange{i, f});
  ASSERT_TRUE(fromText);
  EXPECT_EQ(fromText.getFormat(), "%d %f\n");
  EXPECT_EQ(fromText.getArgs().size(), 2u);
  EXPECT_TRUE(succeeded(verifyOp(fromText))) << firstError();
  fromText.setFormat("other");
  // Attributes are uniqued within a context, so equal text yields the same attribute and plain
  // equality is enough.
  EXPECT_EQ(fromText.getFormatAttr(), builder.getStringAttr("other"));

  PrintfOp fromAttr = PrintfOp::create(builder, loc(), builder.getStringAttr("x"), ValueRange());
  EXPECT_EQ(fromAttr.getFormat(), "x");
  // The adaptor can check the attributes and operands without going through the operation's own
  // verifier.
  EXPECT_TRUE(succeeded(PrintfOpAdaptor(fromAttr).verify(loc())));
  PrintfOp withTypes = PrintfOp::create(builder, loc(), TypeRange(builder.getIndexType()), "y", ValueRange());
  EXPECT_TRUE(failed(verifyOp(withTypes)));
  EXPECT_EQ(firstError(), "'gpu.printf' op requires zero results");

  std::vector<MemoryEffects::EffectInstance> effects = effectsOf(fromAttr);
  ASSERT_EQ(effects.size(), 1u);
  // As with the default device, the write is on no particular value; it keeps the print from
  // looking free of effects.
  expectEffect<MemoryEffects::Write>(effects[0], Value(), false);
}

// Built without a format: nothing reads the missing attribute, the operation prints in the
// generic form, and verification (of the operation and of its adaptor) asks for the format.
TEST_F(RuntimeOpsTest, PrintfWithoutFormat) {
  PrintfOp missing = PrintfOp::create(builder, loc(), StringAttr(), ValueRange());
  EXPECT_EQ(missing.getFormat(), "");
  EXPECT_EQ(printed(missing), "\"gpu.printf\"() : () -> ()");
  std::string assumed;
  raw_string_ostream os(assumed);
  // The flag vouches for the operation, yet the output must still fall back to the generic form
  // when the format is absent.
  missing->print(os, OpPrintingFlags().assumeVerified());
  EXPECT_EQ(os.str(), "\"gpu.printf\"() : () -> ()");
  EXPECT_TRUE(failed(verifyOp(missing)));
  EXPECT_EQ(firstError(), "'gpu.printf' op requires attribute 'format'");
  ScopedDiagnosticCapture capture(&context);
  // The adaptor has to word the error exactly as the operation's verifier does, including the
  // operation name.
  EXPECT_TRUE(failed(PrintfOpAdaptor(missing).verify(loc())));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "'gpu.printf' op requires attribute 'format'");

  // Setting the format to another kind of attribute clears it the same way.
  PrintfOp cleared = PrintfOp::create(builder, loc(), "z", ValueRange());
  PrintfOp::setInherentAttr(cleared.getProperties(), "format", builder.getI32IntegerAttr(5));
  EXPECT_FALSE(cleared.getFormatAttr());
  EXPECT_EQ(cleared.getFormat(), "");
}

TEST_F(RuntimeOpsTest, PrintfPropertyConversion) {
  Builder b(&context);
  PrintfOp::Properties properties;
  // Preset so that both conversions below can show that they leave an existing value alone.
  properties.format = b.getStringAttr("kept");
  ScopedDiagnosticCapture capture(&context);
  // A missing key is not an error and does not reset the field.
  EXPECT_TRUE(succeeded(PrintfOp::setPropertiesFromAttr(properties, b.getDictionaryAttr({}), [&] { return report(); })));
  EXPECT_EQ(properties.format, b.getStringAttr("kept"));
  DictionaryAttr integer = b.getDictionaryAttr({b.getNamedAttr("format", b.getI32IntegerAttr(5))});
  // The failed conversion must not overwrite the record either; reading it back below still gives
  // "kept".
  EXPECT_TRUE(failed(PrintfOp::setPropertiesFromAttr(properties, integer, [&] { return report(); })));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "Invalid attribute `format` in property conversion: 5 : i32");
  EXPECT_EQ(PrintfOp::getPropertiesAsAttr(&context, properties),
            b.getDictionaryAttr({b.getNamedAttr("format", b.getStringAttr("kept"))}));
  // A record with no format converts to a null attribute, not to a dictionary with an empty entry.
  EXPECT_FALSE(PrintfOp::getPropertiesAsAttr(&context, PrintfOp::Properties()));
}

} // namespace
} // namespace zuvo::gpu::memorytest
