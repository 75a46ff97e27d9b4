/*
 * Builds small modules of test symbols and checks how names are found, through a single
 * SymbolTable, its static helpers and the caching SymbolTableCollection, and then how symbols are
 * inserted, verified and reached through their interface. Each test starts from the fixture's
 * empty module with the builder at the end of its body, so new symbols and users land there in
 * call order unless the test moves the insertion point. Errors are captured by the test context,
 * and taking them empties the list, so each check sees only what was reported since the last one.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/Verifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::test;

namespace {

class SymbolTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    module = ModuleOp::create(t.loc);
    builder.setInsertionPointToEnd(module.getBody());
  }
  // Runs before the fixture's members are destroyed, so the module and everything in it goes while
  // its context is still alive.
  void TearDown() override { module->destroy(); }

  /// A symbol named `name`; a nested table when `table` is set.
  Operation *symbol(StringRef name, bool table = false) {
    OperationState state(t.loc, table ? SymbolTableOp::getOperationName() : SymbolOp::getOperationName());
    state.addAttribute("sym_name", StringAttr::get(&t.context, name));
    // The block is added at once because a symbol table's region must hold exactly one; the last
    // test shows the error without it.
    if (table) state.addRegion()->push_back(new Block());
    return builder.create(state);
  }
  // An operation that refers to a symbol but defines none; its reference is resolved only when a
  // table around it is verified.
  Operation *user(SymbolRefAttr ref) {
    OperationState state(t.loc, SymbolUserOp::getOperationName());
    state.addAttribute("ref", ref);
    return builder.create(state);
  }
  // Without nested names this is a flat reference such as @inner; ref("outer", {"inner"}) is the
  // path @outer::@inner.
  SymbolRefAttr ref(StringRef root, ArrayRef<StringRef> nested = {}) {
    SmallVector<FlatSymbolRefAttr, 2> refs;
    for (StringRef name : nested) refs.push_back(FlatSymbolRefAttr::get(&t.context, name));
    return SymbolRefAttr::get(StringAttr::get(&t.context, root), refs);
  }

  // Declared before the builder, which is initialized from its context; members are constructed in
  // declaration order.
  TestContext t;
  OpBuilder builder{&t.context};
  ModuleOp module;
};

TEST_F(SymbolTableTest, LookupByName) {
  Operation *a = symbol("a");
  Operation *b = symbol("b");
  SymbolTable table(module);
  EXPECT_EQ(table.lookup("a"), a);
  EXPECT_EQ(table.lookup(StringAttr::get(&t.context, "b")), b);
  EXPECT_EQ(table.lookup("c"), nullptr);
  EXPECT_EQ(table.lookup<SymbolOp>("a").getOperation(), a);
  EXPECT_EQ(SymbolTable::getSymbolName(a), StringAttr::get(&t.context, "a"));
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module, "b"), b);
  EXPECT_EQ(SymbolTable::getNearestSymbolTable(a), module.getOperation());
  // An operation that is a table itself is its own nearest table, unlike a plain symbol, which
  // takes the one around it.
  EXPECT_EQ(SymbolTable::getNearestSymbolTable(module), module.getOperation());
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(a, StringAttr::get(&t.context, "b")), b);
}

TEST_F(SymbolTableTest, CollectionLookupsInSmallAndLargeTables) {
  // A table of a few operations is scanned, a larger one gets a map: both answer alike, the
  // first of two symbols of one name winning.
  for (unsigned count : {2u, 8u, 9u, 40u}) {
    SCOPED_TRACE(count);
    Operation *table = symbol("table" + std::to_string(count), /*table=*/true);
    OpBuilder inner(&t.context);
    inner.setInsertionPointToEnd(&table->getRegion(0).front());
    std::vector<Operation *> symbols;
    for (unsigned i = 0; i < count; ++i) {
      OperationState state(t.loc, SymbolOp::getOperationName());
      // The last symbol repeats the first one's name. With 8 operations the names are s0 to s6 and
      // then s0 again; with 2 both are s0, so s1 does not exist, which is why the lookup of s1
      // below expects null for that count.
      state.addAttribute("sym_name", StringAttr::get(&t.context, i == count - 1 ? "s0" : "s" + std::to_string(i)));
      symbols.push_back(inner.create(state));
    }
    // A new collection for each count, so no answer comes from a table cached in an earlier round.
    SymbolTableCollection tables;
    EXPECT_EQ(tables.lookupSymbolIn(table, StringAttr::get(&t.context, "s0")), symbols[0]);
    EXPECT_EQ(tables.lookupSymbolIn(table, StringAttr::get(&t.context, "s1")), count > 2 ? symbols[1] : nullptr);
    EXPECT_EQ(tables.lookupSymbolIn(table, StringAttr::get(&t.context, "missing")), nullptr);
    // The same symbol by its full path from the module, which needs a lookup in two tables: the
    // module's for the table, then the table's own.
    EXPECT_EQ(tables.lookupSymbolIn(module, ref("table" + std::to_string(count), {"s0"})), symbols[0]);
  }
}

TEST_F(SymbolTableTest, CollectionLookupsInSmallTablesMatchNamesByText) {
  // A name with a type and the plain one of the same text name the same symbol: a small
  // table's scan must not tell names apart by attribute alone.
  Type i32 = IntegerType::get(&t.context, 32), i64 = IntegerType::get(&t.context, 64);
  Operation *table = symbol("typed", /*table=*/true);
  OpBuilder inner(&t.context);
  inner.setInsertionPointToEnd(&table->getRegion(0).front());
  auto add = [&](StringAttr name) {
    OperationState state(t.loc, SymbolOp::getOperationName());
    state.addAttribute("sym_name", name);
    return inner.create(state);
  };
  Operation *plain = add(StringAttr::get(&t.context, "a"));
  // This name carries a type, so it is a different attribute from a plain "b" although the text is
  // the same.
  Operation *typed = add(StringAttr::get("b", i32));
  struct Case {
    StringAttr symbol;
    Operation *expected;
  };
  // The mismatch is tried both ways: "a" is stored plain and asked for with a type, "b" is stored
  // with i32 and asked for plain and with i64. Names whose text is absent must give null, typed or
  // not.
  for (const Case &c : {Case{StringAttr::get(&t.context, "a"), plain}, Case{StringAttr::get("a", i64), plain},
                        Case{StringAttr::get(&t.context, "b"), typed}, Case{StringAttr::get("b", i32), typed},
                        Case{StringAttr::get("b", i64), typed}, Case{StringAttr::get(&t.context, "c"), nullptr},
                        Case{StringAttr::get("c", i32), nullptr}}) {
    SCOPED_TRACE(c.symbol.getValue().str());
    // Made anew for each case, so that every lookup is the first one its collection answers.
    SymbolTableCollection tables;
    EXPECT_EQ(tables.lookupSymbolIn(table, c.symbol), c.expected);
  }
}

TEST_F(SymbolTableTest, NestedReferences) {
  Operation *outer = symbol("outer", /*table=*/true);
  {
    // Puts the insertion point back at the end of the module when the scope closes; without it the
    // later plain symbol would land inside the nested table.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&outer->getRegion(0).front());
    symbol("inner");
  }
  Operation *inner = &outer->getRegion(0).front().front();
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module, ref("outer", {"inner"})), inner);
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module, ref("outer", {"missing"})), nullptr);
  // A lookup does not descend by itself: "inner" lives in the table of "outer", so the module does
  // not find it without the path.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module, ref("inner")), nullptr);
  // A plain symbol is no table to look into.
  symbol("plain");
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module, ref("plain", {"inner"})), nullptr);
  // From inside, the flat name is enough, because the search starts at the nearest table around
  // the operation, which is "outer".
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(inner, ref("inner")), inner);

  SymbolTableCollection tables;
  EXPECT_EQ(tables.lookupSymbolIn(module, ref("outer", {"inner"})), inner);
  EXPECT_EQ(tables.lookupNearestSymbolFrom(inner, StringAttr::get(&t.context, "inner")), inner);
  // The cache answers from the table it built.
  EXPECT_EQ(&tables.getSymbolTable(module), &tables.getSymbolTable(module));
}

TEST_F(SymbolTableTest, InsertRenamesOnCollisionAndRemove) {
  symbol("x");
  SymbolTable table(module);
  // Created outside any block; the insertion below is what places it in the module's body.
  Operation *second = t.create(SymbolOp::getOperationName());
  second->setAttr("sym_name", StringAttr::get(&t.context, "x"));
  // The name "x" is taken, so the table picks another, writes it to the operation and returns it.
  // Callers must go on with the returned name, not the one they asked for.
  StringAttr name = table.insert(second);
  EXPECT_NE(name.getValue(), "x");
  EXPECT_EQ(SymbolTable::getSymbolName(second), name);
  EXPECT_EQ(table.lookup(name), second);
  EXPECT_EQ(second->getBlock(), module.getBody());
  table.erase(second);
  EXPECT_EQ(table.lookup(name), nullptr);
  // Erasing removes the operation from the block as well as from the table, leaving only the first
  // "x".
  EXPECT_EQ(module.getBody()->getOperations().size(), 1u);
}

TEST_F(SymbolTableTest, DuplicateNamesAreReported) {
  symbol("dup");
  symbol("other");
  Operation *again = symbol("dup");
  // A location of its own shows which of the two is blamed: the error belongs to the later
  // definition, and the earlier one is only named in a note.
  again->setLoc(FileLineColLoc::get(&t.context, "f.zv", 3, 1));
  EXPECT_TRUE(failed(verify(module)));
  std::vector<CapturedDiagnostic> diags = t.diagnostics.getDiagnostics();
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].message, "'test.symbol' op redefinition of symbol named 'dup'");
  EXPECT_EQ(diags[0].location, again->getLoc());
  ASSERT_EQ(diags[0].notes.size(), 1u);
  EXPECT_EQ(diags[0].notes[0].message, "the first definition is here");
}

TEST_F(SymbolTableTest, SymbolUsesAreVerifiedWithTheTable) {
  Operation *outer = symbol("outer", /*table=*/true);
  {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&outer->getRegion(0).front());
    symbol("inner");
    // Resolved by the nested table's own verification, against its own symbols.
    user(ref("inner"));
  }
  // From the module's body the full path is needed, since a flat reference to "inner" would not
  // resolve there.
  user(ref("outer", {"inner"}));
  EXPECT_TRUE(succeeded(verify(module)));
  EXPECT_TRUE(t.takeErrors().empty());

  // Found after an operation of another name, so that the walk meets the user's name again
  // rather than as the last one it saw.
  symbol("between");
  user(ref("nowhere"));
  EXPECT_TRUE(failed(verify(module)));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"'test.symbol_user' op refers to an unknown symbol 'nowhere'"}));
}

TEST_F(SymbolTableTest, SymbolInterface) {
  OperationState state(t.loc, NamedSymbolOp::getOperationName());
  state.addAttribute("sym_name", StringAttr::get(&t.context, "f"));
  Operation *named = builder.create(state);
  auto symbolOp = dyn_cast<SymbolOpInterface>(named);
  ASSERT_TRUE(symbolOp);
  EXPECT_EQ(symbolOp.getName(), "f");
  EXPECT_TRUE(symbolOp.isPublic());
  symbolOp.setVisibility(SymbolTable::Visibility::Private);
  EXPECT_TRUE(symbolOp.isPrivate());
  EXPECT_EQ(named->getAttr("sym_visibility"), Attribute(StringAttr::get(&t.context, "private")));
  symbolOp.setVisibility(SymbolTable::Visibility::Public);
  // Public is the default and is stored as no attribute at all, so setting it removes "private"
  // instead of writing "public".
  EXPECT_FALSE(named->getAttr("sym_visibility"));
  symbolOp.setName("g");
  EXPECT_EQ(cast<NamedSymbolOp>(named).getName(), "g");
  EXPECT_FALSE(symbolOp.isOptionalSymbol());
  // The module is a symbol table, yet not itself a symbol.
  EXPECT_FALSE(dyn_cast<SymbolOpInterface>(static_cast<Operation *>(module)));
  EXPECT_TRUE(succeeded(verify(module)));

  // The interface's check: a name is required unless the symbol is optional.
  Operation *unnamed = builder.create(OperationState(t.loc, NamedSymbolOp::getOperationName()));
  EXPECT_TRUE(failed(verify(unnamed)));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{"'test.named_symbol' op requires string attribute 'sym_name'"}));
  Operation *optional = builder.create(OperationState(t.loc, OptionalSymbolOp::getOperationName()));
  EXPECT_TRUE(succeeded(verify(optional)));
  EXPECT_TRUE(cast<SymbolOpInterface>(optional).isDeclaration());
  optional->setAttr("sym_visibility", StringAttr::get(&t.context, "everywhere"));
  EXPECT_TRUE(failed(verify(optional)));
  EXPECT_EQ(t.takeErrors(), (std::vector<std::string>{
                                "'test.optional_symbol' op requires 'sym_visibility' to be \"public\", \"private\" or "
                                "\"nested\""}));
  EXPECT_TRUE(dyn_cast<SymbolUserOpInterface>(user(ref("g"))));
}

TEST_F(SymbolTableTest, SymbolTableTraitNeedsOneBlock) {
  OperationState state(t.loc, SymbolTableOp::getOperationName());
  state.addRegion();
  Operation *table = builder.create(state);
  // The trait's check is called directly, so nothing but the rule on blocks can add an error.
  EXPECT_TRUE(failed(OpTrait::impl::verifySymbolTable(table)));
  EXPECT_EQ(t.takeErrors(),
            (std::vector<std::string>{"'test.symbol_table' op requires its symbol-table region to hold exactly one block"}));
}

} // namespace
