// The integer ranges of the identifier and size queries. An identifier lies below its size; a
// size is at least 1. The size comes from the query's upper bound, from a size known around it
// (a constant launch operand, a kernel's known size, a function's known-size attribute) or from
// the query's default. Arithmetic is unsigned 64-bit and wraps: a bound of 0 makes an
// identifier's range the whole unsigned range.

#include "gpu/ids/IdOps.h"
#include "gpu/ids/KnownLaunchSize.h"

#include <cstdint>

namespace zuvo::gpu {

namespace {

constexpr unsigned kIndexWidth = 64;
/// The default extent of a launch along one dimension, and of a cluster in blocks.
constexpr uint64_t kMaxLaunchSize = 0xFFFFFFFF;
constexpr uint64_t kMaxClusterSize = 16;
/// The default number of lanes of a subgroup.
constexpr uint64_t kMaxSubgroupSize = 128;

/// How a query turns its size into a range.
struct RangeRule {
  /// Identifiers range over [0, size - 1]; sizes over [1, size], or exactly a known size.
  bool isIdentifier;
  /// The kind of launch size that bounds the query, looked up along its dimension.
  std::optional<DimensionKind> knownKind;
  /// The size when neither a bound nor a known size gives one.
  uint64_t defaultSize;
};

/// The lowest 64 bits of the query's upper bound, read as unsigned.
template <typename OpT> std::optional<uint64_t> getBound(OpT op) {
  std::optional<APInt> bound = op.getUpperBound();
  if (!bound) return std::nullopt;
  return bound->zextOrTrunc(kIndexWidth).getZExtValue();
}

/// The size of `kind` known around the query along its dimension; a query without a dimension
/// (unverified) knows none.
template <typename OpT> std::optional<uint64_t> getKnownSize(OpT op, DimensionKind kind) {
  if constexpr (requires { op.getDimensionAttr(); }) {
    DimensionAttr dimension = op.getDimensionAttr();
    if (!dimension) return std::nullopt;
    if (std::optional<uint32_t> size = getKnownDimensionSizeAround(op.getOperation(), kind, dimension.getValue()))
      return uint64_t(*size);
  }
  return std::nullopt;
}

void setRange(Operation *op, uint64_t umin, uint64_t umax, SetIntRangeFn setResultRange) {
  setResultRange(op->getResult(0),
                 ConstantIntRanges::fromUnsigned(APInt(kIndexWidth, umin), APInt(kIndexWidth, umax)));
}

template <typename OpT> void inferQueryRange(OpT op, const RangeRule &rule, SetIntRangeFn setResultRange) {
  std::optional<uint64_t> bound = getBound(op);
  if (rule.isIdentifier) {
    // The bound wins over a known size; the lookup is made only without a bound.
    std::optional<uint64_t> size = bound;
    if (!size && rule.knownKind) size = getKnownSize(op, *rule.knownKind);
    setRange(op.getOperation(), 0, size.value_or(rule.defaultSize) - 1, setResultRange);
    return;
  }
  // A known size is exact, whatever the bound says.
  if (rule.knownKind)
    if (std::optional<uint64_t> known = getKnownSize(op, *rule.knownKind)) {
      setRange(op.getOperation(), *known, *known, setResultRange);
      return;
    }
  setRange(op.getOperation(), 1, bound.value_or(rule.defaultSize), setResultRange);
}

} // namespace

void ThreadIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, DimensionKind::Block, kMaxLaunchSize}, setResultRange);
}
void BlockIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, DimensionKind::Grid, kMaxLaunchSize}, setResultRange);
}
void ClusterBlockIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, DimensionKind::Cluster, kMaxClusterSize}, setResultRange);
}
void BlockDimOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, DimensionKind::Block, kMaxLaunchSize}, setResultRange);
}
void GridDimOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, DimensionKind::Grid, kMaxLaunchSize}, setResultRange);
}
void ClusterDimBlocksOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, DimensionKind::Cluster, kMaxClusterSize}, setResultRange);
}
void ClusterDimOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, std::nullopt, kMaxLaunchSize}, setResultRange);
}
void ClusterIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, std::nullopt, kMaxLaunchSize}, setResultRange);
}
void NumSubgroupsOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, std::nullopt, kMaxLaunchSize}, setResultRange);
}
void SubgroupIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, std::nullopt, kMaxLaunchSize}, setResultRange);
}
void SubgroupSizeOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {false, std::nullopt, kMaxSubgroupSize}, setResultRange);
}
void LaneIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  inferQueryRange(*this, {true, std::nullopt, kMaxSubgroupSize}, setResultRange);
}

/// Below the block size times the grid size, each known or at most 2^32 - 1, so the product
/// fits 64 bits; a known size of 0 makes the maximum wrap to the whole unsigned range.
void GlobalIdOp::inferResultRanges(ArrayRef<ConstantIntRanges>, SetIntRangeFn setResultRange) {
  uint64_t size = 0;
  if (std::optional<uint64_t> bound = getBound(*this)) {
    size = *bound;
  } else {
    uint64_t blockSize = getKnownSize(*this, DimensionKind::Block).value_or(kMaxLaunchSize);
    uint64_t gridSize = getKnownSize(*this, DimensionKind::Grid).value_or(kMaxLaunchSize);
    size = blockSize * gridSize;
  }
  setRange(getOperation(), 0, size - 1, setResultRange);
}

} // namespace zuvo::gpu
