// gpu.subgroup_reduce: a reduction over the lanes of a subgroup, or of clusters of its lanes.

#include "gpu/collectives/CollectiveOps.h"

#include "gpu/kernel/ParsedAttrChecks.h"

#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

namespace {
using Properties = SubgroupReduceOp::Properties;

// Every build overload ends here. The whole record is assigned at once, so any properties the
// state already held are replaced, not merged.
void addReduceValue(OperationState &state, Value value, const Properties &properties) {
  state.addOperands(value);
  state.getOrAddProperties<Properties>() = properties;
}


/// The record of the kind-and-flag builders: the stride is always stored.
Properties kindProperties(OpBuilder &builder, AllReduceOperation op, bool uniform, IntegerAttr clusterSize,
                          uint32_t clusterStride) {
  Properties properties;
  properties.op = AllReduceOperationAttr::get(builder.getContext(), op);
  // The flag is encoded by presence: false leaves the attribute null instead of storing a false
  // value.
  if (uniform) properties.uniform = builder.getUnitAttr();
  properties.cluster_size = clusterSize;
  // The stride is kept in an i32 attribute, so the cast carries the bits of the unsigned value
  // over.
  properties.cluster_stride = builder.getI32IntegerAttr(static_cast<int32_t>(clusterStride));
  return properties;
}

/// The record of the attribute builders: the kind as given, even null; the others when set.
Properties attrProperties(AllReduceOperationAttr op, UnitAttr uniform, IntegerAttr clusterSize,
                          IntegerAttr clusterStride) {
  Properties properties;
  properties.op = op;
  properties.uniform = uniform;
  properties.cluster_size = clusterSize;
  properties.cluster_stride = clusterStride;
  return properties;
}

// An unset size becomes a null attribute, which stands for a reduction without clusters; a size of
// 4 becomes the i32 attribute 4.
IntegerAttr optionalSizeAttr(OpBuilder &builder, std::optional<uint32_t> clusterSize) {
  return clusterSize ? builder.getI32IntegerAttr(static_cast<int32_t>(*clusterSize)) : IntegerAttr();
}
} // namespace

void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, Value value, AllReduceOperation op,
                             bool uniform) {
  // The typed null attribute selects the IntegerAttr overload, which does the actual work. A
  // stride of 1 is the neutral value that verify accepts even without a cluster size.
  build(builder, state, value, op, uniform, IntegerAttr(), 1u);
}
void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, Value value, AllReduceOperation op,
                             bool uniform, std::optional<uint32_t> clusterSize) {
  build(builder, state, value, op, uniform, optionalSizeAttr(builder, clusterSize), 1u);
}
void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, Value value, AllReduceOperation op,
                             bool uniform, std::optional<uint32_t> clusterSize, uint32_t clusterStride) {
  build(builder, state, value, op, uniform, optionalSizeAttr(builder, clusterSize), clusterStride);
}
void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, Value value, AllReduceOperation op,
                             bool uniform, IntegerAttr cluster_size, uint32_t cluster_stride) {
  addReduceValue(state, value, kindProperties(builder, op, uniform, cluster_size, cluster_stride));
  // This has to follow addReduceValue, because the result type is inferred from the operands
  // already in the state.
  addInferredReturnTypesOrReport(state);
}
// The caller's result type is taken as it is: nothing is inferred, and nothing here compares it
// with the type of the value.
void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, Type result, Value value,
                             AllReduceOperation op, bool uniform, IntegerAttr cluster_size, uint32_t cluster_stride) {
  addReduceValue(state, value, kindProperties(builder, op, uniform, cluster_size, cluster_stride));
  state.addTypes(result);
}
void SubgroupReduceOp::build(OpBuilder &builder, OperationState &state, TypeRange results, Value value,
                             AllReduceOperation op, bool uniform, IntegerAttr cluster_size, uint32_t cluster_stride) {
  addReduceValue(state, value, kindProperties(builder, op, uniform, cluster_size, cluster_stride));
  state.addTypes(results);
}
void SubgroupReduceOp::build(OpBuilder &, OperationState &state, Type result, Value value, AllReduceOperationAttr op,
                             UnitAttr uniform, IntegerAttr cluster_size, IntegerAttr cluster_stride) {
  addReduceValue(state, value, attrProperties(op, uniform, cluster_size, cluster_stride));
  state.addTypes(result);
}
// The attributes go into the record unconverted, so a null stride stays unset here, where the
// kind-and-flag builders would store 1. The result type is inferred as in their form without a
// result.
void SubgroupReduceOp::build(OpBuilder &, OperationState &state, Value value, AllReduceOperationAttr op,
                             UnitAttr uniform, IntegerAttr cluster_size, IntegerAttr cluster_stride) {
  addReduceValue(state, value, attrProperties(op, uniform, cluster_size, cluster_stride));
  addInferredReturnTypesOrReport(state);
}
void SubgroupReduceOp::build(OpBuilder &, OperationState &state, TypeRange results, Value value,
                             AllReduceOperationAttr op, UnitAttr uniform, IntegerAttr cluster_size,
                             IntegerAttr cluster_stride) {
  addReduceValue(state, value, attrProperties(op, uniform, cluster_size, cluster_stride));
  state.addTypes(results);
}

// The result has the type of operand 0. Properties and regions are ignored, so neither the kind
// nor the clusters can change the result type.
LogicalResult SubgroupReduceOp::inferReturnTypes(ZUVOContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
                                  PropertyRef, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  return inferTypeOfFirstOperand(operands, inferredReturnTypes);
}

// Checks run from the type to the kind to the clusters, and the first failure ends them, so one
// call reports at most one of these problems.
LogicalResult SubgroupReduceOp::verify() {
  Type type = getType();
  Type elementType = type;
  if (auto vector = dyn_cast<VectorType>(type)) {
    // Scalable vectors are turned away before the element type is taken; otherwise they would pass
    // the kind check on their element type alone.
    if (vector.isScalable()) return emitOpError("is not compatible with scalable vector types");
    elementType = vector.getElementType();
  }
  // A cleared kind reads as the first kind, which accepts every type; verification of the
  // properties has reported it already.
  AllReduceOperation kind = getOp();
  // The kind is matched against the element type, but the message gets the full type, so a failing
  // vector is reported as the vector the user wrote.
  if (failed(verifyReduceOpAndType(kind, elementType))) return emitReduceOpTypeError(getOperation(), kind, type);
  std::optional<uint32_t> clusterSize = getClusterSize();
  // For example, a size of 8 passes and a size of 6 is reported.
  if (clusterSize && !isPowerOfTwo(*clusterSize))
    return emitOpError("cluster size ") << *clusterSize << " is not a power of two";
  uint32_t stride = getClusterStride();
  // Leaving here for stride 1 must come before the test for a size: the builders store stride 1
  // for unclustered reductions too, and those would otherwise be rejected.
  if (stride == 1) return success();
  if (!clusterSize) return emitOpError("cluster stride can only be specified if cluster size is specified");
  if (!isPowerOfTwo(stride)) return emitOpError("cluster stride ") << stride << " is not a power of two";
  return success();
}

// There are two outcomes: the operation is replaced by its operand, or it is changed in place by
// gaining the uniform flag.
OpFoldResult SubgroupReduceOp::fold(FoldAdaptor) {
  // With clusters of one lane, each lane reduces only its own value, so the operand is already the
  // result for whatever kind is set.
  if (std::optional<uint32_t> clusterSize = getClusterSize(); clusterSize && *clusterSize == 1) return getValue();
  // An operation already marked uniform is left alone, which keeps the in-place change below from
  // being reported again on the next fold.
  if (getUniform() || !isInLaunchBodyEntryBlock(getOperation())) return {};
  setUniform(true);
  // Returning the operation's own result signals an in-place update, as opposed to the empty
  // result above, which means nothing changed.
  return getResult();
}

// Reads the kind, the value, an optional "uniform", an optional "cluster(size = N, stride = M)",
// the attributes and a function type, in that fixed order, which print has to match.
ParseResult SubgroupReduceOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &properties = result.getOrAddProperties<Properties>();
  AllReduceOperationAttr kind;
  if (parseAllReduceOperation(parser, kind)) return failure();
  properties.op = kind;
  OpAsmParser::UnresolvedOperand value;
  if (parser.parseOperand(value)) return failure();
  if (succeeded(parser.parseOptionalKeyword("uniform"))) properties.uniform = parser.getBuilder().getUnitAttr();
  if (succeeded(parser.parseOptionalKeyword("cluster"))) {
    Type i32 = parser.getBuilder().getI32Type();
    IntegerAttr size;
    if (parser.parseLParen() || parser.parseKeyword("size") || parser.parseEqual() || parser.parseAttribute(size, i32))
      return failure();
    properties.cluster_size = size;
    // The stride is read only after a size, so the cluster clause cannot give a stride alone.
    // Without one the property stays unset.
    if (succeeded(parser.parseOptionalComma())) {
      IntegerAttr stride;
      if (parser.parseKeyword("stride") || parser.parseEqual() || parser.parseAttribute(stride, i32)) return failure();
      properties.cluster_stride = stride;
    }
    if (parser.parseRParen()) return failure();
  }
  if (parseCheckedAttrDict<SubgroupReduceOp>(parser, result, false)) return failure();
  FunctionType type;
  if (parser.parseColonType(type)) return failure();
  result.addTypes(type.getResults());
  // The operand can be resolved only now, because its type comes from the inputs of the function
  // type at the end of the text.
  return parser.resolveOperands(ArrayRef<OpAsmParser::UnresolvedOperand>(value), type.getInputs(),
                                parser.getNameLoc(), result.operands);
}

void SubgroupReduceOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printAllReduceOperation(printer, getOperation(), getOpAttr());
  printer << " ";
  printer.printOperand(getValue());
  if (getUniform()) printer << " uniform";
  if (std::optional<uint32_t> clusterSize = getClusterSize()) {
    printer << " cluster(size = " << *clusterSize;
    // Stride 1 is left out of the text: size 4 with stride 1 prints "cluster(size = 4)", with
    // stride 2 "cluster(size = 4, stride = 2)".
    if (uint32_t stride = getClusterStride(); stride != 1) printer << ", stride = " << stride;
    printer << ")";
  }
  // These four are already spelled out by the custom syntax, so they are held back from the
  // dictionary to avoid printing them twice.
  printer.printOptionalAttrDict(getOperation(),
                                {"op", "uniform", "cluster_size", "cluster_stride"});
  printer << " : ";
  printer.printFunctionalType(getOperation());
}

} // namespace zuvo::gpu
