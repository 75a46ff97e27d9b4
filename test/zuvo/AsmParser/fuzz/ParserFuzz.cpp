// Fuzz entry for the parser: any input must parse or fail with diagnostics, without a
// crash, an out-of-bounds read or a leak; and IR that parses and verifies must print to text
// that parses again. Every dialect of the driver is registered, so that their custom parsers are
// fuzzed too.

#include "FuzzDialects.h"
#include "FuzzEntry.h"
#include "zuvo/AsmParser/ParserTestDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/ZUVOContext.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
zuvo::ZUVOContext &getContext() {
  static zuvo::ZUVOContext *context = [] {
    zuvo::DialectRegistry registry;
    zuvo::fuzz::registerFuzzedDialects(registry);
    auto *ctx = new zuvo::ZUVOContext(registry, zuvo::ZUVOContext::Threading::DISABLED);
    ctx->loadAllAvailableDialects();
    ctx->getOrLoadDialect<zuvo::ptd::ParserTestDialect>();
    ctx->allowUnregisteredDialects();
    // Diagnostics are expected; keep them off the terminal.
    ctx->getDiagEngine().registerHandler([](zuvo::Diagnostic &) { return wrax::success(); });
    return ctx;
  }();
  return *context;
}
} // namespace

ZUVO_FUZZ_TARGET(data, size) {
  zuvo::ZUVOContext &context = getContext();
  wrax::StringRef input(reinterpret_cast<const char *>(data), size);
  zuvo::ParserConfig config(&context);
  zuvo::OwningOpRef<zuvo::ModuleOp> module = zuvo::parseSourceString(input, config, "fuzz");
  if (!module) return 0;

  std::string printed;
  {
    wrax::raw_string_ostream os(printed);
    module->getOperation()->print(os, zuvo::OpPrintingFlags().printGenericOpForm());
  }
  if (!zuvo::parseSourceString(printed, config, "printed")) {
    std::fprintf(stderr, "printed IR does not parse back:\n%s\n", printed.c_str());
    std::abort();
  }
  return 0;
}
