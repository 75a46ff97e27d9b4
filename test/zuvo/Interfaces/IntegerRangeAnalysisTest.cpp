/*
 * Checks the integer range analysis and the lattice values it works with, on small programs built
 * with the shared fixture. A test first creates operations whose attributes state known ranges,
 * then constructs the analysis over `host` and asks it about the values. The lattice operations
 * and the inference interface are also called directly, without an analysis.
 */
#include "InterfacesTestSupport.h"

#include "zuvo/Analysis/IntegerRangeAnalysis.h"

namespace zuvo::test {
namespace {

class IntegerRangeAnalysisTest : public InterfacesTest {
protected:
  APInt u(unsigned width, uint64_t v) { return APInt(width, v); }
  // Both bounds are inclusive. Only the unsigned side is given and the signed side follows from
  // it: 1 to 2 in 8 bits is also 1 to 2 when signed.
  ConstantIntRanges unsignedRange(unsigned width, uint64_t lo, uint64_t hi) {
    return ConstantIntRanges::fromUnsigned(u(width, lo), u(width, hi));
  }
  // Writes out all four bounds, so the range read back from the attributes can be compared for
  // equality with the one passed in; 0 to 10 gives umin 0, umax 10, smin 0 and smax 10.
  std::vector<NamedAttribute> rangeAttrs(Type type, const ConstantIntRanges &range) {
    return {named("umin", IntegerAttr::get(type, range.umin())), named("umax", IntegerAttr::get(type, range.umax())),
            named("smin", IntegerAttr::get(type, range.smin())), named("smax", IntegerAttr::get(type, range.smax()))};
  }
  Value withBounds(Type type, const ConstantIntRanges &range) {
    return make<WithBoundsOp>(type, {}, rangeAttrs(type, range)).getOutput();
  }
};

TEST_F(IntegerRangeAnalysisTest, ForwardPassInProgramOrder) {
  Value a = withBounds(i32Type, unsignedRange(32, 0, 10));
  Value b = withBounds(i32Type, unsignedRange(32, 20, 30));
  Value joined = make<JoinOp>(i32Type, {a, b}).getOutput();
  Value unknown = makeValue(i32Type);
  Value joinedUnknown = make<JoinOp>(i32Type, {a, unknown}).getOutput();
  Value index = make<ValueOp>(indexType)->getResult(0);
  Value noInterface = make<UnknownEffectsOp>(i32Type, {a})->getResult(0);

  IntegerRangeAnalysis analysis(host);
  EXPECT_EQ(analysis.getRange(a), unsignedRange(32, 0, 10));
  // A join gives one interval that covers both inputs, so 0 to 10 and 20 to 30 become 0 to 30,
  // including the gap between them.
  EXPECT_EQ(analysis.getRange(joined), unsignedRange(32, 0, 30));
  // Unknown values take the whole range of their width.
  EXPECT_EQ(analysis.getRange(unknown), ConstantIntRanges::maxRange(32));
  // One operand with the whole range is enough to widen the result to the whole range, whatever is
  // known about the other.
  EXPECT_EQ(analysis.getRange(joinedUnknown), ConstantIntRanges::maxRange(32));
  // An index is treated as 64 bits wide.
  EXPECT_EQ(analysis.getRange(index), ConstantIntRanges::maxRange(64));
  EXPECT_EQ(analysis.getRange(noInterface), ConstantIntRanges::maxRange(32));
  // `getRange` falls back to the whole range, so it cannot tell "anything is possible" from
  // "nothing was inferred". `lookupInferred` and the lattice value can: here they are empty and
  // uninitialized.
  EXPECT_FALSE(analysis.lookupInferred(noInterface).has_value());
  EXPECT_TRUE(analysis.getLatticeValue(noInterface).isUninitialized());
  EXPECT_FALSE(analysis.getLatticeValue(joined).isUninitialized());
  ASSERT_EQ(analysis.getValuesSetBy(joined.getDefiningOp()).size(), 1u);
  EXPECT_TRUE(analysis.getValuesSetBy(noInterface.getDefiningOp()).empty());
}

/// An operation that passes ranges through reports one of width 0 for values without an integer
/// width; the analysis records none for them.
TEST_F(IntegerRangeAnalysisTest, ValuesWithoutIntegerWidthGetNoRange) {
  Type f32 = Float32Type::get(&context);
  Value joined = make<JoinOp>(f32, {makeValue(f32), makeValue(f32)}).getOutput();
  IntegerRangeAnalysis analysis(host);
  EXPECT_FALSE(analysis.lookupInferred(joined).has_value());
  EXPECT_TRUE(analysis.getValuesSetBy(joined.getDefiningOp()).empty());
}

TEST_F(IntegerRangeAnalysisTest, RegionArgumentsAreSetByTheirParentBeforeTheBodyRuns) {
  // The minimum is -5 converted to uint64_t; the signed flag lets it be read as a 16-bit -5, next
  // to the maximum of 5.
  ConstantIntRanges range = ConstantIntRanges::fromSigned(APInt(16, uint64_t(-5), true), APInt(16, 5));
  RegionWithBoundsOp op = make<RegionWithBoundsOp>({}, {}, rangeAttrs(IntegerType::get(&context, 16), range));
  Value inner;
  {
    // The guard puts the insertion point back at the closing brace, so that only the block and the
    // join end up in the region.
    OpBuilder::InsertionGuard guard(builder);
    Type i16 = IntegerType::get(&context, 16);
    Block *body = builder.createBlock(&op->getRegion(0), {}, {i16, i16}, {loc, loc});
    inner = make<JoinOp>(i16, {body->getArgument(0), body->getArgument(1)}).getOutput();
  }
  IntegerRangeAnalysis analysis(host);
  Block &body = op->getRegion(0).front();
  EXPECT_EQ(analysis.getRange(body.getArgument(0)), range);
  // The join sees this range only if both block arguments were set before the body was visited;
  // otherwise it would come out as the whole 16-bit range.
  EXPECT_EQ(analysis.getRange(inner), range);
  // The operation has no results, so the two values it sets are the arguments of its region.
  EXPECT_EQ(analysis.getValuesSetBy(op).size(), 2u);
}

TEST_F(IntegerRangeAnalysisTest, LatticeJoinMeetAndMaxRanges) {
  IntegerValueRange none;
  IntegerValueRange small(unsignedRange(8, 1, 2)), large(unsignedRange(8, 5, 9));
  EXPECT_TRUE(none.isUninitialized());
  // An uninitialized value is neutral for join and, as checked below, for meet: the other operand
  // comes back unchanged.
  EXPECT_EQ(IntegerValueRange::join(none, small), small);
  EXPECT_EQ(IntegerValueRange::join(small, large), IntegerValueRange(unsignedRange(8, 1, 9)));
  EXPECT_EQ(IntegerValueRange::meet(none, large), large);
  // Meet keeps what both ranges share, so 1 to 6 and 5 to 9 leave 5 to 6.
  EXPECT_EQ(IntegerValueRange::meet(unsignedRange(8, 1, 6), large), IntegerValueRange(unsignedRange(8, 5, 6)));

  EXPECT_EQ(IntegerValueRange::getMaxRange(makeValue(i64Type)).getValue(), ConstantIntRanges::maxRange(64));
  EXPECT_EQ(IntegerValueRange::getMaxRange(makeValue(indexType)).getValue(), ConstantIntRanges::maxRange(64));
  // For a vector the width is that of its element type, here 32, and the number of elements plays
  // no part.
  EXPECT_EQ(IntegerValueRange::getMaxRange(makeValue(VectorType::get({4}, i32Type))).getValue(),
            ConstantIntRanges::maxRange(32));
  // A float has no integer width, and the range of width 0 stands for that.
  EXPECT_EQ(IntegerValueRange::getMaxRange(makeValue(Float32Type::get(&context))).getValue().getBitWidth(), 0u);

  std::string text;
  raw_string_ostream os(text);
  os << none << " / " << small;
  EXPECT_EQ(text, "<uninitialized> / unsigned : [1, 2] signed : [1, 2]");
}

TEST_F(IntegerRangeAnalysisTest, OptionalEntryDefaultsToInferenceOnKnownOperands) {
  Value a = withBounds(i32Type, unsignedRange(32, 3, 4));
  auto join = cast<InferIntRangeInterface>(make<JoinOp>(i32Type, {a, a}).getOperation());
  std::vector<IntegerValueRange> seen;
  auto record = [&](Value, const IntegerValueRange &range) { seen.push_back(range); };
  // With one operand unknown the callback is not called at all, so the caller gets no range
  // instead of the whole one.
  join.inferResultRangesFromOptional({IntegerValueRange(unsignedRange(32, 3, 4)), IntegerValueRange()}, record);
  EXPECT_TRUE(seen.empty());
  // The ranges come from this list and not from the operands: both operands are `a` with 3 to 4,
  // yet 8 to 9 counts and the join is 3 to 9.
  join.inferResultRangesFromOptional({IntegerValueRange(unsignedRange(32, 3, 4)), IntegerValueRange(unsignedRange(32, 8, 9))},
                                     record);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], IntegerValueRange(unsignedRange(32, 3, 9)));
}

} // namespace
} // namespace zuvo::test
