// Fuzz entry for the whole-IR bytecode reader: any input must be read, or rejected with a
// diagnostic, without a crash, an out-of-bounds access, a leak or a hang; and what is read must
// write back (or be refused with a diagnostic) to bytecode that reads again to the same text.
// Every dialect of the driver is registered, and the seeds include the bytecode of the IR
// fixtures (made by scripts/fuzz.sh), so that the bytecode hooks of all of them are reached.

#include "BytecodeTestDialect.h"
#include "FuzzDialects.h"
#include "FuzzEntry.h"

#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinDialect.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/ZUVOContext.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

unsigned numErrors = 0;

/// The context of the inputs, made anew every few thousand of them: what they unique stays in
/// it, and a long run must not grow without bound.
zuvo::ZUVOContext &getContext() {
  constexpr unsigned kInputsPerContext = 4096;
  static std::unique_ptr<zuvo::ZUVOContext> context;
  static unsigned numInputs = 0;
  if (!context || numInputs++ % kInputsPerContext == 0) {
    zuvo::DialectRegistry registry;
    zuvo::fuzz::registerFuzzedDialects(registry);
    zuvo::test_bytecode::registerBytecodeTestDialect(registry);
    context = std::make_unique<zuvo::ZUVOContext>(registry, zuvo::ZUVOContext::Threading::DISABLED);
    context->allowUnregisteredDialects();
    // Diagnostics are expected; count the errors and keep them off the terminal.
    context->getDiagEngine().registerHandler([](zuvo::Diagnostic &diag) {
      if (diag.getSeverity() == zuvo::DiagnosticSeverity::Error) ++numErrors;
      return wrax::success();
    });
  }
  return *context;
}

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
  std::fprintf(stderr, "bytecode reader: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string print(zuvo::ModuleOp module) {
  std::string text;
  wrax::raw_string_ostream os(text);
  module.getOperation()->print(os, zuvo::OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  return text;
}

} // namespace

ZUVO_FUZZ_TARGET(data, size) {
  zuvo::ZUVOContext &context = getContext();
  wrax::StringRef input(reinterpret_cast<const char *>(data), size);
  zuvo::ParserConfig config(&context, /*verifyAfterParse=*/false);
  numErrors = 0;
  zuvo::OwningOpRef<zuvo::ModuleOp> module = zuvo::readBytecodeFile(input, config, "fuzz");
  if (!module) {
    if (numErrors == 0) fail("an input was rejected without an error");
    return 0;
  }

  std::string text = print(module.get());
  std::string bytes;
  wrax::raw_string_ostream os(bytes);
  // Unverified IR may lack what the format needs (a required property the file left out): the
  // writer may refuse it, but only with its reason.
  numErrors = 0;
  if (failed(zuvo::writeBytecodeToFile(module.get(), os))) {
    if (numErrors == 0) fail("the writer refused what was read without an error", text);
    return 0;
  }
  zuvo::OwningOpRef<zuvo::ModuleOp> again = zuvo::readBytecodeFile(bytes, config, "fuzz");
  if (!again) fail("what was written does not read back", text);
  if (print(again.get()) != text) fail("what was written reads back to other IR", text + "\n---\n" + print(again.get()));
  return 0;
}
