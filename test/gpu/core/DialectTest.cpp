/*
 * Tests the GPU dialect as a whole: how it loads together with arith, which types, attributes and
 * operations it registers and in what order, and how its hooks verify, print and complete
 * attributes. The loading tests build their own contexts because they depend on what is loaded
 * beforehand; the others share the fixture's context and dialect. Registration order is compared
 * exactly, and the completion test reuses the registered attribute order as its expected result.
 * Verification and printing mostly call the dialect hooks directly, so the results show the hook's
 * own part.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUAttributes.h"
#include "gpu/GPUTypes.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Verifier.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;

namespace {

TEST(GPUDialectLoadingTest, LoadsArithAsItsDependentDialect) {
  ZUVOContext context;
  // A null result here proves that arith is not loaded yet; without it the last check could pass
  // for a reason unrelated to loading gpu.
  EXPECT_EQ(context.getLoadedDialect<arith::ArithDialect>(), nullptr);
  EXPECT_NE(context.getOrLoadDialect<GPUDialect>(), nullptr);
  // getLoadedDialect does not load anything, so a non-null result must come from loading gpu.
  EXPECT_NE(context.getLoadedDialect<arith::ArithDialect>(), nullptr);
}

TEST(GPUDialectLoadingTest, FindsAnArithAlreadyLoaded) {
  ZUVOContext context;
  auto *arith = context.getOrLoadDialect<arith::ArithDialect>();
  context.getOrLoadDialect<GPUDialect>();
  // The same pointer means that loading gpu reused the existing arith instance and did not replace
  // it.
  EXPECT_EQ(context.getLoadedDialect<arith::ArithDialect>(), arith);
}

class DialectTest : public GPUCoreTest {
protected:
  // The tests create and parse operations such as "test.op" whose dialect is not registered, which
  // the context rejects unless told otherwise.
  DialectTest() { context.allowUnregisteredDialects(); }

  // Lists the full names, "gpu." prefix included, in the order in which the context returns them.
  // Other dialects' entries are dropped by comparing dialect addresses, so their position does not
  // matter.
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
    // The capture has to be in place before the hook runs, or the messages would not be collected.
    ScopedDiagnosticCapture capture(&context);
    // The name and value are handed to the hook without being stored on the operation, so one
    // operation can serve many checks without carrying attributes from one to the next.
    LogicalResult result = dialect->verifyOperationAttribute(op, NamedAttribute(StringAttr::get(&context, name), value));
    EXPECT_EQ(succeeded(result), expectSuccess) << name.str();
    return capture.getMessages();
  }

  // The operation is created outside any block, so nothing owns it and the caller must call
  // destroy() on it.
  Operation *createOp(StringRef name) {
    OperationState state(UnknownLoc::get(&context), name);
    return Operation::create(state);
  }
};

TEST_F(DialectTest, RegistersTypesAndAttributesInOrder) {
  // Comparing whole vectors makes an added, dropped or moved entry fail. A new type must be
  // entered here at its registration position.
  EXPECT_EQ(registeredNames(true),
            (std::vector<std::string>{"gpu.async_token", "gpu.mma_matrix", "gpu.named_barrier",
                                      "gpu.sparse.dntensor_handle", "gpu.sparse.spmat_handle",
                                      "gpu.sparse.spgemmop_handle"}));
  // The attributes keep their own list of 22 names. The completion test relies on the same order
  // and count, so change the two together.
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
  // String attributes are uniqued in the context, so building the same text again must give the
  // very attribute that the dialect cached.
  EXPECT_EQ(dialect->getKnownBlockSizeAttrName(), StringAttr::get(&context, "gpu.known_block_size"));
  EXPECT_EQ(dialect->getKnownGridSizeAttrName(), StringAttr::get(&context, "gpu.known_grid_size"));
  EXPECT_EQ(dialect->getKnownClusterSizeAttrName(), StringAttr::get(&context, "gpu.known_cluster_size"));
}

TEST_F(DialectTest, KnownLaunchSizes) {
  Operation *op = createOp("test.launch");
  Attribute two = DenseI32ArrayAttr::get(&context, {1, 2});
  // Zero and negative entries are accepted: the hook looks at the element type and the count of
  // three, not at the values.
  Attribute three = DenseI32ArrayAttr::get(&context, {0, -1, 5});
  // Three elements of the wrong width, so the count is right and just the type check can reject
  // it. The array of two i32 values does the opposite.
  Attribute wide = DenseI64ArrayAttr::get(&context, {1, 2, 3});
  Attribute integer = IntegerAttr::get(IntegerType::get(&context, 32), 3);
  for (const char *name : {"gpu.known_block_size", "gpu.known_grid_size", "gpu.known_cluster_size"}) {
    // These errors carry the operation prefix, for example "'test.launch' op gpu.known_block_size
    // must contain exactly 3 elements".
    std::string prefix = "'test.launch' op " + std::string(name);
    EXPECT_EQ(verifyOn(op, name, two, false), (std::vector<std::string>{prefix + " must contain exactly 3 elements"}));
    EXPECT_EQ(verifyOn(op, name, wide, false), (std::vector<std::string>{prefix + " must be a dense i32 array"}));
    EXPECT_EQ(verifyOn(op, name, integer, false), (std::vector<std::string>{prefix + " must be a dense i32 array"}));
    EXPECT_TRUE(verifyOn(op, name, three, true).empty());
  }
  // The operation was never inserted into a block, so it has to be freed by hand.
  op->destroy();
}

TEST_F(DialectTest, ContainerModuleBelongsOnABuiltinModule) {
  Operation *other = createOp("test.other");
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  Attribute unit = UnitAttr::get(&context);
  EXPECT_TRUE(verifyOn(module->getOperation(), "gpu.container_module", unit, true).empty());
  // Unlike the launch-size errors, this message has no "'test.other' op" prefix; the exact
  // comparison keeps it that way.
  EXPECT_EQ(verifyOn(other, "gpu.container_module", unit, false),
            (std::vector<std::string>{"expected 'gpu.container_module' attribute to be attached to 'builtin.module'"}));
  // Only a unit value is examined; other gpu names pass.
  EXPECT_TRUE(verifyOn(other, "gpu.container_module", IntegerAttr::get(IntegerType::get(&context, 1), 1), true).empty());
  // A unit value alone does not trigger the placement rule; the name has to be
  // gpu.container_module as well.
  EXPECT_TRUE(verifyOn(other, "gpu.kernel", unit, true).empty());
  EXPECT_TRUE(verifyOn(other, "gpu.anything", StringAttr::get(&context, "x"), true).empty());
  other->destroy();
}

TEST_F(DialectTest, ContainerModuleMessageIsUnprefixedInTextualIR) {
  ScopedDiagnosticCapture capture(&context);
  // Verification during parsing is off so that the parse yields a module and the explicit verify
  // call below produces the error.
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module =
      parseSourceString("module attributes {gpu.container_module} { \"test.op\"() {gpu.container_module} : () -> () }",
                        config);
  ASSERT_TRUE(module);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  // The attribute appears twice in the source, but exactly one error is expected: the one on the
  // module is in its proper place, the one on the nested operation is not.
  EXPECT_EQ(capture.getErrors(),
            (std::vector<std::string>{"expected 'gpu.container_module' attribute to be attached to 'builtin.module'"}));
}

TEST_F(DialectTest, CompletionAndUnknownMnemonics) {
  coretest::ParseOutcome outcome;
  EXPECT_FALSE(parseAttr("#gpu.nothing", &outcome));
  EXPECT_EQ(outcome.errors, (std::vector<std::string>{"unknown attribute `nothing` in dialect `gpu`"}));
  // warp is a prefix of warpgroup: a whole-keyword comparison keeps them apart.
  coretest::ParseOutcome prefix;
  // "dimx" begins with the registered mnemonic "dim". The error must name the whole word, which
  // shows that the match did not stop after three letters.
  EXPECT_FALSE(parseAttr("#gpu<dimx>", &prefix));
  EXPECT_EQ(prefix.errors, (std::vector<std::string>{"unknown attribute `dimx` in dialect `gpu`"}));
}

TEST_F(DialectTest, AttributesOfOtherDialectsPrintNothingThroughTheHook) {
  // Prints through the dialect hook alone by building the printer on a local string stream. The
  // usual printing path would add the "#gpu" prefix and hide what the hook itself writes.
  auto throughHook = [&](Attribute attr) {
    std::string text;
    raw_string_ostream os(text);
    AsmPrinter::Impl state(os);
    DialectAsmPrinter printer(state);
    dialect->printAttribute(attr, printer);
    return os.str();
  };
  // Builtin attributes do not belong to this dialect, so the hook must leave the stream untouched.
  EXPECT_EQ(throughHook(UnitAttr::get(&context)), "");
  EXPECT_EQ(throughHook(IntegerAttr::get(IntegerType::get(&context, 32), 3)), "");
  // The hook writes the mnemonic and the body of its own attributes; the framework adds the prefix.
  EXPECT_EQ(throughHook(parseAttr("#gpu.address_space<workgroup>")), "address_space<workgroup>");
}

/// Collects what a parse offers for completion.
struct CompletionReceiver final : AsmParserCodeCompleteContext {
  using AsmParserCodeCompleteContext::AsmParserCodeCompleteContext;
  // Tokens are appended in the order given, and repeated calls accumulate. The flag is ignored
  // because the test compares just the token texts.
  void completeExpectedTokens(ArrayRef<StringRef> tokens, bool) override {
    for (StringRef token : tokens) offered.push_back(token.str());
  }
  std::vector<std::string> offered;
};

TEST_F(DialectTest, CompletionAtTheMnemonicOffersEveryMnemonicInTableOrder) {
  std::vector<std::string> mnemonics;
  // Completion offers bare mnemonics, so "gpu.address_space" becomes "address_space" after
  // dropping four characters.
  for (const std::string &name : registeredNames(false)) mnemonics.push_back(name.substr(4)); // drop "gpu."
  // Pins the expected list before use; a list that came back empty would otherwise match a parser
  // that offers nothing.
  ASSERT_EQ(mnemonics.size(), 22u);
  // Both spellings end exactly where the mnemonic would start, and both must give the same offers.
  for (const char *source : {"\"test.op\"() {value = #gpu<", "\"test.op\"() {value = #gpu."}) {
    SCOPED_TRACE(source);
    std::string text = source;
    // The completion position is the text length, so the cursor sits just past the last character.
    // A new receiver per source keeps the offers apart.
    CompletionReceiver receiver(text.size());
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    config.setCodeCompleteContext(&receiver);
    // The source is cut off in the middle of an attribute, so the parse result is ignored and
    // diagnostics are captured to keep them out of the test output.
    ScopedDiagnosticCapture capture(&context);
    (void)parseSourceString(text, config);
    EXPECT_EQ(receiver.offered, mnemonics);
  }
}

TEST_F(DialectTest, RegistersTheOperationsInClassNameOrder) {
  // The table of the dialect's operations: class and operation name, in registration order. An
  // operation family that has not landed yet is absent; the others appear in table order.
  struct Row {
    // The class name serves only the sort check below; the comparison with the context uses the
    // operation name.
    const char *className, *operationName;
  };
  static constexpr Row table[] = {
      {"AllReduceOp", "gpu.all_reduce"}, {"AllocOp", "gpu.alloc"}, {"BallotOp", "gpu.ballot"},
      {"BarrierOp", "gpu.barrier"}, {"BinaryOp", "gpu.binary"}, {"BlockDimOp", "gpu.block_dim"},
      {"BlockIdOp", "gpu.block_id"}, {"ClusterBlockIdOp", "gpu.cluster_block_id"},
      {"ClusterDimBlocksOp", "gpu.cluster_dim_blocks"}, {"ClusterDimOp", "gpu.cluster_dim"},
      {"ClusterIdOp", "gpu.cluster_id"}, {"Create2To4SpMatOp", "gpu.create_2to4_spmat"},
      {"CreateBsrOp", "gpu.create_bsr"}, {"CreateCooAoSOp", "gpu.create_coo_aos"}, {"CreateCooOp", "gpu.create_coo"},
      {"CreateCscOp", "gpu.create_csc"}, {"CreateCsrOp", "gpu.create_csr"},
      {"CreateDnTensorOp", "gpu.create_dn_tensor"}, {"DeallocOp", "gpu.dealloc"},
      {"DestroyDnTensorOp", "gpu.destroy_dn_tensor"}, {"DestroySpMatOp", "gpu.destroy_sp_mat"},
      {"DynamicSharedMemoryOp", "gpu.dynamic_shared_memory"}, {"GPUFuncOp", "gpu.func"},
      {"GPUModuleOp", "gpu.module"}, {"GlobalIdOp", "gpu.global_id"}, {"GridDimOp", "gpu.grid_dim"},
      {"HostRegisterOp", "gpu.host_register"}, {"HostUnregisterOp", "gpu.host_unregister"},
      {"InitializeNamedBarrierOp", "gpu.initialize_named_barrier"}, {"LaneIdOp", "gpu.lane_id"},
      {"LaunchFuncOp", "gpu.launch_func"}, {"LaunchOp", "gpu.launch"}, {"MemcpyOp", "gpu.memcpy"},
      {"MemsetOp", "gpu.memset"}, {"NumSubgroupsOp", "gpu.num_subgroups"}, {"PrintfOp", "gpu.printf"},
      {"ReturnOp", "gpu.return"}, {"RotateOp", "gpu.rotate"}, {"SDDMMBufferSizeOp", "gpu.sddmm_buffer_size"},
      {"SDDMMOp", "gpu.sddmm"}, {"SetCsrPointersOp", "gpu.set_csr_pointers"},
      {"SetDefaultDeviceOp", "gpu.set_default_device"}, {"ShuffleOp", "gpu.shuffle"},
      {"SpGEMMCopyOp", "gpu.spgemm_copy"}, {"SpGEMMCreateDescrOp", "gpu.spgemm_create_descr"},
      {"SpGEMMDestroyDescrOp", "gpu.spgemm_destroy_descr"},
      {"SpGEMMWorkEstimationOrComputeOp", "gpu.spgemm_work_estimation_or_compute"},
      {"SpMMBufferSizeOp", "gpu.spmm_buffer_size"}, {"SpMMOp", "gpu.spmm"},
      {"SpMVBufferSizeOp", "gpu.spmv_buffer_size"}, {"SpMVOp", "gpu.spmv"},
      {"SpMatGetSizeOp", "gpu.spmat_get_size"}, {"SubgroupBroadcastOp", "gpu.subgroup_broadcast"},
      {"SubgroupIdOp", "gpu.subgroup_id"}, {"SubgroupMmaComputeOp", "gpu.subgroup_mma_compute"},
      {"SubgroupMmaConstantMatrixOp", "gpu.subgroup_mma_constant_matrix"},
      {"SubgroupMmaElementwiseOp", "gpu.subgroup_mma_elementwise"},
      {"SubgroupMmaExtractThreadLocalOp", "gpu.subgroup_mma_extract_thread_local"},
      {"SubgroupMmaInsertThreadLocalOp", "gpu.subgroup_mma_insert_thread_local"},
      {"SubgroupMmaLoadMatrixOp", "gpu.subgroup_mma_load_matrix"},
      {"SubgroupMmaStoreMatrixOp", "gpu.subgroup_mma_store_matrix"}, {"SubgroupReduceOp", "gpu.subgroup_reduce"},
      {"SubgroupSizeOp", "gpu.subgroup_size"}, {"TerminatorOp", "gpu.terminator"}, {"ThreadIdOp", "gpu.thread_id"},
      {"WaitOp", "gpu.wait"}, {"WarpExecuteOnLane0Op", "gpu.warp_execute_on_lane_0"}, {"YieldOp", "gpu.yield"},
  };
  // Guards against a row lost by accident. A new operation needs a row at its sorted position and
  // a higher count.
  ASSERT_EQ(std::size(table), 68u);
  // The table itself is in byte order of the class names (upper case before lower case).
  EXPECT_TRUE(std::is_sorted(std::begin(table), std::end(table), [](const Row &a, const Row &b) {
    // The string_view conversion compares characters; a plain < on the pointers would compare
    // addresses. Byte order puts "AllReduceOp" before "AllocOp", since 'R' sorts below 'o'.
    return std::string_view(a.className) < std::string_view(b.className);
  }));

  // Taken from the context without consulting the table, so an operation that is registered but
  // has no row shows up here and makes the comparison fail.
  std::vector<std::string> registered;
  for (RegisteredOperationName name : context.getRegisteredOperations())
    if (&name.getDialect() == dialect) registered.push_back(name.getStringRef().str());
  // Walks the table in order and keeps the rows the context knows, so absent operations leave no
  // gap while the relative order is still checked.
  std::vector<std::string> expected;
  for (const Row &row : table)
    if (RegisteredOperationName::lookup(row.operationName, &context)) expected.push_back(row.operationName);
  EXPECT_EQ(registered, expected);
  // Two empty lists would compare equal, so this ensures that the comparison above had something
  // to compare.
  EXPECT_FALSE(registered.empty());
}

TEST(GPUDialectLoadingTest, LoadsWhileArithIsLoading) {
  // arith's loading loads gpu first: gpu then leaves arith to finish, and both end up loaded once.
  ZUVOContext context;
  GPUDialect *gpuDialect = nullptr;
  bool arithWasLoading = false;
  // This overload takes the namespace, the type id and a callback that builds the dialect. The
  // callback gives the test a point at which arith has begun loading but does not exist yet.
  Dialect *arithDialect = context.getOrLoadDialect(arith::ArithDialect::getDialectNamespace(),
                                                   TypeID::get<arith::ArithDialect>(), [&] {
                                                     // gpu depends on arith, so this request comes back
                                                     // to a dialect that is still loading. It must
                                                     // neither start a second load nor fail.
                                                     gpuDialect = context.getOrLoadDialect<GPUDialect>();
                                                     // Has to be read inside the callback, as the loading
                                                     // state is over once the outer call returns. The
                                                     // flag starts as false, so a callback that never ran
                                                     // would fail the test too.
                                                     arithWasLoading = context.isDialectLoading("arith");
                                                     return std::unique_ptr<Dialect>(new arith::ArithDialect(&context));
                                                   });
  EXPECT_TRUE(arithWasLoading);
  ASSERT_NE(gpuDialect, nullptr);
  EXPECT_EQ(context.getLoadedDialect<GPUDialect>(), gpuDialect);
  ASSERT_NE(arithDialect, nullptr);
  EXPECT_EQ(context.getLoadedDialect<arith::ArithDialect>(), arithDialect);
  // One operation from each dialect shows that the nested loading still ran both registrations to
  // the end.
  EXPECT_TRUE(RegisteredOperationName::lookup("gpu.launch_func", &context));
  EXPECT_TRUE(RegisteredOperationName::lookup("arith.addi", &context));
}

} // namespace
