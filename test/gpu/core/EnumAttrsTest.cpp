/*
 * Tests the text form of the GPU enum attributes in both directions, along with their errors,
 * uniquing and address-space predicates. One test walks the list of attribute classes in the .def
 * file and round-trips each enum case using text built from the class's own constants; another
 * compares against handwritten text, so a wrong constant cannot confirm itself. The failure tests
 * check the wording, order and position of diagnostics. Attributes are uniqued per context, which
 * is why plain equality is enough to compare a parsed attribute with a built one.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUAttributes.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;
using zuvo::gpu::coretest::ParseOutcome;
using zuvo::gpu::coretest::printed;

namespace {

/// The full text of the attribute of `AttrT` holding `keyword`.
template <typename AttrT> std::string fullText(StringRef keyword) {
  // The class decides between two forms. A bracketed one gives "#gpu.address_space<workgroup>",
  // the other gives "#gpu<dim x>" with the mnemonic inside the angle brackets.
  if constexpr (AttrT::isBracketed) return "#gpu." + AttrT::mnemonic.str() + "<" + keyword.str() + ">";
  else return "#gpu<" + AttrT::mnemonic.str() + " " + keyword.str() + ">";
}

class EnumAttrsTest : public GPUCoreTest {
protected:
  /// Every case of `AttrT` prints as its text, which parses back to the same attribute.
  template <typename AttrT> void checkAllCasesRoundTrip() {
    // The cases come from the enum's own table, so a case added there is covered without a change
    // here.
    for (const auto &enumCase : GPUEnumInfo<typename AttrT::ValueType>::cases) {
      std::string text = fullText<AttrT>(enumCase.keyword);
      SCOPED_TRACE(text);
      // Built from the enum value without any parsing, so printing and parsing are each held
      // against an independent result. Comparing them just with each other could hide an error
      // shared by both.
      Attribute expected = AttrT::get(&context, enumCase.value);
      EXPECT_EQ(printed(expected), text);
      EXPECT_EQ(parseAttr(text), expected);
    }
  }
};

TEST_F(EnumAttrsTest, EveryCaseOfEveryClassRoundTrips) {
// The .def file is included with this macro defined, so each GPU_ENUM_ATTR entry in it becomes one
// call. Only the class name is used; the other parameters are there to match the entries.
#define GPU_ENUM_ATTR(Class, Enum, Mnemonic, Bracketed, ParameterOwner, Keywords, Constraint)                \
  checkAllCasesRoundTrip<Class>();
#include "gpu/GPUEnumAttrs.def"
}

TEST_F(EnumAttrsTest, TextsOfTheDialectForm) {
  struct Row {
    Attribute attr;
    const char *text;
  };
  // The expected texts are written out in full instead of going through fullText, which reads the
  // same mnemonic and bracket constants as the attribute classes. The first two rows are the
  // bracketed form.
  const Row rows[] = {
      {AddressSpaceAttr::get(&context, AddressSpace::Workgroup), "#gpu.address_space<workgroup>"},
      {BarrierScopeAttr::get(&context, BarrierScope::Cluster), "#gpu.barrier_scope<cluster>"},
      {DimensionAttr::get(&context, Dimension::X), "#gpu<dim x>"},
      {AllReduceOperationAttr::get(&context, AllReduceOperation::Add), "#gpu<all_reduce_op add>"},
      {ShuffleModeAttr::get(&context, ShuffleMode::Xor), "#gpu<shuffle_mode xor>"},
      {MMAElementwiseOpAttr::get(&context, MMAElementwiseOp::AddF), "#gpu<mma_element_wise addf>"},
      {Prune2To4SpMatFlagAttr::get(&context, Prune2To4SpMatFlag::None), "#gpu<prune_2to4_spmat_flag NONE>"},
      {TransposeModeAttr::get(&context, TransposeMode::NonTranspose), "#gpu<mat_transpose_mode NON_TRANSPOSE>"},
      {SpGEMMWorkEstimationOrComputeKindAttr::get(&context, SpGEMMWorkEstimationOrComputeKind::WorkEstimation),
       "#gpu<spgemm_work_estimation_or_compute_kind WORK_ESTIMATION>"},
      {BroadcastTypeAttr::get(&context, BroadcastType::FirstActiveLane), "#gpu<broadcast first_active_lane>"},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(printed(row.attr), row.text);
    EXPECT_EQ(parseAttr(row.text), row.attr) << row.text;
  }
}

TEST_F(EnumAttrsTest, QuotedKeywordsAndValues) {
  EXPECT_EQ(parseAttr("#gpu<dim \"y\">"), DimensionAttr::get(&context, Dimension::Y));
  // Quotes are accepted on input but not kept: the attribute stores the enum value, so it prints
  // the bare keyword.
  EXPECT_EQ(printed(parseAttr("#gpu<dim \"y\">")), "#gpu<dim y>");
  EXPECT_EQ(parseAttr("#gpu.address_space<\"private\">"), AddressSpaceAttr::get(&context, AddressSpace::Private));
  EXPECT_EQ(parseAttr("#gpu.barrier_scope<\"subgroup\">"), BarrierScopeAttr::get(&context, BarrierScope::Subgroup));
  // The cast accepts a null attribute, so a failed parse ends at the assertion below instead of
  // crashing.
  auto xorMode = dyn_cast_if_present<ShuffleModeAttr>(parseAttr("#gpu<shuffle_mode xor>"));
  ASSERT_TRUE(xorMode);
  // Pins the numeric values as well as the names: xor is 0 and idx is 3. Reordering the enum would
  // break this even though the texts still round-trip.
  EXPECT_EQ(static_cast<uint32_t>(xorMode.getValue()), 0u);
  auto idxMode = dyn_cast_if_present<ShuffleModeAttr>(parseAttr("#gpu<shuffle_mode idx>"));
  ASSERT_TRUE(idxMode);
  EXPECT_EQ(static_cast<uint32_t>(idxMode.getValue()), 3u);
}

TEST_F(EnumAttrsTest, ParseFailuresReportReasonThenParameter) {
  struct Row {
    const char *text;
    std::vector<std::string> errors;
  };
  // The second message of a failure names the parameter and its C++ type. It is kept apart from
  // the reason because several rows share it.
  const std::string shuffleParam =
      "failed to parse GPU_ShuffleModeAttr parameter 'value' which is to be a `::zuvo::gpu::ShuffleMode`";
  const std::string dimParam =
      "failed to parse GPU_DimensionAttr parameter 'value' which is to be a `::zuvo::gpu::Dimension`";
  const std::string spaceParam =
      "failed to parse GPU_AddressSpaceAttr parameter 'value' which is to be a `::zuvo::gpu::AddressSpace`";
  const std::string scopeParam =
      "failed to parse GPU_BarrierScopeAttr parameter 'value' which is to be a `::zuvo::gpu::BarrierScope`";
  // Rows differ in where parsing stops. "dim 0" has no keyword at all, while "dim w" has one that
  // is not a case, and the two reasons differ. Keywords are case-sensitive, so XOR and none are
  // rejected. Barrier scope has its own wording and repeats the word it got, without quotes. An
  // unknown mnemonic gives a single error, as no parameter is reached.
  const Row rows[] = {
      {"#gpu<shuffle_mode XOR>", {"expected ::zuvo::gpu::ShuffleMode to be one of: xor, up, down, idx", shuffleParam}},
      {"#gpu<dim 0>", {"expected valid keyword or string", dimParam}},
      {"#gpu<dim w>", {"expected ::zuvo::gpu::Dimension to be one of: x, y, z", dimParam}},
      {"#gpu.address_space<shared>",
       {"expected ::zuvo::gpu::AddressSpace to be one of: global, workgroup, private, constant", spaceParam}},
      {"#gpu.barrier_scope<warp>",
       {"expected one of [subgroup, workgroup, cluster] for barrier execution scope, got: warp", scopeParam}},
      {"#gpu.barrier_scope<\"warp\">",
       {"expected one of [subgroup, workgroup, cluster] for barrier execution scope, got: warp", scopeParam}},
      {"#gpu.barrier_scope<1>", {"expected keyword for barrier execution scope", scopeParam}},
      {"#gpu<mma_element_wise addx>",
       {"expected ::zuvo::gpu::MMAElementwiseOp to be one of: addf, mulf, subf, maxf, minf, divf, addi, muli, subi, "
        "divs, divu, negatef, negates, extf, truncf",
        "failed to parse MMAElementWiseAttr parameter 'value' which is to be a `::zuvo::gpu::MMAElementwiseOp`"}},
      {"#gpu<prune_2to4_spmat_flag none>",
       {"expected ::zuvo::gpu::Prune2To4SpMatFlag to be one of: NONE, PRUNE_ONLY, PRUNE_AND_CHECK",
        "failed to parse GPU_Prune2To4SpMatFlagAttr parameter 'value' which is to be a "
        "`::zuvo::gpu::Prune2To4SpMatFlag`"}},
      {"#gpu<mat_transpose_mode T>",
       {"expected ::zuvo::gpu::TransposeMode to be one of: NON_TRANSPOSE, TRANSPOSE, CONJUGATE_TRANSPOSE",
        "failed to parse GPU_TransposeModeAttr parameter 'value' which is to be a `::zuvo::gpu::TransposeMode`"}},
      {"#gpu<spgemm_work_estimation_or_compute_kind X>",
       {"expected ::zuvo::gpu::SpGEMMWorkEstimationOrComputeKind to be one of: WORK_ESTIMATION, COMPUTE",
        "failed to parse GPU_SpGEMMWorkEstimationOrComputeKindAttr parameter 'value' which is to be a "
        "`::zuvo::gpu::SpGEMMWorkEstimationOrComputeKind`"}},
      {"#gpu<broadcast lane>",
       {"expected ::zuvo::gpu::BroadcastType to be one of: first_active_lane, specific_lane",
        "failed to parse GPU_BroadcastTypeAttr parameter 'value' which is to be a `::zuvo::gpu::BroadcastType`"}},
      {"#gpu<all_reduce_op sum>",
       {"expected ::zuvo::gpu::AllReduceOperation to be one of: add, mul, minui, minsi, minnumf, maxui, maxsi, "
        "maxnumf, and, or, xor, minimumf, maximumf",
        "failed to parse GPU_AllReduceOperationAttr parameter 'value' which is to be a "
        "`::zuvo::gpu::AllReduceOperation`"}},
      {"#gpu.foo<1>", {"unknown attribute `foo` in dialect `gpu`"}},
      {"#gpu<warpx>", {"unknown attribute `warpx` in dialect `gpu`"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ParseOutcome outcome;
    EXPECT_FALSE(parseAttr(row.text, &outcome));
    // Comparing the vectors checks the order and the number of messages, so an extra diagnostic
    // fails as well.
    EXPECT_EQ(outcome.errors, row.errors);
  }
}

TEST_F(EnumAttrsTest, ReasonIsReportedAtTheKeyword) {
  ParseOutcome outcome;
  EXPECT_FALSE(parseAttr("#gpu<shuffle_mode XOR>", &outcome));
  ASSERT_EQ(outcome.locations.size(), 2u);
  // Columns count from 1: "#gpu<" takes 1 to 5, "shuffle_mode" 6 to 17 and the space 18, so XOR
  // starts at 19.
  EXPECT_EQ(outcome.locations[0], "<string>:1:19");
  ParseOutcome scope;
  EXPECT_FALSE(parseAttr("#gpu.barrier_scope<warp>", &scope));
  ASSERT_EQ(scope.locations.size(), 2u);
  // In the bracketed form "barrier_scope" takes columns 6 to 18 and "<" takes 19, which puts the
  // keyword at 20.
  EXPECT_EQ(scope.locations[0], "<string>:1:20");
  ParseOutcome unknown;
  EXPECT_FALSE(parseAttr("#gpu.foo<1>", &unknown));
  ASSERT_EQ(unknown.locations.size(), 1u);
  // For an unknown mnemonic the error points at the mnemonic itself, right after "#gpu.".
  EXPECT_EQ(unknown.locations[0], "<string>:1:6");
}

TEST_F(EnumAttrsTest, MissingBracketsReportOnlyTheFrameworksMessage) {
  // The first and last texts use the unbracketed spelling for classes that need brackets; the
  // middle one lacks the closing bracket.
  const char *texts[] = {"#gpu<address_space workgroup>", "#gpu.address_space<workgroup",
                         "#gpu<barrier_scope cluster>"};
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    ParseOutcome outcome;
    EXPECT_FALSE(parseAttr(text, &outcome));
    // Without this a parse that failed silently would skip the loop below and pass.
    ASSERT_FALSE(outcome.errors.empty());
    // The message naming the parameter must not appear, because here the brackets are at fault and
    // not the value.
    for (const std::string &error : outcome.errors) EXPECT_EQ(error.find("failed to parse"), std::string::npos);
  }
}

TEST_F(EnumAttrsTest, UniquingByClassAndValue) {
  EXPECT_EQ(ShuffleModeAttr::get(&context, ShuffleMode::Up), ShuffleModeAttr::get(&context, ShuffleMode::Up));
  EXPECT_NE(ShuffleModeAttr::get(&context, ShuffleMode::Up), ShuffleModeAttr::get(&context, ShuffleMode::Down));
  // Both attributes hold the number 2 but belong to different classes. They must stay distinct, so
  // the class has to be part of the uniquing key along with the value.
  Attribute space = AddressSpaceAttr::get(&context, static_cast<AddressSpace>(2));
  Attribute scope = BarrierScopeAttr::get(&context, static_cast<BarrierScope>(2));
  EXPECT_NE(space, scope);
  EXPECT_TRUE(isa<AddressSpaceAttr>(space));
  EXPECT_FALSE(isa<BarrierScopeAttr>(space));
}

TEST_F(EnumAttrsTest, ValuesThatAreNoCasePrintNoKeyword) {
  // get() accepts a number that matches no case and keeps it unchanged, so code reading the value
  // cannot assume a named case.
  auto space = AddressSpaceAttr::get(&context, static_cast<AddressSpace>(0));
  EXPECT_EQ(static_cast<uint32_t>(space.getValue()), 0u);
  EXPECT_EQ(printed(Attribute(space)), "#gpu.address_space<>");
  auto mode = ShuffleModeAttr::get(&context, static_cast<ShuffleMode>(7));
  EXPECT_EQ(static_cast<uint32_t>(mode.getValue()), 7u);
  // The space after the mnemonic is still printed when there is no keyword to follow it.
  EXPECT_EQ(printed(Attribute(mode)), "#gpu<shuffle_mode >");
}

TEST_F(EnumAttrsTest, AddressSpacePredicates) {
  Attribute workgroup = AddressSpaceAttr::get(&context, AddressSpace::Workgroup);
  Attribute privateSpace = AddressSpaceAttr::get(&context, AddressSpace::Private);
  Attribute constant = AddressSpaceAttr::get(&context, AddressSpace::Constant);
  // A plain integer attribute does not count as a GPU address space, whatever its value.
  Attribute three = IntegerAttr::get(IntegerType::get(&context, 64), 3);
  // Also called Workgroup, but in another enum class; the predicate has to go by the attribute
  // class and not the name.
  Attribute scope = BarrierScopeAttr::get(&context, BarrierScope::Workgroup);
  // A null attribute is valid input and gives false. This matters for a memref without a memory
  // space, such as plainMemref below.
  EXPECT_FALSE(GPUDialect::isWorkgroupMemoryAddressSpace(Attribute()));
  EXPECT_TRUE(GPUDialect::isWorkgroupMemoryAddressSpace(workgroup));
  EXPECT_FALSE(GPUDialect::isWorkgroupMemoryAddressSpace(privateSpace));
  EXPECT_FALSE(GPUDialect::isWorkgroupMemoryAddressSpace(three));
  EXPECT_FALSE(GPUDialect::isWorkgroupMemoryAddressSpace(scope));
  EXPECT_TRUE(GPUDialect::isConstantMemoryAddressSpace(constant));
  EXPECT_FALSE(GPUDialect::isConstantMemoryAddressSpace(workgroup));

  Type f32 = Float32Type::get(&context);
  // The default-constructed layout argument leaves the layout unspecified so that the memory space
  // can be passed after it.
  auto constantMemref = MemRefType::get({4}, f32, MemRefLayoutAttrInterface(), constant);
  auto workgroupMemref = MemRefType::get({4}, f32, MemRefLayoutAttrInterface(), workgroup);
  auto plainMemref = MemRefType::get({4}, f32);
  // The has... predicates take a memref type and judge its memory space, while the is...
  // predicates above take the attribute directly.
  EXPECT_TRUE(GPUDialect::hasConstantMemoryAddressSpace(constantMemref));
  EXPECT_FALSE(GPUDialect::hasConstantMemoryAddressSpace(plainMemref));
  EXPECT_TRUE(GPUDialect::hasWorkgroupMemoryAddressSpace(workgroupMemref));
  EXPECT_FALSE(GPUDialect::hasWorkgroupMemoryAddressSpace(constantMemref));
  EXPECT_FALSE(GPUDialect::hasWorkgroupMemoryAddressSpace(plainMemref));
  // The memory space reads back through the memref's own text.
  EXPECT_EQ(parseTy("memref<4xf32, #gpu.address_space<workgroup>>"), Type(workgroupMemref));
}

} // namespace
