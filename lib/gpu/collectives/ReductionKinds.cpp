// The reduction kinds of the two reductions: their type rule, their directive, their attribute
// checker, and the place of the `uniform` fold.

#include "gpu/collectives/ReductionKinds.h"

#include "gpu/kernel/LaunchOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo::gpu {
namespace {

// Bit k set: kind k needs an integer type (minui, minsi, maxui, maxsi, and, or, xor), or a
// floating-point type (minnumf, maxnumf, minimumf, maximumf).
constexpr uint32_t kIntegerKinds = 0x76C;
constexpr uint32_t kFloatKinds = 0x1890;
constexpr uint32_t kLastKind = 12;

} // namespace

LogicalResult verifyReduceOpAndType(AllReduceOperation kind, Type type) {
  uint32_t value = static_cast<uint32_t>(kind);
  if (value > kLastKind) return success();
  uint32_t bit = uint32_t(1) << value;
  if (kIntegerKinds & bit) return success(isa<IntegerType>(type));
  if (kFloatKinds & bit) return success(isa<FloatType>(type));
  return success();
}

LogicalResult emitReduceOpTypeError(Operation *op, AllReduceOperation kind, Type type) {
  return op->emitError() << "`" << stringifyAllReduceOperation(kind)
                         << "` reduction operation is not compatible with type " << type;
}

ParseResult parseAllReduceOperation(AsmParser &parser, AllReduceOperationAttr &attr) {
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword))) return success();
  std::optional<AllReduceOperation> kind = symbolizeAllReduceOperation(keyword);
  if (!kind) return parser.emitError(parser.getCurrentLocation(), "invalid op kind");
  attr = AllReduceOperationAttr::get(parser.getContext(), *kind);
  return success();
}

void printAllReduceOperation(OpAsmPrinter &printer, Operation *, AllReduceOperationAttr attr) {
  if (attr) printer.getStream() << stringifyAllReduceOperation(attr.getValue());
}

LogicalResult attrConstraintAllReduceOperation(Attribute attr, StringRef attrName,
                                               function_ref<InFlightDiagnostic()> emitError) {
  // A value that is no kind (from an unchecked `get`) would print as an empty keyword.
  auto kind = dyn_cast_or_null<AllReduceOperationAttr>(attr);
  bool accepted = kind && static_cast<uint32_t>(kind.getValue()) <= kLastKind;
  if (!attr || accepted) return success();
  return opgen::reportAttributeMismatch(emitError, attrName, AllReduceOperationAttr::constraintText);
}
LogicalResult attrConstraintAllReduceOperation(Operation *op, Attribute attr, StringRef attrName) {
  return attrConstraintAllReduceOperation(attr, attrName, [op] { return op->emitOpError(); });
}

bool isInLaunchBodyEntryBlock(Operation *op) {
  Block *block = op->getBlock();
  if (!block) return false;
  Operation *owner = block->getParentOp();
  if (!owner || !isa<LaunchOp>(owner) || owner->getNumRegions() == 0) return false;
  Region &body = owner->getRegion(0);
  return !body.empty() && &body.front() == block;
}

} // namespace zuvo::gpu
