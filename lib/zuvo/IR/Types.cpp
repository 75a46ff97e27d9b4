/*
 * Finds a type's context through its dialect, and prints through a new AsmPrinter::Impl on each
 * call, which dump and the stream operator share.
 */
#include "zuvo/IR/Types.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/Dialect.h"

namespace zuvo {

ZUVOContext *Type::getContext() const { return getDialect().getContext(); }

void Type::print(raw_ostream &os) const {
  AsmPrinter::Impl printer(os);
  printer.printType(*this);
}

void Type::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

raw_ostream &operator<<(raw_ostream &os, Type type) {
  type.print(os);
  return os;
}

} // namespace zuvo
