// The memref operations built in memory: the cast-compatibility rule, folding casts into their
// users, constant dimension indices and the declared effects.

#include "zuvo/Dialect/MemRef/IR/MemRefOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

#include <gtest/gtest.h>

namespace zuvo::memref {
namespace {

// Builds memref operations in a scratch module and checks their folds, queries and declared
// effects without running a pass or executing anything. The fixture owns the context and the
// module, and its helpers make memref types and values of unknown origin. Tests append operations
// to the module body through the shared builder, call the fold or query directly, and then look at
// the operands to see whether the operation was rewritten in place.
constexpr int64_t kDyn = ShapedType::kDynamic;

class MemRefTest : public ::testing::Test {
protected:
  // The builder and location both come from the context, so context has to stay the first member:
  // members are built in declaration order.
  MemRefTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.loadDialect<MemRefDialect, arith::ArithDialect>();
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module.getBody());
  }
  // Erasing the module here, before the members are destroyed, releases its operations while the
  // context they refer to still exists.
  ~MemRefTest() override { module->erase(); }

  Type f32() { return builder.getF32Type(); }
  // A null element type means f32. The layout is left null, and so is the memory space unless one
  // is given.
  MemRefType memref(ArrayRef<int64_t> shape, Type element = {}, Attribute space = {}) {
    return MemRefType::get(shape, element ? element : f32(), MemRefLayoutAttrInterface(), space);
  }
  // A block argument has no defining operation, so a fold can't look through it or see a constant
  // behind it.
  Value opaque(Type type) { return module.getBody()->addArgument(type, loc); }

  ZUVOContext context;
  OpBuilder builder;
  Location loc;
  ModuleOp module;
};

TEST_F(MemRefTest, CastCompatibilityTable) {
  Type unranked = UnrankedMemRefType::get(f32());
  Attribute space = builder.getI64IntegerAttr(3);
  struct Case {
    Type from, to;
    bool compatible, erasing;
  };
  // Sizes clash only when both are static and differ. Erasing means the target says no more than
  // the source: {4, ?} to {?, 8} is compatible because each pair has a dynamic side, but it gains
  // the 8 and so isn't erasing. Identical ranked types count as erasing, while two unranked types
  // can't be cast.
  const Case cases[] = {
      {memref({4}), memref({kDyn}), true, true},
      {memref({kDyn}), memref({4}), true, false},
      {memref({4}), memref({4}), true, true},
      {memref({4}), memref({5}), false, false},
      {memref({4, kDyn}), memref({kDyn, 8}), true, false},
      {memref({4}), memref({4, 1}), false, false},
      {memref({4}), memref({4}, builder.getI32Type()), false, false},
      {memref({4}), memref({4}, {}, space), false, false},
      {memref({4}), unranked, true, true},
      {unranked, memref({4}), true, false},
      {unranked, unranked, false, false},
      {memref({}), memref({}), true, true},
  };
  for (const Case &c : cases) {
    std::string text;
    raw_string_ostream os(text);
    os << c.from << " to " << c.to;
    SCOPED_TRACE(os.str());
    EXPECT_EQ(areCastCompatible(c.from, c.to), c.compatible);
    // The static hook on the operation has to agree with the free function.
    EXPECT_EQ(CastOp::areCastCompatible(c.from, c.to), c.compatible);
    EXPECT_EQ(isCastErasingInformation(c.from, c.to), c.erasing);
  }
}

TEST_F(MemRefTest, FoldMemRefCastReplacesOnlyErasingCasts) {
  Value staticBuffer = opaque(memref({4}));
  Value dynamicBuffer = opaque(memref({kDyn}));
  Value index = arith::ConstantIndexOp::create(builder, loc, 0);
  CastOp erase = CastOp::create(builder, loc, memref({kDyn}), staticBuffer);
  CastOp refine = CastOp::create(builder, loc, memref({4}), dynamicBuffer);

  // An erasing cast folds into the load; a refining one does not.
  LoadOp load = LoadOp::create(builder, loc, erase, ValueRange{index});
  EXPECT_TRUE(succeeded(foldMemRefCast(load)));
  EXPECT_EQ(load.getMemref(), staticBuffer);
  // The load now reads the block argument directly, so a second call has no cast to remove and
  // reports failure.
  EXPECT_TRUE(failed(foldMemRefCast(load)));

  LoadOp refined = LoadOp::create(builder, loc, refine, ValueRange{index});
  EXPECT_TRUE(failed(foldMemRefCast(refined)));
  EXPECT_EQ(refined.getMemref(), refine->getResult(0));

  // `inner` is left alone; other operands still fold.
  Value value = opaque(f32());
  StoreOp store = StoreOp::create(builder, loc, value, erase, ValueRange{index});
  // The erasing cast is passed as the value to skip, which leaves this store nothing to fold. The
  // same call without it succeeds below.
  EXPECT_TRUE(failed(foldMemRefCast(store, erase->getResult(0))));
  EXPECT_EQ(store.getMemref(), erase->getResult(0));
  EXPECT_TRUE(succeeded(foldMemRefCast(store)));
  EXPECT_EQ(store.getMemref(), staticBuffer);
}

TEST_F(MemRefTest, CastFoldsToItsSourceOrThroughAnInnerCast) {
  Value buffer = opaque(memref({4}));
  CastOp same = CastOp::create(builder, loc, memref({4}), buffer);
  SmallVector<OpFoldResult, 1> results;
  ASSERT_TRUE(succeeded(same->fold(results)));
  EXPECT_EQ(results.front().dyn_cast<Value>(), buffer);

  // 4 -> ? -> ? folds to 4 -> ?; 4 -> ? -> 5 would be incompatible and stays.
  CastOp toDynamic = CastOp::create(builder, loc, memref({kDyn}), buffer);
  // This fold reports success by changing the cast's own source, so the check reads the operand
  // and not the results list. Skipping the middle cast is possible because memref<4> to unranked
  // is itself a compatible pair.
  CastOp unrankedCast = CastOp::create(builder, loc, UnrankedMemRefType::get(f32()), toDynamic);
  results.clear();
  ASSERT_TRUE(succeeded(unrankedCast->fold(results)));
  EXPECT_EQ(unrankedCast.getSource(), buffer);
  CastOp toFive = CastOp::create(builder, loc, memref({5}), toDynamic);
  results.clear();
  EXPECT_TRUE(failed(toFive->fold(results)));
  // A failed fold must leave the operand as it was.
  EXPECT_EQ(toFive.getSource(), toDynamic->getResult(0));
}

TEST_F(MemRefTest, DimKnowsAConstantIndexAndHasNoFold) {
  Value buffer = opaque(memref({4, kDyn}));
  // Index 1 is within rank 2, so the query may be speculated although that dimension is dynamic.
  DimOp constant = DimOp::create(builder, loc, buffer, arith::ConstantIndexOp::create(builder, loc, 1));
  EXPECT_EQ(constant.getConstantIndex(), std::optional<int64_t>(1));
  EXPECT_TRUE(isSpeculatable(constant));
  // The valid indices of a rank 2 memref are 0 and 1, so index 2 is known to be out of range.
  DimOp outOfRange = DimOp::create(builder, loc, buffer, arith::ConstantIndexOp::create(builder, loc, 2));
  EXPECT_FALSE(isSpeculatable(outOfRange));
  DimOp unknown = DimOp::create(builder, loc, buffer, opaque(builder.getIndexType()));
  EXPECT_EQ(unknown.getConstantIndex(), std::nullopt);
  // An index that isn't constant might be out of range, so it blocks speculation too.
  EXPECT_FALSE(isSpeculatable(unknown));
  // Even a static dimension is not folded by the operation itself.
  DimOp staticDim = DimOp::create(builder, loc, buffer, arith::ConstantIndexOp::create(builder, loc, 0));
  SmallVector<OpFoldResult, 1> results;
  EXPECT_TRUE(failed(staticDim->fold(results)));
  // Being free of memory effects is separate from being speculatable.
  EXPECT_TRUE(isMemoryEffectFree(staticDim));
}

TEST_F(MemRefTest, EffectsOfAllocationAndAccess) {
  // One index value serves as both the allocation size and the access index. Nothing is executed,
  // so it needn't be in bounds.
  Value size = opaque(builder.getIndexType());
  AllocOp alloc = AllocOp::create(builder, loc, memref({kDyn}), ValueRange{size});
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Allocate>(alloc));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Read>(LoadOp::create(builder, loc, alloc, ValueRange{size})));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Write>(
      StoreOp::create(builder, loc, opaque(f32()), alloc, ValueRange{size})));
  EXPECT_TRUE(hasSingleEffect<MemoryEffects::Free>(DeallocOp::create(builder, loc, alloc)));
  EXPECT_TRUE(isPure(CastOp::create(builder, loc, memref({kDyn}), alloc)));
  EXPECT_EQ(alloc.getDynamicSizes().size(), 1u);
  EXPECT_TRUE(alloc.getSymbolOperands().empty());
}

} // namespace
} // namespace zuvo::memref
