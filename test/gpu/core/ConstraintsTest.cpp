/*
 * Runs the gpu dialect's type, attribute and region constraint checkers against a single detached
 * operation named test.op. Each test hands a checker call to messageOf, which runs it under a
 * diagnostic capture, checks whether it failed and how many messages it gave, and returns the text
 * for comparison with the full expected wording. Type and attribute rules are laid out as tables
 * in which a null text means the value is accepted. The region test changes the shared operation
 * step by step, so its order of calls matters.
 */
#include "GPUCoreTestSupport.h"

#include "gpu/GPUConstraints.h"
#include "gpu/GPUTypes.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Region.h"

using namespace zuvo;
using namespace zuvo::gpu;
using zuvo::gpu::coretest::GPUCoreTest;
using zuvo::gpu::coretest::printed;

namespace {

class ConstraintsTest : public GPUCoreTest {
protected:
  // No dialect registers "test", so unregistered operations have to be allowed before test.op is
  // created. The added region starts with no blocks, which RegionWithOneBlock relies on for its
  // first failing case.
  ConstraintsTest() {
    context.allowUnregisteredDialects();
    OperationState state(UnknownLoc::get(&context), "test.op");
    state.addRegion();
    op = Operation::create(state);
  }
  // The operation sits in no block, so nothing else frees it. Destroying it here also deletes the
  // blocks pushed into its region, while the inherited context is still alive.
  ~ConstraintsTest() override { op->destroy(); }

  /// The one message of a failing checker call; empty when it passed without a message.
  template <typename Fn> std::string messageOf(Fn &&check, bool expectFailure) {
    // The capture has to be in place before the check runs, or the message would go to the
    // context's usual handler and be lost to the test.
    ScopedDiagnosticCapture capture(&context);
    bool failedCheck = failed(check());
    EXPECT_EQ(failedCheck, expectFailure);
    // A failure must give exactly one message and a success none, so a checker that fails silently
    // or reports twice is caught even where the text is ignored.
    EXPECT_EQ(capture.size(), expectFailure ? 1u : 0u);
    // The empty case keeps a missing message from indexing past the end; the caller's text
    // comparison then fails as well.
    return capture.empty() ? std::string() : capture.getMessages()[0];
  }

  // Signless is the default, as in i32. The table asks for signed and unsigned types by name, to
  // show that a matching width alone is not enough.
  Type integer(unsigned width, IntegerType::SignednessSemantics signedness = IntegerType::Signless) {
    return IntegerType::get(&context, width, signedness);
  }

  Operation *op = nullptr;
};

TEST_F(ConstraintsTest, TypeCheckers) {
  Type f32 = Float32Type::get(&context);
  Type index = IndexType::get(&context);
  Type token = TokenType::get(&context);
  Type asyncToken = AsyncTokenType::get(&context);
  Type memref = MemRefType::get({4}, f32);
  Type tokenMemref = MemRefType::get({4}, token);
  Type unranked = UnrankedMemRefType::get(f32, Attribute());
  Type vector = VectorType::get({4}, f32);
  struct Row {
    TypeConstraintFn check;
    Type type;
    const char *text; // the constraint text when the type is refused; null when accepted
  };
  // Accepted and refused types stand side by side for each checker. The near misses carry the
  // rules: a signed 32-bit integer is refused where i32 is accepted, i64 is no index, and an async
  // token counts as a non-token type because only TokenType is excluded. The memref checker
  // refuses a tensor-like vector, an unranked memref and a memref whose element type is a token.
  const Row rows[] = {
      {typeConstraintIntegerOrFloat, integer(1), nullptr},
      {typeConstraintIntegerOrFloat, integer(7), nullptr},
      {typeConstraintIntegerOrFloat, f32, nullptr},
      {typeConstraintIntegerOrFloat, BFloat16Type::get(&context), nullptr},
      {typeConstraintIntegerOrFloat, Float64Type::get(&context), nullptr},
      {typeConstraintIntegerOrFloat, integer(32, IntegerType::Signed), "Integer or Float"},
      {typeConstraintIntegerOrFloat, integer(8, IntegerType::Unsigned), "Integer or Float"},
      {typeConstraintIntegerOrFloat, index, "Integer or Float"},
      {typeConstraintVariadicAsyncToken, asyncToken, nullptr},
      {typeConstraintVariadicAsyncToken, token, "variadic of async token type"},
      {typeConstraintAsyncToken, asyncToken, nullptr},
      {typeConstraintAsyncToken, index, "async token type"},
      {typeConstraintVariadicIndex, index, nullptr},
      {typeConstraintVariadicIndex, integer(64), "variadic of index"},
      {typeConstraintIndex, index, nullptr},
      {typeConstraintIndex, integer(64), "index"},
      {typeConstraintI32, integer(32), nullptr},
      {typeConstraintI32, integer(32, IntegerType::Signed), "32-bit signless integer"},
      {typeConstraintI32, integer(64), "32-bit signless integer"},
      {typeConstraintNonToken, asyncToken, nullptr},
      {typeConstraintNonToken, f32, nullptr},
      {typeConstraintNonToken, token, "any non-token type"},
      {typeConstraintVariadicNonToken, asyncToken, nullptr},
      {typeConstraintVariadicNonToken, token, "variadic of any non-token type"},
      {typeConstraintNonTokenMemRef, memref, nullptr},
      {typeConstraintNonTokenMemRef, unranked, "memref of any non-token type values"},
      {typeConstraintNonTokenMemRef, vector, "memref of any non-token type values"},
      {typeConstraintNonTokenMemRef, tokenMemref, "memref of any non-token type values"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(printed(row.type));
    std::string message = messageOf([&] { return row.check(op, row.type, "operand", 3); }, row.text != nullptr);
    // Accepted rows are already checked in full inside messageOf. For a refused row, such as i64
    // given to typeConstraintIndex, the text is "'test.op' op operand #3 must be index, but got
    // i64".
    if (row.text) {
      EXPECT_EQ(message, "'test.op' op operand #3 must be " + std::string(row.text) + ", but got " +
                             printed(row.type));
    }
  }
}

// The kind word is copied from the argument, so the same checker serves operands and results, and
// position 0 is still printed as #0.
TEST_F(ConstraintsTest, TypeCheckerNamesTheValueKind) {
  std::string message =
      messageOf([&] { return typeConstraintIndex(op, integer(32), "result", 0); }, /*expectFailure=*/true);
  EXPECT_EQ(message, "'test.op' op result #0 must be index, but got i32");
}

TEST_F(ConstraintsTest, AttributeCheckers) {
  using CheckFn = LogicalResult (*)(Operation *, Attribute, StringRef);
  Attribute unit = UnitAttr::get(&context);
  Attribute string = StringAttr::get(&context, "name");
  // Both integer attributes hold 4, so only the index type of this one separates it from i64Value
  // in the index checker.
  Attribute indexValue = IntegerAttr::get(IndexType::get(&context), 4);
  Attribute i64Value = IntegerAttr::get(integer(64), 4);
  struct Row {
    CheckFn check;
    Attribute attr;
    const char *text; // null: accepted
  };
  // A null attribute passes all three checkers: they judge the kind of an attribute that is there,
  // not whether it is there.
  const Row rows[] = {
      {attrConstraintUnit, Attribute(), nullptr},
      {attrConstraintUnit, unit, nullptr},
      {attrConstraintUnit, string, "unit attribute"},
      {attrConstraintString, Attribute(), nullptr},
      {attrConstraintString, string, nullptr},
      {attrConstraintString, unit, "string attribute"},
      {attrConstraintIndex, Attribute(), nullptr},
      {attrConstraintIndex, indexValue, nullptr},
      {attrConstraintIndex, i64Value, "index attribute"},
      {attrConstraintIndex, string, "index attribute"},
  };
  for (const Row &row : rows) {
    std::string message = messageOf([&] { return row.check(op, row.attr, "upper_bound"); }, row.text != nullptr);
    if (row.text) {
      EXPECT_EQ(message, "'test.op' op attribute 'upper_bound' failed to satisfy constraint: " + std::string(row.text));
    }
  }
}

TEST_F(ConstraintsTest, AttributeCheckerUsesTheGivenDiagnostic) {
  std::string message = messageOf(
      [&] {
        // This overload takes no operation. The callback makes the diagnostic, and the checker
        // appends its text to whatever the callback has already streamed, hence the "custom: "
        // prefix in front.
        return attrConstraintUnit(StringAttr::get(&context, "x"), "cooperative",
                                  [&] { return emitError(UnknownLoc::get(&context)) << "custom: "; });
      },
      /*expectFailure=*/true);
  EXPECT_EQ(message, "custom: attribute 'cooperative' failed to satisfy constraint: unit attribute");
}

TEST_F(ConstraintsTest, RegionWithOneBlock) {
  Region &region = op->getRegion(0);
  // With zero blocks the check fails, and a non-empty name follows the region number in
  // parentheses.
  EXPECT_EQ(messageOf([&] { return regionConstraintOneBlock(op, region, "bodyRegion", 0); }, true),
            "'test.op' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks");
  // An empty name drops the parentheses as well. The number 2 is only echoed into the message,
  // since the operation has a single region.
  EXPECT_EQ(messageOf([&] { return regionConstraintOneBlock(op, region, "", 2); }, true),
            "'test.op' op region #2 failed to verify constraint: region with 1 blocks");
  // The region takes ownership of the block. One block is the only count that passes; the second
  // push below makes the same check fail again.
  region.push_back(new Block());
  messageOf([&] { return regionConstraintOneBlock(op, region, "bodyRegion", 0); }, false);
  region.push_back(new Block());
  EXPECT_EQ(messageOf([&] { return regionConstraintOneBlock(op, region, "bodyRegion", 0); }, true),
            "'test.op' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks");
}

} // namespace
