"""The collective and lane-exchange operations of the gpu dialect: the workgroup and subgroup
reductions, shuffle, rotation, ballot and broadcast, the region executed by lane 0 of a warp,
and the yield that ends the regions of these operations."""

from opgen.dsl import *
from collective_constraints import (AllReduceOperation, AllReduceOperationKind, BroadcastType, BroadcastTypeKind,
                                    I1, I32, I32Attr32, I32Value, I64Attr64, Index, IntegerOrFloat,
                                    IntegerOrFloatOrVector1D, NonNegativeI32, NonToken, OneBlock, PowerOfTwoI32,
                                    ShuffleMode, ShuffleModeKind, SignlessInteger, Unit, VariadicNonToken, WarpSize)

family = Family(
    name="CollectiveOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUConstraints.h", "gpu/collectives/CollectiveChecks.h", "gpu/collectives/ReductionKinds.h",
                     "zuvo/IR/Builders.h", "zuvo/IR/BuiltinTypes.h"],
    source_includes=[],
)

NO_EFFECTS = [ConditionallySpeculatable, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface]

# The attribute handles and flags of the reductions' builders.
KIND_ATTR = "::zuvo::gpu::AllReduceOperationAttr op"
KIND = "::zuvo::gpu::AllReduceOperation op"

operations = [
    Op("AllReduceOp", "gpu.all_reduce",
       summary="combines a value over the work items of a workgroup, by a kind or by its body",
       description="""
           Exactly one of the reduction kind and a non-empty body is given. The body's entry
           block takes two values of the result type, and its blocks yield the combination
           through gpu.yield.""",
       traits=[OneRegion, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, OneOperand, OpInvariants,
               BytecodeOpInterface, SameOperandsAndResultType, IsIsolatedFromAbove, InferTypeOpInterface],
       operands=[Operand("value", IntegerOrFloat)],
       results=[Result("result", IntegerOrFloat)],
       regions=[Region("body")],
       attributes=[OptionalAttr("op", AllReduceOperationKind, AllReduceOperation),
                   OptionalAttr("uniform", UnitAttr, Unit)],
       infer_result_types=True,
       builders=[Builder("::zuvo::Type result", "::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform"),
                 Builder("::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform"),
                 Builder("::zuvo::Type result", "::zuvo::Value value", KIND_ATTR, "bool uniform"),
                 Builder("::zuvo::Value value", KIND_ATTR, "bool uniform"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", KIND_ATTR, "bool uniform")],
       verify_regions=True,
       fold="single",
       syntax="custom<AllReduceOperation>($op) $value (`uniform` $uniform^)? $body attr-dict `:` "
              "functional-type(operands, results)"),

    Op("SubgroupReduceOp", "gpu.subgroup_reduce",
       summary="combines a value over the lanes of a subgroup, or of clusters of its lanes",
       description="""
           A vector is reduced element by element. A cluster clause restricts the reduction to
           clusters of cluster_size lanes taken cluster_stride lanes apart.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, OneOperand, OpInvariants,
               BytecodeOpInterface, SameOperandsAndResultType, MemoryEffectOpInterface, InferTypeOpInterface],
       operands=[Operand("value", IntegerOrFloatOrVector1D)],
       results=[Result("result", IntegerOrFloatOrVector1D)],
       attributes=[Attr("op", AllReduceOperationKind, AllReduceOperation),
                   OptionalAttr("uniform", UnitAttr, Unit),
                   OptionalAttr("cluster_size", I32Value, I32Attr32),
                   DefaultValuedAttr("cluster_stride", I32Value, "1", I32Attr32)],
       infer_result_types=True,
       builders=[Builder("::zuvo::Value value", KIND, "bool uniform"),
                 Builder("::zuvo::Value value", KIND, "bool uniform", "std::optional<uint32_t> clusterSize"),
                 Builder("::zuvo::Value value", KIND, "bool uniform", "std::optional<uint32_t> clusterSize",
                         "uint32_t clusterStride"),
                 Builder("::zuvo::Value value", KIND, "bool uniform", "::zuvo::IntegerAttr cluster_size",
                         "uint32_t cluster_stride"),
                 Builder("::zuvo::Type result", "::zuvo::Value value", KIND, "bool uniform",
                         "::zuvo::IntegerAttr cluster_size", "uint32_t cluster_stride"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", KIND, "bool uniform",
                         "::zuvo::IntegerAttr cluster_size", "uint32_t cluster_stride"),
                 Builder("::zuvo::Type result", "::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform",
                         "::zuvo::IntegerAttr cluster_size", "::zuvo::IntegerAttr cluster_stride"),
                 Builder("::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform",
                         "::zuvo::IntegerAttr cluster_size", "::zuvo::IntegerAttr cluster_stride"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", KIND_ATTR, "::zuvo::UnitAttr uniform",
                         "::zuvo::IntegerAttr cluster_size", "::zuvo::IntegerAttr cluster_stride")],
       effects="none",
       verify=True,
       fold="single",
       custom_syntax=True),

    Op("ShuffleOp", "gpu.shuffle",
       summary="exchanges a value between the lanes of a subgroup by an indexing mode",
       traits=[ZeroRegions, NResults(2), ZeroSuccessors, NOperands(3), OpInvariants, BytecodeOpInterface]
       + NO_EFFECTS + [InferTypeOpInterface, OpAsmOpInterface],
       operands=[Operand("value", IntegerOrFloatOrVector1D), Operand("offset", I32), Operand("width", I32)],
       results=[Result("shuffleResult", IntegerOrFloatOrVector1D), Result("valid", I1)],
       attributes=[Attr("mode", ShuffleModeKind, ShuffleMode)],
       type_relations=[AllTypesMatch("value", "shuffleResult")],
       infer_result_types=True,
       builders=[Builder("::zuvo::Value value", "int32_t offset", "int32_t width", "::zuvo::gpu::ShuffleMode mode"),
                 Builder("::zuvo::Value value", "::zuvo::Value offset", "::zuvo::Value width",
                         "::zuvo::gpu::ShuffleMode mode"),
                 Builder("::zuvo::Value value", "::zuvo::Value offset", "::zuvo::Value width",
                         "::zuvo::gpu::ShuffleModeAttr mode"),
                 Builder("::zuvo::Type shuffleResult", "::zuvo::Type valid", "::zuvo::Value value",
                         "::zuvo::Value offset", "::zuvo::Value width", "::zuvo::gpu::ShuffleModeAttr mode"),
                 Builder("::zuvo::Type shuffleResult", "::zuvo::Type valid", "::zuvo::Value value",
                         "::zuvo::Value offset", "::zuvo::Value width", "::zuvo::gpu::ShuffleMode mode"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", "::zuvo::Value offset",
                         "::zuvo::Value width", "::zuvo::gpu::ShuffleModeAttr mode"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", "::zuvo::Value offset",
                         "::zuvo::Value width", "::zuvo::gpu::ShuffleMode mode")],
       effects="none",
       syntax="$mode $value `,` $offset `,` $width attr-dict `:` type($value)"),

    Op("RotateOp", "gpu.rotate",
       summary="rotates a value across the lanes of a subgroup by a constant offset within a width",
       traits=[ZeroRegions, NResults(2), ZeroSuccessors, OneOperand, OpInvariants, BytecodeOpInterface]
       + NO_EFFECTS + [InferTypeOpInterface, OpAsmOpInterface],
       operands=[Operand("value", IntegerOrFloatOrVector1D)],
       results=[Result("rotateResult", IntegerOrFloatOrVector1D), Result("valid", I1)],
       attributes=[Attr("offset", I32Value, NonNegativeI32), Attr("width", I32Value, PowerOfTwoI32)],
       type_relations=[AllTypesMatch("value", "rotateResult")],
       infer_result_types=True,
       builders=[Builder("::zuvo::Type rotateResult", "::zuvo::Type valid", "::zuvo::Value value",
                         "::zuvo::IntegerAttr offset", "::zuvo::IntegerAttr width"),
                 Builder("::zuvo::Value value", "::zuvo::IntegerAttr offset", "::zuvo::IntegerAttr width"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", "::zuvo::IntegerAttr offset",
                         "::zuvo::IntegerAttr width"),
                 Builder("::zuvo::Type rotateResult", "::zuvo::Type valid", "::zuvo::Value value",
                         "unsigned offset", "unsigned width"),
                 Builder("::zuvo::Value value", "unsigned offset", "unsigned width"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value value", "unsigned offset", "unsigned width")],
       effects="none",
       verify=True,
       syntax="$value `,` $offset `,` $width attr-dict `:` type($value)"),

    Op("BallotOp", "gpu.ballot",
       summary="gathers a 1-bit predicate of every lane of a subgroup into an integer",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::IntegerType"), ZeroSuccessors, OneOperand,
               OpInvariants, MemoryEffectOpInterface],
       operands=[Operand("predicate", I1)],
       results=[Result("result", SignlessInteger)],
       builders=[Builder("::zuvo::Type result", "::zuvo::Value predicate"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value predicate")],
       effects="none",
       syntax="$predicate attr-dict `:` type($result)"),

    Op("SubgroupBroadcastOp", "gpu.subgroup_broadcast",
       summary="gives every lane of a subgroup the value of one lane",
       description="""
           The lane is the first active one, or the one that the lane operand names.""",
       traits=[ZeroRegions, OneResult, OneTypedResult("::zuvo::Type"), ZeroSuccessors, AtLeastNOperands(1),
               OpInvariants, BytecodeOpInterface, MemoryEffectOpInterface, InferIntRangeInterface,
               ConditionallySpeculatable, Elementwise, Scalarizable, Vectorizable, Tensorizable,
               InferTypeOpInterface],
       operands=[Operand("src", NonToken), OptionalOperand("lane", I32)],
       results=[Result("result", NonToken)],
       attributes=[Attr("broadcast_type", BroadcastTypeKind, BroadcastType)],
       type_relations=[AllTypesMatch("result", "src")],
       infer_result_types=True,
       builders=[Builder("::zuvo::Type result", "::zuvo::Value src", "::zuvo::Value lane",
                         "::zuvo::gpu::BroadcastTypeAttr broadcast_type"),
                 Builder("::zuvo::Value src", "::zuvo::Value lane", "::zuvo::gpu::BroadcastTypeAttr broadcast_type"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value src", "::zuvo::Value lane",
                         "::zuvo::gpu::BroadcastTypeAttr broadcast_type"),
                 Builder("::zuvo::Type result", "::zuvo::Value src", "::zuvo::Value lane",
                         "::zuvo::gpu::BroadcastType broadcast_type"),
                 Builder("::zuvo::Value src", "::zuvo::Value lane", "::zuvo::gpu::BroadcastType broadcast_type"),
                 Builder("::zuvo::TypeRange results", "::zuvo::Value src", "::zuvo::Value lane",
                         "::zuvo::gpu::BroadcastType broadcast_type")],
       effects="none",
       verify=True,
       fold="single",
       syntax="$src `,` $broadcast_type ($lane^)? attr-dict `:` type($result)",
       extra_declarations="""
/// Passes the range of `src` through to the result; the lane plays no part.
void inferResultRanges(::wrax::ArrayRef<::zuvo::ConstantIntRanges> argRanges, ::zuvo::SetIntRangeFn setResultRange);
/// A broadcast from a given lane may be hoisted; one from the first active lane may not.
::zuvo::Speculation::Speculatability getSpeculatability();
"""),

    Op("YieldOp", "gpu.yield",
       summary="ends a region of a gpu operation and hands its values to the operation",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, OpInvariants]
       + NO_EFFECTS + [RegionBranchTerminatorOpInterface, ReturnLike, IsTerminator],
       operands=[VariadicOperand("values", VariadicNonToken)],
       builders=[Builder(), Builder("::zuvo::ValueRange values")],
       effects="none",
       syntax="attr-dict ($values^ `:` type($values))?"),

    Op("WarpExecuteOnLane0Op", "gpu.warp_execute_on_lane_0",
       summary="a region written for a whole warp and executed by its lane 0",
       description="""
           The operands after the lane id are distributed values whose expanded forms are the
           block arguments; the yielded values are expanded, the results their distributed
           forms.""",
       traits=[OneRegion, VariadicResults, ZeroSuccessors, AtLeastNOperands(1), SingleBlock,
               SingleBlockImplicitTerminator("::zuvo::gpu::YieldOp"), OpInvariants, BytecodeOpInterface,
               RegionBranchOpInterface, HasRecursiveMemoryEffects],
       operands=[Operand("laneId", Index), VariadicOperand("args", VariadicNonToken)],
       results=[VariadicResult("results", VariadicNonToken)],
       regions=[Region("warpRegion", OneBlock)],
       attributes=[Attr("warp_size", WarpSize, I64Attr64)],
       generic_builders=False,
       builders=[Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value laneId", "int64_t warpSize"),
                 Builder("::zuvo::TypeRange resultTypes", "::zuvo::Value laneId", "int64_t warpSize",
                         "::zuvo::ValueRange args", "::zuvo::TypeRange blockArgTypes")],
       verify=True,
       custom_syntax=True,
       parsed_properties=True,
       extra_declarations="""
/// The `gpu.yield` that ends the region; null when the region has no block or its block does not
/// end in one.
YieldOp getTerminator();

// Region control flow: the region is entered from the operation and returns to its results.
void getSuccessorRegions(::zuvo::RegionBranchPoint point, ::wrax::SmallVectorImpl<::zuvo::RegionSuccessor> &regions);
::zuvo::ValueRange getSuccessorInputs(::zuvo::RegionSuccessor successor);
/// Whether a yielded value of type `lhs` distributes to a result of type `rhs`; reports nothing.
bool areTypesCompatible(::zuvo::Type lhs, ::zuvo::Type rhs);

/// Whether `distributed` is `expanded` spread over `warpSize` lanes: equal types, or vectors of
/// one rank and element type whose dimension ratios multiply to the warp size. Reports why not
/// through `op` when it is given.
static ::wrax::LogicalResult verifyDistributedType(::zuvo::Type expanded, ::zuvo::Type distributed, int64_t warpSize,
                                                   ::zuvo::Operation *op);
"""),
]
