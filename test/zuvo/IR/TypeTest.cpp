// Builtin types: the queries the dialect relies on, shaped-type helpers, layouts, and the
// textual form of every builtin type.

#include "TypeTestDialect.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

// Prints a type through its stream operator. The text is returned without a flush, so this relies
// on the stream writing straight into the string.
std::string toString(Type type) {
  std::string text;
  raw_string_ostream os(text);
  os << type;
  return text;
}

// Gives each test its own context, because types are uniqued per context and two handles are equal
// only when they come from the same one.
class TypeTest : public ::testing::Test {
protected:
  // The dialect must be loaded before a test builds one of its types or attributes, such as
  // TestFlagAttr as a memory space or TestParamType in the printing table.
  TypeTest() { context.getOrLoadDialect<TestAttrDialect>(); }
  Type i(unsigned width, IntegerType::SignednessSemantics s = IntegerType::Signless) {
    return IntegerType::get(&context, width, s);
  }
  Type f32() { return Float32Type::get(&context); }
  ZUVOContext context;
};

TEST_F(TypeTest, IntegerQueries) {
  // Expected answers for one type. signless32 also demands signlessness, while integer32 looks at
  // the width alone, so si32 has the first false and the second true.
  struct Case {
    Type type;
    bool signless, signless32, integer32, signed8, unsigned8;
  };
  // Index and f32 answer false in every column: index is not an integer type of some width, even
  // though it counts as int-or-index below.
  std::vector<Case> cases = {
      {i(32), true, true, true, false, false},
      {i(8), true, false, false, false, false},
      {i(8, IntegerType::Signed), false, false, false, true, false},
      {i(8, IntegerType::Unsigned), false, false, false, false, true},
      {i(32, IntegerType::Signed), false, false, true, false, false},
      {IndexType::get(&context), false, false, false, false, false},
      {f32(), false, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(toString(c.type));
    EXPECT_EQ(c.type.isSignlessInteger(), c.signless);
    EXPECT_EQ(c.type.isSignlessInteger(32), c.signless32);
    EXPECT_EQ(c.type.isInteger(32), c.integer32);
    EXPECT_EQ(c.type.isSignedInteger(8), c.signed8);
    EXPECT_EQ(c.type.isUnsignedInteger(8), c.unsigned8);
  }
  EXPECT_TRUE(IndexType::get(&context).isIndex());
  EXPECT_TRUE(IndexType::get(&context).isIntOrIndex());
  EXPECT_FALSE(IndexType::get(&context).isIntOrFloat());
  EXPECT_EQ(cast<IntegerType>(i(7)).getWidth(), 7u);
  EXPECT_EQ(cast<IntegerType>(i(7, IntegerType::Unsigned)).getSignedness(), IntegerType::Unsigned);
  EXPECT_EQ(i(7).getIntOrFloatBitWidth(), 7u);
  // The width query covers floats as well as integers, so bf16 answers 16 here just as i7 answers
  // 7 above.
  EXPECT_EQ(BFloat16Type::get(&context).getIntOrFloatBitWidth(), 16u);
}

TEST_F(TypeTest, CommonIntegerTypesAreTheUniquedOnes) {
  // The widths the context makes up front and the others: each signless type is the one the
  // checked constructor finds in the uniquer, of its own width, apart from the signed and
  // unsigned ones and from those of another context.
  ZUVOContext other;
  // The checked constructor needs a callback for reporting errors. The widths below are all valid,
  // so an empty diagnostic is enough.
  auto emitError = [] { return InFlightDiagnostic(); };
  for (unsigned width : {1u, 7u, 8u, 16u, 32u, 33u, 64u, 128u}) {
    SCOPED_TRACE(width);
    IntegerType type = IntegerType::get(&context, width);
    EXPECT_EQ(type, IntegerType::getChecked(emitError, &context, width));
    EXPECT_EQ(type.getWidth(), width);
    EXPECT_TRUE(type.isSignless());
    // Both sides are converted to the base Type so that the comparison is between plain handles.
    // Signedness is part of the uniquing key, which keeps i8, si8 and ui8 apart.
    EXPECT_NE(Type(type), Type(IntegerType::get(&context, width, IntegerType::Signed)));
    EXPECT_NE(Type(type), Type(IntegerType::get(&context, width, IntegerType::Unsigned)));
    EXPECT_NE(Type(type), Type(IntegerType::get(&other, width)));
    // Compares addresses: a type made in the other context must point at the builtin dialect
    // instance loaded there, not at the one of the fixture's context.
    EXPECT_EQ(&IntegerType::get(&other, width).getDialect(), other.getLoadedDialect("builtin"));
  }
}

TEST_F(TypeTest, FloatTypesImplementTheFloatInterface) {
  std::vector<Type> floats = {BFloat16Type::get(&context), Float16Type::get(&context), FloatTF32Type::get(&context),
                              Float32Type::get(&context), Float64Type::get(&context), Float80Type::get(&context),
                              Float128Type::get(&context)};
  // Parallel to the list above by index, so a float type added there needs its width at the same
  // position here. The 19 belongs to tf32.
  std::vector<unsigned> widths = {16, 16, 19, 32, 64, 80, 128};
  for (size_t k = 0; k < floats.size(); ++k) {
    // Asserts instead of expecting, since the cast on the next line is valid only for a type that
    // implements the interface.
    ASSERT_TRUE(isa<FloatType>(floats[k])) << toString(floats[k]);
    EXPECT_EQ(cast<FloatType>(floats[k]).getWidth(), widths[k]);
    EXPECT_TRUE(floats[k].isIntOrFloat());
    EXPECT_FALSE(floats[k].isInteger());
  }
  // The mantissa width includes the implicit leading bit: f16 stores 10 fraction bits, which gives
  // 11.
  EXPECT_EQ(cast<FloatType>(Float16Type::get(&context)).getFPMantissaWidth(), 11u);
  EXPECT_TRUE(Float16Type::get(&context).isF16());
  EXPECT_TRUE(BFloat16Type::get(&context).isBF16());
  // bf16 and f16 are both 16 bits wide, so width alone cannot tell them apart and each predicate
  // must match its own type only.
  EXPECT_FALSE(BFloat16Type::get(&context).isF16());
  EXPECT_FALSE(isa<FloatType>(i(32)));
  EXPECT_FALSE(dyn_cast<FloatType>(IndexType::get(&context)));
  EXPECT_FALSE(isa<FloatType>(TokenType::get(&context)));
}

TEST_F(TypeTest, TokenTypeIsItsOwnClass) {
  Type token = TokenType::get(&context);
  EXPECT_TRUE(isa<TokenType>(token));
  EXPECT_FALSE(isa<NoneType>(token));
  // The registered name carries the dialect prefix, unlike the printed form, which is plain
  // "token".
  EXPECT_EQ(token.getAbstractType().getName(), "builtin.token");
  EXPECT_EQ(token, TokenType::get(&context));
}

TEST_F(TypeTest, ShapedTypeQueries) {
  const int64_t dyn = ShapedType::kDynamic;
  // Dimensions 0 and 2 are dynamic and dimension 1 is 4, so the rank is 3, the dynamic count is 2,
  // and a single dynamic dimension would already make the shape non-static.
  auto memref = MemRefType::get({dyn, 4, dyn}, f32());
  EXPECT_TRUE(isa<ShapedType>(memref));
  auto shaped = cast<ShapedType>(memref);
  EXPECT_EQ(shaped.getElementType(), f32());
  EXPECT_TRUE(shaped.hasRank());
  EXPECT_EQ(shaped.getRank(), 3);
  EXPECT_EQ(shaped.getNumDynamicDims(), 2);
  EXPECT_TRUE(shaped.isDynamicDim(0));
  EXPECT_FALSE(shaped.isDynamicDim(1));
  EXPECT_EQ(shaped.getDimSize(1), 4);
  EXPECT_FALSE(shaped.hasStaticShape());
  EXPECT_EQ(memref.getNumDynamicDims(), 2);
  EXPECT_EQ(memref.getRank(), 3);

  // An unranked memref is still a shaped type with an element type, but it has no dimensions to
  // ask about. It counts as non-static, and only the common memref base class covers both it and
  // the ranked form.
  auto unranked = UnrankedMemRefType::get(f32());
  ASSERT_TRUE(isa<ShapedType>(unranked));
  EXPECT_FALSE(cast<ShapedType>(unranked).hasRank());
  EXPECT_FALSE(cast<ShapedType>(unranked).hasStaticShape());
  EXPECT_EQ(cast<ShapedType>(unranked).getElementType(), f32());
  EXPECT_FALSE(isa<MemRefType>(unranked));
  EXPECT_TRUE(isa<BaseMemRefType>(unranked));
  EXPECT_TRUE(isa<BaseMemRefType>(memref));

  auto vector = VectorType::get({4, 8}, f32());
  EXPECT_TRUE(cast<ShapedType>(vector).hasStaticShape());
  // The element count is the product of the dimensions, 4 * 8 = 32.
  EXPECT_EQ(cast<ShapedType>(vector).getNumElements(), 32);
  EXPECT_EQ(VectorType::get({}, f32()).getRank(), 0);
  // Scalable flags belong to the type's identity, so a scalable 4 differs from a fixed 4. Passing
  // flags that are all false gives the same type as leaving them out, which keeps one spelling per
  // type.
  EXPECT_NE(VectorType::get({4}, f32(), {true}), VectorType::get({4}, f32()));
  EXPECT_EQ(VectorType::get({4}, f32(), {false}), VectorType::get({4}, f32()));
  EXPECT_TRUE(VectorType::get({4}, f32(), {true}).isScalable());

  EXPECT_FALSE(isa<ShapedType>(f32()));
  EXPECT_EQ(getElementTypeOrSelf(memref), f32());
  EXPECT_EQ(getElementTypeOrSelf(i(8)), i(8));

  // Passing no shape keeps the existing {4, 8} and replaces only the element type.
  ShapedType cloned = cast<ShapedType>(vector).cloneWith(std::nullopt, i(8));
  EXPECT_EQ(Type(cloned), Type(VectorType::get({4, 8}, i(8))));
}

TEST_F(TypeTest, CompatibleShapes) {
  const int64_t dyn = ShapedType::kDynamic;
  struct Case {
    std::vector<int64_t> a, b;
    bool compatible;
  };
  // A dynamic dimension matches any size, but the ranks must be equal: {4} and {4, 1} hold the
  // same number of elements and still do not match.
  std::vector<Case> cases = {{{4, 8}, {4, 8}, true}, {{4, 8}, {8, 4}, false}, {{4, dyn}, {4, 8}, true},
                             {{dyn}, {dyn}, true},   {{4}, {4, 1}, false},   {{}, {}, true}};
  for (const Case &c : cases) {
    EXPECT_EQ(succeeded(verifyCompatibleShape(c.a, c.b)), c.compatible);
    // The overload on types has to reach the same verdict as the one on raw shapes.
    EXPECT_EQ(succeeded(verifyCompatibleShape(RankedTensorType::get(c.a, f32()), RankedTensorType::get(c.b, f32()))),
              c.compatible);
  }
  // An unranked type is compatible with a ranked one. Two non-shaped types are compatible even
  // when they differ, as f32 and i8 do, whereas mixing a scalar with a shaped type fails.
  EXPECT_TRUE(succeeded(verifyCompatibleShape(UnrankedTensorType::get(f32()), RankedTensorType::get({3}, f32()))));
  EXPECT_TRUE(succeeded(verifyCompatibleShape(f32(), i(8))));
  EXPECT_TRUE(failed(verifyCompatibleShape(f32(), RankedTensorType::get({3}, f32()))));
}

TEST_F(TypeTest, MemRefLayoutsAndMemorySpaces) {
  const int64_t dyn = ShapedType::kDynamic;
  auto identity = MemRefType::get({4, 8}, f32());
  EXPECT_TRUE(identity.getLayout().isIdentity());
  // The default memory space is represented by a null attribute.
  EXPECT_EQ(identity.getMemorySpace(), Attribute());
  EXPECT_TRUE(identity.isLastDimUnitStride());
  SmallVector<int64_t, 4> strides;
  int64_t offset = -1;
  ASSERT_TRUE(succeeded(identity.getStridesAndOffset(strides, offset)));
  // Strides count elements in row-major order: one step along dimension 0 of a 4x8 buffer skips a
  // full row of 8, and one along dimension 1 skips 1.
  EXPECT_EQ(std::vector<int64_t>(strides.begin(), strides.end()), (std::vector<int64_t>{8, 1}));
  EXPECT_EQ(offset, 0);

  auto strided = MemRefType::get({4, 8}, f32(), StridedLayoutAttr::get(&context, dyn, {dyn, 2}));
  EXPECT_FALSE(strided.isLastDimUnitStride());
  EXPECT_FALSE(strided.getLayout().isIdentity());
  // Each dynamic value in the strided layout becomes a symbol of the affine map: the offset and
  // the first stride give two, while the static stride 2 stays a constant.
  EXPECT_EQ(strided.getLayout().getAffineMap().getNumSymbols(), 2u);
  EXPECT_TRUE(MemRefType::get({4, 8}, f32(), StridedLayoutAttr::get(&context, 0, {8, 1})).isLastDimUnitStride());

  // An affine layout with a symbol: (d0, d1)[s0] -> (d0 * s0 + d1).
  AffineExpr d0 = getAffineDimExpr(0, &context), d1 = getAffineDimExpr(1, &context);
  AffineExpr s0 = getAffineSymbolExpr(0, &context);
  auto affine = MemRefType::get({4, 8}, f32(),
                                cast<MemRefLayoutAttrInterface>(Attribute(AffineMapAttr::get(
                                    AffineMap::get(2, 1, std::vector<AffineExpr>{d0 * s0 + d1}, &context)))));
  EXPECT_EQ(affine.getLayout().getAffineMap().getNumSymbols(), 1u);
  // The coefficient of d1 is 1, so the last stride is known to be one even though the stride of d0
  // is a symbol.
  EXPECT_TRUE(affine.isLastDimUnitStride());
  ASSERT_TRUE(succeeded(affine.getStridesAndOffset(strides, offset)));
  // The vector still held {8, 1} from the identity layout, so this also shows that the call
  // replaces old contents instead of appending. A symbolic stride is reported as dynamic.
  EXPECT_EQ(strides[0], dyn);

  // Not strided: a floordiv of a dimension.
  auto notStrided = MemRefType::get(
      {4}, f32(),
      cast<MemRefLayoutAttrInterface>(
          Attribute(AffineMapAttr::get(AffineMap::get(1, 0, std::vector<AffineExpr>{d0.floorDiv(2)}, &context)))));
  // Indices 0, 1, 2, 3 map to 0, 0, 1, 1, so no single stride describes the layout.
  EXPECT_FALSE(notStrided.isLastDimUnitStride());
  EXPECT_TRUE(MemRefType::get({}, f32()).isLastDimUnitStride()) << "rank 0 has no last dimension to fail";

  Attribute three = IntegerAttr::get(i(64), 3);
  EXPECT_EQ(MemRefType::get({4}, f32(), {}, three).getMemorySpace(), three);
  EXPECT_EQ(MemRefType::get({4}, f32(), {}, three).getMemorySpaceAsInt(), 3u);
  EXPECT_EQ(MemRefType::get({4}, f32(), {}, IntegerAttr::get(i(64), 0)), MemRefType::get({4}, f32()))
      << "memory space 0 is the default";
  // A memory space need not be an integer. A dialect attribute is kept as it is, and the unranked
  // form stores its space the same way.
  Attribute flag = TestFlagAttr::get(&context);
  EXPECT_EQ(MemRefType::get({4}, f32(), {}, flag).getMemorySpace(), flag);
  EXPECT_EQ(UnrankedMemRefType::get(f32(), three).getMemorySpace(), three);
  EXPECT_EQ(cast<BaseMemRefType>(UnrankedMemRefType::get(f32(), three)).getMemorySpace(), three);
  EXPECT_EQ(MemRefType::get({4}, TokenType::get(&context)).getElementType(), TokenType::get(&context));
}

TEST_F(TypeTest, CheckedConstruction) {
  auto emit = getDefaultDiagnosticEmitFn(&context);
  // Marks each diagnostic as handled so that the expected failures print nothing. The handler
  // lasts until the end of the test.
  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
  EXPECT_FALSE(VectorType::getChecked(emit, {4}, TokenType::get(&context)));
  // Vector dimensions must be positive, so 0 is refused, while a memref or tensor may have a zero
  // dimension, as the overflow test below shows.
  EXPECT_FALSE(VectorType::getChecked(emit, {0}, f32()));
  EXPECT_TRUE(VectorType::getChecked(emit, {2}, f32()));
  auto map = AffineMap::getMultiDimIdentityMap(2, &context);
  // The identity map takes two dimensions but the shape has rank 1, and a layout map must have as
  // many dimensions as the memref.
  EXPECT_FALSE(MemRefType::getChecked(emit, {4}, f32(),
                                      cast<MemRefLayoutAttrInterface>(Attribute(AffineMapAttr::get(map)))));
}

TEST_F(TypeTest, ElementCountsThatOverflowAreRejected) {
  auto emit = getDefaultDiagnosticEmitFn(&context);
  ScopedDiagnosticHandler quiet(&context, [](Diagnostic &) { return success(); });
  // root is the smallest integer whose square exceeds the int64_t maximum: 3037000500 squared is
  // 9223372037000250000, against 9223372036854775807.
  const int64_t big = int64_t(1) << 62, root = 3037000500, max = std::numeric_limits<int64_t>::max();
  struct Case {
    std::vector<int64_t> shape;
    std::optional<int64_t> count;
  };
  // With 64-bit wraparound, big * 4 would be 2^64 and come out as 0, and big * 2 would be 2^63 and
  // come out negative. A zero dimension makes the count 0 even where the other factors alone would
  // overflow. Dynamic dimensions are left out of the product, so {dynamic, big} counts as big.
  std::vector<Case> cases = {
      {{root, root}, std::nullopt},
      {{big, 4}, std::nullopt},
      {{big, 2}, std::nullopt},
      {{big, 1}, big},
      {{max}, max},
      {{0, big, big}, 0},
      {{ShapedType::kDynamic, big, 4}, std::nullopt},
      {{ShapedType::kDynamic, big}, big},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.shape));
    EXPECT_EQ(zuvo::detail::ShapeQueries::getNumStaticElements(c.shape), c.count);
    // A checked constructor succeeds exactly when the static count is representable. A count of 0
    // is still a value, so the shape with a zero dimension is accepted.
    EXPECT_EQ(bool(RankedTensorType::getChecked(emit, c.shape, i(32))), c.count.has_value());
    EXPECT_EQ(bool(MemRefType::getChecked(emit, c.shape, i(32))), c.count.has_value());
  }
  EXPECT_FALSE(VectorType::getChecked(emit, {big, 4}, i(32)));
  // Unchecked shapes saturate rather than wrap.
  EXPECT_EQ(RankedTensorType::get({big, 4}, i(32)).getNumElements(), max);
}

TEST_F(TypeTest, FunctionType) {
  std::vector<Type> inputs = {i(32), f32()}, results = {i(1)};
  auto function = FunctionType::get(&context, inputs, results);
  EXPECT_EQ(function.getNumInputs(), 2u);
  EXPECT_EQ(function.getNumResults(), 1u);
  EXPECT_EQ(function.getInput(1), f32());
  EXPECT_EQ(function.getResult(0), i(1));
  // Cloning takes new inputs and results in that order. Swapping them must yield the uniqued type
  // that a direct construction returns.
  EXPECT_EQ(function.clone(results, inputs), FunctionType::get(&context, results, inputs));
  EXPECT_TRUE(FunctionType::get(&context, {}, {}).getInputs().empty());
}

TEST_F(TypeTest, Printing) {
  const int64_t dyn = ShapedType::kDynamic;
  Attribute three = IntegerAttr::get(i(64), 3);
  // Each entry holds a builder instead of a finished type, so the later rounds can build the type
  // again and get the same uniqued one. The table covers omitted defaults too: an identity layout
  // and a null memory space leave no trace in the text.
  std::vector<std::pair<std::function<Type()>, std::string>> cases = {
      {[&] { return i(32); }, "i32"},
      {[&] { return i(8, IntegerType::Signed); }, "si8"},
      {[&] { return i(64, IntegerType::Unsigned); }, "ui64"},
      {[&] { return i(1); }, "i1"},
      {[&] { return IndexType::get(&context); }, "index"},
      {[&] { return Float16Type::get(&context); }, "f16"},
      {[&] { return BFloat16Type::get(&context); }, "bf16"},
      {[&] { return Float32Type::get(&context); }, "f32"},
      {[&] { return Float64Type::get(&context); }, "f64"},
      {[&] { return NoneType::get(&context); }, "none"},
      {[&] { return TokenType::get(&context); }, "token"},
      {[&] { return FunctionType::get(&context, {}, {}); }, "() -> ()"},
      {[&] {
         std::vector<Type> in = {i(32), MemRefType::get({4}, f32())};
         return FunctionType::get(&context, in, {});
       },
       "(i32, memref<4xf32>) -> ()"},
      {[&] {
         // A single plain result is printed without parentheses, while zero results or several
         // keep them.
         std::vector<Type> one = {f32()};
         return FunctionType::get(&context, one, one);
       },
       "(f32) -> f32"},
      {[&] {
         std::vector<Type> two = {f32(), i(8)};
         return FunctionType::get(&context, two, two);
       },
       "(f32, i8) -> (f32, i8)"},
      {[&] { return MemRefType::get({dyn, 4}, f32()); }, "memref<?x4xf32>"},
      {[&] { return MemRefType::get({}, f32()); }, "memref<f32>"},
      {[&] { return MemRefType::get({dyn, 4}, f32(), StridedLayoutAttr::get(&context, dyn, {dyn, 1}), three); },
       "memref<?x4xf32, strided<[?, 1], offset: ?>, 3>"},
      {[&] { return MemRefType::get({4}, f32(), {}, TestFlagAttr::get(&context)); }, "memref<4xf32, #testattr.flag>"},
      {[&] { return MemRefType::get({16, 16}, VectorType::get({4}, Float16Type::get(&context))); },
       "memref<16x16xvector<4xf16>>"},
      {[&] { return UnrankedMemRefType::get(f32()); }, "memref<*xf32>"},
      {[&] { return UnrankedMemRefType::get(i(8), three); }, "memref<*xi8, 3>"},
      {[&] { return VectorType::get({4}, f32()); }, "vector<4xf32>"},
      {[&] { return VectorType::get({}, f32()); }, "vector<f32>"},
      {[&] { return VectorType::get({4, 8}, f32(), {true, false}); }, "vector<[4]x8xf32>"},
      {[&] { return RankedTensorType::get({dyn}, i(32)); }, "tensor<?xi32>"},
      {[&] { return UnrankedTensorType::get(f32()); }, "tensor<*xf32>"},
      {[&] { return ComplexType::get(f32()); }, "complex<f32>"},
      {[&] {
         std::vector<Type> types = {i(32), f32()};
         return TupleType::get(&context, types);
       },
       "tuple<i32, f32>"},
      {[&] { return TupleType::get(&context); }, "tuple<>"},
      {[&] { return TestSingletonType::get(&context); }, "!testattr.singleton"},
      {[&] { return TestParamType::get(&context, 8, "a\"b"); }, "!testattr.param<8, \"a\\\"b\">"},
  };
  for (auto &[make, expected] : cases) EXPECT_EQ(toString(make()), expected);
  // A null type prints a placeholder and must not be dereferenced.
  EXPECT_EQ(toString(Type()), "<<NULL TYPE>>");

  // One printer writes a composite type once and copies its text afterwards: every type printed
  // twice in one run, among others and inside others, reads the same both times.
  std::string printed, expected;
  // The printer and the separators share this stream, so their output interleaves in call order.
  raw_string_ostream os(printed);
  AsmPrinter::Impl printer(os);
  for (int round = 0; round < 2; ++round)
    for (auto &[make, text] : cases) {
      Type type = make();
      if (!type) continue;
      std::vector<Type> one = {type};
      // Using the type as both input and result puts it inside another type right after its own
      // print, so each entry writes it three times per round.
      Type function = FunctionType::get(&context, one, one);
      printer.printType(type);
      printer.printType(function);
      os << ";";
      // The function's expected text comes from toString, which starts a new print with nothing to
      // copy from, so it serves as the reference for the shared printer.
      expected += text + toString(function) + ";";
    }
  EXPECT_EQ(printed, expected);
}

} // namespace
