// Locations: uniquing and the `loc(...)` text the textual-IR parser reads back.

#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <tuple>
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

/// Keys of the shapes the uniquer's table groups locations by: runs of lines (several columns
/// each) across groups of sixteen, lines that share their place in a group, the extremes of the
/// line and column values, and two files.
std::vector<std::tuple<const char *, unsigned, unsigned>> locationKeys() {
  std::vector<std::tuple<const char *, unsigned, unsigned>> keys;
  for (const char *file : {"a.zuvo", "b.zuvo"}) {
    for (unsigned line = 1; line <= 100; ++line)
      for (unsigned column : {1u, 2u, 17u}) keys.emplace_back(file, line, column);
    for (unsigned line = 16; line < 16 * 300; line += 16) keys.emplace_back(file, line, 5);
    for (unsigned value : {0u, 15u, 16u, UINT_MAX - 1, UINT_MAX}) {
      keys.emplace_back(file, value, 3);
      keys.emplace_back(file, 3, value);
      keys.emplace_back(file, value, value);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TEST(LocationTest, FileLineColLocsAreUniqueWhateverTheKeys) {
  std::vector<std::tuple<const char *, unsigned, unsigned>> keys = locationKeys();
  ZUVOContext context, other;
  std::vector<FileLineColLoc> made;
  for (auto &[file, line, column] : keys) made.push_back(FileLineColLoc::get(&context, file, line, column));
  // Found again in the other order, with their parameters; distinct keys, distinct objects.
  for (size_t i = keys.size(); i-- > 0;) {
    auto &[file, line, column] = keys[i];
    FileLineColLoc again = FileLineColLoc::get(StringAttr::get(&context, file), line, column);
    ASSERT_EQ(again, made[i]) << file << ":" << line << ":" << column;
    EXPECT_EQ(again.getFilename().getValue(), file);
    EXPECT_EQ(again.getLine(), line);
    EXPECT_EQ(again.getColumn(), column);
    // Another context has objects of its own.
    FileLineColLoc elsewhere = FileLineColLoc::get(&other, file, line, column);
    EXPECT_EQ(elsewhere.getContext(), &other);
    EXPECT_EQ(elsewhere.getLine(), line);
    EXPECT_EQ(elsewhere.getColumn(), column);
  }
  std::vector<const void *> pointers;
  for (FileLineColLoc loc : made) pointers.push_back(loc.getAsOpaquePointer());
  std::sort(pointers.begin(), pointers.end());
  EXPECT_EQ(std::unique(pointers.begin(), pointers.end()), pointers.end());
}

TEST(LocationTest, ThreadsCreatingTheSameLocationsGetTheSameObjects) {
  std::vector<std::tuple<const char *, unsigned, unsigned>> keys = locationKeys();
  ZUVOContext context;
  constexpr unsigned kThreads = 8;
  std::vector<std::vector<const void *>> seen(kThreads, std::vector<const void *>(keys.size()));
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!start.load()) std::this_thread::yield();
      // Each thread walks the keys from a place of its own, so that every key is new to some.
      for (size_t n = 0; n < keys.size(); ++n) {
        size_t i = (n + t * keys.size() / kThreads) % keys.size();
        auto &[file, line, column] = keys[i];
        seen[t][i] = FileLineColLoc::get(&context, file, line, column).getAsOpaquePointer();
      }
    });
  start = true;
  for (std::thread &thread : threads) thread.join();
  for (unsigned t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
}

} // namespace
