#ifndef ZUVO_IR_OPGENSYNTAX_H
#define ZUVO_IR_OPGENSYNTAX_H

// The pieces that the parsers and printers generated from a declarative operation syntax share:
// reading operand groups that may be empty (type lists that may be empty are
// `parseOptionalTypeList`), typed reads, resolving an optional operand,
// and writing an enumeration attribute as its bare keyword. Generated code only; hand-written
// syntaxes use OpImplementation.h and OpAsmPrinter.h directly.

#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/OptionalTypeList.h"
#include "zuvo/IR/ValueRange.h"

namespace zuvo::opgen {

/// The operands of an optional group (`variadic` false: none or one) or a variadic one (any
/// number, separated by commas) when an operand is next; absent otherwise.
OptionalParseResult parseOptionalOperandGroup(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                                              bool variadic);
/// The same, where an absent group is simply empty, or (with `required`) an error.
ParseResult parseOperandGroup(OpAsmParser &parser, SmallVectorImpl<OpAsmParser::UnresolvedOperand> &operands,
                              bool variadic, bool required);

/// One type when a type is next; `type` stays null otherwise.
ParseResult parseOptionalTypeOf(AsmParser &parser, Type &type);
/// One type of class `TypeT`, read through the parser's typed read (which names the class
/// expected when another kind is written).
template <typename TypeT> ParseResult parseTypeOf(AsmParser &parser, Type &type) {
  TypeT typed;
  if (parser.parseType(typed)) return failure();
  type = typed;
  return success();
}
/// The one type of `types` into `type` (none is allowed for an optional group); another count
/// is reported at `loc`.
ParseResult takeTypeOf(AsmParser &parser, SMLoc loc, ArrayRef<Type> types, Type &type, bool optional);

/// Resolves the operand of an optional group against its optional type; an operand without a
/// type, or a type without an operand, is reported as a count mismatch at `loc`.
ParseResult resolveOptionalOperand(OpAsmParser &parser, ArrayRef<OpAsmParser::UnresolvedOperand> operands, Type type,
                                   SMLoc loc, SmallVectorImpl<Value> &result);

/// The type of the one value of `values`, or null when it holds none or several.
template <typename RangeT> Type soleType(const RangeT &values) {
  return values.size() == 1 ? (*values.begin()).getType() : Type();
}

/// An enumeration attribute as its bare keyword: its alias if it has one, else its own text
/// after the mnemonic, else (when that comes out empty) the full attribute.
template <typename AttrT> void printEnumAttribute(OpAsmPrinter &printer, AttrT attr) {
  if (!attr) {
    printer.printAttribute(attr);
    return;
  }
  printer.printStrippedAttrOrType(attr);
}

} // namespace zuvo::opgen

#endif // ZUVO_IR_OPGENSYNTAX_H
