// Operations, blocks and regions: the generic form, custom forms, result names, forward
// references, successors, name scopes, properties, and text round trips through the printer.

#include "ParserTestSupport.h"
#include "TestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Region.h"

#include <string>
#include <vector>

namespace zuvo::test {
namespace {

class ParserOperationTest : public ParserTestBase {
protected:
  /// The operations of the module body, in order.
  static std::vector<Operation *> topLevel(ModuleOp module) {
    std::vector<Operation *> ops;
    for (Operation &op : *module.getBody()) ops.push_back(&op);
    return ops;
  }

  /// The line and column of each operation of the module body, in order; (0, 0) for one whose
  /// location is no file position.
  static std::vector<std::pair<unsigned, unsigned>> positionsOf(ModuleOp module) {
    std::vector<std::pair<unsigned, unsigned>> positions;
    for (Operation *op : topLevel(module)) {
      auto loc = dyn_cast<FileLineColLoc>(LocationAttr(op->getLoc()));
      positions.emplace_back(loc ? loc.getLine() : 0, loc ? loc.getColumn() : 0);
    }
    return positions;
  }

  /// Parses `text`, prints it (generic or custom form), and checks that the printed text parses
  /// back and prints identically.
  void checkRoundTrip(StringRef text, bool generic) {
    SCOPED_TRACE(text.str());
    OwningOpRef<ModuleOp> first = parse(text);
    ASSERT_TRUE(first) << firstError();
    std::string printed = print(*first, generic);
    OwningOpRef<ModuleOp> second = parse(printed);
    ASSERT_TRUE(second) << firstError() << "\nin:\n" << printed;
    EXPECT_EQ(print(*second, generic), printed);
  }

  Builder b{&context};
};

TEST_F(ParserOperationTest, GenericOperationPieces) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %a = "test.def"() : () -> i32
    %r:2, %t = "test.op"(%a, %a) {flag, n = 2 : i32} : (i32, i32) -> (f32, f32, index)
    "test.use"(%r#1, %t, %r#0) : (f32, index, f32) -> ()
  )");
  ASSERT_TRUE(module) << firstError();
  std::vector<Operation *> ops = topLevel(*module);
  ASSERT_EQ(ops.size(), 3u);
  Operation *op = ops[1];
  EXPECT_EQ(op->getName().getStringRef(), "test.op");
  ASSERT_EQ(op->getNumOperands(), 2u);
  EXPECT_EQ(op->getOperand(0), ops[0]->getResult(0));
  EXPECT_EQ(op->getNumResults(), 3u);
  EXPECT_EQ(op->getResult(2).getType(), b.getIndexType());
  EXPECT_TRUE(isa<UnitAttr>(op->getAttr("flag")));
  EXPECT_EQ(op->getAttr("n"), b.getI32IntegerAttr(2));
  Operation *use = ops[2];
  EXPECT_EQ(use->getOperand(0), op->getResult(1));
  EXPECT_EQ(use->getOperand(1), op->getResult(2));
  EXPECT_EQ(use->getOperand(2), op->getResult(0));
}

TEST_F(ParserOperationTest, ParsedOperationsAndArgumentsOutliveTheParseOneByOne) {
  // What a parse reads shares memory it took in bulk: each operation and block argument must
  // still go on its own, in any order, while the rest stay usable, and a module parsed later
  // must not depend on an earlier one.
  const char *text = R"(
    "test.region"() ({
    ^bb0(%x: i32, %y: i32, %z: i32):
      %a = "test.def"(%x) : (i32) -> i32
      %b = "test.def"(%a) : (i32) -> i32
      "test.use"(%b, %z) : (i32, i32) -> ()
    }) : () -> ()
    %c = "test.def"() : () -> i32
    "test.use"(%c) : (i32) -> ()
  )";
  OwningOpRef<ModuleOp> first = parse(text, /*verify=*/false);
  ASSERT_TRUE(first) << firstError();
  OwningOpRef<ModuleOp> second = parse(text, /*verify=*/false);
  ASSERT_TRUE(second) << firstError();
  std::string secondText = print(*second);

  std::vector<Operation *> ops = topLevel(*first);
  ASSERT_EQ(ops.size(), 3u);
  Block &body = ops[0]->getRegion(0).front();
  ASSERT_EQ(body.getNumArguments(), 3u);
  // The unused middle argument goes first, then the operations from the last one up.
  body.eraseArgument(1);
  EXPECT_EQ(body.getNumArguments(), 2u);
  std::vector<Operation *> inner;
  for (Operation &op : body) inner.push_back(&op);
  ASSERT_EQ(inner.size(), 3u);
  inner[2]->erase();
  inner[1]->erase();
  EXPECT_EQ(inner[0]->getOperand(0), body.getArgument(0));
  // A top-level user and its definition go; the module that is left still prints.
  ops[2]->erase();
  ops[1]->erase();
  EXPECT_NE(print(*first).find("test.region"), std::string::npos);
  // The earlier module goes before the later one, which is whole.
  first = nullptr;
  EXPECT_EQ(print(*second), secondText);
}

TEST_F(ParserOperationTest, TopLevelModuleIsKeptOrImplied) {
  // A single module is the result; anything else is wrapped in a new one.
  OwningOpRef<ModuleOp> single = parse(R"("builtin.module"() <{sym_name = "m"}> ({
  ^bb0:
  }) : () -> ())");
  ASSERT_TRUE(single) << firstError();
  EXPECT_EQ(single->getSymName(), std::optional<StringRef>("m"));
  OwningOpRef<ModuleOp> implied = parse(R"("test.a"() : () -> ()
"builtin.module"() ({
^bb0:
}) : () -> ())");
  ASSERT_TRUE(implied) << firstError();
  EXPECT_FALSE(implied->getSymName());
  EXPECT_EQ(topLevel(*implied).size(), 2u);
  // Locations point into the named source.
  auto loc = dyn_cast<FileLineColLoc>(LocationAttr(topLevel(*implied)[1]->getLoc()));
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename().getValue(), "test.zuvo");
  EXPECT_EQ(loc.getLine(), 2u);
  EXPECT_EQ(loc.getColumn(), 1u);
}

TEST_F(ParserOperationTest, ForwardReferencesAreResolved) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test.graph"() ({
      "test.use"(%later, %pair#1) : (i32, f32) -> ()
      %later = "test.def"() : () -> i32
      %pair:2 = "test.def2"() : () -> (i1, f32)
      "test.end"() : () -> ()
    }) : () -> ()
  )", /*verify=*/false);
  ASSERT_TRUE(module) << firstError();
  Block &body = topLevel(*module)[0]->getRegion(0).front();
  auto it = body.begin();
  Operation &use = *it++;
  Operation &def = *it++;
  Operation &def2 = *it++;
  EXPECT_EQ(use.getOperand(0), def.getResult(0));
  EXPECT_EQ(use.getOperand(1), def2.getResult(1));
  EXPECT_TRUE(def.getResult(0).hasOneUse());
}

TEST_F(ParserOperationTest, BlocksSuccessorsAndArguments) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test.func"() ({
    ^entry(%x: i32 loc("arg":1:2), %y: f32):
      "test.br"(%x)[^exit] : (i32) -> ()
    ^loop:
      "test.cond"()[^loop, ^exit] : () -> ()
    ^exit:
      "test.ret"(%y) : (f32) -> ()
    }) : () -> ()
  )");
  ASSERT_TRUE(module) << firstError();
  Region &region = topLevel(*module)[0]->getRegion(0);
  std::vector<Block *> blocks;
  for (Block &block : region) blocks.push_back(&block);
  ASSERT_EQ(blocks.size(), 3u);
  ASSERT_EQ(blocks[0]->getNumArguments(), 2u);
  EXPECT_EQ(blocks[0]->getArgument(0).getType(), b.getI32Type());
  EXPECT_EQ(blocks[0]->getArgument(0).getLoc(), Location(FileLineColLoc::get(&context, "arg", 1, 2)));
  Operation &br = blocks[0]->front();
  ASSERT_EQ(br.getNumSuccessors(), 1u);
  EXPECT_EQ(br.getSuccessor(0), blocks[2]);
  Operation &cond = blocks[1]->front();
  EXPECT_EQ(cond.getSuccessor(0), blocks[1]);
  EXPECT_EQ(cond.getSuccessor(1), blocks[2]);
  EXPECT_EQ(blocks[2]->front().getOperand(0), blocks[0]->getArgument(1));
}

TEST_F(ParserOperationTest, SuccessorOperandsFollowTheOperands) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test.func"() ({
      %c = "test.c"() : () -> i1
      "test.br"(%c)[^next(%c : i1)] : (i1) -> ()
    ^next(%v: i1):
      "test.ret"() : () -> ()
    }) : () -> ()
  )");
  ASSERT_TRUE(module) << firstError();
  Operation &br = *std::next(topLevel(*module)[0]->getRegion(0).front().begin());
  EXPECT_EQ(br.getNumOperands(), 2u);
  EXPECT_EQ(br.getNumSuccessors(), 1u);
}

TEST_F(ParserOperationTest, RegionsAndNameScopes) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %outer = "test.def"() : () -> i32
    "test.two"() ({
      "test.use"(%outer) : (i32) -> ()
      %inner = "test.def"() : () -> i32
    }, {
      %inner = "test.def"() : () -> i64
    }, {}) : () -> ()
    %inner = "test.def"() : () -> f32
  )");
  ASSERT_TRUE(module) << firstError();
  Operation *two = topLevel(*module)[1];
  ASSERT_EQ(two->getNumRegions(), 3u);
  EXPECT_EQ(two->getRegion(0).front().front().getOperand(0), topLevel(*module)[0]->getResult(0));
  // `{}` is a region without blocks.
  EXPECT_TRUE(two->getRegion(2).empty());
}

TEST_F(ParserOperationTest, NameScopesStayApartWhenTheirTablesAreReused) {
  // The parser reuses the tables of one isolated scope for the next: a large scope first, so
  // that the later ones run in grown tables. Every scope defines the same names afresh, and a
  // nested region refers to them and to a name defined only after it in the region around it.
  const int sizes[] = {300, 3, 40, 1};
  std::string text;
  for (int size : sizes) {
    text += "ptd.isolated {\n";
    for (int i = 0; i < size; ++i) text += "  %v" + std::to_string(i) + " = \"test.def\"() : () -> i32\n";
    text += "  \"test.graph\"() ({\n    \"test.use\"(%late, %v0, %v" + std::to_string(size - 1) +
            ") : (i64, i32, i32) -> ()\n  }) : () -> ()\n";
    text += "  %late = \"test.def\"() : () -> i64\n}\n";
  }
  OwningOpRef<ModuleOp> module = parse(text, /*verify=*/false);
  ASSERT_TRUE(module) << firstError();
  std::vector<Operation *> scopes = topLevel(*module);
  ASSERT_EQ(scopes.size(), std::size(sizes));
  for (size_t k = 0; k < scopes.size(); ++k) {
    SCOPED_TRACE(k);
    std::vector<Operation *> ops;
    for (Operation &op : scopes[k]->getRegion(0).front()) ops.push_back(&op);
    ASSERT_EQ(ops.size(), size_t(sizes[k]) + 2);
    Operation &use = ops[size_t(sizes[k])]->getRegion(0).front().front();
    EXPECT_EQ(use.getOperand(0), ops.back()->getResult(0));
    EXPECT_EQ(use.getOperand(1), ops.front()->getResult(0));
    EXPECT_EQ(use.getOperand(2), ops[size_t(sizes[k]) - 1]->getResult(0));
  }
}

TEST_F(ParserOperationTest, CustomOperations) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %a = "test.def"() : () -> i32
    %sum = ptd.add %a, %a : i32
    ptd.loop (%i: index, %j: index) attributes {tag} {
      "test.use"(%i, %j, %sum) : (index, index, i32) -> ()
    }
    ptd.isolated {
      %a = "test.def"() : () -> f32
    }
  )");
  ASSERT_TRUE(module) << firstError();
  std::vector<Operation *> ops = topLevel(*module);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_TRUE(isa<ptd::AddOp>(ops[1]));
  EXPECT_EQ(ops[1]->getOperand(1), ops[0]->getResult(0));
  Block &loopBody = ops[2]->getRegion(0).front();
  ASSERT_EQ(loopBody.getNumArguments(), 2u);
  EXPECT_EQ(loopBody.front().getOperand(1), loopBody.getArgument(1));
  EXPECT_EQ(loopBody.front().getOperand(2), ops[1]->getResult(0));
  EXPECT_TRUE(ops[2]->getAttr("tag"));
}

TEST_F(ParserOperationTest, ParserInterfaceMethods) {
  struct Case {
    const char *text;
    const char *expectedValue; // the printed `value` attribute
  };
  const Case cases[] = {
      {"ptd.probe int8 -128", "-128 : i64"},
      {"ptd.probe int64 -9223372036854775808", "-9223372036854775808 : i64"},
      {"ptd.probe uint64 18446744073709551615", "\"18446744073709551615\""},
      {"ptd.probe optional_int 5", "5 : i32"},
      {"ptd.probe optional_int", "unit"},
      {"ptd.probe fields 1, -2, 3", "array<i64: 1, -2, 3>"},
      {"ptd.probe keyword gpu.async.token", "\"gpu.async.token\""},
      {"ptd.probe keyword index", "\"index\""},
      {"ptd.probe keyword_or_string \"a b\"", "\"a b\""},
      {"ptd.probe keyword_or_string plain", "\"plain\""},
      {"ptd.probe one_of beta", "\"beta\""},
      {"ptd.probe index_type index", "index"},
      {"ptd.probe memref_type : memref<4xf32>", "memref<4xf32>"},
      {"ptd.probe type_list index, f32 end", "[index, f32]"},
      {"ptd.probe type_list_or_empty index, f32 end", "[index, f32]"},
      {"ptd.probe type_list_or_empty end", "[]"},
      {"ptd.probe string_attr \"s\"", "\"s\""},
      {"ptd.probe int_attr_i32 7", "7 : i32"},
      {"ptd.probe typed_attr_none f32", "f32"},
      {"ptd.probe typed_attr_none 5", "5 : i64"},
      {"ptd.probe typed_attr_none \"s\"", "\"s\""},
      {"ptd.probe space workgroup", "#ptd.space<workgroup>"},
      {"ptd.probe space #ptd.space<global>", "#ptd.space<global>"},
      {"ptd.probe delimited none a, b", "[\"a\", \"b\"]"},
      {"ptd.probe delimited paren (a)", "[\"a\"]"},
      {"ptd.probe delimited square [a, b]", "[\"a\", \"b\"]"},
      {"ptd.probe delimited square []", "[]"},
      {"ptd.probe delimited less <a>", "[\"a\"]"},
      {"ptd.probe delimited braces {a, b}", "[\"a\", \"b\"]"},
      {"ptd.probe delimited opt_paren (a)", "[\"a\"]"},
      {"ptd.probe delimited opt_paren", "[]"},
      {"ptd.probe delimited opt_square", "[]"},
      {"ptd.probe delimited opt_less <a, b>", "[\"a\", \"b\"]"},
      {"ptd.probe delimited opt_braces", "[]"},
      {"ptd.probe operand_list none", "[]"},
      {"ptd.probe operand_list none %a, %b#2", "[\"%a#0\", \"%b#2\"]"},
      {"ptd.probe operand_list paren ()", "[]"},
      {"ptd.probe operand_list square []", "[]"},
      {"ptd.probe operand_list opt_square", "[]"},
      {"ptd.probe operand_list opt_square [%x]", "[\"%x#0\"]"},
      {"ptd.probe space_or_level 4", "#ptd<level 4>"},
      {"ptd.probe space_or_level #ptd.space<private>", "#ptd.space<private>"},
      {"ptd.probe colon_types : i32, f32", "[i32, f32]"},
      {"ptd.probe colon_types", "[]"},
      {"ptd.probe keyword_type into index", "index"},
      {"ptd.probe optional_array [1, 2]", "[1 : i64, 2 : i64]"},
      {"ptd.probe optional_array", "unit"},
      {"ptd.probe dims 16x?x4", "array<i64: 16, -9223372036854775808, 4>"},
      {"ptd.probe dims 0x10", "array<i64: 0, 10>"},
      {"ptd.probe paren_list (a, b)", "[\"a\", \"b\"]"},
      {"ptd.probe paren_list ()", "[]"},
      {"ptd.probe affine (d0)[s0] -> (d0 * 2 + s0)", "affine_map<(d0)[s0] -> (d0 * 2 + s0)>"},
      {"ptd.probe location loc(\"x\":1:1)", "loc(\"x\":1:1)"},
      {"ptd.probe location", "unit"},
      {"ptd.probe symbol @\"sym bol\"", "\"sym bol\""},
      {"ptd.probe functional (i32, f32) -> index", "(i32, f32) -> index"},
      {"ptd.probe functional () -> (i1, i1)", "() -> (i1, i1)"},
      {"ptd.probe name_loc", "loc(\"test.zuvo\":1:1)"},
      {"ptd.probe arguments (%a: i32 {k = 1}, %b: f32)", "[[\"%a\", i32, {k = 1 : i64}], [\"%b\", f32, unit]]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    diagnostics.clear();
    OwningOpRef<ModuleOp> module = parse(c.text, /*verify=*/false);
    ASSERT_TRUE(module) << firstError();
    Operation &probe = module->getBody()->front();
    EXPECT_EQ(str(probe.getAttr("value")), c.expectedValue);
  }
}

TEST_F(ParserOperationTest, OperandsAndResultNamesThroughTheCustomParser) {
  OwningOpRef<ModuleOp> module = parse(R"(
    %a:2 = "test.def"() : () -> (i32, f32)
    ptd.probe operands [%a#0, %a#1] : i32, f32
    ptd.probe operand_no_number %a
    %x, %y:2 = ptd.probe results
  )", /*verify=*/false);
  ASSERT_TRUE(module) << firstError();
  std::vector<Operation *> ops = topLevel(*module);
  EXPECT_EQ(ops[1]->getNumOperands(), 2u);
  EXPECT_EQ(ops[1]->getOperand(1), ops[0]->getResult(1));
  EXPECT_EQ(ops[3]->getAttr("value"), b.getI64IntegerAttr(3));
  EXPECT_EQ(ops[3]->getNumResults(), 3u);
}

TEST_F(ParserOperationTest, PropertiesGoThroughTheRegisteredHook) {
  OwningOpRef<ModuleOp> module = parse(R"("builtin.module"() <{sym_name = "inner", sym_visibility = "private"}> ({
  ^bb0:
  }) : () -> ())");
  ASSERT_TRUE(module) << firstError();
  EXPECT_EQ(module->getSymName(), std::optional<StringRef>("inner"));
  EXPECT_EQ(module->getSymVisibility(), std::optional<StringRef>("private"));
  EXPECT_TRUE(module->getOperation()->getDiscardableAttrDictionary().empty());
}

TEST_F(ParserOperationTest, GenericFormRoundTrips) {
  const char *cases[] = {
      R"("test.a"() : () -> ())",
      R"(%0:2 = "test.a"() {b = 1 : i32, c, d = "x"} : () -> (i32, f32)
"test.b"(%0#1, %0#0) : (f32, i32) -> ())",
      R"("test.func"() ({
^bb0(%arg0: i32, %arg1: memref<?xf32>):
  "test.br"(%arg0)[^bb1] : (i32) -> ()
^bb1:
  "test.ret"() : () -> ()
}) : () -> ())",
      R"("test.r"() ({
  "test.inner"() ({
    %0 = "test.c"() : () -> !ptd.async.token
  }) : () -> ()
}, {
}) : () -> ())",
      R"("builtin.module"() <{sym_name = "m"}> ({
  "ptd.isolated"() ({
    %0 = "test.c"() : () -> index
  }) : () -> ()
}) : () -> ())",
      R"("test.attrs"() {a = #ptd<level 2>, b = dense<[1, 2]> : tensor<2xi32>, c = @s::@t, d = array<f64: 1.5>, e = affine_map<(d0) -> (d0 floordiv 2)>} : () -> ())",
  };
  for (const char *text : cases) checkRoundTrip(text, /*generic=*/true);
}

TEST_F(ParserOperationTest, CustomFormRoundTrips) {
  const char *cases[] = {
      R"(%0 = "test.def"() : () -> i32
%1 = ptd.add %0, %0 : i32
ptd.loop (%arg0: index) attributes {k = 1 : i32} {
  "test.use"(%arg0, %1) : (index, i32) -> ()
}
ptd.isolated {
  %2 = "test.def"() : () -> f32
})",
  };
  for (const char *text : cases) checkRoundTrip(text, /*generic=*/false);
}

TEST_F(ParserOperationTest, LocationsGiveLineAndColumnOfEachOperation) {
  // Blank lines, a line ending in "\r\n", several operations on one line and indentation.
  OwningOpRef<ModuleOp> module = parse("\n\n  \"test.a\"() : () -> ()\r\n\"test.b\"() : () -> () \"test.c\"() : () -> ()\n"
                                       "\n\n\t\t\"test.d\"() : () -> ()");
  ASSERT_TRUE(module) << firstError();
  std::vector<std::pair<unsigned, unsigned>> expected = {{3, 3}, {4, 1}, {4, 23}, {7, 3}};
  EXPECT_EQ(positionsOf(*module), expected);
}

TEST_F(ParserOperationTest, LocationsAfterCommentsEscapesAndRelexedTypes) {
  // A comment line, a string with an escaped line break, and a shaped type whose dimensions
  // are lexed again, before operations on later lines.
  OwningOpRef<ModuleOp> module = parse("// a comment\n  \"test.a\"() {s = \"x\\ny\"} : () -> ()\n"
                                       "\"test.b\"() : () -> tensor<2x3xf32>\n// another\n\n"
                                       "   \"test.c\"() : () -> ()  \"test.d\"() : () -> ()\n\"test.e\"() : () -> ()",
                                       /*verify=*/false);
  ASSERT_TRUE(module) << firstError();
  std::vector<std::pair<unsigned, unsigned>> expected = {{2, 3}, {3, 1}, {6, 4}, {6, 27}, {7, 1}};
  EXPECT_EQ(positionsOf(*module), expected);
}

TEST_F(ParserOperationTest, LocationsAfterStretchesOfEveryLength) {
  // Between two operations: line breaks close together and far apart, stretches of blanks and
  // comments short and long, and an operation at the very end of the buffer. Each operation
  // has a line break of its own a few bytes after its start, which is no part of the stretch
  // before it.
  const std::vector<std::string> gaps = {
      "\n",
      "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",
      "\n" + std::string(13, ' '),
      std::string(15, ' ') + "\n" + std::string(16, ' '),
      "\n// " + std::string(40, '-') + "\n\n// " + std::string(60, '-') + "\n   ",
      "\n" + std::string(127, ' '),
      "\n" + std::string(128, ' '),
      "\n" + std::string(300, ' ') + "\n\n" + std::string(200, ' '),
      std::string(200, ' '),
      "\n \n \n \n \n \n \n \n" + std::string(9, ' '),
  };
  std::string text;
  std::vector<std::pair<unsigned, unsigned>> expected;
  unsigned line = 1;
  size_t lineStart = 0;
  auto addOperation = [&](const std::string &gap) {
    for (char c : gap) {
      text += c;
      if (c == '\n') ++line, lineStart = text.size();
    }
    expected.emplace_back(line, unsigned(text.size() - lineStart + 1));
    text += "\"test.a\"()\n : () -> ()";
    ++line;
    lineStart = text.size() - 11;
  };
  for (const std::string &gap : gaps) addOperation(gap);
  // The last operation is short and ends the buffer.
  for (const std::string &gap : gaps) {
    addOperation(gap);
    SCOPED_TRACE(text.size());
    OwningOpRef<ModuleOp> module = parse(text);
    ASSERT_TRUE(module) << firstError();
    EXPECT_EQ(positionsOf(*module), expected);
  }
}

TEST_F(ParserOperationTest, ParsedLocationsAreTheObjectsBuildersGet) {
  // Forty lines, so that their locations fill several of the uniquer's groups of lines; some
  // were made by a builder before the parse, the others are made after it.
  std::string text;
  for (int line = 1; line <= 40; ++line) text += std::string(size_t(line % 3), ' ') + "\"test.a\"() : () -> ()\n";
  for (unsigned line = 1; line <= 40; line += 3) (void)FileLineColLoc::get(&context, "test.zuvo", line, line % 3 + 1);
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module) << firstError();
  unsigned line = 0;
  for (Operation *op : topLevel(*module)) {
    ++line;
    EXPECT_EQ(op->getLoc(), Location(FileLineColLoc::get(&context, "test.zuvo", line, line % 3 + 1))) << line;
  }
  EXPECT_EQ(line, 40u);
}

TEST_F(ParserOperationTest, NotesPointBackToEarlierLines) {
  // The note is placed after the error's later position was mapped to its line.
  EXPECT_FALSE(parse("%x = \"test.a\"() : () -> i32\n\n%x = \"test.a\"() : () -> i32"));
  ASSERT_FALSE(diagnostics.getDiagnostics().empty());
  const CapturedDiagnostic &error = diagnostics.getDiagnostics().front();
  EXPECT_EQ(error.getLocationText(), "test.zuvo:3:1");
  ASSERT_EQ(error.notes.size(), 1u);
  EXPECT_EQ(error.notes[0].getLocationText(), "test.zuvo:1:1");
}

TEST_F(ParserOperationTest, LocationsRoundTripWhenPrinted) {
  OwningOpRef<ModuleOp> module = parse(R"(
    "test.a"() : () -> () loc("a.zuvo":4:2)
    "test.b"() : () -> () loc(callsite("f":1:1 at fused["g":2:2, "n"("h":3:3)]))
  )");
  ASSERT_TRUE(module) << firstError();
  std::vector<Operation *> ops = topLevel(*module);
  EXPECT_EQ(ops[0]->getLoc(), Location(FileLineColLoc::get(&context, "a.zuvo", 4, 2)));
  std::string printed = print(*module, /*generic=*/true, /*debugInfo=*/true);
  OwningOpRef<ModuleOp> again = parse(printed);
  ASSERT_TRUE(again) << firstError() << "\n" << printed;
  EXPECT_EQ(topLevel(*again)[1]->getLoc(), ops[1]->getLoc());
  EXPECT_EQ(print(*again, true, true), printed);
}

} // namespace
} // namespace zuvo::test

namespace zuvo::test {
namespace {

/// A dialect whose loading loads the parser's test dialect along with it.
class LoadsTestDialect : public Dialect {
public:
  explicit LoadsTestDialect(ZUVOContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<LoadsTestDialect>()) {
    context->getOrLoadDialect<ptd::ParserTestDialect>();
  }
  static StringRef getDialectNamespace() { return "loader"; }
};

TEST(ParserGenericNameTest, AQuotedNameMetBeforeItsDialectLoadsIsRegisteredAfterwards) {
  // The test dialect is not available at first: its operation reads as unregistered. Reading an
  // operation of the other dialect loads that dialect, which loads the test dialect, and from
  // then on the same quoted name is the registered operation. One thread, so that one parser
  // reads every operation.
  DialectRegistry registry;
  registry.insert<LoadsTestDialect>();
  ZUVOContext context(registry, ZUVOContext::Threading::DISABLED);
  context.allowUnregisteredDialects();
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = parseSourceString("\"ptd.empty\"() : () -> ()\n\"ptd.empty\"() : () -> ()\n"
                                                   "\"loader.any\"() : () -> ()\n\"ptd.empty\"() : () -> ()\n",
                                                   config, "test.zuvo");
  ASSERT_TRUE(module);
  std::vector<bool> registered;
  for (Operation &op : *module->getBody()) registered.push_back(op.isRegistered());
  EXPECT_EQ(registered, (std::vector<bool>{false, false, false, true}));
}

class ParserModuleTest : public ParserTestBase {};

TEST_F(ParserModuleTest, CustomModuleSyntax) {
  OwningOpRef<ModuleOp> module = parse(R"(
    module @outer attributes {sym_visibility = "private", note = 1 : i32} {
      module {
      }
      module @inner {
        "test.a"() : () -> ()
      }
    })");
  ASSERT_TRUE(module) << firstError();
  EXPECT_EQ(module->getSymName(), std::optional<StringRef>("outer"));
  EXPECT_EQ(module->getSymVisibility(), std::optional<StringRef>("private"));
  // The inherent names go to the properties; the others stay discardable.
  DictionaryAttr discardable = module->getOperation()->getDiscardableAttrDictionary();
  EXPECT_EQ(discardable.size(), 1u);
  EXPECT_TRUE(discardable.get("note"));
  std::vector<Operation *> nested;
  for (Operation &op : *module->getBody()) nested.push_back(&op);
  ASSERT_EQ(nested.size(), 2u);
  ModuleOp empty = cast<ModuleOp>(nested[0]);
  EXPECT_TRUE(empty.getBody()->empty());
  EXPECT_EQ(cast<ModuleOp>(nested[1]).getSymName(), std::optional<StringRef>("inner"));
  // And it prints back to what reads again.
  std::string printed = print(*module, /*generic=*/false);
  OwningOpRef<ModuleOp> again = parse(printed);
  ASSERT_TRUE(again) << firstError() << "\n" << printed;
  EXPECT_EQ(print(*again, false), printed);
}

} // namespace
} // namespace zuvo::test

namespace zuvo::test {
namespace {

/// Operations generated by the operation-definition generator, with properties records.
class ParserGeneratedOpTest : public ParserTestBase {
protected:
  ParserGeneratedOpTest() { context.getOrLoadDialect<TestDialect>(); }
};

TEST_F(ParserGeneratedOpTest, PropertiesConvertThroughTheGeneratedHooks) {
  OwningOpRef<ModuleOp> module = parse(R"("test.speculation"() <{kind = 1 : i32}> {note} : () -> ())");
  ASSERT_TRUE(module) << firstError();
  Operation &op = module->getBody()->front();
  EXPECT_EQ(op.getInherentAttr("kind"), std::optional<Attribute>(Builder(&context).getI32IntegerAttr(1)));
  EXPECT_EQ(op.getDiscardableAttrDictionary().size(), 1u);
  std::string printed = print(*module);
  OwningOpRef<ModuleOp> again = parse(printed);
  ASSERT_TRUE(again) << firstError() << "\n" << printed;
  EXPECT_EQ(print(*again), printed);
}

TEST_F(ParserGeneratedOpTest, InherentAttributesInTheDictionaryGoToTheProperties) {
  OwningOpRef<ModuleOp> module = parse(R"("test.speculation"() {kind = 2 : i32, note} : () -> ())");
  ASSERT_TRUE(module) << firstError();
  Operation &op = module->getBody()->front();
  EXPECT_EQ(op.getInherentAttr("kind"), std::optional<Attribute>(Builder(&context).getI32IntegerAttr(2)));
  EXPECT_EQ(op.getDiscardableAttrDictionary().size(), 1u);
  // With an explicit properties dictionary, the other one is left as written.
  OwningOpRef<ModuleOp> explicitProps = parse(R"("test.speculation"() <{kind = 3 : i32}> {note} : () -> ())");
  ASSERT_TRUE(explicitProps) << firstError();
  EXPECT_EQ(explicitProps->getBody()->front().getInherentAttr("kind"),
            std::optional<Attribute>(Builder(&context).getI32IntegerAttr(3)));
}

TEST_F(ParserGeneratedOpTest, PropertyConversionFailuresAreReportedAtTheProperties) {
  EXPECT_FALSE(parse("\"test.speculation\"() <{kind = \"one\"}> : () -> ()"));
  EXPECT_EQ(firstError(), "1:23: Invalid attribute `kind` in property conversion: \"one\"");
  // A missing required property is the verifier's to report.
  diagnostics.clear();
  EXPECT_FALSE(parse("\"test.speculation\"() : () -> ()"));
  EXPECT_EQ(firstError(), "1:1: 'test.speculation' op requires attribute 'kind'");
}

} // namespace
} // namespace zuvo::test
