// gpu.warp_execute_on_lane_0: a region written for a whole warp and executed by its lane 0, with
// the distribution rule that relates the values outside it to their expanded forms inside.

#include "gpu/collectives/CollectiveOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/Region.h"

#include <string>

namespace zuvo::gpu {

void WarpExecuteOnLane0Op::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Value laneId,
                                 int64_t warpSize) {
  build(builder, state, resultTypes, laneId, warpSize, ValueRange(), TypeRange());
}

// The block argument types are the expanded forms of args, matched by position. More types than
// args is fatal because the loop below reads a location from args for each type; fewer types get
// through here and are rejected by verify.
void WarpExecuteOnLane0Op::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes, Value laneId,
                                 int64_t warpSize, ValueRange args, TypeRange blockArgTypes) {
  // Each block argument takes the location of its distributed value.
  if (blockArgTypes.size() > args.size())
    wrax::report_fatal_error("gpu.warp_execute_on_lane_0 built with " + std::to_string(blockArgTypes.size()) +
                             " block argument types for " + std::to_string(args.size()) + " distributed values");
  // The lane id has to be operand 0 with the distributed values after it, the same order in which
  // parse resolves them.
  state.addOperands(laneId);
  state.getOrAddProperties<Properties>().warp_size = builder.getI64IntegerAttr(warpSize);
  state.addTypes(resultTypes);
  state.addOperands(args);
  // createBlock moves the insertion point into the new block; the guard puts the caller's
  // insertion point back on return.
  OpBuilder::InsertionGuard guard(builder);
  Region *region = state.addRegion();
  // The block gets no terminator here. The caller has to add a gpu.yield with one operand per
  // result before the operation verifies.
  Block *block = builder.createBlock(region);
  for (size_t i = 0; i < blockArgTypes.size(); ++i) block->addArgument(blockArgTypes[i], args[i].getLoc());
}

// Gives a null YieldOp when the region has no block or when its first block ends in some other
// operation, so callers have to test the result.
YieldOp WarpExecuteOnLane0Op::getTerminator() {
  Region &region = getWarpRegion();
  if (region.empty()) return {};
  return dyn_cast_or_null<YieldOp>(region.front().getTerminator());
}

namespace {
// A null op makes the check silent: write is not called and only the failure comes back.
// areTypesCompatible relies on this to ask the question without a diagnostic.
LogicalResult reportDistribution(Operation *op, function_ref<void(InFlightDiagnostic &)> write) {
  if (op) {
    InFlightDiagnostic diag = op->emitOpError();
    write(diag);
  }
  return failure();
}
} // namespace

// The expanded type must be the distributed type with dimensions scaled up so that the ratios
// multiply to the warp size. For example, vector<4x8xf32> distributed to vector<1x4xf32> has
// ratios 4 and 2, which fits a warp size of 8 and no other.
LogicalResult WarpExecuteOnLane0Op::verifyDistributedType(Type expanded, Type distributed, int64_t warpSize,
                                                          Operation *op) {
  // Identical types pass before the warp size is looked at, which is how scalars and values that
  // are the same on all lanes are accepted.
  if (expanded == distributed) return success();
  auto expandedVector = dyn_cast<VectorType>(expanded);
  auto distributedVector = dyn_cast<VectorType>(distributed);
  if (!expandedVector || !distributedVector)
    return reportDistribution(op, [](InFlightDiagnostic &diag) { diag << "expected vector type for distributed operands."; });
  ArrayRef<int64_t> expandedShape = expandedVector.getShape();
  ArrayRef<int64_t> distributedShape = distributedVector.getShape();
  // Equal rank is also what lets the loop below index both shapes with the same d.
  if (expandedShape.size() != distributedShape.size() ||
      expandedVector.getElementType() != distributedVector.getElementType())
    return reportDistribution(op, [](InFlightDiagnostic &diag) {
      diag << "expected distributed vectors to have same rank and element type.";
    });
  // The product of the ratios, in checked unsigned arithmetic: an overflow is no distribution.
  uint64_t product = 1;
  bool overflow = false;
  for (size_t d = 0; d < expandedShape.size(); ++d) {
    int64_t e = expandedShape[d], s = distributedShape[d];
    // An unchanged dimension counts as ratio 1, and skipping it lets equal dimensions through even
    // when they are zero or negative.
    if (e == s) continue;
    // The test for s <= 0 must stay first, since it keeps the remainder and the division below
    // from dividing by zero.
    if (s <= 0 || e < 0 || e % s != 0)
      return reportDistribution(op, [&](InFlightDiagnostic &diag) {
        diag << "expected expanded vector dimension #" << d << " (" << e
             << ") to be a multipler of the distributed vector dimension (" << s << ")";
      });
    uint64_t factor = static_cast<uint64_t>(e / s);
    // A zero expanded dimension gives factor 0, which must not become the divisor. Once set, the
    // flag stays set, so a product that wraps around to the warp size by chance is still refused.
    if (factor != 0 && product > UINT64_MAX / factor) overflow = true;
    product *= factor;
  }
  // The sign is tested before the cast, because a negative warp size would turn into a huge
  // unsigned number.
  if (overflow || warpSize < 0 || product != static_cast<uint64_t>(warpSize))
    return reportDistribution(op, [&](InFlightDiagnostic &diag) {
      diag << "incompatible distribution dimensions from " << expanded << " to " << distributed
           << " with warp size = " << warpSize;
    });
  return success();
}

// The counts are compared before the types, since both loops index one list by the length of the
// other. A region without blocks counts as having no arguments and then fails for want of a yield.
LogicalResult WarpExecuteOnLane0Op::verify() {
  Region &region = getWarpRegion();
  Block *body = region.empty() ? nullptr : &region.front();
  OperandRange args = getArgs();
  unsigned blockArgs = body ? body->getNumArguments() : 0;
  if (blockArgs != args.size()) return emitOpError("expected same number op arguments and block arguments.");
  // back() needs a non-empty block, hence the test before it. A non-null yield also proves that
  // body is non-null for the loops below.
  YieldOp yield = body && !body->empty() ? dyn_cast<YieldOp>(&body->back()) : YieldOp();
  if (!yield) return emitOpError("expected body to be terminated with 'gpu.yield'");
  if (yield->getNumOperands() != (*this)->getNumResults())
    return emitOpError("expected same number of yield operands and return values.");
  int64_t warpSize = getWarpSize();
  for (unsigned i = 0; i < blockArgs; ++i)
    if (failed(verifyDistributedType(body->getArgument(i).getType(), args[i].getType(), warpSize, getOperation())))
      return failure();
  // Values leaving the region follow the same rule: the yield operand is the expanded side and the
  // operation's result the distributed side.
  for (unsigned i = 0; i < (*this)->getNumResults(); ++i)
    if (failed(verifyDistributedType(yield->getOperand(i).getType(), (*this)->getResult(i).getType(), warpSize,
                                     getOperation())))
      return failure();
  return success();
}

// Control goes from the operation into the region and from there back to the operation. There is
// no edge that skips the region and none that repeats it.
void WarpExecuteOnLane0Op::getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
  if (point.isParent()) {
    regions.push_back(RegionSuccessor(&getWarpRegion()));
    return;
  }
  regions.push_back(RegionSuccessor::parent(getResults()));
}

ValueRange WarpExecuteOnLane0Op::getSuccessorInputs(RegionSuccessor successor) {
  // The block arguments receive the expanded values, which no operand of this operation passes.
  return successor.isParent() ? ValueRange(getResults()) : ValueRange();
}

// The order of the arguments matters: lhs is taken as the expanded type and rhs as the distributed
// one, so swapping different types usually changes the answer.
bool WarpExecuteOnLane0Op::areTypesCompatible(Type lhs, Type rhs) {
  return succeeded(verifyDistributedType(lhs, rhs, getWarpSize(), nullptr));
}

// Reads "(lane)[size]", an optional "args(values : types)", an optional arrow with result types,
// the region and then the attributes.
ParseResult WarpExecuteOnLane0Op::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand laneId;
  int64_t warpSize = 0;
  if (parser.parseLParen() || parser.parseOperand(laneId, /*allowResultNumber=*/false) || parser.parseRParen() ||
      parser.parseLSquare() || parser.parseInteger(warpSize) || parser.parseRSquare())
    return failure();
  Builder builder = parser.getBuilder();
  result.getOrAddProperties<Properties>().warp_size = builder.getI64IntegerAttr(warpSize);
  if (parser.resolveOperand(laneId, builder.getIndexType(), result.operands)) return failure();

  if (succeeded(parser.parseOptionalKeyword("args"))) {
    SmallVector<OpAsmParser::UnresolvedOperand, 4> args;
    SmallVector<Type, 4> types;
    SMLoc argsLoc = parser.getCurrentLocation();
    if (parser.parseLParen() || parser.parseOperandList(args) || parser.parseColonTypeList(types) ||
        parser.parseRParen() || parser.resolveOperands(args, types, argsLoc, result.operands))
      return failure();
  }
  if (parser.parseOptionalArrowTypeList(result.types)) return failure();

  Region *region = result.addRegion();
  if (parser.parseRegion(*region, {}, /*enableNameShadowing=*/false)) return failure();
  // print leaves the terminator out when there are no results, so it is put back here; without
  // this, such text would not verify after reading.
  ensureTerminator(*region, builder, result.location);
  return parser.parseOptionalAttrDict(result.attributes);
}

void WarpExecuteOnLane0Op::print(OpAsmPrinter &printer) {
  printer << "(";
  printer.printOperand(getLaneId());
  printer << ")[" << getWarpSize() << "]";
  OperandRange args = getArgs();
  if (!args.empty()) {
    printer << " args(";
    printer.printOperands(args);
    printer << " : ";
    printer << TypeRange(args.getTypes());
    printer << ")";
  }
  if ((*this)->getNumResults() != 0) {
    printer << " -> (";
    printer << TypeRange((*this)->getResultTypes());
    printer << ")";
  }
  printer << " ";
  // The terminator is shown only when there are results, since its operands would otherwise be
  // lost. The entry block arguments are always printed because parse passes none of its own to the
  // region.
  printer.printRegion(getWarpRegion(), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/(*this)->getNumResults() != 0);
  printer.printOptionalAttrDict(getOperation(), {"warp_size"});
}

} // namespace zuvo::gpu
