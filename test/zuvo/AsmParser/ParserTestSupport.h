#ifndef ZUVO_TEST_ASMPARSER_PARSERTESTSUPPORT_H
#define ZUVO_TEST_ASMPARSER_PARSERTESTSUPPORT_H

// The fixture of the parser tests: a context with the test dialect loaded and unregistered
// dialects allowed, a diagnostic capture, and helpers that parse and print.

#include "ParserTestDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo::test {

class ParserTestBase : public ::testing::Test {
protected:
  ParserTestBase() : diagnostics(&context) {
    context.getOrLoadDialect<ptd::ParserTestDialect>();
    context.allowUnregisteredDialects();
  }

  /// Parses a whole source into a module, verifying it unless told not to.
  OwningOpRef<ModuleOp> parse(StringRef text, bool verify = true) {
    ParserConfig config(&context, verify);
    return parseSourceString(text, config, "test.zuvo");
  }

  static std::string print(Operation *op, bool generic = true, bool debugInfo = false) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os, OpPrintingFlags().printGenericOpForm(generic).enableDebugInfo(debugInfo));
    return text;
  }
  template <typename T> static std::string str(T value) {
    std::string text;
    raw_string_ostream os(text);
    value.print(os);
    return text;
  }

  /// The first error as `line:col: message`, or "" when there was none.
  std::string firstError() const {
    for (const CapturedDiagnostic &diag : diagnostics.getDiagnostics()) {
      if (diag.severity != DiagnosticSeverity::Error) continue;
      std::string location = diag.getLocationText();
      // Drop the buffer name: the tests compare positions.
      size_t colon = location.find(':');
      if (colon != std::string::npos) location = location.substr(colon + 1);
      return location + ": " + diag.message;
    }
    return "";
  }

  ZUVOContext context;
  ScopedDiagnosticCapture diagnostics;
};

} // namespace zuvo::test

#endif // ZUVO_TEST_ASMPARSER_PARSERTESTSUPPORT_H
