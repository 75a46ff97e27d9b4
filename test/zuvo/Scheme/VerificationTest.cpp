// The generated invariant checks (their messages and order), the adaptors' checks, and group
// positions that stay in range whatever the segment sizes or operand counts say.

#include "SchemeTestSupport.h"

#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"

#include <functional>

namespace zuvo::test_scheme {
namespace {

// Builds operations that are often wrong on purpose and compares the error that a check reports
// with the expected text. The helpers fill a state directly, because a builder would compute
// correct segment sizes and regions by itself.
class VerificationTest : public SchemeTest {
protected:
  /// An operation made straight from a state, bypassing every builder.
  template <typename OpT>
  OpT makeOp(ValueRange operands, TypeRange results, const typename OpT::Properties &properties,
             unsigned numRegions = 0) {
    OperationState state(loc, OpT::getOperationName());
    state.addOperands(operands);
    state.addTypes(results);
    // Operations without properties have no record to store, so this branch is compiled only for
    // those that have one.
    if constexpr (!std::is_same_v<typename OpT::Properties, EmptyProperties>)
      state.getOrAddProperties<typename OpT::Properties>() = properties;
    for (unsigned i = 0; i < numRegions; ++i) state.addRegion();
    // The cast requires that the created operation really is of class `OpT`. The operation goes
    // into the fixture's block.
    return cast<OpT>(builder.create(state));
  }

  // Sets just the two required attributes, which is the smallest record that passes. The tests
  // start from it and break one thing or more.
  AttrsOp::Properties validAttrs() {
    AttrsOp::Properties properties;
    properties.sym_name = builder.getStringAttr("s");
    properties.target = SymbolRefAttr::get(&context, "t", {});
    return properties;
  }

  /// A segmented operation with index operands lhs and rhs and the given sizes.
  SegmentedOp segmented(std::array<int32_t, 5> sizes, std::vector<Value> operands, std::array<int32_t, 2> resultSizes = {0, 0},
                        std::vector<Type> results = {}) {
    SegmentedOp::Properties properties;
    properties.kernel = SymbolRefAttr::get(&context, "k", {});
    properties.operandSegmentSizes = sizes;
    properties.resultSegmentSizes = resultSizes;
    return makeOp<SegmentedOp>(operands, results, properties);
  }

  // Turns the result of a check into its error text. It also requires that a failure comes with a
  // text and a success without one, so comparing with "" tests for success as well.
  std::string verifyImpl(LogicalResult result) {
    std::string error = takeError();
    EXPECT_EQ(failed(result), !error.empty()) << error;
    return error;
  }
};

// Missing required attributes are reported before the constraints on values are looked at, and the
// first problem ends the check.
TEST_F(VerificationTest, AttributeChecksInTheirOrder) {
  struct Case {
    const char *what;
    std::function<void(AttrsOp::Properties &)> change;
    std::string error;
  };
  // The second case breaks three attributes at once. `sym_name` is reported because required
  // attributes come first and it sorts before `target`; the bad `count` is not reached.
  std::vector<Case> cases = {
      {"valid", [](AttrsOp::Properties &) {}, ""},
      {"required attributes come first, in storage order",
       [&](AttrsOp::Properties &p) {
         p.sym_name = {};
         p.target = {};
         p.count = builder.getI64IntegerAttr(-1);
       },
       "'test_scheme.attrs' op requires attribute 'sym_name'"},
      {"the second required attribute", [](AttrsOp::Properties &p) { p.target = {}; },
       "'test_scheme.attrs' op requires attribute 'target'"},
      {"checks follow the declaration order, not the storage order",
       [&](AttrsOp::Properties &p) {
         p.count = builder.getI64IntegerAttr(-1);
         p.callee = FlatSymbolRefAttr::get(&context, "x");
         p.payload = UnitAttr::get(&context);
       },
       "'test_scheme.attrs' op attribute 'count' failed to satisfy constraint: 64-bit signless integer attribute whose "
       "value is non-negative"},
      {"a plain field", [&](AttrsOp::Properties &p) { p.payload = UnitAttr::get(&context); },
       "'test_scheme.attrs' op attribute 'payload' failed to satisfy constraint: any attribute but a unit attribute"},
      {"the kind's width check", [&](AttrsOp::Properties &p) { p.width = builder.getI64IntegerAttr(4); },
       "'test_scheme.attrs' op attribute 'width' failed to satisfy constraint: 32-bit signless integer attribute"},
      {"an array length", [&](AttrsOp::Properties &p) { p.sizes = i32Array({1, 2}); },
       "'test_scheme.attrs' op attribute 'sizes' failed to satisfy constraint: dense i32 array of 3 elements"},
      {"a typed type attribute", [&](AttrsOp::Properties &p) { p.signature = TypeAttr::get(i32Type); },
       "'test_scheme.attrs' op attribute 'signature' failed to satisfy constraint: type attribute of FunctionType"},
      {"an empty array", [&](AttrsOp::Properties &p) { p.objects = ArrayAttr::get(&context, {}); },
       "'test_scheme.attrs' op attribute 'objects' failed to satisfy constraint: non-empty array attribute"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes a fresh valid record, so no fault is carried over from the case before.
    AttrsOp::Properties properties = validAttrs();
    c.change(properties);
    AttrsOp op = makeOp<AttrsOp>({}, {}, properties);
    EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()), c.error);

    // The adaptor checks the same attributes and reports at its location with one prefix.
    AttrsOp::Adaptor adaptor(ValueRange{}, DictionaryAttr(), op.getProperties());
    // The adaptor has neither operands nor an operation behind it, yet its text has to match the
    // operation's, prefix included.
    EXPECT_EQ(verifyImpl(adaptor.verify(loc)), c.error);
    op->erase();
  }
}

// The sizes have to be consistent as a whole first. After that the groups are checked one by one,
// each for its size and its types, and relations between the types of different groups come last.
TEST_F(VerificationTest, OperandAndResultGroupChecks) {
  Value a = makeValue(indexType), b = makeValue(indexType), c = makeValue(i32Type), d = makeValue(i32Type);
  Value f = makeValue(f32Type), dep = makeValue(i64Type);
  struct Case {
    const char *what;
    std::array<int32_t, 5> sizes;
    std::vector<Value> operands;
    std::array<int32_t, 2> resultSizes;
    std::vector<Type> results;
    std::string error;
  };
  // In the valid case the sizes {1, 1, 1, 1, 2} split six operands: #0 is the leading variadic
  // group, #1 `lhs`, #2 `rhs`, #3 the optional group, and #4 and #5 `rest`. The index in a message
  // counts over all operands and does not restart in a group. Where sizes {0, 1, 1, 2, 0} are
  // given, the sum is right, but the optional group at #2 has two values.
  std::vector<Case> cases = {
      {"valid", {1, 1, 1, 1, 2}, {dep, a, b, c, f, f}, {1, 1}, {indexType, f32Type}, ""},
      {"an external checker on a variadic group", {1, 1, 1, 0, 0}, {f, a, b}, {0, 0}, {},
       "'test_scheme.segmented' op operand #0 must be variadic of index or 64-bit signless integer, but got f32"},
      {"the running index counts across groups", {1, 1, 1, 0, 0}, {dep, a, f}, {0, 0}, {},
       "'test_scheme.segmented' op operand #2 must be index or 32-bit signless integer, but got f32"},
      {"a type in an earlier group before the size of a later one", {1, 1, 1, 2, 0}, {f, a, b, c, d}, {0, 0}, {},
       "'test_scheme.segmented' op operand #0 must be variadic of index or 64-bit signless integer, but got f32"},
      {"a type another checker accepted", {0, 1, 1, 1, 0}, {a, b, a}, {0, 0}, {},
       "'test_scheme.segmented' op operand #2 must be 32-bit signless integer, but got index"},
      {"an optional group of two", {0, 1, 1, 2, 0}, {a, b, c, d}, {0, 0}, {},
       "'test_scheme.segmented' op operand group starting at #2 requires 0 or 1 element, but found 2"},
      {"a single group left empty", {0, 0, 2, 0, 0}, {a, b}, {0, 0}, {},
       "'test_scheme.segmented' op operand group starting at #0 requires 1 element, but found 0"},
      {"sizes that do not add up", {0, 1, 1, 0, 5}, {a, b}, {0, 0}, {},
       "'test_scheme.segmented' op operand segment sizes [0, 1, 1, 0, 5] must be non-negative and add up to the 2 "
       "operands"},
      {"a negative size", {-1, 1, 1, 0, 1}, {a, b}, {0, 0}, {},
       "'test_scheme.segmented' op operand segment sizes [-1, 1, 1, 0, 1] must be non-negative and add up to the 2 "
       "operands"},
      {"an optional result group of two", {0, 1, 1, 0, 0}, {a, b}, {2, 0}, {indexType, indexType},
       "'test_scheme.segmented' op result group starting at #0 requires 0 or 1 element, but found 2"},
      {"a result type", {0, 1, 1, 0, 0}, {a, b}, {1, 0}, {f32Type},
       "'test_scheme.segmented' op result #0 must be index, but got f32"},
      {"result sizes that do not add up", {0, 1, 1, 0, 0}, {a, b}, {1, 0}, {},
       "'test_scheme.segmented' op result segment sizes [1, 0] must be non-negative and add up to the 0 results"},
      {"a type relation reads the single groups after the variadic one", {2, 1, 1, 0, 0}, {dep, dep, a, b}, {0, 0},
       {}, ""},
      {"a type relation after the groups", {0, 1, 1, 0, 0}, {a, c}, {0, 0}, {},
       "'test_scheme.segmented' op failed to verify that all of {lhs, rhs} have same type"},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.what);
    // The sizes are stored as given, even when they contradict the operands, since nothing on this
    // path recomputes them.
    SegmentedOp op = segmented(cs.sizes, cs.operands, cs.resultSizes, cs.results);
    EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()), cs.error);
    op->erase();
  }
}

// Accessors can be called on an operation that has not been verified, for example while printing
// it or looking into an error. Whatever the stored sizes say, they must not reach past the two
// real operands.
TEST_F(VerificationTest, AccessorsStayInRangeOnBadSegments) {
  Value a = makeValue(indexType), b = makeValue(indexType);
  // The arrays fail for different reasons. {0, 0, 2, 0, 0} adds up to 2 but leaves `lhs` empty,
  // {-1, 1, 1, 0, 1} adds up to 2 only through a negative entry, and five times INT32_MAX would
  // overflow a 32-bit sum.
  std::vector<std::array<int32_t, 5>> arrays = {
      {0, 1, 1, 0, 5}, {-1, 1, 1, 0, 1}, {0, 0, 2, 0, 0}, {0, 3, 3, 3, 3},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, {0, 0, 0, 0, 0}, {-5, -5, 4, 2, 1}};
  for (const std::array<int32_t, 5> &sizes : arrays) {
    SegmentedOp op = segmented(sizes, {a, b});
    // Verification rejects every one of these arrays before an accessor relies on it.
    EXPECT_TRUE(failed(op.verifyInvariantsImpl()));
    // The exact texts are not of interest here. They are dropped so that they do not pile up.
    takeErrors();
    unsigned total = 0;
    // There are five operand groups, 0 to 4, so the last round asks for a group that does not
    // exist.
    for (unsigned group = 0; group < 6; ++group) {
      auto [start, length] = op.getOperandGroupIndexAndLength(group);
      EXPECT_LE(start, 2u);
      // The subtraction is unsigned. With a start of 3 it would wrap to a huge number, so this
      // bound means something only together with the one before it.
      EXPECT_LE(length, 2u - start);
      total += op.getOperandGroup(group).size();
    }
    // Six groups of at most two values each give this upper limit.
    EXPECT_LE(total, 2u * 6u);
    // Single and optional accessors answer null unless their group holds exactly one value.
    Value lhs = op.getLhs();
    EXPECT_TRUE(!lhs || lhs == a || lhs == b);
    EXPECT_LE(op.getRest().size(), 2u);
    EXPECT_LE(op.getRestMutable().size(), 2u);
    // The operation was made without results, so the result group has to be empty.
    EXPECT_LE(op.getValues().size(), 0u);
    SegmentedOp::Adaptor adaptor(op);
    EXPECT_LE(adaptor.getRest().size(), 2u);
    Value adaptedLhs = adaptor.getLhs();
    EXPECT_TRUE(!adaptedLhs || adaptedLhs == a || adaptedLhs == b);
    op->erase();
  }
}

// With a single variadic group no size array is needed: the fixed groups take one value each and
// `middle` gets the rest, so its size is the number of operands minus 2.
TEST_F(VerificationTest, GroupsWithoutSegments) {
  Value x = makeValue(i32Type), y = makeValue(i32Type), z = makeValue(i32Type), w = makeValue(i32Type);
  Value big = makeValue(i64Type);
  struct Case {
    const char *what;
    std::vector<Value> operands;
    std::vector<Type> results;
    std::string error;
  };
  // With {x, y, z, big, w} the first group is #0, `middle` is #1 to #3 and the last group is #4,
  // so `big` is reported as #3 of the variadic group. In the last case six operands leave four in
  // the middle, one more than the predicate allows. The number of operands is checked before any
  // type.
  std::vector<Case> cases = {
      {"valid with an empty variadic group", {x, y}, {i32Type}, ""},
      {"valid with values in the middle", {x, y, z, w}, {i32Type}, ""},
      {"too few operands for the fixed groups", {x}, {i32Type},
       "'test_scheme.variadic' op expected 2 or more operands, but found 1"},
      {"a type in the variadic group", {x, big, y}, {i32Type},
       "'test_scheme.variadic' op operand #1 must be variadic of 32-bit signless integer, but got i64"},
      {"a type in the variadic group after values it accepted", {x, y, z, big, w}, {i32Type},
       "'test_scheme.variadic' op operand #3 must be variadic of 32-bit signless integer, but got i64"},
      {"the last fixed group", {x, y, big}, {i32Type},
       "'test_scheme.variadic' op operand #2 must be 32-bit signless integer, but got i64"},
      {"a missing result", {x, y}, {}, "'test_scheme.variadic' op expected 1 result, but found 0"},
      {"an operand and a result of different types", {x, y}, {i64Type},
       "'test_scheme.variadic' op failed to verify that all of {first, output} have same type"},
      {"a C++ predicate", {x, y, y, y, y, z}, {i32Type},
       "'test_scheme.variadic' op failed to verify that the middle group holds at most 3 values"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    VariadicOp op = makeOp<VariadicOp>(c.operands, c.results, {});
    EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()), c.error);
    // The branch also protects the subtraction below, which is unsigned and would wrap for a
    // single operand.
    if (c.operands.size() >= 2) {
      EXPECT_EQ(op.getFirst(), c.operands.front());
      EXPECT_EQ(op.getLast(), c.operands.back());
      EXPECT_EQ(op.getMiddle().size(), c.operands.size() - 2);
    } else {
      // Too few values: the variadic group is empty and the last group finds nothing.
      EXPECT_EQ(op.getFirst(), c.operands.front());
      EXPECT_TRUE(op.getMiddle().empty());
      EXPECT_FALSE(op.getLast());
    }
    op->erase();
  }
}

// The region checks go by index and stop at the first failure. The blocks are therefore added step
// by step, so that each region in turn is the one reported.
TEST_F(VerificationTest, RegionChecks) {
  // The builder adds two regions without blocks, so the operation exists but does not verify yet.
  RegionOp op = RegionOp::create(builder, loc);
  ASSERT_TRUE(op);
  EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()),
            "'test_scheme.region' op region #0 ('body') failed to verify constraint: region with 1 blocks");
  // The region takes ownership of the new block.
  op.getBody().push_back(new Block());
  // The unnamed region is named by its index alone.
  op->getRegion(1).push_back(new Block());
  // The second block makes one too many, which breaks the same constraint from the other side.
  op->getRegion(1).push_back(new Block());
  EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()),
            "'test_scheme.region' op region #1 failed to verify constraint: region with 1 blocks");
  op->getRegion(1).back().erase();
  EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()), "");
  // verifyInvariants runs the hand-written verify after the generated checks.
  EXPECT_EQ(verifyImpl(op.verifyInvariants()), "'test_scheme.region' op expects a non-empty body");

  RegionOp oneRegion = makeOp<RegionOp>({}, {}, {}, 1);
  // The only region is empty as well, but the number of regions is checked first and hides that.
  EXPECT_EQ(verifyImpl(oneRegion.verifyInvariantsImpl()), "'test_scheme.region' op expected 2 regions, but found 1");
  RegionOp::Adaptor adaptor(oneRegion);
  // The adaptor gives a pointer where the operation gives a reference, because an adaptor may have
  // been made without any regions, as the next one is.
  EXPECT_EQ(adaptor.getBody(), &oneRegion->getRegion(0));
  RegionOp::Adaptor loose(ValueRange{});
  EXPECT_EQ(loose.getBody(), nullptr);
}

// The checkers are called directly here, without the generated verification around them, so each
// argument can be traced into the message.
TEST_F(VerificationTest, ExportedCheckersAssembleTheirMessages) {
  EmptyOp op = EmptyOp::create(builder, loc, TypeRange{}, ValueRange{});
  // Type checker: "<kind> #<index> must be <text>, but got <type>" behind the operation prefix.
  EXPECT_TRUE(succeeded(typeConstraintIndex(op, indexType, "operand", 0)));
  // The operation has no results at all. The kind and the index are only put into the text, and
  // nothing is looked up by them.
  EXPECT_EQ(verifyImpl(typeConstraintIndex(op, i32Type, "result", 3)),
            "'test_scheme.empty' op result #3 must be index, but got i32");

  // Attribute checker: a null attribute passes; the text follows what the emitter started.
  EXPECT_TRUE(succeeded(attrConstraintUnit(Attribute(), "flag", errorEmitter())));
  EXPECT_TRUE(succeeded(attrConstraintUnit(UnitAttr::get(&context), "flag", errorEmitter())));
  // Called with an emitter, the checker adds no operation prefix; the text starts with the
  // attribute.
  EXPECT_EQ(verifyImpl(attrConstraintUnit(builder.getStringAttr("x"), "flag", errorEmitter())),
            "attribute 'flag' failed to satisfy constraint: unit attribute");
  // Its operation-level form puts the operation prefix in front.
  EXPECT_EQ(verifyImpl(attrConstraintUnit(op, builder.getStringAttr("x"), "flag")),
            "'test_scheme.empty' op attribute 'flag' failed to satisfy constraint: unit attribute");

  // Region checker: the name in parentheses only when there is one.
  Region region;
  EXPECT_EQ(verifyImpl(regionConstraintOneBlock(op, region, "body", 2)),
            "'test_scheme.empty' op region #2 ('body') failed to verify constraint: region with 1 blocks");
  EXPECT_EQ(verifyImpl(regionConstraintOneBlock(op, region, "", 0)),
            "'test_scheme.empty' op region #0 failed to verify constraint: region with 1 blocks");
}

// The leading successor and the leading region are single, and what follows them forms the
// variadic part. The accessors have to split at index 1, while messages keep the index within the
// operation.
TEST_F(VerificationTest, SuccessorsAndVariadicRegions) {
  // These blocks belong to the test and not to a region, so they have to outlive the operation
  // that names them as successors.
  std::vector<std::unique_ptr<Block>> blocks;
  for (int i = 0; i < 3; ++i) blocks.push_back(std::make_unique<Block>());
  OperationState state(loc, BranchOp::getOperationName());
  for (auto &b : blocks) state.addSuccessors(b.get());
  for (int i = 0; i < 3; ++i) state.addRegion();
  // Region #1 satisfies the constraint and region #2 does not. Region #0 is empty too, but it is
  // not under the constraint, as the clean result further down shows.
  state.regions[1]->push_back(new Block());
  BranchOp op = cast<BranchOp>(builder.create(state));
  EXPECT_EQ(op.getDest(), blocks[0].get());
  EXPECT_EQ(op.getFallbacks(), (SmallVector<Block *, 2>{blocks[1].get(), blocks[2].get()}));
  EXPECT_EQ(&op.getFirst(), &op->getRegion(0));
  ASSERT_EQ(op.getOthers().size(), 2u);
  EXPECT_EQ(&op.getOthers()[0], &op->getRegion(1));
  // The constraint of a variadic region applies to each of its regions, with its own index.
  EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()),
            "'test_scheme.branch' op region #2 ('others') failed to verify constraint: region with 1 blocks");
  op->getRegion(2).push_back(new Block());
  EXPECT_EQ(verifyImpl(op.verifyInvariantsImpl()), "");
  // The operation has to go before the vector frees the blocks that it refers to.
  op->erase();

  // Without successors and regions: the accessors answer null and empty.
  BranchOp bare = makeOp<BranchOp>({}, {}, {});
  EXPECT_EQ(bare.getDest(), nullptr);
  EXPECT_TRUE(bare.getFallbacks().empty());
  EXPECT_TRUE(bare.getOthers().empty());
  // One fixed region and a variadic group that may be empty give the lower limit of 1.
  EXPECT_EQ(verifyImpl(bare.verifyInvariantsImpl()), "'test_scheme.branch' op expected 1 or more regions, but found 0");
  bare->erase();
}

// The framework's `verify` goes through the traits in list order and stops at the first failure,
// so the place of OpInvariants decides which text appears.
TEST_F(VerificationTest, TheFrameworkRunsTheChecksAtTheirPlaceInTheTraitList) {
  // RegionOp: NRegions(2), ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants, then verify.
  RegionOp op = RegionOp::create(builder, loc);
  // The region count and the three traits for zero results, successors and operands pass, so the
  // generated region check is the first to fail.
  EXPECT_EQ(verifyImpl(verify(op)),
            "'test_scheme.region' op region #0 ('body') failed to verify constraint: region with 1 blocks");
  op.getBody().push_back(new Block());
  op->getRegion(1).push_back(new Block());
  // Both regions now have one block, which lets the generated checks pass and the hand-written one
  // report the empty body.
  EXPECT_EQ(verifyImpl(verify(op)), "'test_scheme.region' op expects a non-empty body");
  // A trait listed before OpInvariants reports first.
  op->insertOperands(0, makeValue(indexType));
  std::string error = verifyImpl(verify(op));
  // The wording of the trait's own message is left open. The checks only require an error that
  // comes neither from the generated count check nor from the hand-written one.
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "'test_scheme.region' op expected 0 operands, but found 1");  // the generated check's text
  EXPECT_NE(error, "'test_scheme.region' op expects a non-empty body");
}

// The parent constraint is tested from both sides: a child inside the parent's body passes, and
// one outside it fails.
TEST_F(VerificationTest, ParentNamedBeforeItsDeclaration) {
  RegionOp parent = RegionOp::create(builder, loc);
  parent.getBody().push_back(new Block());
  parent->getRegion(1).push_back(new Block());
  OpBuilder second(&parent->getRegion(1).front(), parent->getRegion(1).front().end());
  ChildOp::create(second, loc);  // every block of the regions ends in a terminator
  // A separate builder is used for each block, so the fixture's own insertion point stays where it
  // was.
  OpBuilder inside(&parent.getBody().front(), parent.getBody().front().end());
  ChildOp child = ChildOp::create(inside, loc);
  ASSERT_TRUE(child);
  EXPECT_EQ(verifyImpl(verify(child)), "");
  EXPECT_EQ(verifyImpl(verify(parent)), "");  // the body is no longer empty

  // The fixture's builder puts this one directly into the test block, where no `RegionOp` encloses
  // it.
  ChildOp orphan = ChildOp::create(builder, loc);
  EXPECT_FALSE(verifyImpl(verify(orphan)).empty());
}

// An adaptor can be made from loose values or from constants and still finds its groups through
// the segment sizes in the properties.
TEST_F(VerificationTest, GenericAdaptorsOverValuesAndConstants) {
  Value a = makeValue(indexType), b = makeValue(indexType), c = makeValue(i32Type);
  SegmentedOp::Properties properties;
  // These sizes put `lhs` at 0, `rhs` at 1 and the optional group at 2. `kernel` is left unset,
  // which is no problem because nothing is verified here.
  properties.operandSegmentSizes = {0, 1, 1, 1, 0};
  std::vector<Value> values = {a, b, c};
  SegmentedOp::Adaptor adaptor(values, DictionaryAttr(), properties);
  EXPECT_EQ(adaptor.getLhs(), a);
  EXPECT_EQ(adaptor.getRhs(), b);
  EXPECT_EQ(adaptor.getExtra(), c);
  EXPECT_TRUE(adaptor.getRest().empty());
  // Nothing connects the adaptor to an operation, so it has no name to give.
  EXPECT_FALSE(adaptor.getOperationNameIfKnown().has_value());

  // The fold adaptor sees the constant operands through the same group positions.
  Attribute one = builder.getIndexAttr(1), two = builder.getIndexAttr(2);
  // The null entry stands for an operand whose value is not a constant.
  std::vector<Attribute> constants = {one, two, Attribute()};
  SegmentedOp::FoldAdaptor folded(ArrayRef<Attribute>(constants), DictionaryAttr(), properties);
  EXPECT_EQ(folded.getLhs(), one);
  EXPECT_EQ(folded.getRhs(), two);
  EXPECT_FALSE(folded.getExtra());
  // Fewer constants than operands: the missing ones read as null, never past the end.
  SegmentedOp::FoldAdaptor shortFold(ArrayRef<Attribute>(constants).take_front(1), DictionaryAttr(), properties);
  EXPECT_EQ(shortFold.getLhs(), one);
  // The sizes place `rhs` at position 1 with length 1. With one constant available the length is
  // clipped to 0, and the accessor answers null.
  EXPECT_FALSE(shortFold.getRhs());
  EXPECT_TRUE(shortFold.getRest().empty());
}

// These are plain functions on numbers, so the test needs no context and does not use the fixture.
TEST(GroupPositionTest, SegmentPositionsAreClipped) {
  struct Case {
    std::vector<int32_t> sizes;
    unsigned index, total;
    std::pair<unsigned, unsigned> expected;
  };
  // The expected pair is start and length. For sizes {2, 1, 3}, group 2 starts at 2 + 1 = 3; with
  // 6 values it has length 3, with 4 values only 4 - 3 = 1 remains. In the INT32_MAX case the
  // start is clipped to the total of 10, which leaves a length of 0.
  std::vector<Case> cases = {
      {{2, 1, 3}, 0, 6, {0, 2}},
      {{2, 1, 3}, 2, 6, {3, 3}},
      {{2, 1, 3}, 2, 4, {3, 1}},  // too few values: clipped
      {{2, 1, 3}, 3, 6, {6, 0}},  // no such group
      {{-4, 1, 3}, 1, 4, {0, 1}},  // negative entries count as 0
      {{INT32_MAX, INT32_MAX, INT32_MAX}, 2, 10, {10, 0}},  // the sum does not wrap
      {{}, 0, 3, {0, 0}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(opgen::segmentGroupPosition(c.sizes, c.index, c.total), c.expected)
        << "group " << c.index << " of " << c.total;
}

// Without stored sizes each fixed group takes one value, and the variadic groups divide what is
// left equally.
TEST(GroupPositionTest, VariadicPositionsShareTheRemainder) {
  struct Case {
    std::vector<bool> variadic;
    unsigned index, total;
    std::pair<unsigned, unsigned> expected;
  };
  // Of 5 values the two fixed groups take 2, so the variadic one gets 3 and the last group starts
  // at 1 + 3 = 4. With 1 value nothing is left to share, and the last group is clipped to {1, 0}.
  // An index behind the last group, such as 5 of two groups, gives an empty range at the end.
  std::vector<Case> cases = {
      {{false, true, false}, 0, 5, {0, 1}},
      {{false, true, false}, 1, 5, {1, 3}},
      {{false, true, false}, 2, 5, {4, 1}},
      {{false, true, false}, 2, 2, {1, 1}},
      {{false, true, false}, 2, 1, {1, 0}},  // too few: clipped, never past the end
      {{false, true, false}, 1, 0, {0, 0}},
      {{true, true}, 1, 6, {3, 3}},  // two variadic groups share equally
      {{false, false}, 1, 2, {1, 1}},
      {{false, false}, 1, 1, {1, 0}},
      {{false, false}, 5, 2, {2, 0}},
      {{}, 0, 0, {0, 0}},
  };
  for (const Case &c : cases) {
    // A `std::vector<bool>` packs its elements into bits and has no array of bool to point at, so
    // the flags are copied. The extra element keeps the array non-empty for the case without
    // groups.
    std::unique_ptr<bool[]> flags(new bool[c.variadic.size() + 1]);
    for (size_t i = 0; i < c.variadic.size(); ++i) flags[i] = c.variadic[i];
    // The view is given the real number of groups, so the extra element is never part of it.
    EXPECT_EQ(opgen::variadicGroupPosition(ArrayRef<bool>(flags.get(), c.variadic.size()), c.index, c.total), c.expected)
        << "group " << c.index << " of " << c.total;
  }
}

} // namespace
} // namespace zuvo::test_scheme
