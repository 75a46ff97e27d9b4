#include "gpu/ids/KnownLaunchSize.h"

#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Matchers.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

namespace zuvo::gpu {

namespace {

/// The nearest operation around `op` (not `op` itself) that is an `OpT`.
template <typename OpT> OpT getEnclosing(Operation *op) {
  for (Operation *parent = op->getParentOp(); parent; parent = parent->getParentOp())
    if (auto found = dyn_cast<OpT>(parent)) return found;
  return OpT();
}

/// Element `index` of a known-size array, its bits read as unsigned; empty when the array is
/// missing or too short.
std::optional<uint32_t> getElement(DenseI32ArrayAttr sizes, unsigned index) {
  if (!sizes || sizes.size() <= int64_t(index)) return std::nullopt;
  return uint32_t(sizes.asArrayRef()[index]);
}

/// Source 1: the constant size operand of the launch. Empty when the operand is not an integer
/// constant or does not fit in 32 bits unsigned: such a launch does not know the size, rather
/// than claim the low bits of it.
std::optional<uint32_t> getLaunchSize(LaunchOp launch, DimensionKind kind, unsigned index) {
  std::optional<KernelDim3> sizes;
  switch (kind) {
  case DimensionKind::Block:
    sizes = launch.getBlockSizeOperandValues();
    break;
  case DimensionKind::Grid:
    sizes = launch.getGridSizeOperandValues();
    break;
  case DimensionKind::Cluster:
    if (launch.hasClusterSize()) sizes = launch.getClusterSizeOperandValues();
    break;
  case DimensionKind::Other:
    break;
  }
  if (!sizes) return std::nullopt;
  Value size = index == 0 ? sizes->x : index == 1 ? sizes->y : sizes->z;
  APInt constant;
  if (!matchPattern(size, m_ConstantInt(&constant)) || constant.getActiveBits() > 32) return std::nullopt;
  return uint32_t(constant.getZExtValue());
}

/// Source 2: the known-size property of the kernel function.
std::optional<uint32_t> getKernelSize(GPUFuncOp kernel, DimensionKind kind, unsigned index) {
  switch (kind) {
  case DimensionKind::Block:
    return getElement(kernel.getKnownBlockSizeAttr(), index);
  case DimensionKind::Grid:
    return getElement(kernel.getKnownGridSizeAttr(), index);
  case DimensionKind::Cluster:
    return getElement(kernel.getKnownClusterSizeAttr(), index);
  case DimensionKind::Other:
    break;
  }
  return std::nullopt;
}

/// Source 3: the known-size attribute of the function, by name.
std::optional<uint32_t> getFunctionSize(Operation *function, DimensionKind kind, unsigned index) {
  StringRef name;
  switch (kind) {
  case DimensionKind::Block:
    name = "gpu.known_block_size";
    break;
  case DimensionKind::Grid:
    name = "gpu.known_grid_size";
    break;
  case DimensionKind::Cluster:
    name = "gpu.known_cluster_size";
    break;
  case DimensionKind::Other:
    return std::nullopt;
  }
  return getElement(dyn_cast_or_null<DenseI32ArrayAttr>(function->getAttr(name)), index);
}

} // namespace

std::optional<uint32_t> getKnownDimensionSizeAround(Operation *op, DimensionKind kind, Dimension dimension) {
  // Nothing outside x, y and z indexes a size array.
  auto index = static_cast<unsigned>(dimension);
  if (!op || index > 2) return std::nullopt;

  if (LaunchOp launch = getEnclosing<LaunchOp>(op)) {
    if (kind == DimensionKind::Other) return std::nullopt;
    if (std::optional<uint32_t> size = getLaunchSize(launch, kind, index)) return size;
  }
  if (GPUFuncOp kernel = getEnclosing<GPUFuncOp>(op))
    if (std::optional<uint32_t> size = getKernelSize(kernel, kind, index)) return size;
  if (FunctionOpInterface function = getEnclosing<FunctionOpInterface>(op))
    return getFunctionSize(function.getOperation(), kind, index);
  return std::nullopt;
}

} // namespace zuvo::gpu
