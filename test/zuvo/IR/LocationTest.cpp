// Locations: uniquing and the `loc(...)` text the textual-IR parser reads back.

#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;

namespace {

std::string toString(Location loc) {
  std::string text;
  raw_string_ostream os(text);
  os << loc;
  return text;
}

TEST(LocationTest, Printing) {
  ZUVOContext context;
  Location unknown = UnknownLoc::get(&context);
  Location a = FileLineColLoc::get(&context, "a.zuvo", 1, 2);
  Location b = FileLineColLoc::get(&context, "b\"quoted\".zuvo", 3, 4);
  StringAttr name = StringAttr::get(&context, "name");
  std::vector<Location> both = {a, b};
  Attribute meta = StringAttr::get(&context, "meta");

  EXPECT_EQ(toString(unknown), "loc(unknown)");
  EXPECT_EQ(toString(a), "loc(\"a.zuvo\":1:2)");
  EXPECT_EQ(toString(b), "loc(\"b\\\"quoted\\\".zuvo\":3:4)");
  EXPECT_EQ(toString(NameLoc::get(name, a)), "loc(\"name\"(\"a.zuvo\":1:2))");
  EXPECT_EQ(toString(NameLoc::get(name)), "loc(\"name\")");
  EXPECT_EQ(toString(CallSiteLoc::get(a, b)), "loc(callsite(\"a.zuvo\":1:2 at \"b\\\"quoted\\\".zuvo\":3:4))");
  EXPECT_EQ(toString(FusedLoc::get(&context, both)), "loc(fused[\"a.zuvo\":1:2, \"b\\\"quoted\\\".zuvo\":3:4])");
  EXPECT_EQ(toString(FusedLoc::get(&context, both, meta)),
            "loc(fused<\"meta\">[\"a.zuvo\":1:2, \"b\\\"quoted\\\".zuvo\":3:4])");
  EXPECT_EQ(toString(CallSiteLoc::get(NameLoc::get(name, a), unknown)), "loc(callsite(\"name\"(\"a.zuvo\":1:2) at unknown))");
}

TEST(LocationTest, UniquingAndQueries) {
  ZUVOContext context;
  FileLineColLoc a = FileLineColLoc::get(&context, "a.zuvo", 1, 2);
  EXPECT_EQ(a, FileLineColLoc::get(&context, "a.zuvo", 1, 2));
  EXPECT_NE(a, FileLineColLoc::get(&context, "a.zuvo", 1, 3));
  EXPECT_EQ(a.getFilename().getValue(), "a.zuvo");
  EXPECT_EQ(a.getLine(), 1u);
  EXPECT_EQ(a.getColumn(), 2u);
  Location loc = a;
  EXPECT_TRUE(isa<FileLineColLoc>(loc));
  EXPECT_FALSE(isa<NameLoc>(loc));
  EXPECT_EQ(cast<FileLineColLoc>(loc).getLine(), 1u);
  EXPECT_TRUE(isa<LocationAttr>(Attribute(a)));
  EXPECT_FALSE(isa<LocationAttr>(Attribute(StringAttr::get(&context, "x"))));
  EXPECT_EQ(loc.getContext(), &context);

  Location named = NameLoc::get(StringAttr::get(&context, "n"), CallSiteLoc::get(loc, UnknownLoc::get(&context)));
  ASSERT_TRUE(findFileLineColLoc(named));
  EXPECT_EQ(*findFileLineColLoc(named), a);
  EXPECT_FALSE(findFileLineColLoc(UnknownLoc::get(&context)));
  std::vector<Location> locations = {UnknownLoc::get(&context), loc};
  EXPECT_EQ(FusedLoc::get(&context, locations).getLocations().size(), 2u);
  EXPECT_EQ(FusedLoc::get(&context, locations), FusedLoc::get(&context, locations));
}

} // namespace
