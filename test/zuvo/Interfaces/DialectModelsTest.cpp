// The value-bounds models of arith and memref operations, on stand-in dialects of the same names.

#include "InterfacesTestSupport.h"

#include "zuvo/Dialect/Arith/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/Dialect/MemRef/ValueBoundsOpInterfaceImpl.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

#include "StandIn/StandInArithOps.h.inc"
#include "StandIn/StandInMemRefOps.h.inc"

namespace zuvo {
namespace standin_arith {
class StandInArithDialect : public Dialect {
public:
  explicit StandInArithDialect(ZUVOContext *context) : Dialect("arith", context, TypeID::get<StandInArithDialect>()) {
    opgen::registerOperations(*this, StandInArithOpsList{});
  }
  // Has to agree with the name passed to the Dialect constructor above.
  static StringRef getDialectNamespace() { return "arith"; }
};
} // namespace standin_arith
namespace standin_memref {
// The same arrangement under the name "memref", providing the allocation and dimension operations
// used below.
class StandInMemRefDialect : public Dialect {
public:
  explicit StandInMemRefDialect(ZUVOContext *context)
      : Dialect("memref", context, TypeID::get<StandInMemRefDialect>()) {
    opgen::registerOperations(*this, StandInMemRefOpsList{});
  }
  static StringRef getDialectNamespace() { return "memref"; }
};
} // namespace standin_memref
} // namespace zuvo

#include "StandInArithOps.cpp.inc"
#include "StandInMemRefOps.cpp.inc"

namespace zuvo::test {
namespace {

using Cstr = ValueBoundsConstraintSet;

class DialectModelsTest : public InterfacesTest {
protected:
  // The registry gathers dialects and models first and is then appended to the context. Loading
  // comes last, so the operations already carry their models when a test body builds one.
  DialectModelsTest() {
    DialectRegistry registry;
    registry.insert<standin_arith::StandInArithDialect, standin_memref::StandInMemRefDialect>();
    arith::registerValueBoundsOpInterfaceExternalModels(registry);
    memref::registerValueBoundsOpInterfaceExternalModels(registry);
    // A second registration is ignored.
    arith::registerValueBoundsOpInterfaceExternalModels(registry);
    context.appendDialectRegistry(registry);
    context.loadDialect<standin_arith::StandInArithDialect, standin_memref::StandInMemRefDialect>();
  }
  Value arithConstant(int64_t v) {
    return make<standin_arith::ConstantOp>(indexType, {}, {named("value", index(v))}).getOutput();
  }
  // Turns a failed computation into an empty optional. An expectation can then compare directly
  // with a number, and EXPECT_FALSE checks that no bound was found, not that the bound is zero.
  std::optional<int64_t> bound(BoundType type, const Cstr::Variable &var) {
    FailureOr<int64_t> result = Cstr::computeConstantBound(type, var);
    if (failed(result)) return std::nullopt;
    return *result;
  }
};

TEST_F(DialectModelsTest, ArithConstantsAndSums) {
  Value seven = arithConstant(7);
  EXPECT_TRUE(isa<ValueBoundsOpInterface>(seven.getDefiningOp()));
  EXPECT_EQ(bound(BoundType::EQ, seven), 7);
  Value sum = make<standin_arith::AddIOp>(indexType, {seven, arithConstant(-3)}).getOutput();
  EXPECT_EQ(bound(BoundType::EQ, sum), 4);
  // A sum with a bounded operand: [0, 10] + 7.
  Value x = make<BoundedOp>(indexType, {}, {named("lower", integer(i64Type, 0)), named("upper", integer(i64Type, 10))})
                .getOutput();
  Value shifted = make<standin_arith::AddIOp>(indexType, {x, seven}).getOutput();
  // Adding a constant shifts both ends: 0 + 7 = 7 and 10 + 7 = 17.
  EXPECT_EQ(bound(BoundType::LB, shifted), 7);
  EXPECT_EQ(bound(BoundType::UB, shifted), 17);
  // Sums at the extremes stay exact.
  Value top = arithConstant(std::numeric_limits<int64_t>::max());
  Value back = make<standin_arith::AddIOp>(indexType, {top, arithConstant(std::numeric_limits<int64_t>::min())})
                   .getOutput();
  // The largest and smallest 64-bit values differ in magnitude by one, so their sum is -1.
  EXPECT_EQ(bound(BoundType::EQ, back), -1);
  // Twice the maximum does not fit in 64 bits, so no bound is reported; wrapped arithmetic would
  // have given -2.
  EXPECT_FALSE(bound(BoundType::EQ, make<standin_arith::AddIOp>(indexType, {top, top}).getOutput()));
}

TEST_F(DialectModelsTest, MemRefAllocAndDim) {
  Type type = MemRefType::get({ShapedType::kDynamic, 8, ShapedType::kDynamic}, i32Type);
  Value n = make<BoundedOp>(indexType, {}, {named("lower", integer(i64Type, 1)), named("upper", integer(i64Type, 4))})
                .getOutput();
  // The operands fill the dynamic dimensions in order, so 16 belongs to dimension 0 and n, the
  // second operand, to dimension 2. Dimension 1 takes its 8 from the type.
  Value alloc = make<standin_memref::AllocOp>(type, {arithConstant(16), n}).getMemref();
  EXPECT_EQ(bound(BoundType::EQ, Cstr::Variable(alloc, 0)), 16);
  EXPECT_EQ(bound(BoundType::EQ, Cstr::Variable(alloc, 1)), 8);
  EXPECT_EQ(bound(BoundType::UB, Cstr::Variable(alloc, 2)), 4);

  // Dimension indices are constants the analysis sees through their folding (`test.constant`).
  auto dim = [&](Value source, Value index) {
    return make<standin_memref::DimOp>(indexType, {source, index}).getOutput();
  };
  // The bound of a dim result is that of the matching dimension of its source, here the 16 given
  // to the allocation.
  EXPECT_EQ(bound(BoundType::EQ, dim(alloc, constant(0))), 16);
  EXPECT_EQ(bound(BoundType::LB, dim(alloc, constant(2))), 1);
  // A non-constant or out-of-range index, or an unknown source, says nothing.
  EXPECT_FALSE(bound(BoundType::EQ, dim(alloc, makeValue(indexType))));
  // The type has rank 3, so the valid indices are 0 to 2.
  EXPECT_FALSE(bound(BoundType::EQ, dim(alloc, constant(3))));
  EXPECT_FALSE(bound(BoundType::EQ, dim(makeValue(type), constant(0))));
  // Dimension 2 is at most 4 and dimension 0 is exactly 16, so the comparison holds for each value
  // n may take.
  EXPECT_TRUE(Cstr::compare(dim(alloc, constant(2)), Cstr::ComparisonOperator::LT, dim(alloc, constant(0))));
}

TEST_F(DialectModelsTest, WithoutTheRegistrationNoModelIsAttached) {
  // Models belong to the context whose registry supplied them, so this second context, given the
  // dialect alone, has none.
  ZUVOContext other;
  other.loadDialect<standin_arith::StandInArithDialect>();
  OpBuilder otherBuilder(&other);
  OperationState state(UnknownLoc::get(&other), "arith.addi");
  // The operation is enough to ask about its interfaces, so it gets no operands or results. It
  // sits in no block and must be destroyed by hand.
  Operation *op = Operation::create(state);
  EXPECT_FALSE(isa<ValueBoundsOpInterface>(op));
  op->destroy();
}

} // namespace
} // namespace zuvo::test
