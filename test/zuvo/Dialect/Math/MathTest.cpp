// math.ctpop: its fold on constants of several widths.

#include "zuvo/Dialect/Math/IR/MathOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo::math {
namespace {

// Builds a constant and a population count on it for each table row, then calls fold by hand with
// the constant's attribute as the operand and expects an integer attribute back. A final count on
// a block argument gets a null attribute instead and must report failure.
TEST(MathTest, CountPopulationFoldsConstants) {
  ZUVOContext context;
  context.loadDialect<MathDialect, arith::ArithDialect>();
  OpBuilder builder(&context);
  Location loc = UnknownLoc::get(&context);
  ModuleOp module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module.getBody());
  struct Case {
    unsigned width;
    uint64_t value, expected;
  };
  // The rows run from one bit to 64. For example, 0x81 is 1000 0001 in binary, so its count is 2.
  const Case cases[] = {{1, 1, 1}, {1, 0, 0}, {8, 0xFF, 8}, {8, 0x81, 2}, {32, 0xF0F0F0F0, 16}, {64, ~uint64_t(0), 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE("i" + std::to_string(c.width) + " " + std::to_string(c.value));
    auto attr = IntegerAttr::get(builder.getIntegerType(c.width), APInt(c.width, c.value));
    Value input = arith::ConstantOp::create(builder, loc, cast<TypedAttr>(attr));
    CountPopulationOp op = CountPopulationOp::create(builder, loc, input);
    EXPECT_TRUE(isPure(op));
    SmallVector<OpFoldResult, 1> results;
    // The assertion ends the test on a failed fold, since results.front() below needs an entry.
    ASSERT_TRUE(succeeded(op->fold(ArrayRef<Attribute>{attr}, results)));
    auto folded = dyn_cast_or_null<IntegerAttr>(results.front().dyn_cast<Attribute>());
    ASSERT_TRUE(folded);
    // APInt comparison expects equal widths, so the expected count is built at the operand's
    // width.
    EXPECT_EQ(folded.getValue(), APInt(c.width, c.expected));
  }
  // Nothing folds without a constant.
  Value unknown = module.getBody()->addArgument(builder.getI32Type(), loc);
  SmallVector<OpFoldResult, 1> results;
  EXPECT_TRUE(failed(CountPopulationOp::create(builder, loc, unknown)->fold(ArrayRef<Attribute>{Attribute()}, results)));
  module->erase();
}

} // namespace
} // namespace zuvo::math
