// The builders of gpu.barrier and its reading of a cleared scope.

#include "CollectiveTestSupport.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/PatternMatch.h"
#include "zuvo/Rewrite/FrozenRewritePatternSet.h"
#include "zuvo/Transforms/GreedyPatternRewriteDriver.h"

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::collectivetest;

namespace {

// Builds gpu.barrier operations through several builder forms, and once from text, and checks
// which attributes and operands they end up with. Built operations go to the end of the fixture's
// module in the order of the create calls, which the merge test depends on. The builders do not
// verify, so a test can create an invalid barrier and hand it to verifyOp afterwards. Messages
// from failed verification collect in `errors`, which is compared as a whole, so a stray
// diagnostic earlier in a test also fails the comparison.
class BarrierOpsTest : public CollectiveTest {
protected:
  Attribute space(AddressSpace value) { return AddressSpaceAttr::get(&context, value); }
  MemRefType memref(Attribute memorySpace) { return MemRefType::get({4}, f32(), {}, memorySpace); }
};

TEST_F(BarrierOpsTest, BuildersFromAnAddressSpaceOrAMemref) {
  BarrierOp plain = BarrierOp::create(builder, loc);
  EXPECT_FALSE(plain.getAddressSpaces());
  EXPECT_EQ(plain.getScope(), BarrierScope::Workgroup);
  // The scope must be stored, not merely defaulted: getScope returns Workgroup for an absent
  // attribute too, so the check above cannot tell the two apart.
  ASSERT_TRUE(plain.getScopeAttr());
  BarrierOp global = BarrierOp::create(builder, loc, AddressSpace::Global);
  EXPECT_EQ(global.getAddressSpaces(), builder.getArrayAttr({space(AddressSpace::Global)}));
  struct Case {
    Type type;
    std::optional<AddressSpace> expected;
  };
  // The builder takes the fence from the memory space of a ranked or unranked memref. The integer
  // 3 is a memory space but no AddressSpaceAttr, so, like a memref without a space or a plain f32,
  // it leaves the list absent, which nullopt stands for.
  const Case cases[] = {
      {memref(space(AddressSpace::Workgroup)), AddressSpace::Workgroup},
      {UnrankedMemRefType::get(f32(), space(AddressSpace::Private)), AddressSpace::Private},
      {memref(builder.getI64IntegerAttr(3)), std::nullopt},
      {memref(Attribute()), std::nullopt},
      {f32(), std::nullopt},
  };
  for (const Case &c : cases) {
    // The case number is the distance from the start of the array, so `c` has to stay a reference
    // into `cases`; a copy would have an unrelated address.
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    BarrierOp op = BarrierOp::create(builder, loc, value(c.type));
    EXPECT_EQ(op->getNumOperands(), 0u);
    EXPECT_EQ(op.getScope(), BarrierScope::Workgroup);
    if (c.expected) EXPECT_EQ(op.getAddressSpaces(), builder.getArrayAttr({space(*c.expected)}));
    else EXPECT_FALSE(op.getAddressSpaces());
  }
}

TEST_F(BarrierOpsTest, BuildersWithNamedBarrierAndScope) {
  Value named = InitializeNamedBarrierOp::create(builder, loc, value(i32()));
  BarrierOp defaulted = BarrierOp::create(builder, loc, ArrayAttr(), named, BarrierScopeAttr());
  EXPECT_EQ(defaulted.getNamedBarrier(), named);
  EXPECT_EQ(defaulted.getScope(), BarrierScope::Workgroup);
  EXPECT_TRUE(succeeded(verifyOp(defaulted)));
  // An empty list is kept as an empty array, distinct from the absent list that a null ArrayAttr
  // gives.
  BarrierOp cluster = BarrierOp::create(builder, loc, builder.getArrayAttr({}), named, BarrierScope::Cluster);
  EXPECT_EQ(cluster.getAddressSpaces(), builder.getArrayAttr({}));
  EXPECT_TRUE(failed(verifyOp(cluster)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.barrier' op named barriers require workgroup scope"});
}

TEST_F(BarrierOpsTest, ClearedScopeReadsAsWorkgroup) {
  Value named = InitializeNamedBarrierOp::create(builder, loc, value(i32()));
  // Starting from Subgroup makes the clearing visible: a named barrier verifies with workgroup
  // scope alone, so the verification below would fail if the old scope survived.
  BarrierOp op = BarrierOp::create(builder, loc, ArrayAttr(), named, BarrierScope::Subgroup);
  op->setInherentAttr(builder.getStringAttr("scope"), builder.getUnitAttr());
  EXPECT_FALSE(op.getScopeAttr());
  EXPECT_EQ(op.getScope(), BarrierScope::Workgroup);
  EXPECT_TRUE(succeeded(verifyOp(op)));
  EXPECT_EQ(printed(op).find("scope"), std::string::npos) << printed(op);
}

TEST_F(BarrierOpsTest, ClearedScopeMergesAsWorkgroup) {
  BarrierOp first = BarrierOp::create(builder, loc, builder.getArrayAttr({space(AddressSpace::Global)}), Value(),
                                      BarrierScope::Workgroup);
  BarrierOp second = BarrierOp::create(builder, loc, builder.getArrayAttr({space(AddressSpace::Workgroup)}), Value(),
                                       BarrierScope::Subgroup);
  second->setInherentAttr(builder.getStringAttr("scope"), builder.getUnitAttr());
  RewritePatternSet patterns(&context);
  BarrierOp::getCanonicalizationPatterns(patterns, &context);
  FrozenRewritePatternSet frozen(std::move(patterns));
  bool allErased = false;
  EXPECT_TRUE(succeeded(applyOpPatternsGreedily({first.getOperation(), second.getOperation()}, frozen,
                                                GreedyRewriteConfig(), nullptr, &allErased)));
  // The module held nothing but the two barriers, so a size of 1 means that one was erased. The
  // survivor has to be `first`, since the fence list is read through that handle: [Global] and
  // [Workgroup] become [Global, Workgroup].
  ASSERT_EQ(module->getBody()->getOperations().size(), 1u);
  EXPECT_EQ(first.getAddressSpaces(),
            builder.getArrayAttr({space(AddressSpace::Global), space(AddressSpace::Workgroup)}));
}

TEST_F(BarrierOpsTest, NamedClauseWithATypeAndNoOperandNamesNoBarrier) {
  OwningOpRef<ModuleOp> parsed = parse("func.func @f() {\n  gpu.barrier named(: !gpu.named_barrier)\n  func.return\n}");
  ASSERT_TRUE(parsed) << errors.front();
  BarrierOp barrier;
  parsed->walk([&](BarrierOp found) { barrier = found; });
  ASSERT_TRUE(barrier);
  EXPECT_EQ(barrier->getNumOperands(), 0u);
  EXPECT_FALSE(barrier.getNamedBarrier());
  EXPECT_TRUE(succeeded(verifyOp(*parsed)));
}

TEST_F(BarrierOpsTest, AdaptorChecksTheFenceList) {
  // The builder accepts a unit attribute as an element; the element kind is checked on
  // verification. The adaptor gets a location instead of the operation, yet its message still
  // names gpu.barrier.
  BarrierOp op = BarrierOp::create(builder, loc, builder.getArrayAttr({builder.getUnitAttr()}), Value(),
                                   BarrierScope::Workgroup);
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(BarrierOpAdaptor(op).verify(loc)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message,
            "'gpu.barrier' op attribute 'address_spaces' failed to satisfy constraint: GPU Address Space array");
}

} // namespace
