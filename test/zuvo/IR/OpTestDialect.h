#ifndef ZUVO_TEST_IR_OPTESTDIALECT_H
#define ZUVO_TEST_IR_OPTESTDIALECT_H

// A small dialect of hand-written operations for the tests of the operation layer: one operation
// per trait, a few structural operations (regions, terminators, symbols), an operation with a
// properties record laid out as generated code lays it out, and a test interface.

#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/ZUVOContext.h"

#include <string>
#include <vector>

namespace zuvo::test {

//===----------------------------------------------------------------------===//
// An operation interface
//===----------------------------------------------------------------------===//

namespace detail {
struct ValueInterfaceTraits {
  struct Concept {
    int (*getValue)(const Concept *impl, Operation *op);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{[](const Concept *, Operation *op) { return cast<ConcreteOp>(op).getValue(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{[](const Concept *impl, Operation *op) {
      return static_cast<const ConcreteModel *>(impl)->getValue(op);
    }} {}
  };
  /// A default method every implementing class inherits.
  template <typename ConcreteOp> struct Trait {
    int getValueTwice() { return 2 * static_cast<ConcreteOp *>(this)->getValue(); }
  };
};
} // namespace detail

/// An interface answering one number per operation.
class ValueInterface : public OpInterface<ValueInterface, detail::ValueInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  int getValue() const { return conceptImpl->getValue(conceptImpl, getOperation()); }
};

//===----------------------------------------------------------------------===//
// Operations with one trait each (for the trait verifier table)
//===----------------------------------------------------------------------===//

#define ZUVO_TEST_OP(CLASS, NAME, ...)                                                                             \
  class CLASS : public Op<CLASS, __VA_ARGS__> {                                                                    \
  public:                                                                                                          \
    using Op::Op;                                                                                                  \
    static StringRef getOperationName() { return NAME; }                                                          \
    static void build(OpBuilder &, OperationState &) {}                                                            \
  };

ZUVO_TEST_OP(ZeroOperandsOp, "test.zero_operands", OpTrait::ZeroOperands)
ZUVO_TEST_OP(OneOperandOp, "test.one_operand", OpTrait::OneOperand)
ZUVO_TEST_OP(TwoOperandsOp, "test.two_operands", OpTrait::NOperands<2>::Impl)
ZUVO_TEST_OP(AtLeastTwoOperandsOp, "test.at_least_two_operands", OpTrait::AtLeastNOperands<2>::Impl)
ZUVO_TEST_OP(ZeroResultsOp, "test.zero_results", OpTrait::ZeroResults)
ZUVO_TEST_OP(OneResultOp, "test.one_result", OpTrait::OneResult, OpTrait::OneTypedResult<IntegerType>::Impl)
ZUVO_TEST_OP(TwoResultsOp, "test.two_results", OpTrait::NResults<2>::Impl)
ZUVO_TEST_OP(AtLeastOneResultOp, "test.at_least_one_result", OpTrait::AtLeastNResults<1>::Impl)
ZUVO_TEST_OP(ZeroRegionsOp, "test.zero_regions", OpTrait::ZeroRegions)
ZUVO_TEST_OP(OneRegionOp, "test.one_region", OpTrait::OneRegion)
ZUVO_TEST_OP(TwoRegionsOp, "test.two_regions", OpTrait::NRegions<2>::Impl)
ZUVO_TEST_OP(AtLeastOneRegionOp, "test.at_least_one_region", OpTrait::AtLeastNRegions<1>::Impl)
ZUVO_TEST_OP(ZeroSuccessorsOp, "test.zero_successors", OpTrait::ZeroSuccessors)
ZUVO_TEST_OP(OneSuccessorOp, "test.one_successor", OpTrait::OneSuccessor, OpTrait::IsTerminator)
ZUVO_TEST_OP(TwoSuccessorsOp, "test.two_successors", OpTrait::NSuccessors<2>::Impl, OpTrait::IsTerminator)
ZUVO_TEST_OP(SameTypeOp, "test.same_type", OpTrait::SameOperandsAndResultType)
ZUVO_TEST_OP(NoRegionArgsOp, "test.no_region_args", OpTrait::NoRegionArguments, OpTrait::NoTerminator)
ZUVO_TEST_OP(SingleBlockOp, "test.single_block", OpTrait::SingleBlock)
ZUVO_TEST_OP(ElementwiseOp, "test.elementwise", OpTrait::Elementwise)

// Structure.
ZUVO_TEST_OP(TerminatorOp, "test.terminator", OpTrait::ZeroSuccessors, OpTrait::IsTerminator)
ZUVO_TEST_OP(RegionOp, "test.region_op", OpTrait::VariadicRegions, OpTrait::VariadicOperands, OpTrait::VariadicResults)
ZUVO_TEST_OP(GraphOp, "test.graph", OpTrait::OneRegion, OpTrait::NoTerminator, OpTrait::HasOnlyGraphRegion)
ZUVO_TEST_OP(NoTerminatorOp, "test.no_terminator", OpTrait::VariadicRegions, OpTrait::NoTerminator)
ZUVO_TEST_OP(IsolatedOp, "test.isolated", OpTrait::OneRegion, OpTrait::NoTerminator, OpTrait::IsIsolatedFromAbove)
ZUVO_TEST_OP(ChildOp, "test.child", OpTrait::HasParent<RegionOp>::Impl)
ZUVO_TEST_OP(ChildOfEitherOp, "test.child_of_either", OpTrait::HasParent<RegionOp, IsolatedOp>::Impl)
ZUVO_TEST_OP(ConstantOp, "test.constant", OpTrait::ZeroOperands, OpTrait::OneResult, OpTrait::ConstantLike)
ZUVO_TEST_OP(SymbolTableOp, "test.symbol_table", OpTrait::OneRegion, OpTrait::NoTerminator, OpTrait::SingleBlock,
             OpTrait::SymbolTable)
ZUVO_TEST_OP(SymbolOp, "test.symbol", OpTrait::ZeroOperands, OpTrait::ZeroResults)
ZUVO_TEST_OP(YieldOp, "test.yield", OpTrait::ZeroResults, OpTrait::IsTerminator)
ZUVO_TEST_OP(ImplicitTerminatorOp, "test.implicit_terminator", OpTrait::OneRegion,
             OpTrait::SingleBlockImplicitTerminator<YieldOp>::Impl)
ZUVO_TEST_OP(ResultSegmentsOp, "test.result_segments", OpTrait::AttrSizedResultSegments)

#undef ZUVO_TEST_OP

/// Folds to its "value" attribute.
class FoldableConstantOp : public Op<FoldableConstantOp, OpTrait::ZeroOperands, OpTrait::OneResult, OpTrait::ConstantLike> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.foldable_constant"; }
  OpFoldResult fold(FoldAdaptor) { return getOperation()->getAttr("value"); }
};

/// Folds `x + 0` to `x` and two constants to their sum (integers of the same type).
class AddOp : public Op<AddOp, OpTrait::NOperands<2>::Impl, OpTrait::OneResult, OpTrait::IsCommutative> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.add"; }
  OpFoldResult fold(FoldAdaptor adaptor);
};

/// Implements the value interface itself: answers its "value" attribute.
class ValueOp : public Op<ValueOp, OpTrait::ZeroOperands, ValueInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.value"; }
  int getValue();
};

/// Gets the value interface through an external model, attached by a test.
class ExternalValueOp : public Op<ExternalValueOp, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.external_value"; }
};
/// Promised the value interface, never given it.
class PromisedValueOp : public Op<PromisedValueOp, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.promised_value"; }
};

/// A symbol through the symbol interface; "test.optional_symbol" may go without a name.
class NamedSymbolOp : public Op<NamedSymbolOp, OpTrait::ZeroOperands, SymbolOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.named_symbol"; }
};
class OptionalSymbolOp : public Op<OptionalSymbolOp, OpTrait::ZeroOperands, SymbolOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.optional_symbol"; }
  bool isOptionalSymbol() { return true; }
  bool isDeclaration() { return true; }
};

/// Its build turns the state into one of "test.zero_operands".
class RenamingOp : public Op<RenamingOp, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.renaming"; }
  static void build(OpBuilder &, OperationState &state) {
    state.name = OperationName("test.zero_operands", state.getContext());
  }
};

/// Refers to a symbol through its discardable "ref" attribute, checked against the symbol table.
class SymbolUserOp : public Op<SymbolUserOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, SymbolUserOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.symbol_user"; }
  LogicalResult verifySymbolUses(SymbolTableCollection &symbolTable);
};

/// Records the order of its checks in `log()`: a trait before and after the generated
/// invariants, `verify`, and `verifyRegions`.
template <typename ConcreteType> class FirstLoggingTrait : public OpTrait::TraitBase<ConcreteType, FirstLoggingTrait> {
public:
  static LogicalResult verifyTrait(Operation *op);
};
template <typename ConcreteType> class SecondLoggingTrait : public OpTrait::TraitBase<ConcreteType, SecondLoggingTrait> {
public:
  static LogicalResult verifyTrait(Operation *op);
  static LogicalResult verifyRegionTrait(Operation *op);
};
class OrderedOp : public Op<OrderedOp, FirstLoggingTrait, OpTrait::OpInvariants, SecondLoggingTrait,
                            OpTrait::VariadicRegions, OpTrait::NoTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.ordered"; }
  static std::vector<std::string> &log();
  /// Appends "<what>:<tag>" to the log, where the tag is the op's "tag" attribute; fails when the
  /// op's "fail" attribute names `what`.
  static LogicalResult record(Operation *op, StringRef what);
  LogicalResult verifyInvariantsImpl() { return record(getOperation(), "invariants"); }
  LogicalResult verify() { return record(getOperation(), "verify"); }
  LogicalResult verifyRegions() { return record(getOperation(), "regions"); }
};
template <typename ConcreteType> LogicalResult FirstLoggingTrait<ConcreteType>::verifyTrait(Operation *op) {
  return OrderedOp::record(op, "first");
}
template <typename ConcreteType> LogicalResult SecondLoggingTrait<ConcreteType>::verifyTrait(Operation *op) {
  return OrderedOp::record(op, "second");
}
template <typename ConcreteType> LogicalResult SecondLoggingTrait<ConcreteType>::verifyRegionTrait(Operation *op) {
  return OrderedOp::record(op, "second-region");
}

//===----------------------------------------------------------------------===//
// An operation with a properties record
//===----------------------------------------------------------------------===//

/// "test.props": inherent attributes "count" (IntegerAttr, default 7), "label" (StringAttr) and
/// "tag" (any attribute), then two operand segments, following the generated record layout.
class PropsOp : public Op<PropsOp, OpTrait::AttrSizedOperandSegments, OpTrait::OpInvariants> {
public:
  using Op::Op;
  struct Properties {
    IntegerAttr count;
    StringAttr label;
    Attribute tag;
    int32_t operandSegmentSizes[2] = {0, 0};
    friend bool operator==(const Properties &a, const Properties &b);
  };

  static StringRef getOperationName() { return "test.props"; }
  static ArrayRef<StringRef> getAttributeNames();

  static LogicalResult setPropertiesFromAttr(Properties &props, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError);
  static Attribute getPropertiesAsAttr(ZUVOContext *context, const Properties &props);
  static hash_code computePropertiesHash(const Properties &props);
  static std::optional<Attribute> getInherentAttr(ZUVOContext *context, const Properties &props, StringRef name);
  static void setInherentAttr(Properties &props, StringRef name, Attribute value);
  static void populateInherentAttrs(ZUVOContext *context, const Properties &props, NamedAttrList &attrs);
  static LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                           function_ref<InFlightDiagnostic()> emitError);
  static void populateDefaultProperties(OperationName opName, Properties &props);

  static void build(OpBuilder &builder, OperationState &state, ValueRange first, ValueRange second, int64_t count);

  OperandRange getFirst();
  OperandRange getSecond();
  MutableOperandRange getFirstMutable();
  MutableOperandRange getSecondMutable();

  LogicalResult verifyInvariantsImpl();
};

//===----------------------------------------------------------------------===//
// The dialect
//===----------------------------------------------------------------------===//

class TestDialect : public Dialect {
public:
  explicit TestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test"; }
  /// Rejects a discardable "test.bad" attribute.
  LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute) override;
};

/// A context with the test dialect loaded and unregistered operations allowed.
struct TestContext {
  TestContext();
  ZUVOContext context;
  ScopedDiagnosticCapture diagnostics{&context};
  Location loc;

  /// Creates a detached operation named `name`.
  Operation *create(StringRef name, ValueRange operands = {}, TypeRange types = {}, unsigned numRegions = 0,
                    ArrayRef<Block *> successors = {}, ArrayRef<NamedAttribute> attrs = {});
  IntegerType i32() { return IntegerType::get(&context, 32); }
  IntegerType i64() { return IntegerType::get(&context, 64); }
  /// The error messages captured since the last call, then clears them.
  std::vector<std::string> takeErrors();
};

} // namespace zuvo::test

#endif // ZUVO_TEST_IR_OPTESTDIALECT_H
