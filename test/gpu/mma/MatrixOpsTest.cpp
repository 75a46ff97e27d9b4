// The warp-level matrix operations built from code: builders (inferring ones and their fatal
// paths), accessors, effects, property hooks, adaptors and the checkers that other code may call.

#include "../kernel/KernelTestSupport.h"

#include "gpu/mma/MatrixOps.h"

#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/ImplicitLocOpBuilder.h"
#include "zuvo/Interfaces/PromisedInterfaces.h"
#include "zuvo/Interfaces/SideEffectInterfaces.h"

namespace zuvo::gpu::kerneltest {
namespace {

// Checks the matrix operations on values taken from the arguments of one parsed function, so types
// such as the fragments come from real IR. The fixture parses this text, collects the arguments by
// position and places the builder at the start of the body, before the return. Tests then create
// operations, which may be invalid because creation does not verify, and compare the first error
// text, with "" standing for success. Inference failures inside builders end the process and are
// covered by death tests. The last tests call property hooks, bytecode and type checkers directly.
constexpr StringRef kValues = R"(
func.func @values(%m: memref<32x32xf16>, %i: index, %j: index, %k: i32, %f: f16, %g: f32,
                  %a: !gpu.mma_matrix<16x8xf16, "AOp">, %b: !gpu.mma_matrix<8x32xf16, "BOp">,
                  %c: !gpu.mma_matrix<16x32xf32, "COp">, %h: !gpu.mma_matrix<16x16xf16, "COp">) {
  func.return
}
)";

/// A function whose arguments are the values the tests build operations from; the builder
/// stands at the start of its body.
class MatrixOpsTest : public KernelTest {
protected:
  // The first operation of the module is @values, and its arguments are stored in declaration
  // order. The accessors below rely on these positions, so inserting or reordering an argument in
  // kValues means renumbering them.
  MatrixOpsTest() {
    module = parse(kValues);
    Block &entry = module->getBody()->front().getRegion(0).front();
    for (BlockArgument argument : entry.getArguments()) values.push_back(argument);
    builder.setInsertionPointToStart(&entry);
  }

  Value memref() const { return values[0]; }
  // Valid for n of 0 and 1, the arguments %i and %j; 2 would return the i32 value at position 3.
  Value index(unsigned n) const { return values[1 + n]; }
  Value i32() const { return values[3]; }
  Value f16() const { return values[4]; }
  Value f32() const { return values[5]; }
  Value matA() const { return values[6]; }
  Value matB() const { return values[7]; }
  Value matC() const { return values[8]; }
  Value fragment() const { return values[9]; }

  // Builds the type without checking it, so tests can pass roles and ranks that the type's
  // verifier would refuse.
  MMAMatrixType matrix(ArrayRef<int64_t> shape, Type element, StringRef role) {
    return MMAMatrixType::get(shape, element, role);
  }
  // The attribute has index type, which the leadDimension constraint demands; an i32 attribute of
  // the same value is refused.
  IntegerAttr leadDimension(int64_t value) { return builder.getIndexAttr(value); }

  /// The message of the first error of the adaptor's check, or "" when it succeeds.
  template <typename AdaptorT> std::string adaptorError(AdaptorT adaptor) {
    ScopedDiagnosticCapture capture(&context);
    if (succeeded(adaptor.verify(loc))) return "";
    // A failure without a diagnostic yields "<no message>", so it cannot be mistaken for the ""
    // that means success.
    return capture.getDiagnostics().empty() ? "<no message>" : capture.getDiagnostics().front().message;
  }

  /// The message of the first error of verifying `op`, or "" when it verifies.
  std::string firstError(Operation *op) {
    // verifyOp refreshes errors, so the message read here belongs to this operation and not to an
    // earlier check.
    if (succeeded(verifyOp(op))) return "";
    return errors.empty() ? "<no message>" : errors.front();
  }

  OwningOpRef<ModuleOp> module;
  // Must stay declared before loc, whose initializer calls this builder; members are initialized
  // in declaration order.
  OpBuilder builder{&context};
  Location loc = builder.getUnknownLoc();
  std::vector<Value> values;
};

// Printed form of a type, used to name the failing row in the checker tables.
std::string text(Type type) {
  std::string result;
  raw_string_ostream os(result);
  os << type;
  return os.str();
}

using Effects = SmallVector<MemoryEffects::EffectInstance, 4>;

// The cast requires the effect interface. An empty result therefore means that the operation
// declares the interface and reports no effects, not that it lacks the interface.
Effects effectsOf(Operation *op) {
  Effects effects;
  cast<MemoryEffectOpInterface>(op).getEffects(effects);
  return effects;
}

TEST_F(MatrixOpsTest, LoadBuildersAndAccessors) {
  // A 16x16 fragment of f16 with role AOp, matching the element type of the source memref.
  Type fragmentA = matrix({16, 16}, builder.getF16Type(), "AOp");
  auto load = SubgroupMmaLoadMatrixOp::create(builder, loc, fragmentA, memref(), ValueRange{index(0), index(1)},
                                              leadDimension(32), UnitAttr());
  ASSERT_TRUE(load);
  EXPECT_EQ(firstError(load), "");
  EXPECT_EQ(load.getLeadDimension().getZExtValue(), 32u);
  // The null UnitAttr passed to the builder means false; the flag is encoded by the presence of
  // the attribute.
  EXPECT_FALSE(load.getTranspose());
  EXPECT_FALSE(load.getProperties().transpose);
  EXPECT_EQ(load.getIndices().size(), 2u);
  // Group 0 is the memref at operand 0 and group 1 the indices, which start at operand 1 and are
  // two long here.
  EXPECT_EQ(load.getOperandGroupIndexAndLength(0), std::make_pair(0u, 1u));
  EXPECT_EQ(load.getOperandGroupIndexAndLength(1), std::make_pair(1u, 2u));

  load.setTranspose(true);
  EXPECT_TRUE(load.getTranspose());
  // Clearing the flag removes the attribute instead of storing a false value, so the property
  // itself must become null.
  load.setTranspose(false);
  EXPECT_FALSE(load.getProperties().transpose);
  // The integer setter wraps the number in an index attribute, so the stored attribute keeps a
  // type that verification accepts.
  load.setLeadDimension(APInt(64, 64));
  EXPECT_TRUE(load.getLeadDimensionAttr().getType().isIndex());
  EXPECT_EQ(load.getLeadDimension().getZExtValue(), 64u);

  // The integer form makes an index attribute; the type-range form takes its result types.
  auto fromInteger = SubgroupMmaLoadMatrixOp::create(builder, loc, TypeRange{fragmentA}, memref(), ValueRange{},
                                                     APInt(64, 16), builder.getUnitAttr());
  ASSERT_TRUE(fromInteger);
  // A load without indices into a two-dimensional memref verifies, so the index count is not tied
  // to the memref's rank.
  EXPECT_EQ(firstError(fromInteger), "");
  EXPECT_EQ(fromInteger.getLeadDimensionAttr(), leadDimension(16));
  EXPECT_TRUE(fromInteger.getTranspose());
  // This builder carries the location, so the create call below omits it.
  ImplicitLocOpBuilder implicit(loc, builder);
  EXPECT_TRUE(SubgroupMmaLoadMatrixOp::create(implicit, fragmentA, memref(), ValueRange{}, APInt(64, 8), UnitAttr()));

  // The indices can be changed through their mutable range.
  load.getIndicesMutable().erase(0);
  // Position 0 counts within the index group, so operand 1 was removed; the memref and the second
  // index remain of three operands.
  EXPECT_EQ(load->getNumOperands(), 2u);
}

TEST_F(MatrixOpsTest, IndexedAccessIsPromisedForTheRegisteredClasses) {
  // The promise names the classes that are registered; nothing in the library fulfils it.
  auto *dialect = context.getLoadedDialect<GPUDialect>();
  ASSERT_TRUE(dialect);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_TRUE((dialect->hasPromisedInterface<memref::IndexedAccessOpInterface, SubgroupMmaLoadMatrixOp>()));
  EXPECT_TRUE((dialect->hasPromisedInterface<memref::IndexedAccessOpInterface, SubgroupMmaStoreMatrixOp>()));
  std::optional<RegisteredOperationName> load =
      RegisteredOperationName::lookup(SubgroupMmaLoadMatrixOp::getOperationName(), &context);
  ASSERT_TRUE(load.has_value());
  // The name is looked up in the context and its type id compared with the C++ class, so a promise
  // made for a different class of the same name would be noticed.
  EXPECT_EQ(load->getTypeID(), TypeID::get<SubgroupMmaLoadMatrixOp>());
}

TEST_F(MatrixOpsTest, StoreBuildersAndGroups) {
  // The integer 32 goes through the overload that makes an index attribute, as for the load.
  auto store = SubgroupMmaStoreMatrixOp::create(builder, loc, fragment(), memref(), ValueRange{index(0)},
                                                APInt(64, 32), UnitAttr());
  ASSERT_TRUE(store);
  EXPECT_EQ(firstError(store), "");
  EXPECT_EQ(store->getNumResults(), 0u);
  EXPECT_EQ(store.getSrc(), fragment());
  EXPECT_EQ(store.getDstMemref(), memref());
  // The source is operand 0 and the memref operand 1, so the index group starts at 2.
  EXPECT_EQ(store.getOperandGroupIndexAndLength(2), std::make_pair(2u, 1u));
  EXPECT_EQ(store.getIndicesMutable().size(), 1u);

  // A result type given through the type-range form is appended, which the zero-results check refuses.
  auto typed = SubgroupMmaStoreMatrixOp::create(builder, loc, TypeRange{builder.getF32Type()}, fragment(), memref(),
                                                ValueRange{}, leadDimension(32), builder.getUnitAttr());
  EXPECT_EQ(firstError(typed), "'gpu.subgroup_mma_store_matrix' op requires zero results");
}

TEST_F(MatrixOpsTest, LoadAndStoreEffects) {
  auto load = SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "AOp"), memref(),
                                              ValueRange{}, leadDimension(32), UnitAttr());
  auto store = SubgroupMmaStoreMatrixOp::create(builder, loc, fragment(), memref(), ValueRange{}, leadDimension(32),
                                                UnitAttr());
  struct Expected {
    Operation *op;
    bool write;
  };
  // Both operations share one effect layout and differ in the kind alone: reads for the load,
  // writes for the store.
  for (Expected expected : {Expected{load, false}, Expected{store, true}}) {
    Effects effects = effectsOf(expected.op);
    ASSERT_EQ(effects.size(), 2u);
    for (const auto &effect : effects) {
      // Testing both kinds makes sure that no effect is of a third kind.
      EXPECT_EQ(isa<MemoryEffects::Write>(effect.getEffect()), expected.write);
      EXPECT_EQ(isa<MemoryEffects::Read>(effect.getEffect()), !expected.write);
      EXPECT_EQ(effect.getResource(), SideEffects::DefaultResource::get());
      EXPECT_EQ(effect.getStage(), 0);
    }
    // The first effect is general, with no value and no full region; the second is on the memref
    // and covers all of it. Code that looks up effects by position depends on this order.
    EXPECT_FALSE(effects[0].getValue());
    EXPECT_FALSE(effects[0].getEffectOnFullRegion());
    EXPECT_EQ(effects[1].getValue(), memref());
    EXPECT_TRUE(effects[1].getEffectOnFullRegion());
  }
}

TEST_F(MatrixOpsTest, MissingLeadDimension) {
  // Built with a null attribute: the reader answers an empty integer instead of reading the
  // missing attribute, verification reports it, and the print is the generic form.
  auto load = SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "AOp"), memref(),
                                              ValueRange{}, IntegerAttr(), UnitAttr());
  EXPECT_FALSE(load.getLeadDimensionAttr());
  // Compared with a default APInt rather than a literal width, so the check follows whatever width
  // that constructor gives.
  EXPECT_EQ(load.getLeadDimension().getBitWidth(), APInt().getBitWidth());
  EXPECT_EQ(firstError(load), "'gpu.subgroup_mma_load_matrix' op requires attribute 'leadDimension'");
  // rfind with start position 0 matches at the very beginning or not at all, which makes this a
  // prefix test.
  EXPECT_EQ(printed(load).rfind("%0 = \"gpu.subgroup_mma_load_matrix\"(", 0), 0u) << printed(load);

  // The adaptor path must report the missing attribute with the same text as the verifier.
  EXPECT_EQ(adaptorError(SubgroupMmaLoadMatrixOpAdaptor(load)),
            "'gpu.subgroup_mma_load_matrix' op requires attribute 'leadDimension'");
}

TEST_F(MatrixOpsTest, AdaptorChecksTheLeadDimensionType) {
  // An i32 attribute is still an IntegerAttr, so the builder takes it as given; the wrong type
  // shows up in verification.
  auto store = SubgroupMmaStoreMatrixOp::create(builder, loc, fragment(), memref(), ValueRange{},
                                                builder.getI32IntegerAttr(32), UnitAttr());
  EXPECT_EQ(firstError(store),
            "'gpu.subgroup_mma_store_matrix' op attribute 'leadDimension' failed to satisfy constraint: index attribute");
  EXPECT_EQ(adaptorError(SubgroupMmaStoreMatrixOpAdaptor(store)),
            "'gpu.subgroup_mma_store_matrix' op attribute 'leadDimension' failed to satisfy constraint: index attribute");
}

TEST_F(MatrixOpsTest, PropertyConversionMessages) {
  struct Case {
    StringRef key;
    Attribute value;
    std::string message;
  };
  // An integer is the wrong class for both the transpose flag and the elementwise kind, so it
  // serves as the bad value for each.
  Attribute number = builder.getI32IntegerAttr(1);
  for (const Case &item : {Case{"leadDimension", builder.getStringAttr("x"),
                                "Invalid attribute `leadDimension` in property conversion: \"x\""},
                           Case{"transpose", number, "Invalid attribute `transpose` in property conversion: 1 : i32"}}) {
    SubgroupMmaLoadMatrixOp::Properties properties;
    auto dictionary = builder.getDictionaryAttr({builder.getNamedAttr(item.key, item.value)});
    // Opened for each row, so that the count of one below covers this conversion alone.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_TRUE(failed(SubgroupMmaLoadMatrixOp::setPropertiesFromAttr(
        properties, dictionary, [&] { return zuvo::emitError(loc); })));
    ASSERT_EQ(capture.getDiagnostics().size(), 1u) << item.key.str();
    EXPECT_EQ(capture.getDiagnostics()[0].message, item.message);
  }
  SubgroupMmaElementwiseOp::Properties elementwise;
  ScopedDiagnosticCapture capture(&context);
  EXPECT_TRUE(failed(SubgroupMmaElementwiseOp::setPropertiesFromAttr(
      elementwise, builder.getDictionaryAttr({builder.getNamedAttr("opType", number)}),
      [&] { return zuvo::emitError(loc); })));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "Invalid attribute `opType` in property conversion: 1 : i32");
}

TEST_F(MatrixOpsTest, ComputeBuildersInferTheAccumulatorType) {
  auto inferred = SubgroupMmaComputeOp::create(builder, loc, matA(), matB(), matC(), UnitAttr(), builder.getUnitAttr());
  ASSERT_TRUE(inferred);
  // The result is 16x32xf32 although A and B hold f16: the type comes from the accumulator and not
  // from the factors.
  EXPECT_EQ(inferred.getRes().getType(), matC().getType());
  EXPECT_FALSE(inferred.getATranspose());
  EXPECT_TRUE(inferred.getBTranspose());
  EXPECT_EQ(firstError(inferred), "");
  // The computation works on fragment values and touches no memory.
  EXPECT_TRUE(effectsOf(inferred).empty());

  inferred.setATranspose(true);
  inferred.setBTranspose(false);
  EXPECT_TRUE(inferred.getATranspose());
  // As on the load, switching the flag off leaves a null attribute in the property record.
  EXPECT_FALSE(inferred.getProperties().b_transpose);

  // The generic inferring builders take the type of operand 2 as well.
  auto generic = SubgroupMmaComputeOp::create(builder, loc, ValueRange{matA(), matB(), matC()},
                                              ArrayRef<NamedAttribute>{});
  EXPECT_EQ(generic.getRes().getType(), matC().getType());
  // Flags set in a property record reach the new operation, while the result type is still
  // inferred from the operands.
  SubgroupMmaComputeOp::Properties flags;
  flags.a_transpose = builder.getUnitAttr();
  auto fromRecord = SubgroupMmaComputeOp::create(builder, loc, ValueRange{matA(), matB(), matC()}, flags);
  EXPECT_TRUE(fromRecord.getATranspose());
  EXPECT_EQ(fromRecord.getRes().getType(), matC().getType());

  // A result type that differs from the accumulator's only in role fails the same-type check.
  auto typed = SubgroupMmaComputeOp::create(builder, loc, matrix({16, 32}, builder.getF32Type(), "AOp"), matA(),
                                            matB(), matC(), UnitAttr(), UnitAttr());
  // Shape and element type agree here, and the role difference between AOp and COp is enough to
  // make two types unequal.
  EXPECT_EQ(firstError(typed), "'gpu.subgroup_mma_compute' op failed to verify that all of {opC, res} have same type");
}

TEST_F(MatrixOpsTest, ComputeInferenceNeedsThreeOperands) {
  SmallVector<Type, 2> types;
  // Operand 2 supplies the type, so two operands must give a failure instead of a read past the
  // end of the range.
  EXPECT_TRUE(failed(SubgroupMmaComputeOp::inferReturnTypes(&context, loc, ValueRange{matA(), matB()}, {}, {}, {},
                                                            types)));
  // The list is sized for the single result before inference fails, so its length says nothing
  // about success; callers must look at the returned status.
  EXPECT_EQ(types.size(), 1u);
  // A death test runs the statement in a child process, so the fixture's module is unaffected. The
  // text is a regular expression, hence the escaped parentheses and dot.
  EXPECT_DEATH(SubgroupMmaComputeOp::create(builder, loc, ValueRange{matA(), matB()}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
}

TEST_F(MatrixOpsTest, ComputeVerifiesRolesBeforeShapes) {
  Type half = builder.getF16Type();
  struct Case {
    MMAMatrixType a, b, c;
    std::string error;
  };
  // In the first row 16x8 times 8x32 gives 16x32, which matches the accumulator. The second row
  // multiplies 16x16 by 16x16, which gives 16x16 and not 16x32. The third row has the same bad
  // shapes with the roles of A and B swapped, and the role message must win.
  const Case cases[] = {
      {matrix({16, 8}, half, "AOp"), matrix({8, 32}, half, "BOp"), matrix({16, 32}, half, "COp"), ""},
      {matrix({16, 16}, half, "AOp"), matrix({16, 16}, half, "BOp"), matrix({16, 32}, half, "COp"),
       "operand shapes do not satisfy matmul constraints"},
      {matrix({16, 16}, half, "BOp"), matrix({16, 16}, half, "AOp"), matrix({16, 32}, half, "COp"),
       "operands must be in the order AOp, BOp, COp"},
      // An unchecked role of another length never matches.
      {matrix({16, 16}, half, "AOpX"), matrix({16, 16}, half, "BOp"), matrix({16, 16}, half, "COp"),
       "operands must be in the order AOp, BOp, COp"},
      // Unchecked fragments of other than two dimensions fail the shape rule instead of being read past their end.
      {matrix({16}, half, "AOp"), matrix({16, 16}, half, "BOp"), matrix({16, 16}, half, "COp"),
       "operand shapes do not satisfy matmul constraints"},
  };
  for (const Case &item : cases) {
    // Operands of the types at hand: the results of constant fragments.
    auto value = [&](MMAMatrixType type) {
      // Creation checks nothing, so this yields a value even for types that would not pass
      // verification. The constants themselves are not verified; firstError below is called on the
      // compute operation.
      return SubgroupMmaConstantMatrixOp::create(builder, loc, type, f16()).getRes();
    };
    auto op = SubgroupMmaComputeOp::create(builder, loc, value(item.a), value(item.b), value(item.c), UnitAttr(),
                                           UnitAttr());
    // The comparison is exact: these messages come without the operation name that the attribute
    // and same-type errors begin with.
    EXPECT_EQ(firstError(op), item.error);
  }
}

TEST_F(MatrixOpsTest, LoadRoleCheck) {
  // The matrix type's own verifier refuses other roles, so only an unchecked type reaches this.
  auto load = SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "DOp"), memref(),
                                              ValueRange{}, leadDimension(32), UnitAttr());
  // The load accepts three roles by name, and this message too carries no operation prefix.
  EXPECT_EQ(firstError(load), "only AOp, BOp and COp can be loaded");
  auto accumulator = SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "COp"),
                                                     memref(), ValueRange{}, leadDimension(32), UnitAttr());
  EXPECT_EQ(firstError(accumulator), "");
}

TEST_F(MatrixOpsTest, ElementwiseKinds) {
  Type type = fragment().getType();
  auto op = SubgroupMmaElementwiseOp::create(builder, loc, type, ValueRange{fragment(), fragment()},
                                             MMAElementwiseOp::AddF);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getOpType(), MMAElementwiseOp::AddF);
  // All arguments form one variadic group, so it starts at 0 and spans both operands.
  EXPECT_EQ(op.getOperandGroupIndexAndLength(0), std::make_pair(0u, 2u));
  EXPECT_EQ(op.getArgsMutable().size(), 2u);
  EXPECT_TRUE(effectsOf(op).empty());
  // Pins the numeric value of TruncF at 14, the last kind in range, since 15 is treated as outside
  // below. Renumbering the enumeration would break this.
  op.setOpType(static_cast<MMAElementwiseOp>(14));
  EXPECT_EQ(op.getOpType(), MMAElementwiseOp::TruncF);
  // The operation still has two arguments after becoming a truncation, so verification does not
  // tie the argument count to the kind.
  EXPECT_EQ(firstError(op), "");

  // A kind outside the enumeration fails verification, so that no verified operation has an
  // empty keyword; the attribute form of the builder stores the attribute as given.
  auto outside = SubgroupMmaElementwiseOp::create(builder, loc, TypeRange{type}, ValueRange{fragment()},
                                                  MMAElementwiseOpAttr::get(&context, static_cast<MMAElementwiseOp>(15)));
  // The getter hands back the stored number even when no enumerator has it, so callers cannot
  // count on a named kind before verification.
  EXPECT_EQ(static_cast<uint32_t>(outside.getOpType()), 15u);
  EXPECT_EQ(firstError(outside), "'gpu.subgroup_mma_elementwise' op attribute 'opType' failed to satisfy constraint: "
                                 "elementwise operation to apply to mma matrix");
  // Such an operation prints in the generic form; one in range prints its keyword.
  EXPECT_NE(printed(outside).find("= \"gpu.subgroup_mma_elementwise\"("), std::string::npos) << printed(outside);
  EXPECT_NE(printed(op).find("= gpu.subgroup_mma_elementwise truncf "), std::string::npos) << printed(op);

  // There are no arguments either, yet the missing attribute is what gets reported.
  auto missing = SubgroupMmaElementwiseOp::create(builder, loc, type, ValueRange{}, MMAElementwiseOpAttr());
  EXPECT_EQ(firstError(missing), "'gpu.subgroup_mma_elementwise' op requires attribute 'opType'");
  EXPECT_EQ(adaptorError(SubgroupMmaElementwiseOpAdaptor(missing)),
            "'gpu.subgroup_mma_elementwise' op requires attribute 'opType'");
  // The adaptors of operations without properties always succeed.
  EXPECT_EQ(adaptorError(SubgroupMmaExtractThreadLocalOpAdaptor(ValueRange{})), "");
}

TEST_F(MatrixOpsTest, ElementwiseKindCheckerDuringParsing) {
  // The checker with a parser-style callback: null passes, a wrong class is reported with the text.
  ScopedDiagnosticCapture capture(&context);
  // The callback supplies the opening of the sentence and the checker appends the rest, which is
  // how the full message below comes together.
  auto emit = [&] { return zuvo::emitError(loc) << "'gpu.subgroup_mma_elementwise' op "; };
  // A null attribute passes because this checker judges the kind of a present attribute; reporting
  // an absent one is left to the separate required-attribute check.
  EXPECT_TRUE(succeeded(attrConstraintMMAElementwiseOp(Attribute(), "opType", emit)));
  EXPECT_TRUE(succeeded(
      attrConstraintMMAElementwiseOp(MMAElementwiseOpAttr::get(&context, MMAElementwiseOp::NegateF), "opType", emit)));
  EXPECT_TRUE(failed(attrConstraintMMAElementwiseOp(builder.getUnitAttr(), "opType", emit)));
  // One diagnostic over all three calls also proves that the two accepted ones emitted nothing.
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "'gpu.subgroup_mma_elementwise' op attribute 'opType' failed to "
                                                 "satisfy constraint: elementwise operation to apply to mma matrix");
}

TEST_F(MatrixOpsTest, ConstantMatrixBuilders) {
  auto constant = SubgroupMmaConstantMatrixOp::create(builder, loc, fragment().getType(), f16());
  ASSERT_TRUE(constant);
  EXPECT_EQ(firstError(constant), "");
  EXPECT_TRUE(effectsOf(constant).empty());
  // The value is f32 while the fragment holds f16, and the mismatch appears in verification, not
  // in the builder.
  auto mismatched = SubgroupMmaConstantMatrixOp::create(builder, loc, TypeRange{fragment().getType()}, f32());
  EXPECT_EQ(firstError(mismatched), "'gpu.subgroup_mma_constant_matrix' op failed to verify that value type matches "
                                    "element type of mma_matrix");
  // Every role is accepted.
  for (StringRef role : {"AOp", "BOp", "COp"})
    EXPECT_EQ(firstError(SubgroupMmaConstantMatrixOp::create(builder, loc, matrix({8, 8}, builder.getF32Type(), role),
                                                             f32())),
              "");
}

TEST_F(MatrixOpsTest, ExtractInfersTheElementType) {
  auto extract = SubgroupMmaExtractThreadLocalOp::create(builder, loc, fragment(), ValueRange{index(0), index(1)});
  ASSERT_TRUE(extract);
  // fragment() is a 16x16 matrix of f16, so the extracted scalar is f16.
  EXPECT_EQ(extract.getRes().getType(), builder.getF16Type());
  EXPECT_EQ(firstError(extract), "");
  // The fragment takes operand 0, leaving the indices at operands 1 and 2.
  EXPECT_EQ(extract.getOperandGroupIndexAndLength(1), std::make_pair(1u, 2u));
  EXPECT_TRUE(effectsOf(extract).empty());

  // Without indices the inference still works, because it needs operand 0 alone.
  auto generic = SubgroupMmaExtractThreadLocalOp::create(builder, loc, ValueRange{fragment()},
                                                         ArrayRef<NamedAttribute>{});
  EXPECT_EQ(generic.getRes().getType(), builder.getF16Type());

  // Built from code, an i32 index is reported at its own operand number.
  auto badIndex = SubgroupMmaExtractThreadLocalOp::create(builder, loc, builder.getF16Type(), fragment(),
                                                          ValueRange{index(0), i32()});
  // The number counts over all operands: the fragment is 0, the valid index 1 and the i32 value 2.
  // A position within the index group would have been 1.
  EXPECT_EQ(firstError(badIndex),
            "'gpu.subgroup_mma_extract_thread_local' op operand #2 must be variadic of index, but got i32");
}

TEST_F(MatrixOpsTest, ExtractInferenceWithoutAFragment) {
  // Operand 0 is not a fragment: inference fails instead of reading an element type.
  SmallVector<Type, 2> types;
  EXPECT_TRUE(failed(SubgroupMmaExtractThreadLocalOp::inferReturnTypes(&context, loc, ValueRange{f16()}, {}, {}, {},
                                                                       types)));
  // As with the compute operation, the list has already grown to one entry when inference fails.
  EXPECT_EQ(types.size(), 1u);
  // An empty operand range must fail too, before operand 0 is looked at; the list still holds its
  // entry from the previous call.
  EXPECT_TRUE(failed(SubgroupMmaExtractThreadLocalOp::inferReturnTypes(&context, loc, ValueRange{}, {}, {}, {},
                                                                       types)));

  // The typed builder hands the failure to the framework's report; the generic one stops with
  // its own message.
  EXPECT_DEATH(SubgroupMmaExtractThreadLocalOp::create(builder, loc, f16(), ValueRange{}),
               "Failed to infer result type\\(s\\):\n\"gpu.subgroup_mma_extract_thread_local\"\\(f16\\) -> \\( \\?\\?\\? \\)");
  // This overload takes raw attributes, and the one below takes a property record; both must stop
  // with the same short message, without the operand types that the typed builder prints.
  EXPECT_DEATH(SubgroupMmaExtractThreadLocalOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
  EXPECT_DEATH(SubgroupMmaExtractThreadLocalOp::create(builder, loc, ValueRange{}, EmptyProperties{}),
               "Failed to infer result type\\(s\\)\\.");
}

TEST_F(MatrixOpsTest, InsertBuilders) {
  // The shape and role differ on purpose from the 16x16 COp fragment that is written into.
  Type other = matrix({32, 8}, builder.getF16Type(), "AOp");
  auto insert = SubgroupMmaInsertThreadLocalOp::create(builder, loc, other, f16(), fragment(), ValueRange{index(0)});
  ASSERT_TRUE(insert);
  // Verification accepts a result type other than the fragment's, and a single index for a
  // two-dimensional fragment. Code that relies on equal types must check for them itself.
  EXPECT_EQ(firstError(insert), "");
  // The scalar is operand 0 and the fragment operand 1, so the indices begin at 2.
  EXPECT_EQ(insert.getOperandGroupIndexAndLength(2), std::make_pair(2u, 1u));
  EXPECT_EQ(insert.getIndicesMutable().size(), 1u);
  // Result and fragment both hold f16 here, so the f32 scalar is what fails.
  auto mismatched = SubgroupMmaInsertThreadLocalOp::create(builder, loc, TypeRange{other}, f32(), fragment(),
                                                           ValueRange{});
  EXPECT_EQ(firstError(mismatched), "'gpu.subgroup_mma_insert_thread_local' op failed to verify that value type "
                                    "matches element type of mma_matrix");
}

TEST_F(MatrixOpsTest, BytecodeNeedsTheRequiredProperties) {
  // Written with every property, the operations read back with them, at versions 5 and 6.
  SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "AOp"), memref(),
                                  ValueRange{index(0)}, leadDimension(8), builder.getUnitAttr());
  // Created after the load, so it follows the load in the block; the reading code below depends on
  // that order.
  SubgroupMmaElementwiseOp::create(builder, loc, fragment().getType(), ValueRange{fragment()},
                                   MMAElementwiseOp::NegateS);
  // Writes the fixture's module at the given version and appends to bytes. The diagnostics replace
  // the contents of errors, so a later comparison sees the messages of the latest write alone.
  auto write = [&](int64_t version, std::string &bytes) {
    raw_string_ostream os(bytes);
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result =
        writeBytecodeToFile(*module, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version));
    errors.clear();
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) errors.push_back(diag.message);
    return result;
  };
  for (int64_t version : {5, 6}) {
    // A fresh buffer for each version, since the stream appends to the string it is given.
    std::string bytes;
    ASSERT_TRUE(succeeded(write(version, bytes))) << version;
    // The reader uses the fixture's own context, so attributes read back are uniqued with the ones
    // built here and compare equal directly.
    ParserConfig config(&context);
    OwningOpRef<ModuleOp> back = readBytecodeFile(bytes, config);
    ASSERT_TRUE(back) << version;
    Block &entry = back->getBody()->front().getRegion(0).front();
    // The builder started at the front of the entry block, so the load comes first and the
    // elementwise operation is its next node.
    auto readLoad = cast<SubgroupMmaLoadMatrixOp>(&entry.front());
    EXPECT_EQ(readLoad.getLeadDimensionAttr(), leadDimension(8));
    EXPECT_TRUE(readLoad.getTranspose());
    EXPECT_EQ(cast<SubgroupMmaElementwiseOp>(readLoad->getNextNode()).getOpType(), MMAElementwiseOp::NegateS);
  }

  // A required property that is missing (unverified IR) is refused by the writer.
  struct Case {
    // Kept as a pointer because the loop below erases the operation after its check.
    Operation *op;
    std::string message;
  };
  auto unsetLoad = SubgroupMmaLoadMatrixOp::create(builder, loc, matrix({16, 16}, builder.getF16Type(), "AOp"),
                                                   memref(), ValueRange{}, IntegerAttr(), UnitAttr());
  // Both incomplete operations are in the module before the first write, the load ahead of the
  // elementwise one.
  auto unsetKind = SubgroupMmaElementwiseOp::create(builder, loc, fragment().getType(), ValueRange{},
                                                    MMAElementwiseOpAttr());
  for (const Case &item :
       {Case{unsetLoad, "cannot write bytecode: the properties of 'gpu.subgroup_mma_load_matrix' lack an attribute "
                        "they require"},
        Case{unsetKind, "cannot write bytecode: the properties of 'gpu.subgroup_mma_elementwise' lack an attribute "
                        "they require"}}) {
    std::string bytes;
    EXPECT_TRUE(failed(write(6, bytes)));
    // The whole list is compared: on the first pass two operations are incomplete, but the writer
    // reports the load and nothing more.
    EXPECT_EQ(errors, std::vector<std::string>{item.message});
    // Erasing the reported operation lets the next write get as far as the following incomplete
    // one.
    item.op->erase();
  }
}

TEST_F(MatrixOpsTest, EmptyPropertiesHooks) {
  EmptyProperties properties;
  ScopedDiagnosticCapture capture(&context);
  // The qualified name is needed inside the body, because the unqualified one would refer to this
  // local variable.
  auto emitError = [&] { return zuvo::emitError(loc); };
  // Unknown keys are accepted, as there is no property to match them against.
  EXPECT_TRUE(succeeded(SubgroupMmaConstantMatrixOp::setPropertiesFromAttr(
      properties, builder.getDictionaryAttr({builder.getNamedAttr("x", builder.getUnitAttr())}), emitError)));
  EXPECT_TRUE(failed(SubgroupMmaInsertThreadLocalOp::setPropertiesFromAttr(properties, builder.getUnitAttr(), emitError)));
  // The count covers both calls above, so the accepted dictionary produced no diagnostic.
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message, "expected DictionaryAttr to set properties");
  EXPECT_FALSE(SubgroupMmaExtractThreadLocalOp::getPropertiesAsAttr(&context, properties));
  // An empty optional means that the name is not an inherent attribute at all, which differs from
  // a known attribute with a null value.
  EXPECT_FALSE(SubgroupMmaExtractThreadLocalOp::getInherentAttr(&context, properties, "x").has_value());
}

TEST_F(MatrixOpsTest, MatrixElementMemRefChecker) {
  Type half = builder.getF16Type();
  struct Case {
    Type type;
    bool accepted;
  };
  // The accepted rows hold f16, i8, i32 or f64, or a one-dimensional vector of f16. The refused
  // rows change one thing at a time: a two-dimensional vector, i16 inside a vector or alone,
  // unsigned i8, index, an unranked memref, and a plain scalar.
  const Case cases[] = {
      {MemRefType::get({16, 16}, half), true},
      {MemRefType::get({16, 16}, builder.getIntegerType(8)), true},
      {MemRefType::get({16, 16}, builder.getI32Type()), true},
      {MemRefType::get({16, 16}, builder.getF64Type()), true},
      {MemRefType::get({16, 16}, VectorType::get({4}, half)), true},
      {MemRefType::get({16, 16}, VectorType::get({2, 2}, half)), false},
      {MemRefType::get({16, 16}, VectorType::get({4}, builder.getIntegerType(16))), false},
      {MemRefType::get({16, 16}, builder.getIntegerType(16)), false},
      {MemRefType::get({16, 16}, builder.getIntegerType(8, /*isSigned=*/false)), false},
      {MemRefType::get({16, 16}, builder.getIndexType()), false},
      {UnrankedMemRefType::get(half), false},
      {half, false},
  };
  // Serves as the anchor for diagnostics; the checked type comes from the table and not from this
  // operation.
  Operation *op = SubgroupMmaConstantMatrixOp::create(builder, loc, fragment().getType(), f16());
  for (const Case &item : cases) {
    ScopedDiagnosticCapture capture(&context);
    EXPECT_EQ(succeeded(typeConstraintMatrixElementMemRef(op, item.type, "operand", 1)), item.accepted) << text(item.type);
    // A refusal must emit exactly one diagnostic and an acceptance none, so callers need not add a
    // message of their own.
    EXPECT_EQ(capture.getDiagnostics().size(), item.accepted ? 0u : 1u);
  }
}

TEST_F(MatrixOpsTest, FragmentCheckers) {
  Operation *op = SubgroupMmaConstantMatrixOp::create(builder, loc, fragment().getType(), f16());
  // Signed on purpose: the fragment checkers accept si8, while the memref checker above is shown
  // refusing unsigned i8.
  auto si8 = builder.getIntegerType(8, /*isSigned=*/true);
  struct Case {
    Type type;
    bool anyFragment, int8OrFloat;
  };
  // The i32 row separates the two checkers: it is a valid fragment but neither 8-bit nor floating
  // point. The last row is no fragment, so both refuse it.
  const Case cases[] = {
      {matrix({16, 16}, si8, "AOp"), true, true},
      {matrix({16, 16}, builder.getF64Type(), "BOp"), true, true},
      {matrix({16, 16}, builder.getI32Type(), "AOp"), true, false},
      {builder.getF16Type(), false, false},
  };
  for (const Case &item : cases) {
    // Keeps the errors of the expected refusals out of the test output; their number is not
    // checked here.
    ScopedDiagnosticCapture capture(&context);
    EXPECT_EQ(succeeded(typeConstraintMMAMatrix(op, item.type, "result", 0)), item.anyFragment) << text(item.type);
    EXPECT_EQ(succeeded(typeConstraintMMAMatrixOfInt8OrFloat(op, item.type, "operand", 0)), item.int8OrFloat)
        << text(item.type);
  }
  ScopedDiagnosticCapture capture(&context);
  // The kind and number are printed as passed in: #3 appears although the anchor operation was
  // built with one operand. Callers must supply the right position themselves.
  EXPECT_TRUE(failed(typeConstraintMMAMatrix(op, builder.getF16Type(), "operand", 3)));
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics()[0].message,
            "'gpu.subgroup_mma_constant_matrix' op operand #3 must be MMAMatrix type, but got f16");
}

} // namespace
} // namespace zuvo::gpu::kerneltest
