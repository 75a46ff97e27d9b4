/*
 * Exercises the support library's small building blocks: hashing, callable references that do not
 * own, range helpers, results that carry success or failure, and the two calls that end the
 * process. The hash tests compare hashes with each other and not with fixed numbers, so the hash
 * function may change as long as equal inputs agree and the chosen unequal ones differ.
 * parsePositive and parseStep supply results of both outcomes to the result test. The death tests
 * run their statement in a child process, so the test program itself goes on.
 */
#include "wrax/ADT/Hashing.h"
#include "wrax/ADT/STLExtras.h"
#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/function_ref.h"
#include "wrax/Support/ErrorHandling.h"
#include "wrax/Support/LogicalResult.h"
#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace wrax;

namespace {

TEST(HashingTest, EqualInputsGiveEqualHashes) {
  std::string a = "kernel", b = "kernel";
  // The two strings hold the same text in separate storage, so equal hashes show that the bytes
  // are hashed and not the address.
  EXPECT_EQ(hash_value(StringRef(a)), hash_value(StringRef(b)));
  EXPECT_EQ(hash_value(a), hash_value(StringRef(b)));
  EXPECT_EQ(hash_combine(1, StringRef("x"), 2.5), hash_combine(1, StringRef("x"), 2.5));
  std::vector<int> v1{1, 2, 3}, v2{1, 2, 3};
  EXPECT_EQ(hash_value(ArrayRef<int>(v1)), hash_value(ArrayRef<int>(v2)));
  EXPECT_EQ(hash_combine_range(v1.begin(), v1.end()), hash_combine_range(v2));
  int object = 0;
  EXPECT_EQ(hash_value(&object), hash_value(static_cast<const int *>(&object)));
  // A pair or tuple must hash as hash_combine of its elements in order, so code may use either
  // form for the same key.
  EXPECT_EQ(hash_value(std::make_pair(1, 2)), hash_combine(1, 2));
  EXPECT_EQ(hash_value(std::make_tuple(1, 2, 3)), hash_combine(1, 2, 3));
  EXPECT_EQ(hash_bytes("abc", 3), hash_value(StringRef("abc")));
}

TEST(HashingTest, OrderAndContentMatter) {
  std::vector<int> forward{1, 2, 3}, backward{3, 2, 1}, shorter{1, 2}, zeros{0, 0}, zero{0};
  EXPECT_NE(hash_combine_range(forward), hash_combine_range(backward));
  EXPECT_NE(hash_combine_range(forward), hash_combine_range(shorter));
  EXPECT_NE(hash_combine_range(zeros), hash_combine_range(zero)); // the length counts
  EXPECT_NE(hash_combine(1, 2), hash_combine(2, 1));
  EXPECT_NE(hash_value(StringRef("ab")), hash_value(StringRef("ba")));
  EXPECT_NE(hash_value(StringRef("a\0", 2)), hash_value(StringRef("a")));
  // The two zeros compare equal as doubles, so a table keyed by double needs an equality that also
  // goes by bits.
  EXPECT_NE(hash_value(0.0), hash_value(-0.0)); // floats hash by bits
  // Nearby integers spread: no two of the first thousand collide.
  std::map<size_t, int> seen;
  // emplace returns false in second when the key is already there, so a repeated hash fails and
  // prints the number that caused it.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.emplace(hash_value(i), i).second) << i;
}

TEST(FunctionRefTest, CallsWithoutOwningAndTestsEmpty) {
  int calls = 0;
  auto add = [&](int x, int y) {
    ++calls;
    return x + y;
  };
  // ref only refers to add, which is why the lambda is a named local that outlives it.
  function_ref<int(int, int)> ref = add;
  EXPECT_TRUE(ref);
  EXPECT_EQ(ref(2, 3), 5);
  EXPECT_EQ(calls, 1);
  function_ref<int(int, int)> empty;
  EXPECT_FALSE(empty);
  function_ref<int(int, int)> fromNull = nullptr;
  EXPECT_FALSE(fromNull);
  int (*nullFunction)(int, int) = nullptr;
  // A null function pointer must give an empty reference, not one that looks callable and jumps to
  // null.
  function_ref<int(int, int)> fromNullPointer = nullFunction;
  EXPECT_FALSE(fromNullPointer);
  function_ref<void(std::string &)> append = [](std::string &s) { s += "!"; };
  std::string text = "hi";
  append(text);
  EXPECT_EQ(text, "hi!");
  // A reference-returning callable.
  std::vector<int> values{1, 2};
  // Without the written return type the lambda would return a copy, and the assignment through
  // at(1) would not reach values.
  auto element = [&](size_t i) -> int & { return values[i]; };
  function_ref<int &(size_t)> at = element;
  at(1) = 9;
  EXPECT_EQ(values[1], 9);
}

TEST(STLExtrasTest, InterleaveEnumerateAndPredicates) {
  std::vector<int> values{1, 2, 3};
  std::string out;
  raw_string_ostream os(out);
  interleaveComma(values, os);
  os << "|";
  interleave(values, os, [&](int v) { os << v * 10; }, "-");
  os << "|";
  // An empty range writes neither elements nor separators, so the text goes straight from the bar
  // to "v1".
  interleaveComma(std::vector<int>{}, os);
  interleaveComma(values, os, [&](int v) { os << "v" << v; });
  EXPECT_EQ(out, "1, 2, 3|10-20-30|v1, v2, v3");

  std::vector<std::string> words{"a", "b"};
  std::string joined;
  for (auto [index, word] : enumerate(words)) joined += std::to_string(index) + word;
  EXPECT_EQ(joined, "0a1b");
  for (auto [index, word] : enumerate(words)) word += "!"; // elements are references
  EXPECT_EQ(words[1], "b!");

  EXPECT_TRUE(is_contained(values, 2));
  EXPECT_FALSE(is_contained(values, 5));
  EXPECT_TRUE(any_of(values, [](int v) { return v > 2; }));
  EXPECT_TRUE(all_of(values, [](int v) { return v > 0; }));
  EXPECT_TRUE(none_of(values, [](int v) { return v > 3; }));
  EXPECT_EQ(count_if(values, [](int v) { return v % 2; }), 2u);
  EXPECT_EQ(*find_if(values, [](int v) { return v > 1; }), 2);
  std::vector<int> unsorted{3, 1, 2};
  wrax::sort(unsorted);
  EXPECT_EQ(unsorted, values);
  auto range = make_range(values.begin() + 1, values.end());
  EXPECT_EQ(std::vector<int>(range.begin(), range.end()), (std::vector<int>{2, 3}));
  EXPECT_FALSE(range.empty());
}

// Gives failure for zero and below and the value itself otherwise; both returns convert implicitly
// to FailureOr.
FailureOr<int> parsePositive(int value) {
  if (value <= 0) return failure();
  return value;
}

ParseResult parseStep(bool ok) { return ok ? ParseResult(success()) : ParseResult(failure()); }

TEST(LogicalResultTest, FailuresAreValues) {
  EXPECT_TRUE(succeeded(success()));
  EXPECT_TRUE(failed(failure()));
  // The flag can turn the name round: success(false) is a failure and failure(false) is a success.
  EXPECT_TRUE(failed(success(false)));
  EXPECT_TRUE(succeeded(failure(false)));
  FailureOr<int> good = parsePositive(3), bad = parsePositive(-1);
  EXPECT_TRUE(succeeded(good));
  EXPECT_EQ(*good, 3);
  EXPECT_TRUE(failed(bad));
  LogicalResult asResult = bad;
  EXPECT_TRUE(failed(asResult));
  FailureOr<long> widened = good;
  EXPECT_EQ(*widened, 3);

  // Parse results chain with ||: the first failure stops the chain.
  int steps = 0;
  auto step = [&](bool ok) {
    ++steps;
    return parseStep(ok);
  };
  // A ParseResult converts to true when it failed. step(true) gives false and the chain goes on,
  // step(false) gives true and ends it, so the third step never runs and steps is 2.
  EXPECT_TRUE(step(true) || step(false) || step(true));
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(step(true) || step(true));

  // Three states are told apart: nothing was parsed, parsing failed, and parsing succeeded.
  // has_value() answers only whether there was an attempt, so a failed result still has a value.
  OptionalParseResult absent, present = ParseResult(failure()), ok = ParseResult(success());
  EXPECT_FALSE(absent.has_value());
  EXPECT_TRUE(present.has_value());
  EXPECT_TRUE(failed(*present));
  EXPECT_TRUE(succeeded(ok.value()));
  OptionalParseResult none = std::nullopt;
  EXPECT_FALSE(none.has_value());
}

TEST(ErrorHandlingDeathTest, FatalErrorsEndTheProcessWithTheMessage) {
  // EXPECT_EXIT pins the exit code to 1, while EXPECT_DEATH below accepts any abnormal end. Both
  // match the pattern against what the child writes to standard error.
  EXPECT_EXIT(report_fatal_error("Property conversion failed."), testing::ExitedWithCode(1),
              "fatal error: Property conversion failed\\.");
  EXPECT_DEATH(wrax_unreachable("impossible state"), "UNREACHABLE executed at .*: impossible state");
}

} // namespace
