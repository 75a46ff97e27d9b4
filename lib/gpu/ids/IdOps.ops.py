"""The identifier and size queries of the gpu dialect: the thread's, block's and cluster's
position and the launch's extents along one dimension, and the lane and subgroup queries.
Each yields one `index` value and may carry an `upper_bound` that bounds it."""

from opgen.dsl import *
from gpu_constraints import DimensionKind, Index, IndexAttr as IndexAttrConstraint

family = Family(
    name="IdOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUConstraints.h", "zuvo/IR/BuiltinTypes.h"],
    source_includes=["gpu/ids/IdSyntax.h"],
)

DimensionConstraint = AttrConstraint("attrConstraintDimension", "a dimension, either 'x', 'y', or 'z'",
                                     "::wrax::isa<::zuvo::gpu::DimensionAttr>(attr)")

# The bound is any integer attribute once stored (verification asks for `index`); a bound set
# from a value of another width is zero-extended or truncated to the 64 bits of `index`.
UpperBoundKind = AttrKind("::zuvo::IntegerAttr", value_type="::wrax::APInt", to_value="{attr}.getValue()",
                          from_value="::zuvo::opgen::makeIndexAttr({ctx}, ({value}).zextOrTrunc(64))",
                          attr_type="::zuvo::IndexType::get({ctx})")

QUERY_TRAITS = [ZeroRegions, OneResult, OneTypedResult("::zuvo::IndexType"), ZeroSuccessors, ZeroOperands,
                OpInvariants, BytecodeOpInterface, ConditionallySpeculatable, AlwaysSpeculatableImplTrait,
                MemoryEffectOpInterface, InferIntRangeInterface]
UPPER_BOUND = OptionalAttr("upper_bound", UpperBoundKind, IndexAttrConstraint)
RANGES = """
/// The range of the result from the bound, the sizes known around the operation and the
/// defaults of the query.
void inferResultRanges(::wrax::ArrayRef<::zuvo::ConstantIntRanges> argRanges, ::zuvo::SetIntRangeFn setResultRange);
"""


def dimension_query(cls, name, summary):
    return Op(cls, name, summary=summary,
              traits=QUERY_TRAITS + [OpAsmOpInterface, InferTypeOpInterface],
              results=[Result("result", Index)],
              attributes=[Attr("dimension", DimensionKind, DimensionConstraint), UPPER_BOUND],
              infer_result_types=True, effects="none", asm_result_names=True,
              syntax="$dimension (`upper_bound` $upper_bound^)? attr-dict",
              builders=[Builder("::zuvo::gpu::Dimension dimension"),
                        Builder("::zuvo::gpu::Dimension dimension", "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::Type resultType", "::zuvo::gpu::Dimension dimension"),
                        Builder("::zuvo::Type resultType", "::zuvo::gpu::Dimension dimension",
                                "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::Type resultType", "::zuvo::gpu::DimensionAttr dimension",
                                "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::gpu::DimensionAttr dimension", "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::TypeRange resultTypes", "::zuvo::gpu::DimensionAttr dimension",
                                "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::TypeRange resultTypes", "::zuvo::gpu::Dimension dimension",
                                "::zuvo::IntegerAttr upperBound")],
              extra_declarations=RANGES)


def subgroup_query(cls, name, summary, syntax):
    return Op(cls, name, summary=summary,
              traits=QUERY_TRAITS + [InferTypeOpInterface],
              results=[Result("result", Index)],
              attributes=[UPPER_BOUND],
              infer_result_types=True, effects="none", syntax=syntax,
              builders=[Builder("::zuvo::Type resultType", "::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::IntegerAttr upperBound"),
                        Builder("::zuvo::TypeRange resultTypes", "::zuvo::IntegerAttr upperBound")],
              extra_declarations=RANGES)


# The result type is read as `index` alone: another type is refused while parsing.
TYPED_SYNTAX = "(`upper_bound` $upper_bound^)? attr-dict `:` custom<IndexType>(type($result))"

operations = [
    dimension_query("BlockDimOp", "gpu.block_dim", "the block size along a dimension"),
    dimension_query("BlockIdOp", "gpu.block_id", "the block's identifier within the grid along a dimension"),
    dimension_query("ClusterBlockIdOp", "gpu.cluster_block_id",
                    "the block's identifier within its cluster along a dimension"),
    dimension_query("ClusterDimBlocksOp", "gpu.cluster_dim_blocks",
                    "the cluster size, in blocks, along a dimension"),
    dimension_query("ClusterDimOp", "gpu.cluster_dim", "the number of clusters along a dimension"),
    dimension_query("ClusterIdOp", "gpu.cluster_id", "the cluster's identifier along a dimension"),
    dimension_query("GlobalIdOp", "gpu.global_id", "the thread's identifier within the grid along a dimension"),
    dimension_query("GridDimOp", "gpu.grid_dim", "the grid size, in blocks, along a dimension"),
    subgroup_query("LaneIdOp", "gpu.lane_id", "the calling lane's identifier within its subgroup",
                   "(`upper_bound` $upper_bound^)? attr-dict"),
    subgroup_query("NumSubgroupsOp", "gpu.num_subgroups", "the number of subgroups in the block", TYPED_SYNTAX),
    subgroup_query("SubgroupIdOp", "gpu.subgroup_id", "the calling subgroup's identifier within the block",
                   TYPED_SYNTAX),
    subgroup_query("SubgroupSizeOp", "gpu.subgroup_size", "the number of lanes in a subgroup", TYPED_SYNTAX),
    dimension_query("ThreadIdOp", "gpu.thread_id", "the thread's identifier within its block along a dimension"),
]
