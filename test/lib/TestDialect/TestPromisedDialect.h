#ifndef ZUVO_TEST_TESTPROMISEDDIALECT_H
#define ZUVO_TEST_TESTPROMISEDDIALECT_H

// The "test_promised" dialect: one attribute, `#test_promised.target` (with an optional label
// like the test dialect's), for which the dialect only promises TargetAttrInterface. No model is
// ever attached, so it stands for a target whose implementation an extension would bring later.

#include "TestAttributes.h"

#include "zuvo/IR/Dialect.h"

namespace zuvo {
class DialectRegistry;

namespace test {

class PromisedTargetAttr : public LabeledAttr<PromisedTargetAttr> {
public:
  using LabeledAttr::LabeledAttr;
  static constexpr StringRef name = "test_promised.target";
  static constexpr StringRef mnemonic = "target";
};

class TestPromisedDialect : public Dialect {
public:
  explicit TestPromisedDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_promised"; }
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

} // namespace test
} // namespace zuvo

#endif // ZUVO_TEST_TESTPROMISEDDIALECT_H
