// gpu.alloc and gpu.dealloc: their builders, property hooks, async dependencies, effects, and
// what an operation with mismatched segment sizes or a cleared property reads.

#include "MemoryTestSupport.h"

#include "gpu/GPUAsyncOpInterface.h"

namespace zuvo::gpu::memorytest {
namespace {

// Checks that the operand groups of `gpu.alloc` agree with its stored segment sizes, however the
// operation was built or edited. Its operands lie in one list, dependencies first, then dynamic
// sizes, then symbol operands, and three counts split that list. Edits through the async interface
// or a mutable group must change the list and the counts together, while the static property hooks
// write the counts alone. `gpu.dealloc` is used beside it with its dependencies in front of the
// memref it frees. The remaining tests cover the token result, the `hostShared` flag and the
// memory effects.
class AllocOpsTest : public MemoryTest {
protected:
  // Has a static shape and a token result, so the segment sizes start as {n, 0, 0} for n
  // dependencies and the token is result 1.
  AllocOp allocWithDependencies(ValueRange dependencies) {
    return AllocOp::create(builder, loc(), memref({4}), tokenType(), dependencies, ValueRange(), ValueRange(), false);
  }

  // Copies the counts into a vector, so a test can compare them with a braced list and see them as
  // they are at that moment.
  static std::vector<int32_t> segments(AllocOp op) {
    auto &sizes = op.getProperties().operandSegmentSizes;
    return std::vector<int32_t>(sizes.begin(), sizes.end());
  }

  InFlightDiagnostic report() { return emitError(loc()); }
};

TEST_F(AllocOpsTest, BuildersFillGroupsSegmentsAndResults) {
  Value t = token(), n = index(), s = index();
  // One dynamic dimension calls for one dynamic size, and the layout's dynamic offset for one
  // symbol operand. That is why `n` and `s` are both passed and the operation verifies.
  MemRefType type = MemRefType::get({ShapedType::kDynamic}, builder.getF32Type(),
                                    StridedLayoutAttr::get(&context, ShapedType::kDynamic, {1}));
  AllocOp withToken = AllocOp::create(builder, loc(), type, tokenType(), ValueRange(t), ValueRange(n), ValueRange(s),
                                      UnitAttr::get(&context));
  ASSERT_TRUE(withToken);
  EXPECT_EQ(withToken->getNumOperands(), 3u);
  EXPECT_EQ(segments(withToken), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(withToken.getAsyncDependencies()[0], t);
  EXPECT_EQ(withToken.getDynamicSizes()[0], n);
  EXPECT_EQ(withToken.getSymbolOperands()[0], s);
  EXPECT_TRUE(withToken.getHostShared());
  // The memref is result 0, so the optional token follows it as result 1.
  EXPECT_EQ(withToken.getAsyncToken(), withToken->getResult(1));
  EXPECT_TRUE(succeeded(verifyOp(withToken))) << firstError();

  // A null token type adds no token; a null unit attribute and false leave hostShared unset.
  AllocOp plain = AllocOp::create(builder, loc(), memref({4}), Type(), {}, {}, {}, UnitAttr());
  EXPECT_EQ(plain->getNumResults(), 1u);
  EXPECT_FALSE(plain.getAsyncToken());
  EXPECT_FALSE(plain.getHostSharedAttr());
  AllocOp unset = AllocOp::create(builder, loc(), memref({4}), Type(), {}, {}, {}, false);
  EXPECT_FALSE(unset.getHostSharedAttr());
  AllocOp shared = AllocOp::create(builder, loc(), memref({4}), Type(), {}, {}, {}, true);
  EXPECT_EQ(shared.getHostSharedAttr(), UnitAttr::get(&context));

  // The token type is stored as given, and a result-type range is taken whole.
  AllocOp odd = AllocOp::create(builder, loc(), memref({4}), builder.getIndexType(), {}, {}, {}, false);
  // The builder does not check the type it is given; the verifier is what rejects an index in the
  // token's place.
  EXPECT_EQ(odd->getResult(1).getType(), builder.getIndexType());
  EXPECT_TRUE(failed(verifyOp(odd)));
  EXPECT_EQ(firstError(), "'gpu.alloc' op result #1 must be async token type, but got index");
  // One memref and two tokens: the group after result 0 may hold one token at most, so the count
  // of 2 is what gets reported.
  Type types[] = {memref({4}), tokenType(), tokenType()};
  AllocOp ranged = AllocOp::create(builder, loc(), TypeRange(types), {}, {}, {}, true);
  EXPECT_EQ(ranged->getNumResults(), 3u);
  EXPECT_TRUE(ranged.getHostShared());
  EXPECT_TRUE(failed(verifyOp(ranged)));
  EXPECT_EQ(firstError(), "'gpu.alloc' op result group starting at #1 requires 0 or 1 element, but found 2");

  // `plain` has no token of its own, so the order between the two operations here comes from an
  // unrelated token `t`. The memref becomes operand 1 behind it.
  DeallocOp release = DeallocOp::create(builder, loc(), tokenType(), ValueRange(t), plain->getResult(0));
  ASSERT_TRUE(release);
  EXPECT_EQ(release->getNumOperands(), 2u);
  EXPECT_EQ(release.getMemref(), plain->getResult(0));
  EXPECT_EQ(release.getAsyncToken(), release->getResult(0));
  EXPECT_TRUE(succeeded(verifyOp(release))) << firstError();
  DeallocOp sync = DeallocOp::create(builder, loc(), Type(), {}, plain->getResult(0));
  EXPECT_EQ(sync->getNumResults(), 0u);
  Type twoTokens[] = {tokenType(), tokenType()};
  DeallocOp twice = DeallocOp::create(builder, loc(), TypeRange(twoTokens), {}, plain->getResult(0));
  EXPECT_TRUE(failed(verifyOp(twice)));
  // A dealloc has no memref result, so its token group starts at result 0, where the alloc's
  // starts at 1.
  EXPECT_EQ(firstError(), "'gpu.dealloc' op result group starting at #0 requires 0 or 1 element, but found 2");
}

TEST_F(AllocOpsTest, AddAsyncDependencyGrowsTheFirstSegment) {
  Value a = token(), b = token(), c = token();
  AllocOp alloc = allocWithDependencies({a, b});
  auto async = cast<AsyncOpInterface>(alloc.getOperation());
  async.addAsyncDependency(c);
  // The new token goes to the front, giving [c, a, b], and the first count rises from 2 to 3. Had
  // the count stayed at 2, `b` would fall outside the dependencies.
  EXPECT_EQ(alloc->getOperand(0), c);
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{3, 0, 0}));
  EXPECT_EQ(async.getAsyncDependencies().size(), 3u);
  // A token that is already a dependency changes nothing.
  async.addAsyncDependency(b);
  EXPECT_EQ(alloc->getNumOperands(), 3u);
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{3, 0, 0}));
  EXPECT_EQ(async.getAsyncToken(), alloc->getResult(1));
  EXPECT_TRUE(succeeded(verifyOp(alloc))) << firstError();

  DeallocOp release = DeallocOp::create(builder, loc(), Type(), {}, alloc->getResult(0));
  auto releaseAsync = cast<AsyncOpInterface>(release.getOperation());
  // Operand 0 was the memref before this call. The token takes that place and the memref moves to
  // 1, where `getMemref` must still find it.
  releaseAsync.addAsyncDependency(a);
  EXPECT_EQ(release->getOperand(0), a);
  EXPECT_EQ(release.getMemref(), alloc->getResult(0));
  // Gaining a dependency does not give the operation a token result.
  EXPECT_FALSE(releaseAsync.getAsyncToken());
}

// Segment sizes that do not add up to the operands: the accessors and the interface stay within
// the operands, and verification rejects the operation.
TEST_F(AllocOpsTest, MismatchedSegmentsAreReadWithinTheOperands) {
  AllocOp::Properties properties;
  // Claims five dependencies where the operation gets a single operand.
  properties.operandSegmentSizes = {5, 0, 0};
  Value t = token();
  AllocOp alloc = AllocOp::create(builder, loc(), TypeRange(memref({4})), ValueRange(t), properties);
  ASSERT_TRUE(alloc);
  // An upper bound rather than an exact size: what matters is that no slice reaches past the one
  // operand.
  EXPECT_LE(alloc.getAsyncDependencies().size(), 1u);
  EXPECT_TRUE(alloc.getDynamicSizes().empty());
  auto async = cast<AsyncOpInterface>(alloc.getOperation());
  EXPECT_LE(async.getAsyncDependencies().size(), 1u);
  async.addAsyncDependency(token());
  // The insertion still takes place and adds one to the wrong count, 5 + 1 = 6, while the operands
  // go from 1 to 2. Both numbers appear in the message below.
  EXPECT_EQ(alloc->getNumOperands(), 2u);
  EXPECT_TRUE(failed(verifyOp(alloc)));
  EXPECT_EQ(firstError(), "'gpu.alloc' op the sizes in 'operandSegmentSizes' add up to 6, but the operation has 2 operands");
}

// The generic builder converts its named attributes into the properties, older keys included;
// what is not inherent stays discardable.
TEST_F(AllocOpsTest, GenericBuilderConvertsAttributes) {
  Builder b(&context);
  Value n = index();
  // The counts {0, 1, 0} make the single operand a dynamic size, which is what the memref's one
  // dynamic dimension needs. They arrive under the older spelling of the key.
  NamedAttribute attributes[] = {b.getNamedAttr("operand_segment_sizes", b.getDenseI32ArrayAttr({0, 1, 0})),
                                 b.getNamedAttr("hostShared", b.getUnitAttr()),
                                 b.getNamedAttr("note", b.getUnitAttr())};
  AllocOp alloc = AllocOp::create(builder, loc(), TypeRange(memref({ShapedType::kDynamic})), ValueRange(n),
                                  ArrayRef<NamedAttribute>(attributes));
  ASSERT_TRUE(alloc);
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_TRUE(alloc.getHostShared());
  EXPECT_EQ(alloc.getDynamicSizes()[0], n);
  // `note` is no property of the operation, so it is kept as an ordinary attribute instead of
  // being dropped or refused.
  EXPECT_TRUE(alloc->getDiscardableAttr("note"));
  EXPECT_TRUE(succeeded(verifyOp(alloc))) << firstError();
}

// Inserting and erasing through a group's mutable range keeps the segment sizes right.
TEST_F(AllocOpsTest, MutableGroupsKeepTheSegments) {
  Value t = token(), n = index(), s = index();
  AllocOp alloc = allocWithDependencies({t});
  // The symbol operand goes in before the dynamic size, so the operands are first [t, s] with
  // counts {1, 0, 1}. The next append must land between them, giving [t, n, s] and {1, 1, 1}.
  alloc.getSymbolOperandsMutable().append(s);
  alloc.getDynamicSizesMutable().append(n);
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(alloc->getOperand(1), n);
  EXPECT_EQ(alloc->getOperand(2), s);
  // Leaves [n, s] with counts {0, 1, 1}. The later groups move down by one operand, and their
  // accessors must still return the same values.
  alloc.getAsyncDependenciesMutable().erase(0);
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(alloc.getDynamicSizes()[0], n);
  EXPECT_EQ(alloc.getSymbolOperands()[0], s);
}

TEST_F(AllocOpsTest, PropertyConversionReadsBothSegmentKeys) {
  ScopedDiagnosticCapture capture(&context);
  auto emit = [&] { return report(); };
  Builder b(&context);
  auto sizes = [&](std::initializer_list<int32_t> values) { return b.getDenseI32ArrayAttr(values); };
  auto dictionary = [&](std::initializer_list<NamedAttribute> entries) { return b.getDictionaryAttr(entries); };

  AllocOp::Properties properties;
  // Values no conversion below would write, so an untouched record can be told from one that was
  // reset to zeros.
  properties.operandSegmentSizes = {7, 7, 7};
  // Neither key: the sizes stay.
  EXPECT_TRUE(succeeded(AllocOp::setPropertiesFromAttr(properties, dictionary({}), emit)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{7, 7, 7}));
  // The older key alone is read.
  EXPECT_TRUE(succeeded(AllocOp::setPropertiesFromAttr(
      properties, dictionary({b.getNamedAttr("operand_segment_sizes", sizes({1, 2, 3}))}), emit)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{1, 2, 3}));
  // With both, the newer key wins.
  EXPECT_TRUE(succeeded(AllocOp::setPropertiesFromAttr(
      properties,
      dictionary({b.getNamedAttr("operand_segment_sizes", sizes({1, 1, 1})),
                  b.getNamedAttr("operandSegmentSizes", sizes({0, 2, 0}))}),
      emit)));
  EXPECT_EQ(properties.operandSegmentSizes, (std::array<int32_t, 3>{0, 2, 0}));
  EXPECT_TRUE(capture.getDiagnostics().empty());

  // Only the newer key is written, hostShared only when set.
  DictionaryAttr written = dyn_cast<DictionaryAttr>(AllocOp::getPropertiesAsAttr(&context, properties));
  ASSERT_TRUE(written);
  // The sizes are the sole entry because `hostShared` is null at this point; setting it below
  // makes the second.
  EXPECT_EQ(written.size(), 1u);
  EXPECT_EQ(written.get("operandSegmentSizes"), sizes({0, 2, 0}));
  properties.hostShared = UnitAttr::get(&context);
  written = dyn_cast<DictionaryAttr>(AllocOp::getPropertiesAsAttr(&context, properties));
  EXPECT_EQ(written.size(), 2u);
  EXPECT_EQ(written.get("hostShared"), UnitAttr::get(&context));
}

TEST_F(AllocOpsTest, PropertyConversionFailures) {
  Builder b(&context);
  AllocOp::Properties properties;
  struct Case {
    const char *what;
    Attribute attr;
    std::string message;
  } cases[] = {
      {"not a dictionary", b.getI32IntegerAttr(1), "expected DictionaryAttr to set properties"},
      {"hostShared not unit", b.getDictionaryAttr({b.getNamedAttr("hostShared", b.getBoolAttr(true))}),
       "Invalid attribute `hostShared` in property conversion: true"},
  };
  for (const Case &c : cases) {
    ScopedDiagnosticCapture capture(&context);
    // The capture is new for each case, so the counts below start from zero.
    EXPECT_TRUE(failed(AllocOp::setPropertiesFromAttr(properties, c.attr, [&] { return report(); }))) << c.what;
    ASSERT_EQ(capture.getDiagnostics().size(), 1u) << c.what;
    EXPECT_EQ(capture.getDiagnostics().front().message, c.message) << c.what;
    // Without a callback the conversion fails the same, silently.
    EXPECT_TRUE(failed(AllocOp::setPropertiesFromAttr(properties, c.attr, nullptr))) << c.what;
    EXPECT_EQ(capture.getDiagnostics().size(), 1u) << c.what;
  }
}

TEST_F(AllocOpsTest, InherentAttributes) {
  Builder b(&context);
  AllocOp alloc = allocWithDependencies({token()});
  // A reference into the operation, so the setInherentAttr calls below change `alloc` itself.
  AllocOp::Properties &properties = alloc.getProperties();
  // Both spellings of the key read the one stored record: a single dependency gives {1, 0, 0}.
  EXPECT_EQ(AllocOp::getInherentAttr(&context, properties, "operand_segment_sizes"),
            std::optional<Attribute>(b.getDenseI32ArrayAttr({1, 0, 0})));
  // Names are matched with their case, so this spelling finds nothing.
  EXPECT_FALSE(AllocOp::getInherentAttr(&context, properties, "hostshared"));

  // An array of another length leaves the sizes; one of three entries replaces them.
  AllocOp::setInherentAttr(properties, "operandSegmentSizes", b.getDenseI32ArrayAttr({1, 0}));
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{1, 0, 0}));
  AllocOp::setInherentAttr(properties, "operand_segment_sizes", b.getDenseI32ArrayAttr({0, 1, 0}));
  EXPECT_EQ(segments(alloc), (std::vector<int32_t>{0, 1, 0}));

  // hostShared set to another kind is cleared; it then reads as false everywhere.
  alloc.setHostShared(true);
  // An integer attribute is no unit attribute. The setter has no way to report failure, so the
  // flag set just above is dropped instead of kept.
  AllocOp::setInherentAttr(properties, "hostShared", b.getI32IntegerAttr(1));
  EXPECT_FALSE(alloc.getHostSharedAttr());
  EXPECT_FALSE(alloc.getHostShared());
  EXPECT_FALSE(AllocOpAdaptor(alloc).getHostShared());
  NamedAttrList attrs;
  AllocOp::populateInherentAttrs(&context, properties, attrs);
  // The cleared flag is left out, and the sizes are written under the newer key although they were
  // last set through the older one.
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(attrs.begin()->getName().getValue(), "operandSegmentSizes");
}

TEST_F(AllocOpsTest, EffectsAllocateAndFree) {
  AllocOp alloc = allocWithDependencies({});
  std::vector<MemoryEffects::EffectInstance> effects = effectsOf(alloc);
  ASSERT_EQ(effects.size(), 1u);
  // The allocation is tied to the memref, result 0, and not to the token that this alloc also
  // returns.
  expectEffect<MemoryEffects::Allocate>(effects[0], alloc->getResult(0), true);

  // The alloc's token comes first among the operands and the memref second, so the freed value
  // must be found by its group and not by taking operand 0.
  DeallocOp release = DeallocOp::create(builder, loc(), Type(), ValueRange(alloc.getAsyncToken()), alloc->getResult(0));
  effects = effectsOf(release);
  ASSERT_EQ(effects.size(), 1u);
  expectEffect<MemoryEffects::Free>(effects[0], alloc->getResult(0), true);
}

} // namespace
} // namespace zuvo::gpu::memorytest
