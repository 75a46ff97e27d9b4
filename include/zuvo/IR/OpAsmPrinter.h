#ifndef ZUVO_IR_OPASMPRINTER_H
#define ZUVO_IR_OPASMPRINTER_H

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Value.h"
#include "zuvo/IR/ValueRange.h"

#include <iterator>
#include <type_traits>

namespace zuvo {

class Block;
class Region;

/// The printer operation classes receive in their `print(OpAsmPrinter &)` hook.
///
/// Before the hook runs, the framework has written the result names, " = " and the operation
/// name; the hook writes the rest, including its own leading space. Values print by the SSA
/// names the printer assigned up front (`%0`, `%arg0`, a hinted `%name`, `%name#1` for a member
/// of a result group), blocks by their labels (`^bb1`).
class OpAsmPrinter : public AsmPrinter {
public:
  using AsmPrinter::AsmPrinter;
  ~OpAsmPrinter() override;

  /// A line break followed by the current indentation.
  virtual void printNewline() = 0;
  virtual void increaseIndent() = 0;
  virtual void decreaseIndent() = 0;

  /// The SSA name of `value`: `%3`, `%arg0`, `%name`, `%name#1`.
  virtual void printOperand(Value value) = 0;
  /// The same into `os` (for building text that is written later).
  virtual void printOperand(Value value, raw_ostream &os) = 0;
  /// SSA names joined by ", ".
  template <typename ContainerT> void printOperands(const ContainerT &values) {
    printOperands(std::begin(values), std::end(values));
  }
  template <typename IteratorT> void printOperands(IteratorT begin, IteratorT end) {
    for (IteratorT it = begin; it != end; ++it) {
      if (it != begin) getStream() << ", ";
      printOperand(*it);
    }
  }

  /// A block label: `^bb2`.
  virtual void printSuccessor(Block *successor) = 0;
  /// `^bb2` followed, when there are operands, by `(%a, %b : i32, f32)`.
  virtual void printSuccessorAndUseList(Block *successor, ValueRange succOperands) = 0;

  /// `{`, the blocks of `region` one level deeper, then `}` at the current indentation. An
  /// empty region prints as `{` and `}` on two lines, which reads back as zero blocks.
  ///  - `printEntryBlockArgs`: write the entry block's label and arguments; pass false when the
  ///    operation's own syntax already shows them (their names are assigned already);
  ///  - `printBlockTerminators`: false leaves out a terminator at the end of each block (for
  ///    operations whose parser adds an implicit one);
  ///  - `printEmptyBlock`: an entry block without operations and arguments still prints its
  ///    label, so that the block is not lost.
  virtual void printRegion(Region &region, bool printEntryBlockArgs = true, bool printBlockTerminators = true,
                           bool printEmptyBlock = false) = 0;
  /// A region argument as an argument list shows it: `%arg0: i32`, then the attribute
  /// dictionary when `argAttrs` is not empty, then its location when locations are printed.
  virtual void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs = {},
                                   bool omitType = false) = 0;
  /// Makes the entry-block arguments of `region` print with the names of `namesToUse` (for
  /// syntaxes whose region arguments take the names of the operation's operands).
  virtual void shadowRegionArgs(Region &region, ValueRange namesToUse) = 0;

  /// Nothing when no attribute remains after leaving out `elidedAttrs`; otherwise a space and
  /// `{name = value, unitName}` with the entries in name order.
  virtual void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs = {}) = 0;
  /// The same introduced by the keyword: ` attributes {...}`.
  virtual void printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs,
                                                ArrayRef<StringRef> elidedAttrs = {}) = 0;
  /// The same for the attributes of `op`, inherent and discardable, which is what printing
  /// `op->getAttrs()` writes; the attributes are gathered without making a dictionary of them.
  void printOptionalAttrDict(Operation *op, ArrayRef<StringRef> elidedAttrs = {});
  void printOptionalAttrDictWithKeyword(Operation *op, ArrayRef<StringRef> elidedAttrs = {});
  /// ` loc(...)` when locations are printed, else nothing.
  virtual void printOptionalLocationSpecifier(Location loc) = 0;

  /// The generic form of `op` after its result names: `"name"(%a) [^bb1] <{props}> ({...})
  /// {attrs} : (T) -> U`; `printOpName` false leaves out the quoted name.
  virtual void printGenericOp(Operation *op, bool printOpName = true) = 0;
  /// A nested operation printed whole (result names, name, custom or generic form).
  virtual void printCustomOrGenericOp(Operation *op) = 0;

  /// `(operand types) -> result types` of `op`.
  void printFunctionalType(Operation *op);
  using AsmPrinter::printFunctionalType;
  /// The functional type of any two ranges of types (`TypeRange`, `ValueRange` types, ...).
  template <typename InputsT, typename ResultsT>
    requires(!std::is_convertible_v<const InputsT &, ArrayRef<Type>> ||
             !std::is_convertible_v<const ResultsT &, ArrayRef<Type>>)
  void printFunctionalType(const InputsT &inputs, const ResultsT &results) {
    SmallVector<Type, 4> in(std::begin(inputs), std::end(inputs));
    SmallVector<Type, 4> out(std::begin(results), std::end(results));
    AsmPrinter::printFunctionalType(in, out);
  }
  using AsmPrinter::printArrowTypeList;
  using AsmPrinter::printOptionalArrowTypeList;
  template <typename TypesT>
    requires(!std::is_convertible_v<const TypesT &, ArrayRef<Type>>)
  void printArrowTypeList(const TypesT &types) {
    SmallVector<Type, 4> list(std::begin(types), std::end(types));
    AsmPrinter::printArrowTypeList(list);
  }
  template <typename TypesT>
    requires(!std::is_convertible_v<const TypesT &, ArrayRef<Type>>)
  void printOptionalArrowTypeList(const TypesT &types) {
    SmallVector<Type, 4> list(std::begin(types), std::end(types));
    AsmPrinter::printOptionalArrowTypeList(list);
  }

protected:
  OpAsmPrinter() = default;
};

// Stream-style writing of values, blocks and ranges: `printer << value << " : " << type`.
inline OpAsmPrinter &operator<<(OpAsmPrinter &printer, Value value) {
  printer.printOperand(value);
  return printer;
}
template <typename T>
  requires(std::is_base_of_v<Value, T> && !std::is_same_v<T, Value>)
OpAsmPrinter &operator<<(OpAsmPrinter &printer, const T &value) {
  printer.printOperand(value);
  return printer;
}
inline OpAsmPrinter &operator<<(OpAsmPrinter &printer, Block *block) {
  printer.printSuccessor(block);
  return printer;
}
/// Value ranges, by SSA names joined by ", ".
template <typename RangeT>
  requires(std::is_same_v<RangeT, ValueRange> || std::is_same_v<RangeT, OperandRange> ||
           std::is_same_v<RangeT, ResultRange>)
OpAsmPrinter &operator<<(OpAsmPrinter &printer, const RangeT &values) {
  printer.printOperands(values);
  return printer;
}
/// Types joined by ", ".
inline OpAsmPrinter &operator<<(OpAsmPrinter &printer, const TypeRange &types) {
  bool first = true;
  for (Type type : types) {
    if (!first) printer.getStream() << ", ";
    first = false;
    printer.printType(type);
  }
  return printer;
}

} // namespace zuvo

#endif // ZUVO_IR_OPASMPRINTER_H
