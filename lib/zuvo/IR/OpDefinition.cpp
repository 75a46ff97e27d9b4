#include "zuvo/IR/OpDefinition.h"

#include "zuvo/IR/BuiltinTypeInterfaces.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Verifier.h"

#include "wrax/ADT/DenseSet.h"

#include <atomic>

namespace zuvo {

//===----------------------------------------------------------------------===//
// Count traits
//===----------------------------------------------------------------------===//

namespace {
/// Checks `actual` against `expected` of `what` ("operand", "result", ...): exactly, or at least.
LogicalResult verifyCount(Operation *op, size_t actual, unsigned expected, bool atLeast, StringRef what) {
  if (atLeast ? actual >= expected : actual == expected) return success();
  InFlightDiagnostic diag = op->emitOpError();
  if (expected == 0 && !atLeast) {
    diag << "requires zero " << what << "s";
  } else if (expected == 1 && !atLeast) {
    diag << "requires a single " << what;
  } else {
    diag << "expected " << expected << (atLeast ? " or more " : " ") << what << (expected == 1 && !atLeast ? "" : "s")
         << ", but found " << actual;
  }
  return diag;
}
} // namespace

namespace OpTrait::impl {
LogicalResult verifyZeroOperands(Operation *op) { return verifyCount(op, op->getNumOperands(), 0, false, "operand"); }
LogicalResult verifyOneOperand(Operation *op) { return verifyCount(op, op->getNumOperands(), 1, false, "operand"); }
LogicalResult verifyNOperands(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumOperands(), count, false, "operand");
}
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumOperands(), count, true, "operand");
}
LogicalResult verifyZeroResults(Operation *op) { return verifyCount(op, op->getNumResults(), 0, false, "result"); }
LogicalResult verifyOneResult(Operation *op) { return verifyCount(op, op->getNumResults(), 1, false, "result"); }
LogicalResult verifyNResults(Operation *op, unsigned count) { return verifyCount(op, op->getNumResults(), count, false, "result"); }
LogicalResult verifyAtLeastNResults(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumResults(), count, true, "result");
}
LogicalResult verifyZeroRegions(Operation *op) { return verifyCount(op, op->getNumRegions(), 0, false, "region"); }
LogicalResult verifyOneRegion(Operation *op) { return verifyCount(op, op->getNumRegions(), 1, false, "region"); }
LogicalResult verifyNRegions(Operation *op, unsigned count) { return verifyCount(op, op->getNumRegions(), count, false, "region"); }
LogicalResult verifyAtLeastNRegions(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumRegions(), count, true, "region");
}
LogicalResult verifyZeroSuccessors(Operation *op) { return verifyCount(op, op->getNumSuccessors(), 0, false, "successor"); }
LogicalResult verifyOneSuccessor(Operation *op) { return verifyCount(op, op->getNumSuccessors(), 1, false, "successor"); }
LogicalResult verifyNSuccessors(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumSuccessors(), count, false, "successor");
}
LogicalResult verifyAtLeastNSuccessors(Operation *op, unsigned count) {
  return verifyCount(op, op->getNumSuccessors(), count, true, "successor");
}

//===----------------------------------------------------------------------===//
// Segment sizes
//===----------------------------------------------------------------------===//

namespace {
LogicalResult verifySizes(Operation *op, StringRef sizeAttrName, ArrayRef<int32_t> sizes, size_t count, StringRef what) {
  int64_t total = 0;
  for (int32_t size : sizes) {
    if (size < 0) return op->emitOpError() << "'" << sizeAttrName << "' holds a negative size (" << int64_t(size) << ")";
    total += size;
  }
  if (total != int64_t(count))
    return op->emitOpError() << "the sizes in '" << sizeAttrName << "' add up to " << total << ", but the operation has "
                             << count << " " << what << (count == 1 ? "" : "s");
  return success();
}

LogicalResult verifySizeAttr(Operation *op, StringRef sizeAttrName, size_t count, StringRef what) {
  std::optional<Attribute> inherent = op->getInherentAttr(sizeAttrName);
  Attribute attr = inherent ? *inherent : op->getDiscardableAttr(sizeAttrName);
  auto sizes = dyn_cast_or_null<DenseI32ArrayAttr>(attr);
  if (!sizes) return op->emitOpError() << "requires '" << sizeAttrName << "' to be a dense i32 array";
  return verifySizes(op, sizeAttrName, sizes.asArrayRef(), count, what);
}
} // namespace

LogicalResult verifyOperandSizes(Operation *op, StringRef sizeAttrName, ArrayRef<int32_t> sizes) {
  return verifySizes(op, sizeAttrName, sizes, op->getNumOperands(), "operand");
}
LogicalResult verifyResultSizes(Operation *op, StringRef sizeAttrName, ArrayRef<int32_t> sizes) {
  return verifySizes(op, sizeAttrName, sizes, op->getNumResults(), "result");
}
LogicalResult verifyOperandSizeAttr(Operation *op, StringRef sizeAttrName) {
  return verifySizeAttr(op, sizeAttrName, op->getNumOperands(), "operand");
}
LogicalResult verifyResultSizeAttr(Operation *op, StringRef sizeAttrName) {
  return verifySizeAttr(op, sizeAttrName, op->getNumResults(), "result");
}

//===----------------------------------------------------------------------===//
// Structure traits
//===----------------------------------------------------------------------===//

LogicalResult verifyIsTerminator(Operation *op) {
  Block *block = op->getBlock();
  if (!block || &block->back() == op) return success();
  return op->emitOpError("must be the last operation in its block");
}

LogicalResult verifyNoRegionArguments(Operation *op) {
  for (Region &region : op->getRegions()) {
    if (region.empty() || region.front().args_empty()) continue;
    return op->emitOpError() << "requires region #" << region.getRegionNumber() << " to have no arguments";
  }
  return success();
}

LogicalResult verifyOneBlockRegions(Operation *op) {
  bool needsTerminator = !op->hasTrait<NoTerminator>();
  for (Region &region : op->getRegions()) {
    if (region.empty()) continue;
    if (region.size() > 1)
      return op->emitOpError() << "expects region #" << region.getRegionNumber() << " to have 0 or 1 blocks";
    if (needsTerminator && region.front().empty()) return op->emitOpError("expects a non-empty block");
  }
  return success();
}

LogicalResult verifyIsIsolatedFromAbove(Operation *isolatedOp) {
  // Within the verifier, its walk has told already.
  if (zuvo::detail::isKnownIsolatedByVerifier(isolatedOp)) return success();
  // An explicit worklist of regions, so that deep nesting does not deepen the stack. `entered`
  // holds the nested regions of the isolated scope taken so far: in valid IR a value is defined
  // in the region that uses it or in one around it, which the worklist always takes first, so the
  // climb through the parents below is left to the other cases and deep nesting costs no climb
  // per operand. The operation's own regions are recognised by their parent, so that an
  // operation without nested regions fills no set.
  SmallVector<Region *, 8> worklist;
  wrax::DenseSet<Region *> entered;
  for (Region &region : isolatedOp->getRegions()) worklist.push_back(&region);
  while (!worklist.empty()) {
    Region *region = worklist.pop_back_val();
    for (Block &block : *region) {
      for (Operation &op : block) {
        for (Value operand : op.getOperands()) {
          if (!operand) continue;
          Region *defRegion = operand.getParentRegion();
          if (defRegion == region) continue;
          Operation *defOwner = defRegion ? defRegion->getParentOp() : nullptr;
          if (defOwner == isolatedOp) continue;
          if (defRegion && entered.count(defRegion)) continue;
          if (defOwner && isolatedOp->isProperAncestor(defOwner)) continue;
          InFlightDiagnostic diag = op.emitOpError("uses a value defined outside the isolated region of '");
          diag << isolatedOp->getName().getStringRef() << "'";
          diag.attachNote(isolatedOp->getLoc()) << "the isolated operation is here";
          return diag;
        }
        // A nested isolated operation checks its own regions.
        if (op.getNumRegions() && !op.hasTrait<IsIsolatedFromAbove>())
          for (Region &nested : op.getRegions()) {
            worklist.push_back(&nested);
            entered.insert(&nested);
          }
      }
    }
  }
  return success();
}

/// The check of verifySameOperandsAndResultType once a type differs from the first one, out of
/// line, so that the common path needs no stack frame: a null type (of a malformed operation)
/// is skipped, as the first non-null type is the one the others must have.
[[gnu::noinline, gnu::cold]] static LogicalResult verifySameTypesSkippingNull(Operation *op) {
  Type expected;
  auto check = [&](Type type) {
    if (!expected) expected = type;
    return expected == type;
  };
  for (unsigned i = 0, e = op->getNumOperands(); i < e; ++i)
    if (!check(op->getOperand(i).getType())) return op->emitOpError("requires the same type for all operands and results");
  for (unsigned i = 0, e = op->getNumResults(); i < e; ++i)
    if (!check(op->getResult(i).getType())) return op->emitOpError("requires the same type for all operands and results");
  return success();
}

LogicalResult verifySameOperandsAndResultType(Operation *op) {
  unsigned numOperands = op->getNumOperands(), numResults = op->getNumResults();
  if (!numOperands && !numResults) return success();
  // By index: the type ranges would go through a generic range per element. Every type is
  // compared with the first one, the first operand's, or the first result's without operands.
  Type expected = numOperands ? op->getOperand(0).getType() : op->getResult(0).getType();
  for (unsigned i = 1; i < numOperands; ++i)
    if (op->getOperand(i).getType() != expected) return verifySameTypesSkippingNull(op);
  for (unsigned i = 0; i < numResults; ++i)
    if (op->getResult(i).getType() != expected) return verifySameTypesSkippingNull(op);
  return success();
}

LogicalResult verifyElementwise(Operation *op) {
  auto isNonScalar = [](Type type) { return isa<VectorType, RankedTensorType, UnrankedTensorType>(type); };
  Type reference;
  auto check = [&](Type type) {
    if (!isNonScalar(type)) return true;
    if (!reference) {
      reference = type;
      return true;
    }
    return type.getTypeID() == reference.getTypeID() &&
           cast<ShapedType>(type).getShape() == cast<ShapedType>(reference).getShape();
  };
  for (Type type : op->getResultTypes())
    if (!check(type)) return op->emitOpError("requires all non-scalar operands and results to have the same shape and kind");
  for (Type type : op->getOperandTypes())
    if (!check(type)) return op->emitOpError("requires all non-scalar operands and results to have the same shape and kind");
  // With a non-scalar result every operand must be non-scalar too; scalar operands may only be
  // mixed with non-scalar ones when the results are scalar.
  bool nonScalarResult = wrax::any_of(op->getResultTypes(), isNonScalar);
  if (nonScalarResult)
    for (Type type : op->getOperandTypes())
      if (!isNonScalar(type)) return op->emitOpError("requires non-scalar operands when a result is non-scalar");
  return success();
}

LogicalResult verifyParentOneOf(Operation *op, ArrayRef<StringRef> parentNames, bool parentMatches) {
  if (parentMatches) return success();
  InFlightDiagnostic diag = op->emitOpError("expects parent op ");
  if (parentNames.size() > 1) diag << "to be one of ";
  bool first = true;
  for (StringRef name : parentNames) {
    if (!first) diag << ", ";
    first = false;
    diag << "'" << name << "'";
  }
  return diag;
}

LogicalResult verifySingleBlockImplicitTerminator(Operation *op, StringRef terminatorName, TypeID terminatorID) {
  for (Region &region : op->getRegions()) {
    if (region.empty()) continue;
    Block &block = region.front();
    if (block.empty()) return op->emitOpError("expects a non-empty block");
    Operation &last = block.back();
    if (last.isRegistered() && last.getName().getTypeID() == terminatorID) continue;
    InFlightDiagnostic diag = op->emitOpError();
    diag << "expects regions to end with '" << terminatorName << "', found '"
                                                << last.getName().getStringRef() << "'";
    diag.attachNote(last.getLoc()) << "the last operation of the block is here";
    return diag;
  }
  return success();
}

void ensureRegionTerminator(Region &region, Builder &builder, Location loc,
                            function_ref<Operation *(OpBuilder &, Location)> buildTerminator, TypeID terminatorID) {
  if (region.empty()) region.push_back(new Block());
  Block &block = region.back();
  if (!block.empty() && block.back().isRegistered() && block.back().getName().getTypeID() == terminatorID) return;
  OpBuilder opBuilder(builder.getContext());
  opBuilder.setInsertionPointToEnd(&block);
  opBuilder.insert(buildTerminator(opBuilder, loc));
}
} // namespace OpTrait::impl

//===----------------------------------------------------------------------===//
// Printing without a custom form
//===----------------------------------------------------------------------===//

namespace detail {
namespace {
std::atomic<GenericOpPrinterFn> genericOpPrinter{nullptr};
} // namespace
void printOperationWithoutCustomForm(Operation *op, OpAsmPrinter &printer) {
  if (GenericOpPrinterFn fn = genericOpPrinter.load()) fn(op, printer);
}
void setGenericOpPrinter(GenericOpPrinterFn printer) { genericOpPrinter.store(printer); }
} // namespace detail

//===----------------------------------------------------------------------===//
// The canonical operand order of commutative operations
//===----------------------------------------------------------------------===//

namespace {
/// Moves the operands of `op` that `constants` marks after the others, keeping the order of each.
/// Kept apart from the check that calls it, which then needs no frame of its own: most
/// operations have no constant operand to move.
[[gnu::noinline]] void moveConstantOperandsLast(Operation *op, ArrayRef<Attribute> constants) {
  unsigned count = op->getNumOperands();
  auto isConstant = [&](unsigned index) { return bool(constants[index]); };
  SmallVector<Value, 4> reordered;
  for (unsigned index = 0; index < count; ++index)
    if (!isConstant(index)) reordered.push_back(op->getOperand(index));
  for (unsigned index = 0; index < count; ++index)
    if (isConstant(index)) reordered.push_back(op->getOperand(index));
  op->setOperands(reordered);
}
} // namespace

LogicalResult detail::foldCommutativeOperands(Operation *op, ArrayRef<Attribute> constants) {
  unsigned count = op->getNumOperands();
  if (constants.size() != count) return failure();
  // Nothing to move when the non-constants already lead: no constant comes before one.
  bool seenConstant = false, ordered = true;
  for (unsigned index = 0; index < count && ordered; ++index) {
    if (constants[index]) seenConstant = true;
    else ordered = !seenConstant;
  }
  if (ordered) return failure();
  moveConstantOperandsLast(op, constants);
  return success();
}

//===----------------------------------------------------------------------===//
// Helpers of generated code
//===----------------------------------------------------------------------===//

LogicalResult convertFromAttribute(MutableArrayRef<int32_t> storage, Attribute attr,
                                   function_ref<InFlightDiagnostic()> emitError) {
  auto array = dyn_cast_or_null<DenseI32ArrayAttr>(attr);
  if (!array) {
    if (emitError) {
      InFlightDiagnostic diag = emitError();
      diag << "expected a dense i32 array, but got ";
      if (attr) diag << attr;
      else diag << "nothing";
    }
    return failure();
  }
  if (size_t(array.size()) != storage.size()) {
    if (emitError) emitError() << "expected " << storage.size() << " elements, but got " << int64_t(array.size());
    return failure();
  }
  std::copy(array.begin(), array.end(), storage.begin());
  return success();
}

Type getElementTypeOrSelf(Value value) { return getElementTypeOrSelf(value.getType()); }

LogicalResult verifyDynamicDimensionCount(Operation *op, ShapedType type, ValueRange dynamicSizes) {
  int64_t expected = type.getNumDynamicDims();
  if (int64_t(dynamicSizes.size()) == expected) return success();
  return op->emitOpError() << "expected " << expected << " dynamic dimension size" << (expected == 1 ? "" : "s")
                           << " for " << Type(type) << ", but got " << uint64_t(dynamicSizes.size());
}

} // namespace zuvo
