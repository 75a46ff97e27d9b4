#ifndef ZUVO_TEST_IR_PRINTERTESTDIALECT_H
#define ZUVO_TEST_IR_PRINTERTESTDIALECT_H

// Hand-written operations with custom printers for the printer tests: each exercises one piece of
// what custom printers call (attribute dictionaries, region arguments shown by the operation,
// omitted terminators, successors with operands, shadowed region arguments, result-name hints).

#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpDefinition.h"

namespace zuvo::ptest {

/// `%c = ptest.constant {value = 1 : i32} : i32`; results are named "c".
class ConstantOp : public Op<ConstantOp, OpTrait::ZeroOperands, OpTrait::OneResult, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.constant"; }
  void print(OpAsmPrinter &printer);
  void getAsmResultNames(function_ref<void(Value, StringRef)> setName);
};

/// `%sum = ptest.add %a, %b : i32`.
class AddOp : public Op<AddOp, OpTrait::NOperands<2>::Impl, OpTrait::OneResult, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.add"; }
  void print(OpAsmPrinter &printer);
  void getAsmResultNames(function_ref<void(Value, StringRef)> setName);
};

/// Three results, hinted "g" for result 0 and "x" for result 2: `%g:2, %x = ...`. No syntax of
/// its own: it prints generically.
class GroupsOp : public Op<GroupsOp, OpTrait::ZeroOperands, OpTrait::NResults<3>::Impl> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.groups"; }
  void getAsmResultNames(function_ref<void(Value, StringRef)> setName);
};

/// `ptest.yield` or `ptest.yield %a, %b : i32, i32`.
class YieldOp : public Op<YieldOp, OpTrait::ZeroResults, OpTrait::ZeroSuccessors, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.yield"; }
  void print(OpAsmPrinter &printer);
};

/// `ptest.br ^bb1(%x : i32)`.
class BranchOp : public Op<BranchOp, OpTrait::ZeroResults, OpTrait::OneSuccessor, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.br"; }
  void print(OpAsmPrinter &printer);
};

/// `ptest.func @name(%arg0: i32, %arg1: f32) attributes {...} { ... }`: isolated from above; the
/// entry-block arguments are shown in the signature, not by the region.
class FuncOp : public Op<FuncOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion,
                         OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.func"; }
  void print(OpAsmPrinter &printer);
};

/// `ptest.loop (%i: index) { ... }`: the operation shows its region's argument and the region
/// leaves out its `ptest.yield` terminator.
class LoopOp : public Op<LoopOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion,
                         OpTrait::SingleBlock> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.loop"; }
  void print(OpAsmPrinter &printer);
};

/// `ptest.shadow (%a, %b) : i32, i32 { ... }`: the region's arguments take the names of the
/// operands.
class ShadowOp : public Op<ShadowOp, OpTrait::ZeroResults, OpTrait::OneRegion, OpTrait::NoTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.shadow"; }
  void print(OpAsmPrinter &printer);
};

/// `ptest.checked {ok}`: verifies only with the unit attribute "ok"; its custom form writes
/// " checked-form" and then the dictionary, so a test sees which form was printed.
class CheckedOp : public Op<CheckedOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.checked"; }
  void print(OpAsmPrinter &printer);
  LogicalResult verify();
};

/// `ptest.partial {...}`: its custom form writes " partial-form" and then the dictionary, but
/// says it cannot write an operation that carries the attribute "raw".
class PartialOp : public Op<PartialOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::ZeroRegions> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.partial"; }
  void print(OpAsmPrinter &printer);
  bool canPrintCustomForm();
};

class PrinterTestDialect : public Dialect {
public:
  explicit PrinterTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "ptest"; }
};

} // namespace zuvo::ptest

#endif // ZUVO_TEST_IR_PRINTERTESTDIALECT_H
