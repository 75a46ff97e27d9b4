#include "OpTestDialect.h"

#include "zuvo/IR/PerNameTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::test;

namespace {

/// Operations of `count` distinct names, "test.name0" on.
std::vector<Operation *> opsOfDistinctNames(TestContext &t, int count) {
  std::vector<Operation *> ops;
  for (int i = 0; i < count; ++i) ops.push_back(t.create("test.name" + std::to_string(i)));
  return ops;
}

/// The fact a table remembers in these tests: the name itself.
struct NameFact {
  std::string name;
};

/// Whichever sets they fall in, any `Ways` names used in turn all stay: each is asked once.
template <unsigned Ways, unsigned SetBits> void expectNamesUsedInTurnAreAskedOnceEach(size_t numNames) {
  TestContext t;
  std::vector<Operation *> ops = opsOfDistinctNames(t, int(numNames));
  for (size_t first = 0; first + Ways <= ops.size(); first += 3) {
    // `Ways` names spread over the list, so that the groups differ in more than their first.
    std::vector<Operation *> group;
    for (unsigned way = 0; way < Ways; ++way) group.push_back(ops[(first + way * 11) % ops.size()]);
    PerNameTable<NameFact, Ways, SetBits> table;
    std::map<std::string, int> asked;
    auto compute = [&](Operation &named) {
      std::string name = named.getName().getStringRef().str();
      ++asked[name];
      return NameFact{name};
    };
    for (int round = 0; round < 5; ++round)
      for (Operation *op : group) EXPECT_EQ(table.get(*op, compute).name, op->getName().getStringRef().str());
    EXPECT_EQ(asked.size(), size_t(Ways));
    for (auto &[name, times] : asked) EXPECT_EQ(times, 1) << name;
  }
  for (Operation *op : ops) op->destroy();
}

TEST(PerNameTableTest, AnyTwoNamesUsedInTurnAreAskedOnceEach) {
  TestContext t;
  std::vector<Operation *> ops = opsOfDistinctNames(t, 40);
  // Whichever set two names fall in, both stay: each pair, used in turn, is asked once a name.
  for (size_t a = 0; a < ops.size(); ++a) {
    for (size_t b = a + 1; b < ops.size(); b += 7) {
      PerNameTable<NameFact> table;
      std::map<std::string, int> asked;
      auto compute = [&](Operation &named) {
        std::string name = named.getName().getStringRef().str();
        ++asked[name];
        return NameFact{name};
      };
      for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(table.get(*ops[a], compute).name, ops[a]->getName().getStringRef().str());
        EXPECT_EQ(table.get(*ops[b], compute).name, ops[b]->getName().getStringRef().str());
      }
      EXPECT_EQ(asked.size(), 2u);
      for (auto &[name, times] : asked) EXPECT_EQ(times, 1) << name;
    }
  }
  for (Operation *op : ops) op->destroy();
}

TEST(PerNameTableTest, AnyNamesAsManyAsTheWaysStayWhenUsedInTurn) {
  // Few sets make names share them often, so that full sets are met.
  expectNamesUsedInTurnAreAskedOnceEach<4, 6>(40);
  expectNamesUsedInTurnAreAskedOnceEach<4, 1>(40);
  expectNamesUsedInTurnAreAskedOnceEach<3, 1>(40);
  expectNamesUsedInTurnAreAskedOnceEach<1, 1>(40);
}

/// Far more names than the table holds: names pushed out are asked again, and every answer is
/// the one of the name asked about.
template <unsigned Ways, unsigned SetBits> void expectManyNamesGiveTheFactsOfTheirOwnName() {
  TestContext t;
  std::vector<Operation *> ops = opsOfDistinctNames(t, 500);
  PerNameTable<NameFact, Ways, SetBits> table;
  int asked = 0;
  auto compute = [&](Operation &named) {
    ++asked;
    return NameFact{named.getName().getStringRef().str()};
  };
  for (int round = 0; round < 3; ++round)
    for (size_t n = 0; n < ops.size(); ++n) {
      // In order in the first round, then out of order.
      Operation *op = ops[round ? n * 7 % ops.size() : n];
      ASSERT_EQ(table.get(*op, compute).name, op->getName().getStringRef().str());
    }
  EXPECT_GT(asked, 0);
  for (Operation *op : ops) op->destroy();
}

TEST(PerNameTableTest, ManyNamesGiveTheFactsOfTheirOwnName) {
  expectManyNamesGiveTheFactsOfTheirOwnName<2, 6>();
  expectManyNamesGiveTheFactsOfTheirOwnName<4, 6>();
  expectManyNamesGiveTheFactsOfTheirOwnName<4, 1>();
}

} // namespace
