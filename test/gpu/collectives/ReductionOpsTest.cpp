// The builders, properties and verification of the workgroup and subgroup reductions, including
// operations whose properties were cleared or set outside the enumeration.

#include "CollectiveTestSupport.h"

#include "zuvo/IR/BuiltinAttributes.h"

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::collectivetest;

namespace {

// Builds all-reduce and subgroup-reduce operations through their builders or from text, then
// checks what was stored, how it prints and what verification reports. Most tests pass the
// operation to verifyOp and compare `errors`, which has to hold just the messages of the latest
// call, since one test compares it in full after each of two failing calls. Some tests overwrite
// an inherent attribute after creation to reach states with a null property, which the getters,
// the printer and the verifier must all survive. The death tests cover input on which a builder
// stops the program instead of returning an operation.
class ReductionOpsTest : public CollectiveTest {
protected:
  AllReduceOperationAttr kind(AllReduceOperation value) { return AllReduceOperationAttr::get(&context, value); }
  StringAttr name(StringRef text) { return builder.getStringAttr(text); }
};

TEST_F(ReductionOpsTest, AllReduceBuildersInferTheTypeAndAddAnEmptyBody) {
  Value v = value(f32());
  AllReduceOp flagged = AllReduceOp::create(builder, loc, v, kind(AllReduceOperation::Add), true);
  EXPECT_EQ(flagged.getType(), f32());
  EXPECT_TRUE(flagged.getUniform());
  EXPECT_EQ(flagged.getOp(), AllReduceOperation::Add);
  EXPECT_EQ(flagged->getNumRegions(), 1u);
  EXPECT_TRUE(flagged.getBody().empty());
  // A null kind and a null unit attribute are legal builder input: the operation is created
  // without a kind, and only verification objects to it.
  AllReduceOp plain = AllReduceOp::create(builder, loc, v, AllReduceOperationAttr(), UnitAttr());
  EXPECT_FALSE(plain.getUniform());
  EXPECT_FALSE(plain.getOp());
  AllReduceOp given = AllReduceOp::create(builder, loc, TypeRange{f32()}, v, kind(AllReduceOperation::Mul), false);
  EXPECT_EQ(given.getType(), f32());
  EXPECT_FALSE(given.getUniform());
  EXPECT_TRUE(succeeded(verifyOp(flagged)));
  // The body region exists but has no block, and there is no kind either, so nothing says how to
  // combine the values.
  EXPECT_TRUE(failed(verifyOp(plain)));
  EXPECT_EQ(errors, std::vector<std::string>{"expected either an op attribute or a non-empty body"});
}

TEST_F(ReductionOpsTest, GenericBuildersStopOnFailedInferenceOrConversion) {
  // With no operand there is no type from which to infer the result. EXPECT_DEATH runs the
  // statement in a child process, so the failed creation does not change the module of this
  // process.
  EXPECT_DEATH(AllReduceOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
  EXPECT_DEATH(SubgroupReduceOp::create(builder, loc, ValueRange{}, SubgroupReduceOp::Properties{}),
               "Failed to infer result type\\(s\\)\\.");
  Value v = value(f32());
  // The operand is valid here, so the only fault is that `op` holds a plain integer attribute
  // instead of a reduction kind.
  NamedAttribute wrongKind(name("op"), builder.getI32IntegerAttr(1));
  EXPECT_DEATH(SubgroupReduceOp::create(builder, loc, ValueRange{v}, ArrayRef<NamedAttribute>{wrongKind}),
               "Property conversion failed\\.");
}

TEST_F(ReductionOpsTest, SubgroupBuildersStoreTheClusterAndAlwaysAStride) {
  Value v = value(vector({4}, f32()));
  SubgroupReduceOp plain = SubgroupReduceOp::create(builder, loc, v, AllReduceOperation::Add, false);
  EXPECT_EQ(plain.getType(), v.getType());
  EXPECT_FALSE(plain.getClusterSize());
  EXPECT_EQ(plain.getClusterStride(), 1u);
  // The default must be stored as a real i32 attribute. The getter alone could not show this,
  // because it also returns 1 when the attribute is null.
  ASSERT_TRUE(plain.getClusterStrideAttr());
  EXPECT_EQ(plain.getClusterStrideAttr().getType(), i32());
  SubgroupReduceOp sized = SubgroupReduceOp::create(builder, loc, v, AllReduceOperation::Mul, true, 4u);
  EXPECT_EQ(sized.getClusterSize(), 4u);
  EXPECT_TRUE(sized.getUniform());
  SubgroupReduceOp strided = SubgroupReduceOp::create(builder, loc, v, AllReduceOperation::Mul, false, 8u, 2u);
  EXPECT_EQ(strided.getClusterSize(), 8u);
  EXPECT_EQ(strided.getClusterStride(), 2u);
  EXPECT_EQ(printed(strided).find("cluster(size = 8, stride = 2)") != std::string::npos, true) << printed(strided);
  // The attribute builders keep a null stride null until the operation is created, which then
  // stores the default.
  SubgroupReduceOp fromAttrs =
      SubgroupReduceOp::create(builder, loc, v, kind(AllReduceOperation::Add), UnitAttr(), IntegerAttr(), IntegerAttr());
  ASSERT_TRUE(fromAttrs.getClusterStrideAttr());
  EXPECT_EQ(fromAttrs.getClusterStride(), 1u);
  // A stored stride of 1 without a cluster size leaves no trace in the text, unlike the stride of
  // 2 printed above.
  EXPECT_EQ(printed(fromAttrs).find("stride"), std::string::npos);
  // The streamed message is evaluated only on failure, so `errors.front()` is not reached while
  // the list is empty.
  for (SubgroupReduceOp op : {plain, sized, strided, fromAttrs}) EXPECT_TRUE(succeeded(verifyOp(op))) << errors.front();
}

TEST_F(ReductionOpsTest, StrideWithoutSizeFailsVerification) {
  // Reachable through a builder (and the attribute dictionary); it could not be printed back.
  SubgroupReduceOp op =
      SubgroupReduceOp::create(builder, loc, value(f32()), AllReduceOperation::Add, false, IntegerAttr(), 2u);
  // The operations built without a size in the previous test also carry a stride, but theirs is 1
  // and passes; the stride of 2 is what makes this one fail.
  EXPECT_TRUE(failed(verifyOp(op)));
  EXPECT_EQ(errors, std::vector<std::string>{
                        "'gpu.subgroup_reduce' op cluster stride can only be specified if cluster size is specified"});
}

TEST_F(ReductionOpsTest, ClearedStrideReadsAsOne) {
  SubgroupReduceOp op = SubgroupReduceOp::create(builder, loc, value(f32()), AllReduceOperation::Add, false, 4u, 2u);
  // A unit attribute is not an integer attribute, so setting it leaves the property null instead
  // of storing it.
  op->setInherentAttr(name("cluster_stride"), builder.getUnitAttr());
  EXPECT_FALSE(op.getClusterStrideAttr());
  EXPECT_EQ(op.getClusterStride(), 1u);
  EXPECT_TRUE(succeeded(verifyOp(op)));
  // The missing stride prints like a stride of 1: the size of 4 stands alone in the cluster
  // clause.
  EXPECT_NE(printed(op).find("cluster(size = 4)"), std::string::npos) << printed(op);
  SmallVector<OpFoldResult, 1> folded;
  // Folding has to cope with the null stride as well, and reports that nothing was folded.
  EXPECT_TRUE(failed(op->fold(folded)));
}

TEST_F(ReductionOpsTest, ClearedKindIsReportedNotRead) {
  SubgroupReduceOp op = SubgroupReduceOp::create(builder, loc, value(f32()), AllReduceOperation::Xor, false);
  op->setInherentAttr(name("op"), builder.getUnitAttr());
  EXPECT_FALSE(op.getOpAttr());
  // The printer has to get through a null kind, and the missing `xor` shows that the old kind is
  // really gone.
  EXPECT_EQ(printed(op).find("xor"), std::string::npos);
  EXPECT_TRUE(failed(verifyOp(op)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.subgroup_reduce' op requires attribute 'op'"});
}

TEST_F(ReductionOpsTest, KindsBeyondTheEnumerationFailTheConstraint) {
  // The attribute has the right class and only its value is out of range, so the value constraint
  // must reject it, not the check for a missing attribute.
  AllReduceOperationAttr beyond = kind(static_cast<AllReduceOperation>(13));
  SubgroupReduceOp subgroup =
      SubgroupReduceOp::create(builder, loc, value(f32()), beyond, UnitAttr(), IntegerAttr(), IntegerAttr());
  EXPECT_TRUE(failed(verifyOp(subgroup)));
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.subgroup_reduce' op attribute 'op' failed to satisfy constraint: "
                                             "built-in reduction operations supported by gpu.allreduce."});
  AllReduceOp all = AllReduceOp::create(builder, loc, value(f32()), beyond, UnitAttr());
  EXPECT_TRUE(failed(verifyOp(all)));
  // The list holds this message alone, although the subgroup operation failed just before.
  EXPECT_EQ(errors, std::vector<std::string>{"'gpu.all_reduce' op attribute 'op' failed to satisfy constraint: "
                                             "built-in reduction operations supported by gpu.allreduce."});
}

TEST_F(ReductionOpsTest, ParsedSubgroupReductionCarriesAStride) {
  // The text names no stride, so the value checked below can only come from the parser's default.
  OwningOpRef<ModuleOp> parsed =
      parse("func.func @f(%v: f32) {\n  %0 = gpu.subgroup_reduce add %v : (f32) -> f32\n  func.return\n}");
  ASSERT_TRUE(parsed) << errors.front();
  SubgroupReduceOp op;
  parsed->walk([&](SubgroupReduceOp found) { op = found; });
  ASSERT_TRUE(op);
  // The stride is read from the property dictionary because the getter would return 1 even if the
  // parser had stored nothing.
  auto dictionary = dyn_cast_or_null<DictionaryAttr>(op->getPropertiesAsAttribute());
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary.get("cluster_stride"), builder.getI32IntegerAttr(1));
}

TEST_F(ReductionOpsTest, PropertyConversionMessages) {
  SubgroupReduceOp op = SubgroupReduceOp::create(builder, loc, value(f32()), AllReduceOperation::Add, false);
  // The capture starts after the operation is built, so the two diagnostics counted below come
  // from the two conversions.
  ScopedDiagnosticCapture capture(&context);
  auto emitError = [&] { return zuvo::emitError(loc); };
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(builder.getUnitAttr(), emitError)));
  // The container is now a dictionary as required, and the failure moves to the entry: a string
  // where the size must be an integer.
  NamedAttribute size(name("cluster_size"), builder.getStringAttr("x"));
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(builder.getDictionaryAttr({size}), emitError)));
  ASSERT_EQ(capture.getDiagnostics().size(), 2u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "expected DictionaryAttr to set properties");
  EXPECT_EQ(capture.getDiagnostics()[1].message, "Invalid attribute `cluster_size` in property conversion: \"x\"");
}

} // namespace
