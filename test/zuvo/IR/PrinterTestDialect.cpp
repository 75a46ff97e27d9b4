/*
 * Writes the custom text of the ptest operations, hints their result names, verifies one of them
 * and registers them all with the dialect. The print methods write what follows the operation
 * name, including spaces and punctuation, and leave value names, types and regions to the printer.
 * Operand, result, successor and region indices are used unchecked, because the operation traits
 * fix those counts. Where an operation shows its region's arguments itself, the region is printed
 * without them so that they do not appear twice.
 */
#include "PrinterTestDialect.h"


namespace zuvo::ptest {

//===----------------------------------------------------------------------===//
// constant
//===----------------------------------------------------------------------===//

void ConstantOp::print(OpAsmPrinter &printer) {
  // No space is written first, so the one before the dictionary is left to this call.
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  printer << " : " << getOperation()->getResult(0).getType();
}

void ConstantOp::getAsmResultNames(function_ref<void(Value, StringRef)> setName) {
  setName(getOperation()->getResult(0), "c");
}

//===----------------------------------------------------------------------===//
// add
//===----------------------------------------------------------------------===//

void AddOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperands(getOperation()->getOperands());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  // The result type is the one type written. The operand types do not appear, and AddOp's traits
  // do not tie them to it.
  printer << " : " << getOperation()->getResult(0).getType();
}

void AddOp::getAsmResultNames(function_ref<void(Value, StringRef)> setName) {
  setName(getOperation()->getResult(0), "sum");
}

//===----------------------------------------------------------------------===//
// groups
//===----------------------------------------------------------------------===//

void GroupsOp::getAsmResultNames(function_ref<void(Value, StringRef)> setName) {
  setName(getOperation()->getResult(0), "g");
  // Result 1 gets no hint, so it stays in the group opened at result 0, giving groups of two and
  // one.
  setName(getOperation()->getResult(2), "x");
}

//===----------------------------------------------------------------------===//
// yield and br
//===----------------------------------------------------------------------===//

void YieldOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  // Returning here keeps a bare yield free of a dangling " : ".
  if (!op->getNumOperands()) return;
  printer << " " << op->getOperands() << " : " << TypeRange(op->getOperandTypes());
}

void BranchOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << " ";
  // The operation has no operands of its own, so its whole operand list goes to the successor.
  printer.printSuccessorAndUseList(op->getSuccessor(0), op->getOperands());
}

//===----------------------------------------------------------------------===//
// func
//===----------------------------------------------------------------------===//

void FuncOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  Region &body = op->getRegion(0);
  printer << " ";
  // Printing relies on a StringAttr being present under "sym_name".
  printer.printSymbolName(op->getAttrOfType<StringAttr>("sym_name").getValue());
  printer << "(";
  bool first = true;
  for (BlockArgument arg : body.getArguments()) {
    if (!first) printer << ", ";
    first = false;
    printer.printRegionArgument(arg);
  }
  printer << ")";
  // The name already stands before the signature, so it is left out here. The keyword keeps the
  // dictionary's brace apart from the one that opens the body.
  printer.printOptionalAttrDictWithKeyword(op->getAttrs(), {"sym_name"});
  printer << " ";
  printer.printRegion(body, /*printEntryBlockArgs=*/false);
}

//===----------------------------------------------------------------------===//
// loop
//===----------------------------------------------------------------------===//

void LoopOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  Region &body = op->getRegion(0);
  printer << " (";
  bool first = true;
  for (BlockArgument arg : body.getArguments()) {
    if (!first) printer << ", ";
    first = false;
    printer.printRegionArgument(arg);
  }
  printer << ") ";
  printer.printRegion(body, /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/false);
  // The dictionary follows the closed region, so it needs no keyword to tell the two apart.
  printer.printOptionalAttrDict(op->getAttrs());
}

//===----------------------------------------------------------------------===//
// shadow
//===----------------------------------------------------------------------===//

void ShadowOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << " (" << op->getOperands() << ") : " << TypeRange(op->getOperandTypes()) << " ";
  // This must run before the region is printed, since the body's uses of the arguments are to show
  // the operands' names.
  printer.shadowRegionArgs(op->getRegion(0), op->getOperands());
  printer.printRegion(op->getRegion(0), /*printEntryBlockArgs=*/false);
}

//===----------------------------------------------------------------------===//
// checked
//===----------------------------------------------------------------------===//

void CheckedOp::print(OpAsmPrinter &printer) {
  printer << " checked-form";
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

LogicalResult CheckedOp::verify() {
  // Presence alone is tested, so a value of another kind under "ok" passes too.
  if (!getOperation()->hasAttr("ok")) return emitOpError("needs the 'ok' attribute");
  return success();
}

//===----------------------------------------------------------------------===//
// partial
//===----------------------------------------------------------------------===//

void PartialOp::print(OpAsmPrinter &printer) {
  printer << " partial-form";
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

// print does not consult this, so a caller has to ask before choosing the custom form.
bool PartialOp::canPrintCustomForm() { return !getOperation()->hasAttr("raw"); }

//===----------------------------------------------------------------------===//
// The dialect
//===----------------------------------------------------------------------===//

PrinterTestDialect::PrinterTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<PrinterTestDialect>()) {
  // A new operation class must be added to this list, or the dialect will not register it.
  addOperations<ConstantOp, AddOp, GroupsOp, YieldOp, BranchOp, FuncOp, LoopOp, ShadowOp, CheckedOp, PartialOp>();
}

} // namespace zuvo::ptest
