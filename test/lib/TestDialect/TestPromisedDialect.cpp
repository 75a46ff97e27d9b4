/*
 * Sets up the dialect with its one attribute and hands parsing and printing to the helpers shared
 * by labeled attributes.
 */
#include "TestPromisedDialect.h"

namespace zuvo::test {

TestPromisedDialect::TestPromisedDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestPromisedDialect>()) {
  addAttributes<PromisedTargetAttr>();
  // Records that the attribute should have this interface, without supplying a model for it.
  declarePromisedInterface<gpu::TargetAttrInterface, PromisedTargetAttr>();
}

Attribute TestPromisedDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  return parseLabeledAttr<PromisedTargetAttr>(parser, getDialectNamespace());
}

void TestPromisedDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printLabeledAttr<PromisedTargetAttr>(attr, printer);
}

} // namespace zuvo::test
