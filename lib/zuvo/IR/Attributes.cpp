/*
 * Gives attributes their context lookup and printing, and keeps a named attribute's name a
 * non-null string attribute, from which its order and dialect prefix are read.
 */
#include "zuvo/IR/Attributes.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Dialect.h"

namespace zuvo {

ZUVOContext *Attribute::getContext() const { return getDialect().getContext(); }

void Attribute::print(raw_ostream &os, bool elideType) const {
  AsmPrinter::Impl printer(os);
  printer.printAttribute(*this, elideType);
}

void Attribute::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

raw_ostream &operator<<(raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}

NamedAttribute::NamedAttribute(StringAttr name, Attribute value) : name(name), value(value) {
  assert(name && "a named attribute needs a name");
}

StringAttr NamedAttribute::getName() const { return cast<StringAttr>(name); }

// The text before the first dot: "a.b.c" gives "a", while a name with no dot, or with one in
// front, gives an empty string.
StringRef NamedAttribute::getNameDialect() const {
  StringRef text = getName().getValue();
  size_t dot = text.find('.');
  return dot == StringRef::npos ? StringRef() : text.take_front(dot);
}

void NamedAttribute::setName(StringAttr newName) {
  assert(newName && "a named attribute needs a name");
  name = newName;
}

// Compares the names' text alone, so two entries with the same name and different values are
// equivalent in a sort.
bool NamedAttribute::operator<(const NamedAttribute &rhs) const {
  return getName().getValue() < rhs.getName().getValue();
}
bool NamedAttribute::operator<(StringRef rhs) const { return getName().getValue() < rhs; }

hash_code hash_value(const NamedAttribute &attr) {
  return hash_combine(static_cast<Attribute>(attr.getName()), attr.getValue());
}

} // namespace zuvo
