// The operation printer on IR built with builders: generic and custom forms, SSA names and
// labels, attribute dictionaries, regions, locations and the fallback for unverified IR.

#include "PrinterTestDialect.h"

#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo {
namespace {

// Builds small pieces of IR with a builder, prints them to a string and compares the whole text
// with the expected one. A test usually calls `makeRoot` first, which leaves the builder inside
// the root's block, then adds operations with `make`, `constant` or `func`, and finally calls
// `print`. These helpers share the builder's insertion point, so the order of calls decides where
// each operation lands. They also share `loc`, which is given to whatever is created next, and
// `roots`, which the destructor destroys. Operations named "u.*" are unregistered and print in
// generic form, while "ptest.*" ones come from the test dialect and may have a custom form.
class PrinterTest : public ::testing::Test {
protected:
  // The builder and the default location both take the address of `context`, which works because
  // `context` is declared before them and so is constructed first.
  PrinterTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.getOrLoadDialect<ptest::PrinterTestDialect>();
    // Without this the "u.*" names, which belong to no loaded dialect, could not be used for
    // operations.
    context.allowUnregisteredDialects();
  }
  ~PrinterTest() override {
    // Runs before the members are destroyed, so the context is still alive while the operations
    // go. An entry must be a detached operation: one that sits in a block of another root would be
    // destroyed along with that root and then again here.
    for (Operation *op : roots) op->destroy();
  }

  Type i32() { return builder.getI32Type(); }

  /// A detached unregistered "u.root" with one region holding one block with `argTypes`; the
  /// builder inserts into that block.
  Operation *makeRoot(TypeRange argTypes = {}) {
    OperationState state(loc, "u.root");
    // The region has to be in the state before the operation is created, because `getRegion(0)`
    // below relies on it.
    state.addRegion();
    Operation *root = Operation::create(state);
    roots.push_back(root);
    // Each block argument needs a location of its own, hence a vector as long as `argTypes`,
    // filled with the current `loc`. With no argument types both lists are empty and the block has
    // no arguments.
    builder.createBlock(&root->getRegion(0), {}, argTypes, std::vector<Location>(argTypes.size(), loc));
    return root;
  }

  /// An operation at the builder's insertion point.
  Operation *make(StringRef name, ValueRange operands = {}, TypeRange types = {}, ArrayRef<NamedAttribute> attrs = {},
                  unsigned numRegions = 0, ArrayRef<Block *> successors = {}) {
    // Takes `loc` as it is at the time of the call, so a test can change the member between two
    // calls to give operations different locations.
    OperationState state(loc, name);
    state.addOperands(operands);
    state.addTypes(types);
    state.addAttributes(attrs);
    state.addSuccessors(successors);
    // The regions start without blocks. A caller that wants a body adds it with `createBlock`,
    // which also moves the builder into it.
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion();
    // Inserts at the builder's current point. Before `makeRoot` or `createBlock` has set one, the
    // operation stays detached, and the test must add it to `roots` itself.
    return builder.create(state);
  }

  Value constant(int32_t value) {
    return make("ptest.constant", {}, i32(), {builder.getNamedAttr("value", builder.getI32IntegerAttr(value))})
        ->getResult(0);
  }

  /// `ptest.func @name` with a body block of `argTypes`; the builder moves into the body.
  Operation *func(StringRef name, TypeRange argTypes) {
    Operation *op = make("ptest.func", {}, {}, {builder.getNamedAttr("sym_name", builder.getStringAttr(name))}, 1);
    // A caller that goes on beside the function has to call `setInsertionPointAfter` on it, or the
    // next operation ends up inside this body.
    builder.createBlock(&op->getRegion(0), {}, argTypes, std::vector<Location>(argTypes.size(), loc));
    return op;
  }

  // The default flags let the printer choose: custom forms for IR that verifies, generic form
  // otherwise. Tests pass other flags to force one or the other.
  static std::string print(Operation *op, OpPrintingFlags flags = OpPrintingFlags()) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os, flags);
    return text;
  }

  // Declared first and therefore destroyed last, after the builder and the location that refer to
  // it.
  ZUVOContext context;
  OpBuilder builder;
  Location loc;
  std::vector<Operation *> roots;
};

// The dropped operand leaves "u.use" with a null value, so the printer must write placeholders for
// both the value and its type. The constant falls back to generic form as well, yet keeps its
// hinted name `%c`.
TEST_F(PrinterTest, NullOperandsOfUnverifiedIRPrintWithoutReadingThem) {
  Operation *root = makeRoot();
  Value value = constant(1);
  Operation *user = make("u.use", value);
  user->getOpOperand(0).drop();
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n  %c = \"ptest.constant\"() {value = 1 : i32} : () -> i32\n"
            "  \"u.use\"(<<NULL VALUE>>) : (<<NULL TYPE>>) -> ()\n}) : () -> ()");
}

// Arguments of the entry block are named `%arg0` on, while those of later blocks draw from the
// same numbers as results: "u.a" takes `%0`, so the argument of `^bb1` becomes `%1`.
TEST_F(PrinterTest, GenericFormShowsOperandsSuccessorsAttributesAndBlocks) {
  Operation *root = makeRoot(i32());
  Block *entry = &root->getRegion(0).front();
  // Creating the second block moves the builder into it, so the test returns to the end of `entry`
  // before adding the branch. The block must exist first, as the branch names it as successor.
  Block *next = builder.createBlock(&root->getRegion(0), {}, i32(), loc);
  builder.setInsertionPointToEnd(entry);
  // The attributes are given as `b`, `a` and come out as `a`, `b`, sorted by name. The unit
  // attribute shows as a bare name without a value.
  Operation *a = make("u.a", entry->getArgument(0), i32(),
                      {builder.getNamedAttr("b", builder.getI64IntegerAttr(1)), builder.getNamedAttr("a", builder.getUnitAttr())});
  make("u.br", a->getResult(0), {}, {}, 0, next);
  builder.setInsertionPointToEnd(next);
  make("u.end");
  EXPECT_EQ(print(root, OpPrintingFlags().printGenericOpForm()),
            "\"u.root\"() ({\n"
            "^bb0(%arg0: i32):\n"
            "  %0 = \"u.a\"(%arg0) {a, b = 1 : i64} : (i32) -> i32\n"
            "  \"u.br\"(%0)[^bb1] : (i32) -> ()\n"
            "^bb1(%1: i32):\n"
            "  \"u.end\"() : () -> ()\n"
            "}) : () -> ()");
}

// The module's name appears between `<{` and `}>` as a property, apart from the attribute
// dictionary. The body has neither operations nor arguments, but its label is printed, which tells
// a region with one empty block from a region with no block.
TEST_F(PrinterTest, GenericFormShowsPropertiesAndKeepsEmptyBlocks) {
  ModuleOp module = ModuleOp::create(loc, StringRef("m"));
  roots.push_back(module.getOperation());
  EXPECT_EQ(print(module.getOperation(), OpPrintingFlags().printGenericOpForm()),
            "\"builtin.module\"() <{sym_name = \"m\"}> ({\n"
            "^bb0:\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, GenericFormOfRegionsAndResultLists) {
  Operation *root = makeRoot();
  Operation *twoRegions = make("u.regions", {}, {}, {}, 2);
  // Only the second region gets a block. The first stays without any and prints as bare braces,
  // with no `^bb0:` line.
  builder.createBlock(&twoRegions->getRegion(1));
  make("u.inner");
  builder.setInsertionPointAfter(twoRegions);
  // A function type as the single result is wrapped in parentheses, giving `() -> (() -> ())`;
  // without them the two arrows would run together.
  FunctionType fnType = builder.getFunctionType({}, {});
  make("u.results", {}, {i32(), builder.getF32Type()});
  make("u.fn_result", {}, Type(fnType));
  EXPECT_EQ(print(root, OpPrintingFlags().printGenericOpForm()),
            "\"u.root\"() ({\n"
            "  \"u.regions\"() ({\n"
            "  }, {\n"
            "    \"u.inner\"() : () -> ()\n"
            "  }) : () -> ()\n"
            "  %0:2 = \"u.results\"() : () -> (i32, f32)\n"
            "  %1 = \"u.fn_result\"() : () -> (() -> ())\n"
            "}) : () -> ()");
}

// Both functions start again at `%arg0`, since each numbers its own scope. `%c` belongs to the
// root's scope and is still `%c` when used after them.
TEST_F(PrinterTest, CustomFormsAndIsolatedNumbering) {
  Operation *root = makeRoot();
  Value c = constant(1);
  Operation *f = func("f", i32());
  Value arg = f->getRegion(0).getArgument(0);
  Value sum = make("ptest.add", {arg, arg}, i32())->getResult(0);
  make("ptest.yield", sum);
  builder.setInsertionPointAfter(f);
  Operation *g = func("g", {i32(), i32()});
  make("ptest.yield", g->getRegion(0).getArgument(1));
  builder.setInsertionPointAfter(g);
  make("u.use", c);
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %c = ptest.constant {value = 1 : i32} : i32\n"
            "  ptest.func @f(%arg0: i32) {\n"
            "    %sum = ptest.add %arg0, %arg0 : i32\n"
            "    ptest.yield %sum : i32\n"
            "  }\n"
            "  ptest.func @g(%arg0: i32, %arg1: i32) {\n"
            "    ptest.yield %arg1 : i32\n"
            "  }\n"
            "  \"u.use\"(%c) : (i32) -> ()\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, IsolatedScopesNestedAndSideBySide) {
  // Each isolated operation numbers its own scope when the printer reaches it; the enclosing
  // scope's numbering goes on after it, and a later sibling starts again from %0.
  Operation *root = makeRoot();
  // Gets `%0` in the root's scope. The functions below hand out their own `%0`, and the last
  // "u.use" must still show this one as `%0`.
  Value top = make("u.a", {}, i32())->getResult(0);
  Operation *f = func("f", i32());
  // `%0` of `f`. After the nested function has used its own `%0`, the next result in `f` is `%1`,
  // so the inner scope neither consumes nor resets the outer count.
  Value inF = make("u.b", {}, i32())->getResult(0);
  Operation *inner = func("inner", i32());
  make("u.c", {inner->getRegion(0).getArgument(0)}, i32());
  builder.setInsertionPointAfter(inner);
  make("u.d", {inF, f->getRegion(0).getArgument(0)}, i32());
  builder.setInsertionPointAfter(f);
  Operation *g = func("g", {});
  make("u.e", {}, {i32(), i32()});
  builder.setInsertionPointAfter(g);
  make("u.use", top);
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %0 = \"u.a\"() : () -> i32\n"
            "  ptest.func @f(%arg0: i32) {\n"
            "    %0 = \"u.b\"() : () -> i32\n"
            "    ptest.func @inner(%arg0: i32) {\n"
            "      %0 = \"u.c\"(%arg0) : (i32) -> i32\n"
            "    }\n"
            "    %1 = \"u.d\"(%0, %arg0) : (i32, i32) -> i32\n"
            "  }\n"
            "  ptest.func @g() {\n"
            "    %0:2 = \"u.e\"() : () -> (i32, i32)\n"
            "  }\n"
            "  \"u.use\"(%0) : (i32) -> ()\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, ValuesUsedAcrossAnIsolationBoundaryKeepTheirNames) {
  // IR that breaks the isolation does not verify and prints generically; a value of a scope
  // that is not open where it is used still shows the name it has in its own scope.
  Operation *root = makeRoot();
  // In `f`, "u.x" takes `%0` and the two results of "u.y" share `%1`. Its second result is
  // therefore `%1#1`, the name expected inside `g`, where `f` is already closed.
  Operation *f = func("f", {});
  make("u.x", {}, i32());
  Value second = make("u.y", {}, {i32(), i32()})->getResult(1);
  builder.setInsertionPointAfter(f);
  func("g", {});
  make("u.use", second);
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  \"ptest.func\"() ({\n"
            "    %0 = \"u.x\"() : () -> i32\n"
            "    %1:2 = \"u.y\"() : () -> (i32, i32)\n"
            "  }) {sym_name = \"f\"} : () -> ()\n"
            "  \"ptest.func\"() ({\n"
            "    \"u.use\"(%1#1) : (i32) -> ()\n"
            "  }) {sym_name = \"g\"} : () -> ()\n"
            "}) : () -> ()");
}

// A plain region, unlike an isolated function, continues the numbering around it. The inner
// argument is `%arg1` after the root's `%arg0`, the result inside is `%1` after `%0`, and the one
// after the region is `%2`. Labels do start over, so both regions have a `^bb0`.
TEST_F(PrinterTest, NestedRegionsShareValueNumbersAndLabelTheirOwnBlocks) {
  Operation *root = makeRoot(i32());
  Value outer = make("u.a", {}, i32())->getResult(0);
  Operation *region = make("u.region", {}, {}, {}, 1);
  Block *inner = builder.createBlock(&region->getRegion(0), {}, i32(), loc);
  make("u.use", {outer, inner->getArgument(0), root->getRegion(0).getArgument(0)}, i32());
  builder.setInsertionPointAfter(region);
  make("u.b", {}, i32());
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "^bb0(%arg0: i32):\n"
            "  %0 = \"u.a\"() : () -> i32\n"
            "  \"u.region\"() ({\n"
            "  ^bb0(%arg1: i32):\n"
            "    %1 = \"u.use\"(%0, %arg1, %arg0) : (i32, i32, i32) -> i32\n"
            "  }) : () -> ()\n"
            "  %2 = \"u.b\"() : () -> i32\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, BlockLabelsCountFromZeroInEveryRegion) {
  // Two blocks in the root's region, two in a region nested in its second block: each region
  // labels its blocks from ^bb0, and an entry block without arguments carries no label.
  Operation *root = makeRoot();
  Block *outerEntry = &root->getRegion(0).front();
  Block *outerNext = builder.createBlock(&root->getRegion(0));
  // Both blocks exist before the branch is built, and the builder is then moved back explicitly,
  // because each `createBlock` left it in the newest block.
  builder.setInsertionPointToEnd(outerEntry);
  make("u.br", {}, {}, {}, 0, outerNext);
  builder.setInsertionPointToEnd(outerNext);
  Operation *nest = make("u.nest", {}, {}, {}, 1);
  Block *innerEntry = builder.createBlock(&nest->getRegion(0));
  // The argument of this non-entry block is numbered like a result: "u.a" takes `%0` before it, so
  // it is `%1`.
  Block *innerNext = builder.createBlock(&nest->getRegion(0), {}, i32(), loc);
  builder.setInsertionPointToEnd(innerEntry);
  Value value = make("u.a", {}, i32())->getResult(0);
  make("u.br", value, {}, {}, 0, innerNext);
  builder.setInsertionPointToEnd(innerNext);
  make("u.end", innerNext->getArgument(0));
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  \"u.br\"()[^bb1] : () -> ()\n"
            "^bb1:\n"
            "  \"u.nest\"() ({\n"
            "    %0 = \"u.a\"() : () -> i32\n"
            "    \"u.br\"(%0)[^bb1] : (i32) -> ()\n"
            "  ^bb1(%1: i32):\n"
            "    \"u.end\"(%1) : (i32) -> ()\n"
            "  }) : () -> ()\n"
            "}) : () -> ()");
}

// Three constants ask for the same name `c`: the first gets it, the others get `_0` and `_1`
// appended. Hinted names use up no numbers, so "u.two", the first operation without a hint, is
// `%0`.
TEST_F(PrinterTest, ResultNameHintsAreGroupedAndMadeUnique) {
  Operation *root = makeRoot();
  Value c0 = constant(1);
  Value c1 = constant(2);
  Value c2 = constant(3);
  // The three results fall into two groups, `%g:2` and `%x`. A member of a group of several is
  // used with its index, `%g#1`, while the lone `%x` is used without one.
  Operation *groups = make("ptest.groups", {}, {i32(), i32(), i32()});
  Operation *two = make("u.two", {}, {i32(), i32()});
  make("u.use", {c0, c1, c2, groups->getResult(0), groups->getResult(1), groups->getResult(2), two->getResult(1)});
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %c = ptest.constant {value = 1 : i32} : i32\n"
            "  %c_0 = ptest.constant {value = 2 : i32} : i32\n"
            "  %c_1 = ptest.constant {value = 3 : i32} : i32\n"
            "  %g:2, %x = \"ptest.groups\"() : () -> (i32, i32, i32)\n"
            "  %0:2 = \"u.two\"() : () -> (i32, i32)\n"
            "  \"u.use\"(%c, %c_0, %c_1, %g#0, %g#1, %x, %0#1) : (i32, i32, i32, i32, i32, i32, i32) -> ()\n"
            "}) : () -> ()");
}

// The custom form moves the block argument into the loop's header, so no `^bb0` label is needed,
// and leaves out the closing "ptest.yield". Printing the same IR twice with different flags shows
// that both details are still in the IR.
TEST_F(PrinterTest, RegionArgumentsShownByTheOperationAndOmittedTerminator) {
  Operation *root = makeRoot();
  Operation *loop = make("ptest.loop", {}, {}, {}, 1);
  Block *body = builder.createBlock(&loop->getRegion(0), {}, builder.getIndexType(), loc);
  make("u.body", body->getArgument(0));
  make("ptest.yield");
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  ptest.loop (%arg0: index) {\n"
            "    \"u.body\"(%arg0) : (index) -> ()\n"
            "  }\n"
            "}) : () -> ()");
  // The generic form keeps what the custom form leaves implicit.
  EXPECT_EQ(print(root, OpPrintingFlags().printGenericOpForm()),
            "\"u.root\"() ({\n"
            "  \"ptest.loop\"() ({\n"
            "  ^bb0(%arg0: index):\n"
            "    \"u.body\"(%arg0) : (index) -> ()\n"
            "    \"ptest.yield\"() : () -> ()\n"
            "  }) : () -> ()\n"
            "}) : () -> ()");
}

// The body's argument takes over the name of the operand it stands for. `%c` in the "u.use" inside
// is the block argument, not the constant, although the text is the same.
TEST_F(PrinterTest, ShadowedRegionArgumentsTakeTheOperandNames) {
  Operation *root = makeRoot();
  Value c = constant(7);
  Operation *shadow = make("ptest.shadow", c, {}, {}, 1);
  Block *body = builder.createBlock(&shadow->getRegion(0), {}, i32(), loc);
  make("u.use", body->getArgument(0));
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %c = ptest.constant {value = 7 : i32} : i32\n"
            "  ptest.shadow (%c) : i32 {\n"
            "    \"u.use\"(%c) : (i32) -> ()\n"
            "  }\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, RegionArgumentsShadowedByMembersOfAResultGroup) {
  // The first member's name goes to its argument without the member number; a later member has
  // no name of its own to give, and its argument keeps the one it has.
  Operation *root = makeRoot();
  Operation *two = make("u.two", {}, {i32(), i32()});
  // The whole result list is passed, so argument 0 pairs with `%0#0` and argument 1 with `%0#1`.
  // Inside the body the first argument reads `%0`, and the second is still `%arg1`, not `%arg0`,
  // although the first no longer uses its default name.
  Operation *shadow = make("ptest.shadow", two->getResults(), {}, {}, 1);
  Block *body = builder.createBlock(&shadow->getRegion(0), {}, {i32(), i32()}, {loc, loc});
  make("u.use", {body->getArgument(0), body->getArgument(1), two->getResult(0), two->getResult(1)});
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %0:2 = \"u.two\"() : () -> (i32, i32)\n"
            "  ptest.shadow (%0#0, %0#1) : i32, i32 {\n"
            "    \"u.use\"(%0, %arg1, %0#0, %0#1) : (i32, i32, i32, i32) -> ()\n"
            "  }\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, SuccessorsWithOperands) {
  Operation *root = makeRoot();
  // `makeRoot` has just left the builder in the entry block. It is saved here because creating
  // `target` moves the builder away.
  Block *entry = builder.getInsertionBlock();
  Block *target = builder.createBlock(&root->getRegion(0), {}, i32(), loc);
  make("u.use", target->getArgument(0));
  builder.setInsertionPointToEnd(entry);
  Value c = constant(1);
  // The operand is passed to the target block, and the custom form writes it with its type behind
  // the label, `^bb1(%c : i32)`. The block's own argument is `%0`, since the hinted `%c` took no
  // number.
  make("ptest.br", c, {}, {}, 0, target);
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %c = ptest.constant {value = 1 : i32} : i32\n"
            "  ptest.br ^bb1(%c : i32)\n"
            "^bb1(%0: i32):\n"
            "  \"u.use\"(%0) : (i32) -> ()\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, OptionalAttributeDictionaries) {
  struct Case {
    const char *label;
    std::vector<NamedAttribute> attrs;
    const char *expected;
  };
  Builder b(&context);
  std::vector<Case> cases = {
      {"nothing at all when empty", {}, "ptest.constant : i32"},
      {"unit attributes as bare names", {b.getNamedAttr("flag", b.getUnitAttr())}, "ptest.constant {flag} : i32"},
      {"entries in name order",
       {b.getNamedAttr("zeta", b.getI32IntegerAttr(2)), b.getNamedAttr("alpha", b.getStringAttr("s"))},
       "ptest.constant {alpha = \"s\", zeta = 2 : i32} : i32"},
      {"names that are not identifiers are quoted",
       {b.getNamedAttr("two words", b.getUnitAttr()), b.getNamedAttr("gpu.kernel", b.getUnitAttr())},
       "ptest.constant {gpu.kernel, \"two words\"} : i32"},
  };
  for (const Case &c : cases) {
    Operation *op = make("ptest.constant", {}, i32(), c.attrs);
    // No root was made in this test, so the builder has no insertion point and the operation is
    // detached. It has to be recorded here to be destroyed.
    roots.push_back(op);
    std::string text = print(op);
    EXPECT_EQ(text, std::string("%c = ") + c.expected) << c.label;
  }
}

// The custom form shows `sym_name` as the `@` symbol and drops it from the dictionary. When
// nothing else is left, as for `@only_name`, the keyword `attributes` disappears too. A symbol
// with a space in it is quoted.
TEST_F(PrinterTest, AttributeDictionaryWithKeywordAndElidedNames) {
  Operation *root = makeRoot();
  Operation *f = make("ptest.func", {}, {},
                      {builder.getNamedAttr("sym_name", builder.getStringAttr("only_name"))}, 1);
  builder.createBlock(&f->getRegion(0));
  make("ptest.yield");
  builder.setInsertionPointAfter(f);
  Operation *g = make("ptest.func", {}, {},
                      {builder.getNamedAttr("sym_name", builder.getStringAttr("with attrs")),
                       builder.getNamedAttr("visible", builder.getUnitAttr())},
                      1);
  builder.createBlock(&g->getRegion(0));
  make("ptest.yield");
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  ptest.func @only_name() {\n"
            "    ptest.yield\n"
            "  }\n"
            "  ptest.func @\"with attrs\"() attributes {visible} {\n"
            "    ptest.yield\n"
            "  }\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, OperationsThatFailVerificationPrintGenerically) {
  // Made before `makeRoot`, so it is detached and may go into `roots`, as may `good` below. After
  // `makeRoot` the builder would put them inside the root's block.
  Operation *bad = make("ptest.checked");
  roots.push_back(bad);
  {
    // The verification behind the choice reports nothing.
    ScopedDiagnosticCapture diagnostics(&context);
    EXPECT_EQ(print(bad), "\"ptest.checked\"() : () -> ()");
    EXPECT_TRUE(diagnostics.empty());
  }
  // The caller may vouch for the IR, and then gets the custom form anyway.
  EXPECT_EQ(print(bad, OpPrintingFlags().assumeVerified()), "ptest.checked checked-form");

  // The same operation with the `ok` attribute prints in custom form under the default flags, so
  // the fallback above depends on the verification result and not on the kind of operation.
  Operation *good = make("ptest.checked", {}, {}, {builder.getNamedAttr("ok", builder.getUnitAttr())});
  roots.push_back(good);
  EXPECT_EQ(print(good), "ptest.checked checked-form {ok}");

  // One failing operation anywhere makes the whole printed tree generic.
  Operation *root = makeRoot();
  constant(1);
  make("ptest.checked");
  EXPECT_EQ(print(root),
            "\"u.root\"() ({\n"
            "  %c = \"ptest.constant\"() {value = 1 : i32} : () -> i32\n"
            "  \"ptest.checked\"() : () -> ()\n"
            "}) : () -> ()");
}

// Unlike the generic form, the custom form of an empty module shows no block label. With a name,
// `sym_name` becomes `@m`, while `sym_visibility` stays in the dictionary with the other
// attributes.
TEST_F(PrinterTest, ModuleCustomForm) {
  ModuleOp empty = ModuleOp::create(loc);
  roots.push_back(empty.getOperation());
  EXPECT_EQ(print(empty.getOperation()), "module {\n}");

  ModuleOp module = ModuleOp::create(loc, StringRef("m"));
  roots.push_back(module.getOperation());
  module.getOperation()->setAttr("sym_visibility", builder.getStringAttr("private"));
  module.getOperation()->setAttr("u.flag", builder.getUnitAttr());
  // The module was created directly and not through the builder, so the builder has to be moved
  // into its body by hand.
  builder.setInsertionPointToEnd(module.getBody());
  // The last operation of the body is no terminator, whatever it is: it is printed.
  make("u.last", {}, i32());
  EXPECT_EQ(print(module.getOperation()),
            "module @m attributes {sym_visibility = \"private\", u.flag} {\n"
            "  %0 = \"u.last\"() : () -> i32\n"
            "}");
}

TEST_F(PrinterTest, OnlyKnownTerminatorsAreLeftOut) {
  Operation *root = makeRoot();
  // The loop drops a "ptest.yield" at the end of its body, as an earlier test shows, so it is the
  // right parent for checking that an unregistered operation in the same place stays.
  Operation *loop = make("ptest.loop", {}, {}, {}, 1);
  builder.createBlock(&loop->getRegion(0), {}, builder.getIndexType(), loc);
  make("u.maybe_terminator");
  // Whatever the verifier would say of it, an unregistered last operation is kept.
  EXPECT_EQ(print(root, OpPrintingFlags().assumeVerified()),
            "\"u.root\"() ({\n"
            "  ptest.loop (%arg0: index) {\n"
            "    \"u.maybe_terminator\"() : () -> ()\n"
            "  }\n"
            "}) : () -> ()");
}

TEST_F(PrinterTest, LocationsOnRequest) {
  Location fileLoc = FileLineColLoc::get(&context, "in.zuvo", 3, 5);
  // Set before `makeRoot`, so that the root and its block argument both get the file location. The
  // change to a name location below affects only the operation made after it.
  loc = fileLoc;
  Operation *root = makeRoot(i32());
  loc = NameLoc::get(StringAttr::get(&context, "named"));
  make("u.use", root->getRegion(0).getArgument(0));
  EXPECT_EQ(print(root, OpPrintingFlags().enableDebugInfo()),
            "\"u.root\"() ({\n"
            "^bb0(%arg0: i32 loc(\"in.zuvo\":3:5)):\n"
            "  \"u.use\"(%arg0) : (i32) -> () loc(\"named\")\n"
            "}) : () -> () loc(\"in.zuvo\":3:5)");
  // Without the flag no location is printed at all, neither on operations nor on block arguments.
  EXPECT_EQ(print(root).find("loc("), std::string::npos);
}

// Numbering starts at the operation handed to `print`, so its result is `%0`. The root's argument
// lies outside and shows as a placeholder instead of `%arg0`.
TEST_F(PrinterTest, PrintingOneNestedOperation) {
  Operation *root = makeRoot(i32());
  Operation *use = make("u.use", root->getRegion(0).getArgument(0), i32());
  // Values from outside the printed operation have no name in this run.
  EXPECT_EQ(print(use), "%0 = \"u.use\"(<<UNKNOWN SSA VALUE>>) : (i32) -> i32");
}

TEST_F(PrinterTest, OperationsWhoseStateTheirCustomFormCannotWritePrintGenerically) {
  // Only the operation that says so prints generically; its parent keeps its custom form. The
  // choice holds also when the caller vouches for the IR, since it is about the form, not validity.
  Operation *root = makeRoot();
  func("f", {});
  // With only `kept` the custom form is used; with `raw` the same kind of operation is written
  // generically, so the choice is made for each operation by its attributes.
  make("ptest.partial", {}, {}, {builder.getNamedAttr("kept", builder.getUnitAttr())});
  make("ptest.partial", {}, {}, {builder.getNamedAttr("raw", builder.getI32IntegerAttr(7))});
  make("ptest.yield");
  std::string expected = "\"u.root\"() ({\n"
                         "  ptest.func @f() {\n"
                         "    ptest.partial partial-form {kept}\n"
                         "    \"ptest.partial\"() {raw = 7 : i32} : () -> ()\n"
                         "    ptest.yield\n"
                         "  }\n"
                         "}) : () -> ()";
  EXPECT_EQ(print(root), expected);
  // The same text is expected with `assumeVerified`, unlike "ptest.checked", where that flag
  // brings back the custom form.
  EXPECT_EQ(print(root, OpPrintingFlags().assumeVerified()), expected);
}

} // namespace
} // namespace zuvo
