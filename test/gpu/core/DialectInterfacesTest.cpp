/*
 * Checks what the GPU dialect attaches to itself and its operations: an inliner interface,
 * promised interfaces and the async-token interface. The fixture loads the dialects into one
 * context and keeps a pointer to the GPU dialect for the tests. Promises are asked for first by
 * operation class on the dialect, then by registered name on the operation. Lookups by name skip
 * operations that are not registered, so the name lists may run ahead of what the dialect holds.
 */
#include "AsyncTestOps.h"

#include "gpu/GPUAsyncOpInterface.h"
#include "gpu/GPUDialect.h"
#include "gpu/GPUPromisedOps.h"

#include "zuvo/Interfaces/PromisedInterfaces.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OperationName.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/Transforms/InliningUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;

namespace {

class DialectInterfacesTest : public ::testing::Test {
protected:
  // GPUDialect is fetched but never loaded here, so the pointer is set only if loading
  // AsyncTestDialect brings it in. The tests that call through the pointer assert it first.
  DialectInterfacesTest() {
    context.getOrLoadDialect<asynctest::AsyncTestDialect>();
    dialect = context.getLoadedDialect<GPUDialect>();
  }
  ZUVOContext context;
  GPUDialect *dialect = nullptr;
};

TEST_F(DialectInterfacesTest, InlinerAcceptsEveryOperationIntoAnyRegion) {
  ASSERT_TRUE(dialect);
  const auto *inliner = dialect->getRegisteredInterface<DialectInlinerInterface>();
  ASSERT_TRUE(inliner);
  EXPECT_EQ(inliner->getDialect(), dialect);

  OpBuilder builder(&context);
  // The owning reference destroys the module at the end of the test, and with it the wait
  // operation that the builder inserts into its body.
  OwningOpRef<ModuleOp> module = ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(module->getBody());
  Operation *op = builder.create<asynctest::WaitOp>(builder.getUnknownLoc(), TypeRange{}, ValueRange{}).getOperation();
  Region &destination = module->getBodyRegion();
  // This region has no blocks and no parent operation, unlike the module's region, so a check that
  // looked at the destination would tell the two apart.
  Region empty;
  IRMapping mapping;
  for (Region *region : {&destination, &empty})
    for (bool wouldBeCloned : {false, true}) {
      // The three overloads share a name and differ by arguments: operation into region, call
      // against callable, and region into region. Only the first may answer true, in all four
      // combinations of region and clone flag.
      EXPECT_TRUE(inliner->isLegalToInline(op, region, wouldBeCloned, mapping));
      // Calls into callables and whole regions stay illegal: the dialect declares no calls.
      EXPECT_FALSE(inliner->isLegalToInline(op, op, wouldBeCloned));
      EXPECT_FALSE(inliner->isLegalToInline(region, &destination, wouldBeCloned, mapping));
    }
  EXPECT_TRUE(inliner->shouldAnalyzeRecursively(op));
  // The mapping went by reference into both region overloads in four rounds; the queries must
  // leave it without entries.
  EXPECT_TRUE(mapping.getValueMap().empty());
}

TEST_F(DialectInterfacesTest, PromisedInterfacesNameTheirOperations) {
  ASSERT_TRUE(dialect);
  // The extra parentheses keep the comma between the template arguments from splitting the macro
  // argument in two.
  EXPECT_TRUE((dialect->hasPromisedInterface<bufferization::BufferDeallocationOpInterface, TerminatorOp>()));
  EXPECT_TRUE((dialect->hasPromisedInterface<memref::IndexedAccessOpInterface, SubgroupMmaLoadMatrixOp>()));
  EXPECT_TRUE((dialect->hasPromisedInterface<memref::IndexedAccessOpInterface, SubgroupMmaStoreMatrixOp>()));
  const std::vector<TypeID> valueBounds = {
      TypeID::get<ClusterDimOp>(),   TypeID::get<ClusterDimBlocksOp>(), TypeID::get<ClusterIdOp>(),
      TypeID::get<ClusterBlockIdOp>(), TypeID::get<BlockDimOp>(),       TypeID::get<BlockIdOp>(),
      TypeID::get<GridDimOp>(),      TypeID::get<ThreadIdOp>(),         TypeID::get<LaneIdOp>(),
      TypeID::get<SubgroupIdOp>(),   TypeID::get<GlobalIdOp>(),         TypeID::get<NumSubgroupsOp>(),
      TypeID::get<SubgroupSizeOp>(), TypeID::get<LaunchOp>(),           TypeID::get<SubgroupBroadcastOp>()};
  // The overload taking TypeIDs lets a loop cover the list, which a template argument could not
  // do.
  for (TypeID id : valueBounds) EXPECT_TRUE(dialect->hasPromisedInterface(ValueBoundsOpInterface::getInterfaceID(), id));

  // Nothing else is promised: not the other interfaces for these classes, nor anything for a
  // class the lists do not name.
  EXPECT_FALSE((dialect->hasPromisedInterface<ValueBoundsOpInterface, TerminatorOp>()));
  // LaunchOp is in the value-bounds list above, so this shows that a promise belongs to a pair of
  // interface and operation, not to the operation alone.
  EXPECT_FALSE((dialect->hasPromisedInterface<bufferization::BufferDeallocationOpInterface, LaunchOp>()));
  EXPECT_FALSE((dialect->hasPromisedInterface<memref::IndexedAccessOpInterface, ThreadIdOp>()));
  EXPECT_FALSE((dialect->hasPromisedInterface<ValueBoundsOpInterface, asynctest::WaitOp>()));
}

// Once an operation family registers a promised class under its name, the operation counts the
// promise: the declared class and the registered one are the same.
TEST_F(DialectInterfacesTest, RegisteredOperationsCarryTheirPromises) {
  struct Promise {
    const char *operation;
    TypeID interfaceID;
  };
  TypeID valueBounds = ValueBoundsOpInterface::getInterfaceID();
  // The 18 rows mirror the classes of the previous test: one deallocation, fifteen value-bounds
  // and two indexed-access promises. A promise added there needs its row here too.
  const std::vector<Promise> promises = {
      {"gpu.terminator", bufferization::BufferDeallocationOpInterface::getInterfaceID()},
      {"gpu.cluster_dim", valueBounds},
      {"gpu.cluster_dim_blocks", valueBounds},
      {"gpu.cluster_id", valueBounds},
      {"gpu.cluster_block_id", valueBounds},
      {"gpu.block_dim", valueBounds},
      {"gpu.block_id", valueBounds},
      {"gpu.grid_dim", valueBounds},
      {"gpu.thread_id", valueBounds},
      {"gpu.lane_id", valueBounds},
      {"gpu.subgroup_id", valueBounds},
      {"gpu.global_id", valueBounds},
      {"gpu.num_subgroups", valueBounds},
      {"gpu.subgroup_size", valueBounds},
      {"gpu.launch", valueBounds},
      {"gpu.subgroup_broadcast", valueBounds},
      {"gpu.subgroup_mma_load_matrix", memref::IndexedAccessOpInterface::getInterfaceID()},
      {"gpu.subgroup_mma_store_matrix", memref::IndexedAccessOpInterface::getInterfaceID()},
  };
  for (const Promise &promise : promises) {
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(promise.operation, &context);
    if (!name) continue; // its family has not landed
    // Either a pending promise or a real implementation satisfies this, so the check still holds
    // once the implementation is attached.
    EXPECT_TRUE(name->hasPromiseOrImplementsInterface(promise.interfaceID)) << promise.operation;
  }
}

// The asynchronous operations implement the async-token interface once their family registers
// them.
TEST_F(DialectInterfacesTest, AsynchronousOperationsImplementTheTokenInterface) {
  const std::vector<const char *> asynchronous = {
      "gpu.alloc", "gpu.create_2to4_spmat", "gpu.create_bsr", "gpu.create_coo_aos", "gpu.create_coo",
      "gpu.create_csc", "gpu.create_csr", "gpu.create_dn_tensor", "gpu.dealloc", "gpu.destroy_dn_tensor",
      "gpu.destroy_sp_mat", "gpu.launch_func", "gpu.launch", "gpu.memcpy", "gpu.memset",
      "gpu.sddmm_buffer_size", "gpu.sddmm", "gpu.set_csr_pointers", "gpu.spgemm_copy", "gpu.spgemm_create_descr",
      "gpu.spgemm_destroy_descr", "gpu.spgemm_work_estimation_or_compute", "gpu.spmm_buffer_size", "gpu.spmm",
      "gpu.spmv_buffer_size", "gpu.spmv", "gpu.spmat_get_size", "gpu.wait"};
  // The count guards against entries lost while editing; a name dropped for an unregistered
  // operation would not be noticed by the loops below.
  ASSERT_EQ(asynchronous.size(), 28u);
  for (const char *operation : asynchronous) {
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(operation, &context);
    if (!name) continue; // its family has not landed
    EXPECT_TRUE(name->hasInterface<AsyncOpInterface>()) << operation;
  }
  // Operations outside the list do not implement it.
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    // The context also holds operations of other dialects, such as the async test dialect;
    // comparing addresses keeps just those of this dialect instance.
    if (&name.getDialect() != dialect) continue;
    bool listed = false;
    for (const char *operation : asynchronous) listed = listed || name.getStringRef() == operation;
    // Read as an implication: an operation with the interface must be listed. Listed ones pass
    // here because the first loop already tested them.
    EXPECT_TRUE(listed || !name.hasInterface<AsyncOpInterface>()) << name.getStringRef().str();
  }
}

} // namespace
