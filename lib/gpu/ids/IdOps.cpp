// The generated members of the identifier and size queries, their builders, result types and
// result names. Their range inference lives in IdOpRanges.cpp.

#include "gpu/ids/IdOps.h"

#include "gpu/GPUConstraints.h"

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/OpGenSupport.h"

#include <string>

namespace zuvo::gpu {

namespace {

/// Stores the dimension (when given) and the bound (when not null) in the state's record and
/// adds the result types.
template <typename OpT>
void buildQuery(OperationState &state, TypeRange resultTypes, DimensionAttr dimension, IntegerAttr upperBound) {
  // Each build overload of both macros ends here, directly or through another overload, so this is
  // the one place where a query's state is filled. The record is created in the state if it is not
  // there yet and reused if it is; the reference lets the fields be set in place.
  auto &properties = state.getOrAddProperties<typename OpT::Properties>();
  // Decided at compile time. The lane and subgroup builders share this function by passing a null
  // DimensionAttr; for an operation whose record has no dimension field the assignment is not
  // compiled, and the cast only keeps the parameter from counting as unused. Where the field
  // exists it is assigned even when the argument is null, so a null dimension replaces whatever
  // the record held.
  if constexpr (requires { properties.dimension; }) properties.dimension = dimension;
  else (void)dimension;
  // A null bound leaves the field as it is, so a query built without one takes its range from a
  // known or default size. A thread id built with bound 8 ranges over 0 to 7; without a bound or a
  // known block size it ranges over 0 to 4294967294.
  if (upperBound) properties.upper_bound = upperBound;
  // The types are taken as given, with no check here. A caller that passes its own TypeRange has
  // to supply one type, because the naming below and the range inference both use result 0.
  state.addTypes(resultTypes);
}

/// The one result type every query has.
Type indexType(OpBuilder &builder) { return builder.getIndexType(); }

/// The name of the result of a dimension query: its operation name without the dialect
/// prefix, an underscore and the dimension's keyword (`thread_id_x`). An operation whose
/// dimension is missing keeps the printer's default name.
template <typename OpT> void nameDimensionQueryResult(OpT op, function_ref<void(Value, StringRef)> setNameFn) {
  DimensionAttr dimension = op.getDimensionAttr();
  // Tested before getValue, which needs a present attribute. Returning without calling setNameFn
  // is what leaves the default name in place.
  if (!dimension) return;
  // split cuts at the first dot and second is the part after it, so gpu.thread_id gives thread_id.
  // A name without a dot would give an empty string here. The copy is needed because text is
  // appended to it.
  std::string name = OpT::getOperationName().split('.').second.str();
  name += "_";
  name += stringifyDimension(dimension.getValue()).str();
  // The name is a local string, so setNameFn receives a view that is valid only during the call.
  // Two queries of the same operation and dimension ask for the same name; telling them apart is
  // left to the receiver.
  setNameFn(op->getResult(0), name);
}

} // namespace

/// Result types never depend on anything: a query has one `index` result.
#define GPU_QUERY_INFER_RETURN_TYPES(OpT)                                                                       \
  LogicalResult OpT::inferReturnTypes(ZUVOContext *context, std::optional<Location>, ValueRange, DictionaryAttr,  \
                                      PropertyRef, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {      \
    inferredReturnTypes.assign(1, IndexType::get(context));                                                       \
    return success();                                                                                             \
  }

/// The builders of a dimension query, from a dimension or its attribute, an optional bound and
/// the result types (inferred: one `index` type).
#define GPU_DIMENSION_QUERY_MEMBERS(OpT)                                                                          \
  GPU_QUERY_INFER_RETURN_TYPES(OpT)                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, Dimension dimension) {                              \
    build(builder, state, dimension, IntegerAttr());                                                              \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, Dimension dimension, IntegerAttr upperBound) {      \
    build(builder, state, DimensionAttr::get(builder.getContext(), dimension), upperBound);                       \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, Type resultType, Dimension dimension) {             \
    build(builder, state, resultType, dimension, IntegerAttr());                                                  \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, Type resultType, Dimension dimension,               \
                  IntegerAttr upperBound) {                                                                       \
    build(builder, state, resultType, DimensionAttr::get(builder.getContext(), dimension), upperBound);          \
  }                                                                                                               \
  void OpT::build(OpBuilder &, OperationState &state, Type resultType, DimensionAttr dimension,                  \
                  IntegerAttr upperBound) {                                                                       \
    buildQuery<OpT>(state, TypeRange(resultType), dimension, upperBound);                                         \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, DimensionAttr dimension, IntegerAttr upperBound) {  \
    buildQuery<OpT>(state, TypeRange(indexType(builder)), dimension, upperBound);                                 \
  }                                                                                                               \
  void OpT::build(OpBuilder &, OperationState &state, TypeRange resultTypes, DimensionAttr dimension,            \
                  IntegerAttr upperBound) {                                                                       \
    buildQuery<OpT>(state, resultTypes, dimension, upperBound);                                                   \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Dimension dimension,         \
                  IntegerAttr upperBound) {                                                                       \
    buildQuery<OpT>(state, resultTypes, DimensionAttr::get(builder.getContext(), dimension), upperBound);        \
  }                                                                                                               \
  void OpT::getAsmResultNames(function_ref<void(Value, StringRef)> setNameFn) {                                   \
    nameDimensionQueryResult(*this, setNameFn);                                                                   \
  }

/// The builders of a lane or subgroup query, from an optional bound and the result types.
#define GPU_SUBGROUP_QUERY_MEMBERS(OpT)                                                                           \
  GPU_QUERY_INFER_RETURN_TYPES(OpT)                                                                               \
  void OpT::build(OpBuilder &, OperationState &state, Type resultType, IntegerAttr upperBound) {                 \
    buildQuery<OpT>(state, TypeRange(resultType), DimensionAttr(), upperBound);                                   \
  }                                                                                                               \
  void OpT::build(OpBuilder &builder, OperationState &state, IntegerAttr upperBound) {                           \
    buildQuery<OpT>(state, TypeRange(indexType(builder)), DimensionAttr(), upperBound);                           \
  }                                                                                                               \
  void OpT::build(OpBuilder &, OperationState &state, TypeRange resultTypes, IntegerAttr upperBound) {           \
    buildQuery<OpT>(state, resultTypes, DimensionAttr(), upperBound);                                             \
  }

// Each operation belongs in exactly one of the two lists: a second entry would define its members
// twice, and a missing one would leave its declared builders without a body. The dimension macro
// fits only operations with getDimensionAttr, which the result naming calls; the subgroup macro
// defines no getAsmResultNames. A build from a plain Dimension wraps it in a DimensionAttr, and
// one without result types uses the index type. The expansions have to stay above the #undef
// lines.
GPU_DIMENSION_QUERY_MEMBERS(BlockDimOp)
GPU_DIMENSION_QUERY_MEMBERS(BlockIdOp)
GPU_DIMENSION_QUERY_MEMBERS(ClusterBlockIdOp)
GPU_DIMENSION_QUERY_MEMBERS(ClusterDimBlocksOp)
GPU_DIMENSION_QUERY_MEMBERS(ClusterDimOp)
GPU_DIMENSION_QUERY_MEMBERS(ClusterIdOp)
GPU_DIMENSION_QUERY_MEMBERS(GlobalIdOp)
GPU_DIMENSION_QUERY_MEMBERS(GridDimOp)
GPU_DIMENSION_QUERY_MEMBERS(ThreadIdOp)
GPU_SUBGROUP_QUERY_MEMBERS(LaneIdOp)
GPU_SUBGROUP_QUERY_MEMBERS(NumSubgroupsOp)
GPU_SUBGROUP_QUERY_MEMBERS(SubgroupIdOp)
GPU_SUBGROUP_QUERY_MEMBERS(SubgroupSizeOp)

#undef GPU_SUBGROUP_QUERY_MEMBERS
#undef GPU_DIMENSION_QUERY_MEMBERS
#undef GPU_QUERY_INFER_RETURN_TYPES

} // namespace zuvo::gpu

#include "IdOps.cpp.inc"
