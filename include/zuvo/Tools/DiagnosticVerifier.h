#ifndef ZUVO_TOOLS_DIAGNOSTICVERIFIER_H
#define ZUVO_TOOLS_DIAGNOSTICVERIFIER_H

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/Support/WRAX.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zuvo {

/// One `expected-<severity> {{text}}` comment of an input.
struct ExpectedDiagnostic {
  DiagnosticSeverity severity;
  /// The line (1-based) the diagnostic is expected on, and where the comment itself is.
  unsigned line;
  unsigned commentLine;
  unsigned commentColumn;
  /// Text that the diagnostic's message must contain.
  std::string substring;
  bool matched = false;
};

/// Reads the expectations of `buffer`: `expected-error`, `expected-warning`, `expected-note` and
/// `expected-remark`, each optionally followed by `@+N`, `@-N`, `@above` or `@below` (the line the
/// diagnostic is on relative to the comment's), then ` {{text}}`. A malformed expectation (no
/// closing `}}`, a target line before the first) is reported in `errors` as a `line:col` and
/// message pair, and skipped.
std::vector<ExpectedDiagnostic> parseExpectedDiagnostics(StringRef buffer,
                                                         std::vector<std::pair<std::string, std::string>> &errors);

/// Checks the diagnostics of one input against its expectations. Install it on the context (it
/// consumes every diagnostic), process the input, then call `verify`.
///
/// Locations are matched by line in the input named `bufferName`; `lineOffset` is added to every
/// line in reports, so that a chunk of a split file reports lines of the whole file.
class DiagnosticVerifier : public ScopedDiagnosticHandler {
public:
  DiagnosticVerifier(ZUVOContext *context, StringRef buffer, StringRef bufferName, unsigned lineOffset = 0);

  /// Success when every expectation was met and no diagnostic came unexpected; otherwise each
  /// unmet expectation and each unexpected diagnostic is written to `os` as
  /// `file:line:col: error: ...`.
  LogicalResult verify(raw_ostream &os);

private:
  void process(const Diagnostic &diag);

  std::string bufferName;
  unsigned lineOffset;
  std::vector<ExpectedDiagnostic> expectations;
  /// The positions in `expectations` of those expected on each line, in their order.
  std::unordered_map<unsigned, std::vector<size_t>> expectationsByLine;
  /// Problems found so far: malformed expectations and unexpected diagnostics, as report lines.
  std::vector<std::string> problems;
};

/// The line and column of `loc` when it is (or wraps) a file location in `bufferName`.
std::optional<std::pair<unsigned, unsigned>> findLineAndColumn(Location loc, StringRef bufferName);

/// The text that diagnostics point into, for showing their source lines: its name in file
/// locations and its contents (lines counted from the start of `text`).
struct DiagnosticSource {
  StringRef name;
  StringRef text;
};

/// Writes `diag` GNU-style: `file:line:col: severity: message`, then each note the same way.
/// `lineOffset` is added to the line of file locations; other locations print in their
/// `loc(...)` form. A diagnostic (or note) located in `source` is followed by its source line and
/// a caret under the column.
void printDiagnosticGNU(raw_ostream &os, const Diagnostic &diag, unsigned lineOffset = 0,
                        const DiagnosticSource &source = {});

} // namespace zuvo

#endif // ZUVO_TOOLS_DIAGNOSTICVERIFIER_H
