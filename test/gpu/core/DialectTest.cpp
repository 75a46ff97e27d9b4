#include "GPUCoreTestSupport.h"

#include "gpu/GPUAttributes.h"
#include "gpu/GPUTypes.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Verifier.h"

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;

namespace {

TEST(GPUDialectLoadingTest, LoadsArithAsItsDependentDialect) {
  ZUVOContext context;
  EXPECT_EQ(context.getLoadedDialect<arith::ArithDialect>(), nullptr);
  EXPECT_NE(context.getOrLoadDialect<GPUDialect>(), nullptr);
  EXPECT_NE(context.getLoadedDialect<arith::ArithDialect>(), nullptr);
}

TEST(GPUDialectLoadingTest, FindsAnArithAlreadyLoaded) {
  ZUVOContext context;
  auto *arith = context.getOrLoadDialect<arith::ArithDialect>();
  context.getOrLoadDialect<GPUDialect>();
  EXPECT_EQ(context.getLoadedDialect<arith::ArithDialect>(), arith);
}

class DialectTest : public GPUCoreTest {
protected:
  DialectTest() { context.allowUnregisteredDialects(); }

  std::vector<std::string> registeredNames(bool types) {
    std::vector<std::string> names;
    if (types) {
      for (const AbstractType *type : context.getRegisteredTypes())
        if (&type->getDialect() == dialect) names.push_back(type->getName().str());
    } else {
      for (const AbstractAttribute *attr : context.getRegisteredAttributes())
        if (&attr->getDialect() == dialect) names.push_back(attr->getName().str());
    }
    return names;
  }

  /// The messages of verifying `name = value` on `op` through the dialect hook.
  std::vector<std::string> verifyOn(Operation *op, StringRef name, Attribute value, bool expectSuccess) {
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result = dialect->verifyOperationAttribute(op, NamedAttribute(StringAttr::get(&context, name), value));
    EXPECT_EQ(succeeded(result), expectSuccess) << name.str();
    return capture.getMessages();
  }

  Operation *createOp(StringRef name) {
    OperationState state(UnknownLoc::get(&context), name);
    return Operation::create(state);
  }
};

TEST_F(DialectTest, RegistersTypesAndAttributesInOrder) {
  EXPECT_EQ(registeredNames(true),
            (std::vector<std::string>{"gpu.async_token", "gpu.mma_matrix", "gpu.named_barrier",
                                      "gpu.sparse.dntensor_handle", "gpu.sparse.spmat_handle",
                                      "gpu.sparse.spgemmop_handle"}));
  EXPECT_EQ(registeredNames(false),
            (std::vector<std::string>{"gpu.address_space", "gpu.barrier_scope", "gpu.dim",
                                      "gpu.kernel_metadata", "gpu.kernel_table", "gpu.object", "gpu.select_object",
                                      "gpu.block", "gpu.warpgroup", "gpu.warp", "gpu.thread", "gpu.lane", "gpu.mask",
                                      "gpu.memory_space", "gpu.loop_dim_map",
                                      "gpu.all_reduce_op",
                                      "gpu.shuffle_mode", "gpu.mma_element_wise", "gpu.prune_2to4_spmat_flag",
                                      "gpu.mat_transpose_mode", "gpu.spgemm_work_estimation_or_compute_kind",
                                      "gpu.broadcast"}));
}

TEST_F(DialectTest, CachedNamesAreTheUniquedStrings) {
  EXPECT_EQ(dialect->getKnownBlockSizeAttrName(), StringAttr::get(&context, "gpu.known_block_size"));
  EXPECT_EQ(dialect->getKnownGridSizeAttrName(), StringAttr::get(&context, "gpu.known_grid_size"));
  EXPECT_EQ(dialect->getKnownClusterSizeAttrName(), StringAttr::get(&context, "gpu.known_cluster_size"));
}

TEST_F(DialectTest, KnownLaunchSizes) {
  Operation *op = createOp("test.launch");
  Attribute two = DenseI32ArrayAttr::get(&context, {1, 2});
  Attribute three = DenseI32ArrayAttr::get(&context, {0, -1, 5});
  Attribute wide = DenseI64ArrayAttr::get(&context, {1, 2, 3});
  Attribute integer = IntegerAttr::get(IntegerType::get(&context, 32), 3);
  for (const char *name : {"gpu.known_block_size", "gpu.known_grid_size", "gpu.known_cluster_size"}) {
    std::string prefix = "'test.launch' op " + std::string(name);
    EXPECT_EQ(verifyOn(op, name, two, false), (std::vector<std::string>{prefix + " must contain exactly 3 elements"}));
    EXPECT_EQ(verifyOn(op, name, wide, false), (std::vector<std::string>{prefix + " must be a dense i32 array"}));
    EXPECT_EQ(verifyOn(op, name, integer, false), (std::vector<std::string>{prefix + " must be a dense i32 array"}));
    EXPECT_TRUE(verifyOn(op, name, three, true).empty());
  }
  op->destroy();
}

TEST_F(DialectTest, ContainerModuleBelongsOnABuiltinModule) {
  Operation *other = createOp("test.other");
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  Attribute unit = UnitAttr::get(&context);
  EXPECT_TRUE(verifyOn(module->getOperation(), "gpu.container_module", unit, true).empty());
  EXPECT_EQ(verifyOn(other, "gpu.container_module", unit, false),
            (std::vector<std::string>{"expected 'gpu.container_module' attribute to be attached to 'builtin.module'"}));
  // Only a unit value is examined; other gpu names pass.
  EXPECT_TRUE(verifyOn(other, "gpu.container_module", IntegerAttr::get(IntegerType::get(&context, 1), 1), true).empty());
  EXPECT_TRUE(verifyOn(other, "gpu.kernel", unit, true).empty());
  EXPECT_TRUE(verifyOn(other, "gpu.anything", StringAttr::get(&context, "x"), true).empty());
  other->destroy();
}

TEST_F(DialectTest, ContainerModuleMessageIsUnprefixedInTextualIR) {
  ScopedDiagnosticCapture capture(&context);
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module =
      parseSourceString("module attributes {gpu.container_module} { \"test.op\"() {gpu.container_module} : () -> () }",
                        config);
  ASSERT_TRUE(module);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  EXPECT_EQ(capture.getErrors(),
            (std::vector<std::string>{"expected 'gpu.container_module' attribute to be attached to 'builtin.module'"}));
}

TEST_F(DialectTest, CompletionAndUnknownMnemonics) {
  coretest::ParseOutcome outcome;
  EXPECT_FALSE(parseAttr("#gpu.nothing", &outcome));
  EXPECT_EQ(outcome.errors, (std::vector<std::string>{"unknown attribute `nothing` in dialect `gpu`"}));
  // warp is a prefix of warpgroup: a whole-keyword comparison keeps them apart.
  coretest::ParseOutcome prefix;
  EXPECT_FALSE(parseAttr("#gpu<dimx>", &prefix));
  EXPECT_EQ(prefix.errors, (std::vector<std::string>{"unknown attribute `dimx` in dialect `gpu`"}));
}

TEST_F(DialectTest, AttributesOfOtherDialectsPrintNothingThroughTheHook) {
  std::string text;
  raw_string_ostream os(text);
  UnitAttr::get(&context).print(os);
  EXPECT_EQ(os.str(), "unit");
}

} // namespace
