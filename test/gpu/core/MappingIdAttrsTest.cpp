/*
 * Pins down how two enum views over the builtin integer attribute behave: which attributes they
 * accept, what their getters build and what becomes of a value outside the enum. One test feeds
 * near misses to the casts, and the other two go from enum value to attribute and back. The
 * fixture's single context uniques attributes, so two built separately from the same type and
 * value compare equal.
 */
#include "gpu/GPUMappingIdAttrs.h"

#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>

using namespace zuvo;
using namespace zuvo::gpu;

namespace {

class MappingIdAttrsTest : public ::testing::Test {
protected:
  // Sets width and signedness apart from the value, so a row can differ from a valid case in its
  // type alone: 3 is accepted as i64 but refused as i32, si64 and ui64.
  IntegerAttr integer(int64_t value, unsigned width, IntegerType::SignednessSemantics signedness) {
    return IntegerAttr::get(IntegerType::get(&context, width, signedness), value);
  }
  IntegerAttr i64(int64_t value) { return integer(value, 64, IntegerType::Signless); }

  ZUVOContext context;
};

// MappingIdAttr covers 0 to 12 and ProcessorAttr just 0 to 6, so 7 is the first value that tells
// the two apart. 2^32 is included because its low 32 bits are zero: a check made after narrowing
// to 32 bits would take it for case 0.
TEST_F(MappingIdAttrsTest, ClassofAcceptsOnlySignlessI64CaseValues) {
  struct Row {
    const char *what;
    Attribute attr;
    bool isMappingId;
    bool isProcessor;
  };
  const Row rows[] = {
      {"0 : i64", i64(0), true, true},
      {"6 : i64", i64(6), true, true},
      {"7 : i64", i64(7), true, false},
      {"12 : i64", i64(12), true, false},
      {"13 : i64", i64(13), false, false},
      {"-1 : i64", i64(-1), false, false},
      {"2^32 : i64", i64(int64_t(1) << 32), false, false},
      {"3 : i32", integer(3, 32, IntegerType::Signless), false, false},
      {"3 : si64", integer(3, 64, IntegerType::Signed), false, false},
      {"3 : ui64", integer(3, 64, IntegerType::Unsigned), false, false},
      {"3 : index", IntegerAttr::get(IndexType::get(&context), 3), false, false},
      {"\"3\"", StringAttr::get(&context, "3"), false, false},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(isa<MappingIdAttr>(row.attr), row.isMappingId) << row.what;
    EXPECT_EQ(isa<ProcessorAttr>(row.attr), row.isProcessor) << row.what;
    EXPECT_EQ(MappingIdAttr::classof(row.attr), row.isMappingId) << row.what;
    EXPECT_EQ(ProcessorAttr::classof(row.attr), row.isProcessor) << row.what;
  }
}

TEST_F(MappingIdAttrsTest, GetGivesTheUniquedIntegerAttribute) {
  MappingIdAttr linear = MappingIdAttr::get(&context, MappingId::LinearDim0);
  EXPECT_EQ(Attribute(linear), Attribute(i64(3)));
  EXPECT_EQ(linear.getValue(), MappingId::LinearDim0);
  EXPECT_EQ(linear.getInt(), 3);
  // No class of its own: the attribute is the builtin integer and prints as one.
  EXPECT_EQ(linear.getTypeID(), IntegerAttr::getTypeID());
  std::string printed;
  raw_string_ostream os(printed);
  Attribute(linear).print(os);
  // Text still held by the stream has to reach the string before it is compared.
  os.flush();
  EXPECT_EQ(printed, "3 : i64");

  ProcessorAttr sequential = ProcessorAttr::get(&context, Processor::Sequential);
  EXPECT_EQ(Attribute(sequential), Attribute(i64(6)));
  EXPECT_EQ(sequential.getValue(), Processor::Sequential);

  // Every case round-trips through the attribute and the checked cast.
  for (const auto &c : GPUEnumInfo<MappingId>::cases) {
    Attribute attr = MappingIdAttr::get(&context, c.value);
    auto view = dyn_cast<MappingIdAttr>(attr);
    ASSERT_TRUE(view) << c.keyword.str();
    EXPECT_EQ(view.getValue(), c.value);
  }
  for (const auto &c : GPUEnumInfo<Processor>::cases) {
    auto view = dyn_cast<ProcessorAttr>(Attribute(ProcessorAttr::get(&context, c.value)));
    ASSERT_TRUE(view) << c.keyword.str();
    EXPECT_EQ(view.getValue(), c.value);
  }
}

TEST_F(MappingIdAttrsTest, GetDoesNotRangeTest) {
  // A value that is no case still gives its integer attribute, which the view then rejects.
  MappingIdAttr outside = MappingIdAttr::get(&context, MappingId(13));
  ASSERT_TRUE(outside);
  EXPECT_EQ(Attribute(outside), Attribute(i64(13)));
  // Converting to Attribute first makes this a real downcast that has to look at the value; the
  // variable itself already has the type being asked for.
  EXPECT_FALSE(isa<MappingIdAttr>(Attribute(outside)));
  EXPECT_EQ(outside.getValue(), MappingId(13));
  EXPECT_FALSE(dyn_cast<MappingIdAttr>(Attribute(outside)));
}

} // namespace
