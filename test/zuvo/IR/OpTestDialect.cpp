/*
 * Supplies the behaviour behind the test operations: folding, symbol checks, a log of hook calls,
 * and one operation whose attributes live in a typed record. That record, PropsOp::Properties, is
 * the shared state of its hooks: build fills it, the dictionary hooks convert it both ways, and
 * the operand accessors read its segment sizes to split one flat operand list into two groups. The
 * dialect constructor registers the operations, which has to happen before TestContext can create
 * them by name. TestContext then builds operations from loose parts and hands out the errors
 * captured so far.
 */
#include "OpTestDialect.h"

#include "zuvo/IR/Diagnostics.h"

namespace zuvo::test {

// The adaptor gives a constant attribute for an operand whose value is known and null otherwise,
// hence the null-tolerant casts. Constants 2 and 3 of one type fold to 5, x + 0 folds to the
// existing value x, and an empty result means nothing was folded.
OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  auto lhs = dyn_cast_or_null<IntegerAttr>(adaptor.getOperand(0));
  auto rhs = dyn_cast_or_null<IntegerAttr>(adaptor.getOperand(1));
  // Tested before the constant case because it needs nothing known about the left side. It also
  // wins when both are constant: 5 + 0 gives back the operand itself, not a new attribute. The
  // mirrored 0 + x with unknown x is not folded.
  if (rhs && rhs.getInt() == 0) return getOperation()->getOperand(0);
  if (lhs && rhs && lhs.getType() == rhs.getType()) return IntegerAttr::get(lhs.getType(), lhs.getInt() + rhs.getInt());
  return OpFoldResult();
}

int ValueOp::getValue() {
  auto value = getOperation()->getAttrOfType<IntegerAttr>("value");
  // A missing attribute and one of another kind both give -1, which callers cannot tell apart from
  // a stored -1.
  return value ? int(value.getInt()) : -1;
}

LogicalResult SymbolUserOp::verifySymbolUses(SymbolTableCollection &symbolTable) {
  auto ref = getOperation()->getAttrOfType<SymbolRefAttr>("ref");
  if (!ref) return emitOpError("requires a 'ref' symbol reference");
  // The search starts at the parent, so a symbol table held by this operation itself would not be
  // used to resolve its reference.
  Operation *table = zuvo::SymbolTable::getNearestSymbolTable(getOperation()->getParentOp());
  // The null test has to come first, since lookupSymbolIn needs a table. Lookups go through the
  // collection passed in, so that the caller's tables are reused. The message names just the root:
  // an unresolved @a::@b is reported as 'a'.
  if (!table || !symbolTable.lookupSymbolIn(table, ref))
    return emitOpError() << "refers to an unknown symbol '" << ref.getRootReference().getValue() << "'";
  return success();
}

std::vector<std::string> &OrderedOp::log() {
  // One list for the whole process, created on first use and shared by all contexts. The reference
  // lets a test clear entries left by an earlier one.
  static std::vector<std::string> entries;
  return entries;
}

LogicalResult OrderedOp::record(Operation *op, StringRef what) {
  auto tag = op->getAttrOfType<StringAttr>("tag");
  // Logged before the failure check, so a step that fails still shows up in the order. A step "x"
  // on an operation tagged "a" is written as "x:a", and as "x:?" without a tag.
  log().push_back(what.str() + ":" + (tag ? tag.getValue().str() : std::string("?")));
  auto fail = op->getAttrOfType<StringAttr>("fail");
  // The 'fail' attribute names the one step that should fail; calls for other steps succeed.
  if (fail && fail.getValue() == what) return op->emitOpError() << what << " failed";
  return success();
}

//===----------------------------------------------------------------------===//
// PropsOp: the record and its hooks, written the way generated code writes them
//===----------------------------------------------------------------------===//

bool operator==(const PropsOp::Properties &a, const PropsOp::Properties &b) {
  // Attributes are uniqued, so comparing handles compares contents. The fields compared here must
  // match those in computePropertiesHash, or equal records could hash differently.
  return a.count == b.count && a.label == b.label && a.tag == b.tag &&
         a.operandSegmentSizes[0] == b.operandSegmentSizes[0] && a.operandSegmentSizes[1] == b.operandSegmentSizes[1];
}

ArrayRef<StringRef> PropsOp::getAttributeNames() {
  // Static because the returned ArrayRef does not own its elements; a local array would be gone
  // when the caller reads it.
  static const StringRef names[] = {"count", "label", "tag", "operandSegmentSizes"};
  return names;
}

// Keys missing from the dictionary leave their fields as they were. Fields are stored one by one,
// so a wrong kind of 'label' returns failure with 'count' already replaced.
LogicalResult PropsOp::setPropertiesFromAttr(Properties &props, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError) {
  auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dict) {
    if (emitError) emitError() << "expected DictionaryAttr to set properties";
    return failure();
  }
  if (Attribute value = dict.get("count")) {
    auto typed = dyn_cast<IntegerAttr>(value);
    if (!typed) {
      if (emitError) emitError() << "Invalid attribute `count` in property conversion: " << value;
      return failure();
    }
    props.count = typed;
  }
  if (Attribute value = dict.get("label")) {
    auto typed = dyn_cast<StringAttr>(value);
    if (!typed) {
      if (emitError) emitError() << "Invalid attribute `label` in property conversion: " << value;
      return failure();
    }
    props.label = typed;
  }
  // Any kind of attribute is accepted as a tag, so there is no cast that could fail.
  if (Attribute value = dict.get("tag")) props.tag = value;
  Attribute sizes = dict.get("operandSegmentSizes");
  // The second spelling is consulted only when the first is absent; with both present,
  // operandSegmentSizes wins.
  if (!sizes) sizes = dict.get("operand_segment_sizes");
  if (!sizes) return success();
  return convertFromAttribute(props.operandSegmentSizes, sizes, [&]() -> InFlightDiagnostic {
    InFlightDiagnostic diag = emitError();
    diag << "for `operandSegmentSizes`: ";
    return diag;
  });
}

Attribute PropsOp::getPropertiesAsAttr(ZUVOContext *context, const Properties &props) {
  NamedAttrList attrs;
  // Shares the code that lists the inherent attributes, so unset fields are left out of the
  // dictionary and setPropertiesFromAttr can read the result back.
  populateInherentAttrs(context, props, attrs);
  return attrs.getDictionary(context);
}

hash_code PropsOp::computePropertiesHash(const Properties &props) {
  return hash_combine(props.count, props.label, props.tag,
                      hash_combine_range(std::begin(props.operandSegmentSizes), std::end(props.operandSegmentSizes)));
}

// Two kinds of nothing are kept apart: nullopt means the name is not an inherent attribute, while
// an optional holding a null attribute means a known field that is unset. The sizes are plain
// integers in the record, so their attribute is made on request.
std::optional<Attribute> PropsOp::getInherentAttr(ZUVOContext *context, const Properties &props, StringRef name) {
  if (name == "count") return props.count;
  if (name == "label") return props.label;
  if (name == "tag") return props.tag;
  if (name == "operandSegmentSizes" || name == "operand_segment_sizes")
    return DenseI32ArrayAttr::get(context, props.operandSegmentSizes);
  return std::nullopt;
}

void PropsOp::setInherentAttr(Properties &props, StringRef name, Attribute value) {
  if (name == "count") {
    // A null value or one of the wrong kind clears the field, without a diagnostic.
    props.count = dyn_cast_or_null<IntegerAttr>(value);
  } else if (name == "label") {
    props.label = dyn_cast_or_null<StringAttr>(value);
  } else if (name == "tag") {
    props.tag = value;
  } else if (name == "operandSegmentSizes" || name == "operand_segment_sizes") {
    auto sizes = dyn_cast_or_null<DenseI32ArrayAttr>(value);
    // The sizes are copied only from an array of exactly two entries; with anything else the old
    // split stays, since there is no unset state for it.
    if (sizes && sizes.size() == 2) std::copy(sizes.begin(), sizes.end(), props.operandSegmentSizes);
  }
}

void PropsOp::populateInherentAttrs(ZUVOContext *context, const Properties &props, NamedAttrList &attrs) {
  if (props.count) attrs.append("count", props.count);
  if (props.label) attrs.append("label", props.label);
  if (props.tag) attrs.append("tag", props.tag);
  // Added even when both sizes are zero, unlike the fields above, which are skipped when null.
  attrs.append("operandSegmentSizes", DenseI32ArrayAttr::get(context, props.operandSegmentSizes));
}

LogicalResult PropsOp::verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                                           function_ref<InFlightDiagnostic()> emitError) {
  // An absent count passes, because populateDefaultProperties can supply it. The check works on
  // the loose attribute list, before any typed record is involved.
  if (Attribute count = attrs.get("count"); count && !isa<IntegerAttr>(count)) {
    if (emitError) emitError() << "attribute 'count' failed to satisfy constraint: integer attribute";
    return failure();
  }
  return success();
}

void PropsOp::populateDefaultProperties(OperationName opName, Properties &props) {
  // Fills in 7 as an i64 only where no count is set, so a value given by the creator is kept.
  if (!props.count) props.count = IntegerAttr::get(IntegerType::get(opName.getContext(), 64), 7);
}

// The order of the two addOperands calls must agree with the sizes: two operands in first and one
// in second give sizes {2, 1}, with positions 0 and 1 in the first group and 2 in the second. The
// label stays unset, and verifyInvariantsImpl rejects the operation until someone sets it.
void PropsOp::build(OpBuilder &builder, OperationState &state, ValueRange first, ValueRange second, int64_t count) {
  state.addOperands(first);
  state.addOperands(second);
  Properties &props = state.getOrAddProperties<Properties>();
  props.count = builder.getI64IntegerAttr(count);
  props.operandSegmentSizes[0] = int32_t(first.size());
  props.operandSegmentSizes[1] = int32_t(second.size());
}

OperandRange PropsOp::getFirst() {
  return getOperation()->getOperands().slice(0, size_t(getProperties().operandSegmentSizes[0]));
}

OperandRange PropsOp::getSecond() {
  auto &sizes = getProperties().operandSegmentSizes;
  // The arguments are a start and a length, not a start and an end: with sizes {2, 1} this is the
  // one operand at position 2.
  return getOperation()->getOperands().slice(size_t(sizes[0]), size_t(sizes[1]));
}

MutableOperandRange PropsOp::getFirstMutable() {
  auto &sizes = getProperties().operandSegmentSizes;
  NamedAttribute segment(StringAttr::get(getContext(), "operandSegmentSizes"), DenseI32ArrayAttr::get(getContext(), sizes));
  // Ties the range to entry 0 of the sizes attribute, so that a change in the length of the range
  // can be carried over to the recorded split. Without it, adding an operand would leave the sizes
  // stale.
  MutableOperandRange::OperandSegment group(0u, segment);
  return MutableOperandRange(getOperation(), 0, unsigned(sizes[0]), group);
}

MutableOperandRange PropsOp::getSecondMutable() {
  auto &sizes = getProperties().operandSegmentSizes;
  NamedAttribute segment(StringAttr::get(getContext(), "operandSegmentSizes"), DenseI32ArrayAttr::get(getContext(), sizes));
  // The entry index is 1 here and must match the group whose start and length are passed below.
  MutableOperandRange::OperandSegment group(1u, segment);
  return MutableOperandRange(getOperation(), unsigned(sizes[0]), unsigned(sizes[1]), group);
}

LogicalResult PropsOp::verifyInvariantsImpl() {
  if (!getProperties().label) return emitOpError("requires attribute 'label'");
  return success();
}

//===----------------------------------------------------------------------===//
// The dialect and the test context
//===----------------------------------------------------------------------===//

TestDialect::TestDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  addOperations<ZeroOperandsOp, OneOperandOp, TwoOperandsOp, AtLeastTwoOperandsOp, ZeroResultsOp, OneResultOp,
                TwoResultsOp, AtLeastOneResultOp, ZeroRegionsOp, OneRegionOp, TwoRegionsOp, AtLeastOneRegionOp,
                ZeroSuccessorsOp, OneSuccessorOp, TwoSuccessorsOp, SameTypeOp, NoRegionArgsOp, SingleBlockOp,
                ElementwiseOp, TerminatorOp, RegionOp, GraphOp, NoTerminatorOp, IsolatedOp, ChildOp, ChildOfEitherOp,
                ConstantOp, SymbolTableOp, SymbolOp, FoldableConstantOp, AddOp, ValueOp, ExternalValueOp,
                PromisedValueOp, SymbolUserOp, OrderedOp, RenamingOp, NamedSymbolOp, OptionalSymbolOp, YieldOp, ImplicitTerminatorOp, ResultSegmentsOp,
                PropsOp>();
  // Only announces the interface; the model has to be attached separately. PromisedValueOp thus
  // covers the state between promise and attachment.
  declarePromisedInterface<ValueInterface, PromisedValueOp>();
}

LogicalResult TestDialect::verifyOperationAttribute(Operation *op, NamedAttribute attribute) {
  // The returned diagnostic converts to failure, so verification of an operation carrying this
  // attribute fails whatever the attribute's value is.
  if (attribute.getName().getValue() == "test.bad") return op->emitError("the attribute 'test.bad' is rejected");
  return success();
}

// The location is made from the context, so the class must declare context before loc.
TestContext::TestContext() : loc(UnknownLoc::get(&context)) {
  context.getOrLoadDialect<TestDialect>();
  // Lets create take operation names from dialects that are not loaded, for tests of unregistered
  // operations.
  context.allowUnregisteredDialects();
}

Operation *TestContext::create(StringRef name, ValueRange operands, TypeRange types, unsigned numRegions,
                               ArrayRef<Block *> successors, ArrayRef<NamedAttribute> attrs) {
  OperationState state(loc, name);
  state.addOperands(operands);
  state.addTypes(types);
  state.addSuccessors(successors);
  state.addAttributes(attrs);
  // Each added region starts out empty; blocks are for the caller to fill in.
  for (unsigned i = 0; i < numRegions; ++i) state.addRegion();
  // The operation is returned without being placed in a block, so the caller has to insert or
  // destroy it.
  return Operation::create(state);
}

std::vector<std::string> TestContext::takeErrors() {
  // Copied before the clear, which would otherwise empty the list. A second call with nothing
  // emitted in between returns an empty vector.
  std::vector<std::string> errors = diagnostics.getErrors();
  diagnostics.clear();
  return errors;
}

} // namespace zuvo::test
