// The registration of the dialect's value-bounds models, and the launch model on bodies that
// lack the arguments their operands call for.

#include "../kernel/KernelTestSupport.h"

#include "gpu/GPUPromisedOps.h"
#include "gpu/collectives/CollectiveOps.h"
#include "gpu/ids/IdOps.h"
#include "gpu/ids/ValueBoundsOpInterfaceImpl.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Interfaces/PromisedInterfaces.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

#include <memory>

namespace zuvo::gpu::kerneltest {
namespace {

/// The operations the dialect promises value bounds for, and whether each has them and is
/// still promised in `context`.
template <typename... OpTs> struct PromisedOps {
  // The fold joins the answers with &&, so a single operation without the interface makes it
  // false. The lookup goes by registered name, so the dialect has to be loaded in `context` before
  // this is asked.
  static bool allAttached(ZUVOContext &context) {
    return (... && RegisteredOperationName::lookup(OpTs::getOperationName(), &context)
                       ->template hasInterface<ValueBoundsOpInterface>());
  }
  // This is not the negation of allAttached: when only some operations have the interface, both
  // are false. The tests can therefore tell a partial attachment from none.
  static bool noneAttached(ZUVOContext &context) {
    return (... && !RegisteredOperationName::lookup(OpTs::getOperationName(), &context)
                        ->template hasInterface<ValueBoundsOpInterface>());
  }
  // A promise is recorded in the dialect and not on the operation, so this takes the loaded
  // dialect where the two queries above take the context.
  static bool allPromised(Dialect &dialect) {
    return (... && dialect.hasPromisedInterface<ValueBoundsOpInterface, OpTs>());
  }
  static bool nonePromised(Dialect &dialect) {
    return (... && !dialect.hasPromisedInterface<ValueBoundsOpInterface, OpTs>());
  }
};
using Queries = PromisedOps<ClusterDimOp, ClusterDimBlocksOp, ClusterIdOp, ClusterBlockIdOp, BlockDimOp, BlockIdOp,
                            GridDimOp, ThreadIdOp, LaneIdOp, SubgroupIdOp, GlobalIdOp, NumSubgroupsOp, SubgroupSizeOp,
                            LaunchOp, SubgroupBroadcastOp>;

TEST(ValueBoundsRegistrationTest, ModelsAttachOncePerRegistry) {
  DialectRegistry registry;
  registry.insert<GPUDialect>();
  // The count is taken relative to what the registry holds after the dialect is inserted, so
  // extensions that were there already do not matter.
  size_t before = registry.getExtensionKeys().size();
  registerValueBoundsOpInterfaceExternalModels(registry);
  // The second call must add nothing: the expected count is `before + 1`, not `before + 2`.
  registerValueBoundsOpInterfaceExternalModels(registry);
  EXPECT_EQ(registry.getExtensionKeys().size(), before + 1);

  ZUVOContext context(registry);
  // The models attach when the dialect is loaded into a context built from the registry, so the
  // load has to come before the queries.
  auto *dialect = context.getOrLoadDialect<GPUDialect>();
  EXPECT_TRUE(Queries::allAttached(context));
  // The attachments settle the dialect's promises.
  EXPECT_TRUE(Queries::nonePromised(*dialect));
  // A promise for a different interface stays open, so attaching value bounds must not clear the
  // dialect's other promises. The extra parentheses keep the comma between the template arguments
  // from splitting the macro's argument.
  EXPECT_TRUE((dialect->hasPromisedInterface<bufferization::BufferDeallocationOpInterface, TerminatorOp>()));
}

TEST(ValueBoundsRegistrationTest, WithoutTheExtensionThePromisesStayOpen) {
  DialectRegistry registry;
  registry.insert<GPUDialect>();
  ZUVOContext context(registry);
  auto *dialect = context.getOrLoadDialect<GPUDialect>();
  // The same setup without the registration call is the baseline: it shows that the attachments in
  // the test above come from that call and not from loading the dialect.
  EXPECT_TRUE(Queries::noneAttached(context));
  EXPECT_TRUE(Queries::allPromised(*dialect));
}

TEST(ValueBoundsRegistrationTest, ContextLoadedBeforeTheRegistryIsAppended) {
  ZUVOContext context;
  // The dialect is loaded before any registry knows the models, so nothing can be attached at this
  // point.
  auto *dialect = context.getOrLoadDialect<GPUDialect>();
  EXPECT_TRUE(Queries::noneAttached(context));
  DialectRegistry registry;
  registerValueBoundsOpInterfaceExternalModels(registry);
  // Appending applies the extension to the dialect that is already loaded. No new context or
  // second load is needed, and the promises are settled through the same dialect pointer.
  context.appendDialectRegistry(registry);
  EXPECT_TRUE(Queries::allAttached(context));
  EXPECT_TRUE(Queries::nonePromised(*dialect));
}

class LaunchModelTest : public KernelTest {
protected:
  // The models are added to the fixture's context before a test body runs. Without them no launch
  // model would be asked, and the failures expected below would prove nothing.
  LaunchModelTest() {
    DialectRegistry registry;
    registerValueBoundsOpInterfaceExternalModels(registry);
    context.appendDialectRegistry(registry);
  }
};

/// A launch whose body lacks its block, or has fewer arguments than its operands call for,
/// bounds nothing and reads no argument past the end.
TEST_F(LaunchModelTest, MalformedBodiesBoundNothing) {
  // A launch has six arguments for each kind of size it is given. The first launch has grid and
  // block sizes and calls for 12 arguments but has 5; the second adds clusters and calls for 18
  // but has 13.
  OwningOpRef<ModuleOp> module = parse(R"(
    func.func @f(%n: index) {
      %c4 = arith.constant 4 : index
      "gpu.launch"(%c4, %c4, %c4, %c4, %c4, %c4) <{operandSegmentSizes = array<i32: 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0>}> ({
      ^bb0(%a: index, %b: index, %c: index, %d: index, %e: index):
        gpu.terminator
      }) : (index, index, index, index, index, index) -> ()
      "gpu.launch"(%c4, %c4, %c4, %c4, %c4, %c4, %c4, %c4, %c4) <{operandSegmentSizes = array<i32: 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0>}> ({
      ^bb0(%a0: index, %a1: index, %a2: index, %a3: index, %a4: index, %a5: index, %a6: index, %a7: index, %a8: index, %a9: index, %a10: index, %a11: index, %a12: index):
        gpu.terminator
      }) : (index, index, index, index, index, index, index, index, index) -> ()
      func.return
    }
  )");
  ASSERT_TRUE(module) << (errors.empty() ? std::string() : errors.front());
  SmallVector<LaunchOp, 2> launches;
  module->walk([&](LaunchOp launch) { launches.push_back(launch); });
  // Keeps the loop below from passing without checking anything, should the walk find no launch.
  ASSERT_EQ(launches.size(), 2u);
  for (LaunchOp launch : launches) {
    Block &entry = launch.getBody().front();
    // The arguments that do exist get no bound either, although the size operands are all the
    // constant 4: a body that is too short is given up as a whole, not bounded as far as it goes.
    for (BlockArgument argument : entry.getArguments())
      EXPECT_TRUE(failed(ValueBoundsConstraintSet::computeConstantBound(BoundType::UB, argument)))
          << "argument #" << argument.getArgNumber();
  }
}

} // namespace
} // namespace zuvo::gpu::kerneltest
