// Locations: uniquing and the `loc(...)` text the textual-IR parser reads back.

#include "zuvo/IR/Location.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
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

/// Keys of the shapes the per-line lists meet: lines around the edges of the leaves lines are
/// grouped in, a line with more columns than its list keeps (whose other columns are uniqued
/// elsewhere), the largest lines and columns, and many files with the same lines.
std::vector<std::tuple<std::string, unsigned, unsigned>> internerKeys() {
  std::vector<std::tuple<std::string, unsigned, unsigned>> keys;
  for (unsigned f = 0; f < 40; ++f) {
    std::string file = "file" + std::to_string(f) + ".zuvo";
    for (unsigned line : {0u, 1u, 127u, 128u, 129u, 255u, 256u, 100000u, UINT_MAX - 128, UINT_MAX})
      for (unsigned column : {0u, 1u, 9u, UINT_MAX}) keys.emplace_back(file, line, column);
    for (unsigned column = 1; column <= 30; ++column) keys.emplace_back(file, 7, column);
  }
  return keys;
}

TEST(LocationTest, EveryCreationOrderGivesTheSameLocations) {
  std::vector<std::tuple<std::string, unsigned, unsigned>> keys = internerKeys();
  size_t n = keys.size();
  // Forwards, backwards, and a stride that visits the keys of the files in turn.
  std::vector<std::function<size_t(size_t)>> orders = {
      [](size_t i) { return i; },
      [n](size_t i) { return n - 1 - i; },
      [n](size_t i) { return (i * 37) % n; },
  };
  ASSERT_NE(n % 37, 0u);
  for (size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE("order " + std::to_string(o));
    ZUVOContext context;
    std::vector<const void *> made(n);
    for (size_t k = 0; k < n; ++k) {
      size_t i = orders[o](k);
      auto &[file, line, column] = keys[i];
      FileLineColLoc loc = FileLineColLoc::get(&context, file, line, column);
      made[i] = loc.getAsOpaquePointer();
      ASSERT_EQ(loc.getFilename().getValue(), file);
      ASSERT_EQ(loc.getLine(), line);
      ASSERT_EQ(loc.getColumn(), column);
    }
    // Each key found again, in the first order, gives its object; distinct keys, distinct objects.
    for (size_t i = 0; i < n; ++i) {
      auto &[file, line, column] = keys[i];
      ASSERT_EQ(FileLineColLoc::get(&context, file, line, column).getAsOpaquePointer(), made[i])
          << file << ":" << line << ":" << column;
    }
    std::vector<const void *> sorted = made;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The printed form does not depend on the order either.
    EXPECT_EQ(toString(Location(static_cast<const LocationAttr::ImplType *>(made[n - 1]))),
              "loc(\"file39.zuvo\":7:30)");
  }
}

// One thread moving between contexts, and a context made where an earlier one was: each
// location belongs to the context it was asked of, and nothing of a context that is gone is used.
TEST(LocationTest, LocationsStayWithTheirContextAcrossContexts) {
  auto a = std::make_unique<ZUVOContext>(), b = std::make_unique<ZUVOContext>();
  for (unsigned line = 0; line < 600; ++line) {
    FileLineColLoc inA = FileLineColLoc::get(a.get(), "x.zuvo", line, 2);
    FileLineColLoc inB = FileLineColLoc::get(b.get(), "x.zuvo", line, 2);
    ASSERT_NE(inA, inB);
    ASSERT_EQ(inA.getContext(), a.get());
    ASSERT_EQ(inB.getContext(), b.get());
    ASSERT_EQ(FileLineColLoc::get(a.get(), "x.zuvo", line, 2), inA);
  }
  for (unsigned round = 0; round < 4; ++round) {
    a = std::make_unique<ZUVOContext>();
    for (unsigned line = 0; line < 300; ++line) {
      FileLineColLoc loc = FileLineColLoc::get(a.get(), "x.zuvo", line, 2);
      ASSERT_EQ(loc.getContext(), a.get());
      ASSERT_EQ(loc.getLine(), line);
      ASSERT_EQ(FileLineColLoc::get(a.get(), "x.zuvo", line, 2), loc);
    }
  }
}

// Locations that wrap file locations are uniqued by the objects they wrap: made again from
// file locations created anew, they are the same objects.
TEST(LocationTest, WrappingLocationsFindTheSameFileLocations) {
  ZUVOContext context;
  auto file = [&](unsigned line, unsigned column) { return FileLineColLoc::get(&context, "w.zuvo", line, column); };
  StringAttr name = StringAttr::get(&context, "n");
  // The last line has more columns than its list keeps, so some of them are uniqued elsewhere.
  for (unsigned line : {1u, 128u, UINT_MAX}) {
    for (unsigned column = 1; column <= 20; ++column) {
      Location loc = file(line, column), next = file(line, column + 1);
      std::vector<Location> both = {loc, next};
      NameLoc named = NameLoc::get(name, loc);
      CallSiteLoc call = CallSiteLoc::get(loc, next);
      FusedLoc fused = FusedLoc::get(&context, both);
      ASSERT_EQ(NameLoc::get(name, file(line, column)), named);
      ASSERT_EQ(CallSiteLoc::get(file(line, column), file(line, column + 1)), call);
      std::vector<Location> again = {file(line, column), file(line, column + 1)};
      ASSERT_EQ(FusedLoc::get(&context, again), fused);
      ASSERT_EQ(findFileLineColLoc(named), file(line, column));
      ASSERT_EQ(findFileLineColLoc(call), file(line, column));
      ASSERT_EQ(findFileLineColLoc(fused), file(line, column));
      EXPECT_EQ(toString(call), "loc(callsite(\"w.zuvo\":" + std::to_string(line) + ":" + std::to_string(column) +
                                    " at \"w.zuvo\":" + std::to_string(line) + ":" + std::to_string(column + 1) + "))");
    }
  }
}

} // namespace
