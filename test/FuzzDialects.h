#ifndef ZUVO_TEST_FUZZDIALECTS_H
#define ZUVO_TEST_FUZZDIALECTS_H

// The dialects a fuzz target registers: every dialect the driver of a test build registers, so
// that the custom parsers, printers and bytecode hooks of all of them are fuzzed. A target that
// includes this links ZUVOOptLib, ZUVOTestDialect and ZUVORewriteTestDialect.

#include "RewriteTestDialect.h"
#include "TestDialect.h"

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/Tools/InitAllDialects.h"

namespace zuvo::fuzz {

inline void registerFuzzedDialects(DialectRegistry &registry) {
  registerAllDialects(registry);
  test::registerTestDialect(registry);
  testrewrite::registerRewriteTestDialect(registry);
}

} // namespace zuvo::fuzz

#endif // ZUVO_TEST_FUZZDIALECTS_H
