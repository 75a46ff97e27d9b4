#ifndef GPU_TEST_CORE_GPUCORETESTSUPPORT_H
#define GPU_TEST_CORE_GPUCORETESTSUPPORT_H

// Shared pieces of the gpu core tests: a context with the gpu dialect loaded, text of attributes
// and types, and parsing with the diagnostics captured as "col: message" lines.

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::gpu::coretest {

template <typename T> std::string printed(T value) {
  std::string text;
  raw_string_ostream os(text);
  value.print(os);
  return os.str();
}

/// What a failed parse reported: each error as its message.
struct ParseOutcome {
  std::vector<std::string> errors;
  std::vector<std::string> locations;
};

class GPUCoreTest : public ::testing::Test {
protected:
  GPUCoreTest() { dialect = context.getOrLoadDialect<GPUDialect>(); }

  /// Parses an attribute; the errors (messages, and locations) land in `outcome`.
  Attribute parseAttr(StringRef text, ParseOutcome *outcome = nullptr) {
    ScopedDiagnosticCapture capture(&context);
    Attribute result = parseAttribute(text, &context);
    record(capture, outcome);
    return result;
  }
  Type parseTy(StringRef text, ParseOutcome *outcome = nullptr) {
    ScopedDiagnosticCapture capture(&context);
    Type result = parseType(text, &context);
    record(capture, outcome);
    return result;
  }

  /// The last error of parsing `text` as an attribute; empty when it parses.
  std::string lastParseError(StringRef text) {
    ParseOutcome outcome;
    Attribute result = parseAttr(text, &outcome);
    if (result || outcome.errors.empty()) return std::string();
    return outcome.errors.back();
  }

  ZUVOContext context;
  GPUDialect *dialect = nullptr;

private:
  static void record(const ScopedDiagnosticCapture &capture, ParseOutcome *outcome) {
    if (!outcome) return;
    for (const CapturedDiagnostic &diag : capture.getDiagnostics()) {
      outcome->errors.push_back(diag.message);
      outcome->locations.push_back(diag.getLocationText());
    }
  }
};

} // namespace zuvo::gpu::coretest

#endif // GPU_TEST_CORE_GPUCORETESTSUPPORT_H
