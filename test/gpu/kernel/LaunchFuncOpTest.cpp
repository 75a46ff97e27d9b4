// The launch of a kernel by symbol built from code: its builders, the accessors of the kernel
// reference and operands, the check of its place, its async dependencies, and the kernel test.

#include "KernelTestSupport.h"

#include "gpu/GPUAsyncOpInterface.h"
#include "gpu/GPUTypes.h"
#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Builders.h"

namespace zuvo::gpu::kerneltest {
namespace {

// Builds gpu.launch_func operations in a module marked gpu.container_module and checks their
// operand groups, kernel names, verification and round trips. The operands form one flat list that
// the thirteen counts in operandSegmentSizes divide, in this order: dependencies, three grid
// sizes, three block sizes, three cluster sizes, shared memory size, kernel operands, async
// object. The tests compare these counts after building or changing a launch, since the accessors
// find their operands through them. The fixture's constants come first in the module, ahead of the
// launches that use them.
class LaunchFuncOpTest : public KernelTest {
protected:
  // The module's initializer takes its location from builder, so builder has to stay declared
  // before module.
  LaunchFuncOpTest() : builder(&context), module(ModuleOp::create(builder.getUnknownLoc())) {
    module->getOperation()->setAttr("gpu.container_module", UnitAttr::get(&context));
    builder.setInsertionPointToEnd(module->getBody());
    Location loc = builder.getUnknownLoc();
    n = arith::ConstantIndexOp::create(builder, loc, 8);
    // The value is 16 and the width 32 bits, unlike the index type of the sizes, so the shared
    // memory size cannot be mistaken for one of them.
    bytes = arith::ConstantIntOp::create(builder, loc, 16, 32);
    f = arith::ConstantOp::create(builder, loc, builder.getF32FloatAttr(1.0f));
    // Root "kernels" with the nested name "k", that is @kernels::@k. The fixture's module defines
    // no such symbol, and TokenBuilder still expects its launches to verify.
    kernel = SymbolRefAttr::get(builder.getStringAttr("kernels"), {FlatSymbolRefAttr::get(&context, "k")});
  }

  // All three sizes are the same value, so comparing values cannot tell x from y or z; the segment
  // counts show which groups are filled.
  KernelDim3 dims() { return {n, n, n}; }

  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  Value n, bytes, f;
  SymbolRefAttr kernel;
};

TEST_F(LaunchFuncOpTest, TokenBuilder) {
  Location loc = builder.getUnknownLoc();
  // This launch exists to produce a token that the next one can depend on.
  LaunchFuncOp first =
      LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), Value(), ValueRange{}, AsyncTokenType::get(&context));
  Value token = first.getAsyncToken();
  ASSERT_TRUE(token);

  // Any non-null type asks for the dialect's token; a null one for none.
  LaunchFuncOp launch = LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), bytes, ValueRange{f, n},
                                             builder.getI32Type(), ValueRange{token}, dims());
  ASSERT_TRUE(launch.getAsyncToken());
  EXPECT_TRUE(isa<AsyncTokenType>(launch.getAsyncToken().getType()));
  // One dependency, three grid, three block and three cluster sizes, one shared memory size, two
  // kernel operands and no async object: 13 operands in all.
  EXPECT_EQ(launch.getProperties().operandSegmentSizes,
            (std::array<int32_t, 13>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0}));
  EXPECT_FALSE(launch.getCooperative());
  EXPECT_EQ(launch.getNumKernelOperands(), 2u);
  EXPECT_EQ(launch.getKernelOperand(0), f);
  EXPECT_EQ(launch.getKernelOperand(1), n);
  // Index 2 is one past the two kernel operands and gives null instead of reading into another
  // group.
  EXPECT_FALSE(launch.getKernelOperand(2));
  EXPECT_EQ(launch.getDynamicSharedMemorySize(), bytes);
  EXPECT_EQ(launch.getClusterSizeOperandValues().x, n);
  EXPECT_EQ(launch.getClusterSizeOperandValues().z, n);
  EXPECT_EQ(launch.getKernelModuleName().getValue(), "kernels");
  EXPECT_EQ(launch.getKernelName().getValue(), "k");

  // Leaving out the token type gives a launch without a result, and leaving out the cluster sizes
  // makes all three of their accessors null.
  LaunchFuncOp synchronous = LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), Value(), ValueRange{});
  EXPECT_EQ(synchronous->getNumResults(), 0u);
  KernelDim3 noClusters = synchronous.getClusterSizeOperandValues();
  EXPECT_FALSE(noClusters.x || noClusters.y || noClusters.z);
  EXPECT_TRUE(succeeded(verifyOp(*module))) << (errors.empty() ? "" : errors.front());
}

TEST_F(LaunchFuncOpTest, AsyncObjectBuilder) {
  Value stream = arith::ConstantIntOp::create(builder, builder.getUnknownLoc(), 3, 64);
  // A value in the place where the token builder has a type selects the async object form, which
  // has no result and counts its object in the last group.
  LaunchFuncOp launch =
      LaunchFuncOp::create(builder, builder.getUnknownLoc(), kernel, dims(), dims(), Value(), ValueRange{f}, stream);
  EXPECT_EQ(launch->getNumResults(), 0u);
  EXPECT_EQ(launch.getProperties().operandSegmentSizes,
            (std::array<int32_t, 13>{0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(launch.getAsyncObject(), stream);
  EXPECT_EQ(launch.getKernelOperand(0), f);

  // A typed null Value() still selects this form and leaves the last group at 0. The cluster sizes
  // and the shared memory size fill groups 7 to 10.
  LaunchFuncOp without = LaunchFuncOp::create(builder, builder.getUnknownLoc(), kernel, dims(), dims(), bytes,
                                              ValueRange{}, Value(), dims());
  EXPECT_EQ(without.getProperties().operandSegmentSizes,
            (std::array<int32_t, 13>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  EXPECT_FALSE(without.getAsyncObject());
}

TEST_F(LaunchFuncOpTest, KernelReferenceNames) {
  struct Case {
    const char *reference;
    // The container is the root of the reference and the kernel its last name. A flat reference is
    // both at once, and in @a::@b::@c the middle name appears in neither.
    const char *container, *kernel;
  } cases[] = {{"@m::@k", "m", "k"}, {"@flat", "flat", "flat"}, {"@a::@b::@c", "a", "c"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reference);
    auto reference = cast<SymbolRefAttr>(parseAttribute(c.reference, &context));
    LaunchFuncOp launch =
        LaunchFuncOp::create(builder, builder.getUnknownLoc(), reference, dims(), dims(), Value(), ValueRange{});
    EXPECT_EQ(launch.getKernelModuleName().getValue(), c.container);
    EXPECT_EQ(launch.getKernelName().getValue(), c.kernel);
  }
  // Before verification the reference may be missing; the names are then null.
  LaunchFuncOp unnamed =
      LaunchFuncOp::create(builder, builder.getUnknownLoc(), SymbolRefAttr(), dims(), dims(), Value(), ValueRange{});
  EXPECT_FALSE(unnamed.getKernelModuleName());
  EXPECT_FALSE(unnamed.getKernelName());
}

// Printing in the custom form an operation that would fail verification, as a caller that
// promises verified IR may do, writes the missing values as null instead of reading them.
TEST_F(LaunchFuncOpTest, CustomPrintOfMisgroupedOperands) {
  LaunchFuncOp launch =
      LaunchFuncOp::create(builder, builder.getUnknownLoc(), kernel, dims(), dims(), Value(), ValueRange{});
  // The grid size in x moved to the kernel operands: the same total, an empty single group.
  launch.getProperties().operandSegmentSizes = {0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0};
  std::string text;
  raw_string_ostream os(text);
  // Without this flag the printer would verify first and fall back to the generic form, and the
  // custom printer would not be reached.
  launch->print(os, OpPrintingFlags().assumeVerified());
  EXPECT_NE(os.str().find("blocks in (<<NULL VALUE>>, "), std::string::npos) << text;
}

TEST_F(LaunchFuncOpTest, FunctionBuilderNamesTheContainer) {
  OwningOpRef<ModuleOp> parsed = parse("gpu.module @m {\n  gpu.func @k(%x: f32) kernel {\n    gpu.return\n  }\n}");
  ASSERT_TRUE(parsed);
  // Both handles point into the parsed module, which owns the operations until the function is
  // taken out below.
  auto container = cast<GPUModuleOp>(&parsed->getBody()->front());
  auto function = cast<GPUFuncOp>(&container.getBodyRegion().front().front());
  LaunchFuncOp launch =
      LaunchFuncOp::create(builder, builder.getUnknownLoc(), function, dims(), dims(), Value(), ValueRange{f});
  // The builder makes the reference from the function's parent: the gpu.module name is the root
  // and the function name is nested in it.
  EXPECT_EQ(launch.getKernel(), parseAttribute("@m::@k", &context));
  EXPECT_EQ(launch.getKernelOperand(0), f);

  // Outside a kernel module the function's own name stands alone.
  function->remove();
  LaunchFuncOp loose =
      LaunchFuncOp::create(builder, builder.getUnknownLoc(), function, dims(), dims(), Value(), ValueRange{});
  EXPECT_EQ(loose.getKernel(), FlatSymbolRefAttr::get(&context, "k"));
  function->erase();
}

TEST_F(LaunchFuncOpTest, MustBelongToAModule) {
  // A builder without an insertion point leaves the launch without a parent, which is the state
  // under test.
  OpBuilder detached(&context);
  LaunchFuncOp launch =
      LaunchFuncOp::create(detached, builder.getUnknownLoc(), kernel, dims(), dims(), Value(), ValueRange{});
  EXPECT_TRUE(failed(verifyOp(launch)));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "'gpu.launch_func' op expected to belong to a module");
  // No block owns the launch, so it is erased by hand. This also drops its uses of the fixture's
  // constants before their module is destroyed.
  launch->erase();
}

// A kernel module is no builtin module: a launch in a gpu.module that stands alone has no module.
TEST_F(LaunchFuncOpTest, LaunchInAKernelModuleWithoutAParent) {
  OpBuilder detached(&context);
  GPUModuleOp container = GPUModuleOp::create(detached, builder.getUnknownLoc(), "kernels", ArrayAttr());
  detached.setInsertionPointToEnd(container.getBody());
  LaunchFuncOp launch =
      LaunchFuncOp::create(detached, builder.getUnknownLoc(), kernel, dims(), dims(), Value(), ValueRange{});
  EXPECT_TRUE(failed(verifyOp(launch)));
  // The whole list is compared, so the missing module has to be the only complaint, with nothing
  // added about the kernel reference.
  EXPECT_EQ(errors, (std::vector<std::string>{"'gpu.launch_func' op expected to belong to a module"}));
  // Erasing the container also deletes the launch in its body.
  container->erase();
}

TEST_F(LaunchFuncOpTest, AddedDependencyGoesFirst) {
  Location loc = builder.getUnknownLoc();
  Type tokenType = AsyncTokenType::get(&context);
  Value first = LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), Value(), ValueRange{}, tokenType)
                    .getAsyncToken();
  Value second = LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), Value(), ValueRange{}, tokenType)
                     .getAsyncToken();
  LaunchFuncOp launch =
      LaunchFuncOp::create(builder, loc, kernel, dims(), dims(), bytes, ValueRange{f}, tokenType, ValueRange{first});
  auto async = cast<AsyncOpInterface>(launch.getOperation());
  // The new token goes in at operand 0 and the first count has to grow with it, or every later
  // group would be read one place off.
  async.addAsyncDependency(second);
  async.addAsyncDependency(first); // already a dependency: nothing changes
  // Two dependencies, not three, since the repeated one was dropped. The other counts are those
  // from construction.
  EXPECT_EQ(launch.getProperties().operandSegmentSizes,
            (std::array<int32_t, 13>{2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(launch->getOperand(0), second);
  EXPECT_EQ(launch->getOperand(1), first);
  // The kernel operand moved from index 8 to index 9 of the flat list, behind two tokens, six
  // sizes and the shared memory size, and is still found through the counts.
  EXPECT_EQ(launch.getKernelOperand(0), f);
  EXPECT_EQ(async.getAsyncToken(), launch.getAsyncToken());
}

TEST_F(LaunchFuncOpTest, PropertyConversions) {
  LaunchFuncOp::Properties properties;
  // Even an empty record converts to a dictionary: the segment sizes are always there.
  auto dictionary = dyn_cast_if_present<DictionaryAttr>(LaunchFuncOp::getPropertiesAsAttr(&context, properties));
  ASSERT_TRUE(dictionary);
  EXPECT_TRUE(dictionary.get("operandSegmentSizes"));

  // These conversions work on a bare record with no operation to verify, so their diagnostics are
  // captured here.
  ScopedDiagnosticCapture capture(&context);
  Attribute wrongKernel = parseAttribute("{kernel = \"k\"}", &context);
  // A string is no symbol reference, so the conversion fails and reports through the callback,
  // naming the attribute and the value it found.
  EXPECT_TRUE(failed(LaunchFuncOp::setPropertiesFromAttr(properties, wrongKernel,
                                                         [&] { return zuvo::emitError(builder.getUnknownLoc()); })));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message, "Invalid attribute `kernel` in property conversion: \"k\"");

  // Both fields get recognizable values first, so that the calls below show whether they clear,
  // keep or replace them.
  properties.kernel = kernel;
  properties.operandSegmentSizes[11] = 4;
  // Unlike the conversion above, this setter reports nothing: an attribute of the wrong kind
  // leaves the kernel null.
  LaunchFuncOp::setInherentAttr(properties, "kernel", builder.getStringAttr("k"));
  EXPECT_FALSE(properties.kernel);
  // This array has twelve entries instead of thirteen and is ignored as a whole. Entry 11 stays 4,
  // although the array holds 0 there.
  LaunchFuncOp::setInherentAttr(properties, "operandSegmentSizes",
                                builder.getDenseI32ArrayAttr({0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(properties.operandSegmentSizes[11], 4);
  // The underscore spelling reaches the same field, and with thirteen entries the array is taken
  // over, so entry 11 becomes 2.
  LaunchFuncOp::setInherentAttr(properties, "operand_segment_sizes",
                                builder.getDenseI32ArrayAttr({0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2, 0}));
  EXPECT_EQ(properties.operandSegmentSizes[11], 2);
}

// Cluster sizes that verify but that the custom form cannot write (of another type than the grid
// and block sizes, or without the one in x) print in the generic form; every launch reads back
// equal through text, generic form and bytecode.
TEST_F(LaunchFuncOpTest, EveryClusterStateThatVerifiesReadsBackEqual) {
  struct Case {
    const char *name;
    const char *operands, *types; // of the cluster sizes
    const char *segments;         // of the three cluster groups
    // Whether the launch is expected to print in the generic form.
    bool generic;
  } cases[] = {
      {"all of the grid's type", ", %n, %n, %n", ", index, index, index", "1, 1, 1", false},
      {"only x, of the grid's type", ", %n", ", index", "1, 0, 0", false},
      {"all i64 with index grid", ", %l, %l, %l", ", i64, i64, i64", "1, 1, 1", true},
      {"only x, i64 with index grid", ", %l", ", i64", "1, 0, 0", true},
      {"only y", ", %n", ", index", "0, 1, 0", true},
      {"y and z", ", %n, %n", ", index, index", "0, 1, 1", true},
      {"x and z of different types", ", %n, %l", ", index, i64", "1, 0, 1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The source uses the generic form because the custom one cannot express some of these rows.
    // Six %n give the grid and block sizes, and the row adds its cluster operands, types and
    // counts, which have to agree: "only y" adds one %n and the counts 0, 1, 0, for seven operands
    // in total.
    std::string source = std::string("module attributes {gpu.container_module} {\n"
                         "  gpu.module @kernels {\n"
                         "    gpu.func @k() kernel {\n"
                         "      gpu.return\n"
                         "    }\n"
                         "  }\n"
                         "  func.func @f(%n: index, %l: i64) {\n"
                         "    \"gpu.launch_func\"(%n, %n, %n, %n, %n, %n") + c.operands +
                         ") <{kernel = @kernels::@k, operandSegmentSizes = array<i32: 0, 1, 1, 1, 1, 1, 1, " +
                         c.segments + ", 0, 0, 0>}> : (index, index, index, index, index, index" + c.types +
                         ") -> ()\n"
                         "    func.return\n"
                         "  }\n"
                         "}";
    OwningOpRef<ModuleOp> parsed = parse(source);
    ASSERT_TRUE(parsed) << (errors.empty() ? "" : errors.front());
    expectRoundTrips(*parsed);
    // The name in quotes appears only in the generic form, so finding it tells which form the
    // printer chose.
    EXPECT_EQ(printed(*parsed).find("\"gpu.launch_func\"") != std::string::npos, c.generic) << printed(*parsed);
  }
}

TEST_F(LaunchFuncOpTest, IsKernel) {
  // A null operation is a permitted argument and is no kernel.
  EXPECT_FALSE(GPUDialect::isKernel(nullptr));
  struct Case {
    const char *source;
    // True only if gpu.kernel is a unit attribute: the same name with an i32 value does not count.
    // The kind of operation does not matter, as the unregistered "test.kernel" row shows.
    bool kernel;
  } cases[] = {
      {"func.func @f() attributes {gpu.kernel} { func.return }", true},
      {"func.func @f() attributes {gpu.kernel = 1 : i32} { func.return }", false},
      {"func.func @f() { func.return }", false},
      {"\"test.kernel\"() {gpu.kernel} : () -> ()", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    OwningOpRef<ModuleOp> parsed = parse(c.source);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(GPUDialect::isKernel(&parsed->getBody()->front()), c.kernel);
  }
}

} // namespace
} // namespace zuvo::gpu::kerneltest
