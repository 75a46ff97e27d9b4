// gpu.launch: the builder, the body layout and its accessors, and verification.

#include "gpu/kernel/LaunchOps.h"

#include "gpu/GPUTypes.h"
#include "gpu/kernel/MemoryAttributions.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

#include <algorithm>

namespace zuvo::gpu {
namespace {

/// The configuration arguments that precede the attributions in the body's entry block.
constexpr unsigned kConfigArguments = 12;
// The 12 arguments above plus cluster ids at 12 to 14 and cluster sizes at 15 to 17.
constexpr unsigned kConfigArgumentsWithClusters = 18;

/// The entry block's arguments, or none when the body has no block.
ArrayRef<BlockArgument> entryArguments(LaunchOp op) {
  // `front()` needs a block, so an empty body is answered with no arguments; the accessors below
  // thereby also work on a launch whose regions have not been verified.
  Region &body = op.getBody();
  if (body.empty()) return {};
  return body.front().getArguments();
}

/// Arguments [first, first + 3) as a triple; null values where the block is too short.
KernelDim3 argumentTriple(LaunchOp op, unsigned first) {
  ArrayRef<BlockArgument> args = entryArguments(op);
  // The bound is tested per index: with 13 arguments and `first` 12, the triple holds one value
  // and two nulls.
  auto at = [&](unsigned i) { return i < args.size() ? Value(args[i]) : Value(); };
  return {at(first), at(first + 1), at(first + 2)};
}

/// Operands [first, first + 3) as a triple; null values past the operand list.
KernelDim3 operandTriple(Operation *op, unsigned first) {
  auto at = [&](unsigned i) { return i < op->getNumOperands() ? op->getOperand(i) : Value(); };
  return {at(first), at(first + 1), at(first + 2)};
}

/// The workgroup attribution count, 0 when absent.
uint64_t workgroupCount(LaunchOp op) { return op.getWorkgroupAttributions().value_or(0); }

} // namespace

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

void LaunchOp::build(OpBuilder &builder, OperationState &state, Value gridSizeX, Value gridSizeY, Value gridSizeZ,
                     Value blockSizeX, Value blockSizeY, Value blockSizeZ, Value dynamicSharedMemorySize,
                     Type asyncTokenType, ValueRange asyncDependencies, TypeRange workgroupAttributions,
                     TypeRange privateAttributions, Value clusterSizeX, Value clusterSizeY, Value clusterSizeZ,
                     FlatSymbolRefAttr moduleSymbol, FlatSymbolRefAttr functionSymbol) {
  Properties &properties = state.getOrAddProperties<Properties>();
  ZUVOContext *context = builder.getContext();
  // Left unset when there are none; `workgroupCount` reads that as 0.
  if (!workgroupAttributions.empty())
    properties.workgroup_attributions = Builder(context).getI64IntegerAttr(int64_t(workgroupAttributions.size()));

  state.addOperands(asyncDependencies);
  // The token is the dialect's, whatever non-null type asked for one.
  if (asyncTokenType) state.addTypes(AsyncTokenType::get(context));
  // Operands go in as dependencies, grid, block, clusters, shared memory size, the order that the
  // segment sizes at the end describe.
  state.addOperands({gridSizeX, gridSizeY, gridSizeZ, blockSizeX, blockSizeY, blockSizeZ});
  // A partial cluster size is added as given and gets no cluster arguments in the body; `verify`
  // then reports it.
  for (Value cluster : {clusterSizeX, clusterSizeY, clusterSizeZ})
    if (cluster) state.addOperands(cluster);
  if (dynamicSharedMemorySize) state.addOperands(dynamicSharedMemorySize);
  if (moduleSymbol) properties.module_ = moduleSymbol;
  if (functionSymbol) properties.function = functionSymbol;

  // The body's entry block, created without moving the caller's insertion point.
  Region *body = state.addRegion();
  OpBuilder::InsertionGuard guard(builder);
  Block *entry = builder.createBlock(body);
  bool withClusters = clusterSizeX && clusterSizeY && clusterSizeZ;
  Type index = builder.getIndexType();
  // The configuration arguments are `index` whatever type the size operands have. The attributions
  // follow, workgroup before private: with clusters, two workgroup and one private type the block
  // gets 18 + 2 + 1 = 21 arguments, the workgroup ones at 18 and 19, the private one at 20.
  unsigned configCount = withClusters ? kConfigArgumentsWithClusters : kConfigArguments;
  for (unsigned i = 0; i < configCount; ++i) entry->addArgument(index, state.location);
  for (Type type : workgroupAttributions) entry->addArgument(type, state.location);
  for (Type type : privateAttributions) entry->addArgument(type, state.location);

  auto present = [](Value value) { return int32_t(value ? 1 : 0); };
  // One entry per operand group, 0 for an absent one. One dependency and full clusters without a
  // shared memory size give {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, hence 10 operands.
  properties.operandSegmentSizes = {int32_t(asyncDependencies.size()), 1, 1, 1, 1, 1, 1,
                                    present(clusterSizeX), present(clusterSizeY), present(clusterSizeZ),
                                    present(dynamicSharedMemorySize)};
}

//===----------------------------------------------------------------------===//
// Body layout
//===----------------------------------------------------------------------===//

KernelDim3 LaunchOp::getBlockIds() { return argumentTriple(*this, 0); }
KernelDim3 LaunchOp::getThreadIds() { return argumentTriple(*this, 3); }
// The size as seen inside the body, a block argument; `getGridSizeOperandValues` gives the operand
// passed from outside.
KernelDim3 LaunchOp::getGridSize() { return argumentTriple(*this, 6); }
KernelDim3 LaunchOp::getBlockSize() { return argumentTriple(*this, 9); }

std::optional<KernelDim3> LaunchOp::getClusterIds() {
  // Needed because without clusters index 12 is already the first attribution, which would be
  // returned as a cluster id.
  if (!hasClusterSize()) return std::nullopt;
  return argumentTriple(*this, 12);
}

std::optional<KernelDim3> LaunchOp::getClusterSize() {
  if (!hasClusterSize()) return std::nullopt;
  return argumentTriple(*this, 15);
}

// Both bounds are clamped to the block, so that a wrong count cannot slice past its end. With 12
// configuration arguments, a count of 5 and 14 arguments in the block, the slice starts at 12 and
// has 2 entries, not 5.
ArrayRef<BlockArgument> LaunchOp::getWorkgroupAttributionBBArgs() {
  ArrayRef<BlockArgument> args = entryArguments(*this);
  size_t begin = std::min<size_t>(getNumConfigRegionAttributes(), args.size());
  size_t length = size_t(std::min<uint64_t>(workgroupCount(*this), args.size() - begin));
  return args.slice(begin, length);
}

// Private attributions have no count of their own: they are whatever remains after the workgroup
// ones. With 15 arguments, 12 of them configuration and a count of 2, the last one is private.
ArrayRef<BlockArgument> LaunchOp::getPrivateAttributions() {
  ArrayRef<BlockArgument> args = entryArguments(*this);
  size_t begin = std::min<size_t>(getNumConfigRegionAttributes(), args.size());
  begin += size_t(std::min<uint64_t>(workgroupCount(*this), args.size() - begin));
  return args.drop_front(begin);
}

BlockArgument LaunchOp::addWorkgroupAttribution(Type type, Location loc) {
  // Returns a null argument and leaves the count alone, as there is no block to insert into.
  if (getBody().empty()) return {};
  uint64_t count = workgroupCount(*this);
  setWorkgroupAttributions(count + 1);
  // After the existing workgroup attributions; at the end when the count runs past the block.
  Block &entry = getBody().front();
  // Uses the count from before the increment: with 12 configuration arguments and 2 attributions
  // the new one lands at index 14, and the private ones move up by one.
  uint64_t position = std::min<uint64_t>(getNumConfigRegionAttributes() + count, entry.getNumArguments());
  return entry.insertArgument(unsigned(position), type, loc);
}

BlockArgument LaunchOp::addPrivateAttribution(Type type, Location loc) {
  if (getBody().empty()) return {};
  // Appending is enough, since the private attributions end the argument list and no stored count
  // has to follow.
  return getBody().front().addArgument(type, loc);
}

//===----------------------------------------------------------------------===//
// Size operands
//===----------------------------------------------------------------------===//

KernelDim3 LaunchOp::getGridSizeOperandValues() {
  // Sizes start right behind the dependencies: with two of them the grid is at operands 2 to 4 and
  // the block size at 5 to 7.
  return operandTriple(getOperation(), unsigned(getAsyncDependencies().size()));
}

KernelDim3 LaunchOp::getBlockSizeOperandValues() {
  return operandTriple(getOperation(), unsigned(getAsyncDependencies().size()) + 3);
}

std::optional<KernelDim3> LaunchOp::getClusterSizeOperandValues() {
  if (!hasClusterSize()) return std::nullopt;
  return KernelDim3{getClusterSizeX(), getClusterSizeY(), getClusterSizeZ()};
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

LogicalResult LaunchOp::verify() {
  bool any = getClusterSizeX() || getClusterSizeY() || getClusterSizeZ();
  if (any && !hasClusterSize()) return emitOpError("cluster size must be all present");
  return success();
}

LogicalResult LaunchOp::verifyRegions() {
  Region &body = getBody();
  // Must be first, as everything below reads the front block.
  if (body.empty()) return emitOpError("body region is empty");

  // In 64 bits, so that no count wraps into a smaller one that the block happens to satisfy.
  uint64_t expected = uint64_t(getNumConfigRegionAttributes()) + workgroupCount(*this);
  uint64_t actual = body.front().getNumArguments();
  if (expected > actual)
    return emitOpError("expected at least ") << expected << " region arguments, but got " << actual;

  // The count was checked above, so the clamping in these two accessors no longer cuts anything
  // off and each attribution is checked against its own address space.
  if (failed(verifyAttributions(getOperation(), getWorkgroupAttributionBBArgs(), AddressSpace::Workgroup)) ||
      failed(verifyAttributions(getOperation(), getPrivateAttributions(), AddressSpace::Private)))
    return failure();

  // Every block is examined, not just the entry. One without operations is skipped because it has
  // no last operation to look at, and one ending in a branch to other blocks is accepted.
  for (Block &block : body) {
    if (block.empty()) continue;
    Operation &last = block.back();
    if (last.getNumSuccessors() != 0) continue;
    if (isa<TerminatorOp>(&last)) continue;
    InFlightDiagnostic diag = last.emitError()
                              << "expected '" << TerminatorOp::getOperationName() << "' or a terminator with successors";
    diag.attachNote(getOperation()->getLoc()) << "in '" << getOperationName() << "' body region";
    return diag;
  }
  return success();
}

} // namespace zuvo::gpu
