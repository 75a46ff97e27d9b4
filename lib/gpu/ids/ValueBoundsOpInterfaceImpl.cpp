// The value-bounds models of the gpu dialect and the extension that attaches them.

#include "gpu/ids/ValueBoundsOpInterfaceImpl.h"

#include "gpu/GPUDialect.h"
#include "gpu/collectives/CollectiveOps.h"
#include "gpu/ids/IdOps.h"
#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Interfaces/InferIntRangeInterface.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"

#include <array>

namespace zuvo::gpu {

namespace {

/// A query is bounded by the range its own range inference gives: at least its signed minimum
/// and at most its signed maximum, both added even when they constrain nothing.
template <typename OpT> struct GpuIdOpInterface : public ValueBoundsOpInterface::FallbackModel<GpuIdOpInterface<OpT>> {
  void populateBoundsForIndexValue(Operation *op, Value, ValueBoundsConstraintSet &cstr) const {
    auto ranges = cast<InferIntRangeInterface>(op);
    ranges.inferResultRanges({}, [&](Value value, const ConstantIntRanges &range) {
      cstr.bound(value) >= range.smin().getSExtValue();
      cstr.bound(value) <= range.smax().getSExtValue();
    });
  }
};

/// A configuration argument of the launch body and the size operand that bounds it.
struct ConfigArgument {
  Value argument;
  Value size;
  /// An identifier lies in [0, size); a size argument equals its operand and is at least 1.
  bool isIdentifier;
};

/// The configuration arguments of a launch in the order they are matched: thread identifiers,
/// block sizes, block identifiers, grid sizes, then cluster identifiers and sizes when the
/// launch has cluster sizes. Empty when the body lacks its entry block or the arguments its
/// operands call for (unverified IR).
SmallVector<ConfigArgument, 18> getConfigArguments(LaunchOp launch) {
  SmallVector<ConfigArgument, 18> arguments;
  Region &body = launch.getBody();
  if (body.empty() || body.front().getNumArguments() < launch.getNumConfigRegionAttributes()) return arguments;
  auto add = [&](const KernelDim3 &values, const KernelDim3 &sizes, bool isIdentifier) {
    arguments.push_back({values.x, sizes.x, isIdentifier});
    arguments.push_back({values.y, sizes.y, isIdentifier});
    arguments.push_back({values.z, sizes.z, isIdentifier});
  };
  KernelDim3 grid = launch.getGridSizeOperandValues();
  KernelDim3 block = launch.getBlockSizeOperandValues();
  add(launch.getThreadIds(), block, true);
  add(launch.getBlockSize(), block, false);
  add(launch.getBlockIds(), grid, true);
  add(launch.getGridSize(), grid, false);
  if (std::optional<KernelDim3> cluster = launch.getClusterSizeOperandValues(); cluster && launch.hasClusterSize()) {
    add(*launch.getClusterIds(), *cluster, true);
    add(*launch.getClusterSize(), *cluster, false);
  }
  return arguments;
}

/// The body's configuration arguments are bounded by the launch's size operands.
struct GpuLaunchOpInterface : public ValueBoundsOpInterface::FallbackModel<GpuLaunchOpInterface> {
  void populateBoundsForIndexValue(Operation *op, Value value, ValueBoundsConstraintSet &cstr) const {
    for (const ConfigArgument &config : getConfigArguments(cast<LaunchOp>(op))) {
      if (config.argument != value) continue;
      // A size operand missing in unverified IR bounds nothing.
      if (!config.size) return;
      if (config.isIdentifier) {
        cstr.bound(value) < cstr.getExpr(config.size);
        cstr.bound(value) >= 0;
      } else {
        cstr.bound(value) == cstr.getExpr(config.size);
        cstr.bound(value) >= 1;
      }
      return;
    }
  }
};

/// The source of a broadcast: the first value of its operand group 0; null when the operation
/// has no operand (unverified IR).
Value getBroadcastSource(Operation *op) {
  OperandRange source = cast<SubgroupBroadcastOp>(op).getOperandGroup(0);
  return source.empty() ? Value() : source.front();
}

/// A broadcast's result equals its source, as an index value or dimension by dimension.
struct SubgroupBroadcastOpInterface : public ValueBoundsOpInterface::FallbackModel<SubgroupBroadcastOpInterface> {
  void populateBoundsForIndexValue(Operation *op, Value value, ValueBoundsConstraintSet &cstr) const {
    if (Value source = getBroadcastSource(op)) cstr.bound(value) == cstr.getExpr(source);
  }
  void populateBoundsForShapedValueDim(Operation *op, Value value, int64_t dim, ValueBoundsConstraintSet &cstr) const {
    if (Value source = getBroadcastSource(op)) cstr.bound(value)[dim] == cstr.getExpr(source, dim);
  }
};

template <typename... OpTs> void attachIdOpModels(ZUVOContext *context) {
  (OpTs::template attachInterface<GpuIdOpInterface<OpTs>>(*context), ...);
}

void attachModels(ZUVOContext *context, GPUDialect *) {
  attachIdOpModels<ClusterDimOp, ClusterDimBlocksOp, ClusterIdOp, ClusterBlockIdOp, BlockDimOp, BlockIdOp, GridDimOp,
                   ThreadIdOp, LaneIdOp, SubgroupIdOp, GlobalIdOp, NumSubgroupsOp, SubgroupSizeOp>(context);
  LaunchOp::attachInterface<GpuLaunchOpInterface>(*context);
  SubgroupBroadcastOp::attachInterface<SubgroupBroadcastOpInterface>(*context);
}

} // namespace

void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry) { registry.addExtension(&attachModels); }

} // namespace zuvo::gpu
