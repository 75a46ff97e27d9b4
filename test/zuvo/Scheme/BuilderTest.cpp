// Generic and hand-written builders, their create forms, the two fatal builder errors, mutable
// operand groups, result names and the registration order helper.

#include "SchemeTestSupport.h"

#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/IR/OpAsmInterface.h"
#include "zuvo/Interfaces/InferTypeOpInterface.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"
#include "zuvo/IR/Location.h"

namespace zuvo::test_scheme {
namespace {

using BuilderTest = SchemeTest;

TEST_F(BuilderTest, GenericBuilderConvertsInherentAttributes) {
  Value a = makeValue(i32Type), b = makeValue(i32Type);
  std::vector<Value> operands = {a, b};
  EmptyOp empty = EmptyOp::create(builder, loc, TypeRange{}, ValueRange(operands), {named("note", UnitAttr::get(&context))});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.getInputs().size(), 2u);
  EXPECT_EQ(empty->getDiscardableAttr("note"), Attribute(UnitAttr::get(&context)));
  EXPECT_EQ(&block->back(), empty.getOperation());
  // A generated getEffects that reports none, reached through the interface.
  SmallVector<MemoryEffects::EffectInstance, 2> effects;
  cast<MemoryEffectOpInterface>(empty.getOperation()).getEffects(effects);
  EXPECT_TRUE(effects.empty());

  // The build with no further arguments of an operation without operands and results.
  AttrsOp bare = AttrsOp::create(builder, loc);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare.getWidth(), 4u);
  EXPECT_FALSE(bare.getSymNameAttr());
}

TEST_F(BuilderTest, PropertiesFormCopiesTheRecordWithoutConversion) {
  Value a = makeValue(indexType), b = makeValue(indexType), r = makeValue(f32Type);
  SegmentedOp::Properties properties;
  properties.kernel = SymbolRefAttr::get(&context, "k", {});
  properties.operandSegmentSizes = {0, 1, 1, 0, 1};
  properties.resultSegmentSizes = {1, 2};
  std::vector<Value> operands = {a, b, r};
  SegmentedOp op = SegmentedOp::create(builder, loc, TypeRange({indexType, f32Type, f32Type}), ValueRange(operands),
                                       properties, {named("gpu.note", UnitAttr::get(&context))});
  ASSERT_TRUE(op);
  EXPECT_TRUE(op.getProperties() == properties);
  EXPECT_EQ(op.getLhs(), a);
  EXPECT_EQ(op.getRhs(), b);
  EXPECT_FALSE(op.getExtra());
  EXPECT_EQ(op.getRest().size(), 1u);
  ASSERT_TRUE(op.getToken());
  EXPECT_EQ(op.getToken().getType(), indexType);
  EXPECT_EQ(op.getValues().size(), 2u);
  EXPECT_TRUE(succeeded(op.verifyInvariants())) << takeError();

  // Results are named after their groups.
  std::vector<std::pair<Value, std::string>> names;
  op.getAsmResultNames([&](Value value, StringRef text) { names.push_back({value, text.str()}); });
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], std::make_pair(Value(op->getResult(0)), std::string("token")));
  EXPECT_EQ(names[1], std::make_pair(Value(op->getResult(1)), std::string("values")));
  // The printer reaches the names through the interface that the trait list declares.
  names.clear();
  cast<OpAsmOpInterface>(op.getOperation()).getAsmResultNames([&](Value value, StringRef text) {
    names.push_back({value, text.str()});
  });
  EXPECT_EQ(names.size(), 2u);
}

TEST_F(BuilderTest, HandWrittenBuilderAndMutableGroups) {
  Value lhs = makeValue(indexType), rhs = makeValue(indexType), extra = makeValue(i32Type), more = makeValue(f32Type);
  Value dependency = makeValue(i64Type);
  SegmentedOp op = SegmentedOp::create(builder, loc, SymbolRefAttr::get(&context, "k", {}), lhs, rhs);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{0, 1, 1, 0, 0}));
  op.setModule(StringRef("m"));
  EXPECT_EQ(op.getModule(), std::optional<StringRef>("m"));
  EXPECT_EQ(op.getModuleAttr(), FlatSymbolRefAttr::get(&context, "m"));

  // Growing a group through its mutable range keeps the segment sizes in step.
  op.getExtraMutable().assign(extra);
  op.getRestMutable().append(ValueRange({more, more}));
  op.getDependenciesMutable().append(dependency);
  EXPECT_EQ(op.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{1, 1, 1, 1, 2}));
  EXPECT_EQ(op.getDependencies().front(), dependency);
  EXPECT_EQ(op.getExtra(), extra);
  EXPECT_EQ(op.getRest().size(), 2u);
  op.getRestMutable().erase(0);
  EXPECT_EQ(op.getProperties().operandSegmentSizes, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_TRUE(succeeded(op.verifyInvariantsImpl())) << takeError();

  // Without segments the range is a plain slice of the operands.
  EmptyOp empty = EmptyOp::create(builder, loc, TypeRange{}, ValueRange{});
  empty.getInputsMutable().append(ValueRange({extra, extra}));
  EXPECT_EQ(empty->getNumOperands(), 2u);
}

TEST_F(BuilderTest, InferringBuilderAndCreateForms) {
  Value input = makeValue(f32Type);
  InferOp inferred = InferOp::create(builder, loc, ValueRange(input));
  ASSERT_TRUE(inferred);
  EXPECT_EQ(inferred.getOutput().getType(), f32Type);
  // The declared inference is the one the interface finds.
  EXPECT_EQ(InferTypeOpInterface::lookupInferReturnTypes(inferred->getName()), &InferOp::inferReturnTypes);
  InferOp::Properties properties;
  InferOp fromRecord = InferOp::create(builder, loc, ValueRange(input), properties);
  ASSERT_TRUE(fromRecord);
  EXPECT_EQ(fromRecord->getNumResults(), 1u);

  // The hand-written builder's create forms, with the builder's own location or an explicit one.
  Location here = FileLineColLoc::get(&context, "file.zuvo", 3, 4);
  ImplicitLocOpBuilder implicit(here, builder);
  InferOp located = InferOp::create(implicit, input);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->getLoc(), here);
  RegionOp regions = RegionOp::create(implicit);
  ASSERT_TRUE(regions);
  EXPECT_EQ(regions->getNumRegions(), 2u);
  EXPECT_EQ(regions->getLoc(), here);

  // A build that makes an operation of another class: create answers null, the operation stays.
  InferOp other = InferOp::create(builder, loc, input, /*makeOther=*/true);
  EXPECT_FALSE(other);
  EXPECT_TRUE(isa<EmptyOp>(&block->back()));
  EXPECT_FALSE(InferOp::create(implicit, input, true));
}

TEST_F(BuilderTest, PropertyConversionFailureIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AttrsOp::create(builder, loc, TypeRange{}, ValueRange{}, {named("sym_name", builder.getI64IntegerAttr(1))}),
              ::testing::ExitedWithCode(1), "Property conversion failed\\.");
  Value input = makeValue(f32Type);
  EXPECT_EXIT(InferOp::create(builder, loc, ValueRange(input), {named("fail", UnitAttr::get(&context))}),
              ::testing::ExitedWithCode(1), "Failed to infer result type\\(s\\)\\.");
}

TEST_F(BuilderTest, RegistrationInClassNameOrder) {
  // Byte order puts upper case before lower case.
  static std::vector<std::string> order;
  order.clear();
  SmallVector<opgen::detail::OperationRegistration, 4> registrations = {
      {"GlobalIdOp", [](Dialect &) { order.push_back("GlobalIdOp"); }},
      {"GPUFuncOp", [](Dialect &) { order.push_back("GPUFuncOp"); }},
      {"AllocOp", [](Dialect &) { order.push_back("AllocOp"); }},
      {"GPUModuleOp", [](Dialect &) { order.push_back("GPUModuleOp"); }},
  };
  opgen::detail::registerInClassNameOrder(*context.getOrLoadDialect<TestSchemeDialect>(), registrations);
  EXPECT_EQ(order, (std::vector<std::string>{"AllocOp", "GPUFuncOp", "GPUModuleOp", "GlobalIdOp"}));

  // The dialect registered every class of its list.
  for (StringRef name : {EmptyOp::getOperationName(), AttrsOp::getOperationName(), SegmentedOp::getOperationName(),
                         VariadicOp::getOperationName(), ChildOp::getOperationName(), RegionOp::getOperationName(),
                         BranchOp::getOperationName(),
                         InferOp::getOperationName()})
    EXPECT_TRUE(RegisteredOperationName::lookup(name, &context).has_value()) << name.str();
}

} // namespace
} // namespace zuvo::test_scheme
