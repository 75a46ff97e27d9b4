// gpu.launch_func: its builders, the accessors of the kernel reference and of the size
// operands, and the checks of its place and operands.

#include "gpu/kernel/LaunchOps.h"

#include "gpu/GPUTypes.h"
#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/SymbolTable.h"

namespace zuvo::gpu {
namespace {

/// Adds the size operands and returns whether a cluster size was added.
bool addLaunchSizes(OperationState &state, KernelDim3 gridSize, KernelDim3 blockSize,
                    const std::optional<KernelDim3> &clusterSize, Value dynamicSharedMemorySize,
                    ValueRange kernelOperands) {
  state.addOperands({gridSize.x, gridSize.y, gridSize.z, blockSize.x, blockSize.y, blockSize.z});
  if (clusterSize) state.addOperands({clusterSize->x, clusterSize->y, clusterSize->z});
  if (dynamicSharedMemorySize) state.addOperands(dynamicSharedMemorySize);
  state.addOperands(kernelOperands);
  return clusterSize.has_value();
}

/// The segment sizes of a launch built from its parts.
std::array<int32_t, 13> launchSegments(size_t dependencies, bool clusters, Value dynamicSharedMemorySize,
                                       size_t kernelOperands, bool asyncObject) {
  int32_t c = clusters ? 1 : 0;
  return {int32_t(dependencies), 1, 1, 1, 1, 1, 1, c, c, c, int32_t(dynamicSharedMemorySize ? 1 : 0),
          int32_t(kernelOperands), int32_t(asyncObject ? 1 : 0)};
}

} // namespace

void LaunchFuncOp::build(OpBuilder &builder, OperationState &state, SymbolRefAttr kernel, KernelDim3 gridSize,
                         KernelDim3 blockSize, Value dynamicSharedMemorySize, ValueRange kernelOperands,
                         Type asyncTokenType, ValueRange asyncDependencies, std::optional<KernelDim3> clusterSize) {
  state.addOperands(asyncDependencies);
  // The token is the dialect's, whatever non-null type asked for one.
  if (asyncTokenType) state.addTypes(AsyncTokenType::get(builder.getContext()));
  bool clusters = addLaunchSizes(state, gridSize, blockSize, clusterSize, dynamicSharedMemorySize, kernelOperands);
  Properties &properties = state.getOrAddProperties<Properties>();
  properties.kernel = kernel;
  properties.operandSegmentSizes =
      launchSegments(asyncDependencies.size(), clusters, dynamicSharedMemorySize, kernelOperands.size(), false);
}

void LaunchFuncOp::build(OpBuilder &builder, OperationState &state, GPUFuncOp kernelFunc, KernelDim3 gridSize,
                         KernelDim3 blockSize, Value dynamicSharedMemorySize, ValueRange kernelOperands,
                         Type asyncTokenType, ValueRange asyncDependencies, std::optional<KernelDim3> clusterSize) {
  // The container's name, then the function's. A function outside any kernel module gets a flat
  // reference to its own name, which resolution then reports, instead of a reference to nothing.
  StringAttr functionName = SymbolTable::getSymbolName(kernelFunc);
  SymbolRefAttr kernel = FlatSymbolRefAttr::get(functionName);
  if (auto module = kernelFunc->getParentOfType<GPUModuleOp>())
    kernel = SymbolRefAttr::get(SymbolTable::getSymbolName(module), {FlatSymbolRefAttr::get(functionName)});
  build(builder, state, kernel, gridSize, blockSize, dynamicSharedMemorySize, kernelOperands, asyncTokenType,
        asyncDependencies, clusterSize);
}

void LaunchFuncOp::build(OpBuilder &, OperationState &state, SymbolRefAttr kernel, KernelDim3 gridSize,
                         KernelDim3 blockSize, Value dynamicSharedMemorySize, ValueRange kernelOperands,
                         Value asyncObject, std::optional<KernelDim3> clusterSize) {
  bool clusters = addLaunchSizes(state, gridSize, blockSize, clusterSize, dynamicSharedMemorySize, kernelOperands);
  if (asyncObject) state.addOperands(asyncObject);
  Properties &properties = state.getOrAddProperties<Properties>();
  properties.kernel = kernel;
  properties.operandSegmentSizes =
      launchSegments(0, clusters, dynamicSharedMemorySize, kernelOperands.size(), bool(asyncObject));
}

// Null names when the reference is missing, as it may be before verification.
StringAttr LaunchFuncOp::getKernelModuleName() {
  SymbolRefAttr kernel = getKernel();
  return kernel ? kernel.getRootReference() : StringAttr();
}

StringAttr LaunchFuncOp::getKernelName() {
  SymbolRefAttr kernel = getKernel();
  return kernel ? kernel.getLeafReference() : StringAttr();
}

Value LaunchFuncOp::getKernelOperand(unsigned i) {
  OperandRange operands = getKernelOperands();
  return i < operands.size() ? operands[i] : Value();
}

KernelDim3 LaunchFuncOp::getGridSizeOperandValues() { return {getGridSizeX(), getGridSizeY(), getGridSizeZ()}; }

KernelDim3 LaunchFuncOp::getBlockSizeOperandValues() { return {getBlockSizeX(), getBlockSizeY(), getBlockSizeZ()}; }

KernelDim3 LaunchFuncOp::getClusterSizeOperandValues() {
  return {getClusterSizeX(), getClusterSizeY(), getClusterSizeZ()};
}

bool LaunchFuncOp::canPrintCustomForm() {
  // The clusters clause is written from x on, and the parser gives all sizes the one type
  // written after the threads clause.
  Value gridX = getGridSizeX();
  Value clusterX = getClusterSizeX();
  for (Value cluster : {clusterX, getClusterSizeY(), getClusterSizeZ()})
    if (cluster && (!clusterX || !gridX || cluster.getType() != gridX.getType())) return false;
  return true;
}

LogicalResult LaunchFuncOp::verify() {
  auto module = getOperation()->getParentOfType<ModuleOp>();
  if (!module) return emitOpError("expected to belong to a module");
  StringRef containerAttrName = "gpu.container_module";
  // Not an inherent name of the module: only its discardable attributes can hold it.
  if (!isa_and_present<UnitAttr>(module->getDiscardableAttr(containerAttrName)))
    return emitOpError("expected the closest surrounding module to have the '") << containerAttrName << "' attribute";

  if (hasClusterSize() &&
      (getClusterSizeY().getType() != getClusterSizeX().getType() ||
       getClusterSizeZ().getType() != getClusterSizeY().getType()))
    return emitOpError("expects types of the cluster dimensions must be the same");

  if (!getAsyncDependencies().empty() && getAsyncObject())
    return emitOpError("cannot have both async dependencies and an explicit async object");
  return success();
}

} // namespace zuvo::gpu
