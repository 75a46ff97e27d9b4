// The driver: reads IR, verifies it, runs the requested passes and writes it back.

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Tools/OptMain.h"
#include "zuvo/Tools/PassRegistry.h"

#ifdef ZUVO_WITH_TEST_DIALECT
#include "TestDialect.h"
#include "TestPasses.h"
#endif
#ifdef ZUVO_WITH_REWRITE_TEST_DIALECT
#include "RewriteTestDialect.h"
#endif

int main(int argc, char **argv) {
  zuvo::DialectRegistry registry;
  zuvo::registerAllDialects(registry);
  zuvo::registerAllPasses();
#ifdef ZUVO_WITH_TEST_DIALECT
  // Only test builds know the test dialect and its passes.
  zuvo::test::registerTestDialect(registry);
  zuvo::test::registerTestPasses();
#endif
#ifdef ZUVO_WITH_REWRITE_TEST_DIALECT
  zuvo::testrewrite::registerRewriteTestDialect(registry);
#endif
  return zuvo::optMain(argc, argv, registry);
}
