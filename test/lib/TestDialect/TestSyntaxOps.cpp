// The operations of the test dialect declared with the declarative syntax, and the custom
// directive they use.

#include "TestDialect.h"

#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::test {

ParseResult parseAngled(OpAsmParser &parser, StringAttr &label) {
  StringRef keyword;
  if (parser.parseLess() || parser.parseKeyword(&keyword) || parser.parseGreater()) return failure();
  label = StringAttr::get(parser.getContext(), keyword);
  return success();
}

void printAngled(OpAsmPrinter &printer, Operation *, StringAttr label) {
  printer.getStream() << "<" << (label ? label.getValue() : StringRef()) << ">";
}

} // namespace zuvo::test

#include "TestSyntaxOps.cpp.inc"
