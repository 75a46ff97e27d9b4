/*
 * Keeps the diagnostics that reach a scoped handler as copies, notes included, so their text and
 * severity can be read after the originals are gone.
 */
#include "zuvo/IR/DiagnosticCapture.h"

namespace zuvo {

namespace {
CapturedDiagnostic capture(const Diagnostic &diag) {
  CapturedDiagnostic result{diag.getSeverity(), diag.str(), diag.getLocation(), {}};
  for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) result.notes.push_back(capture(*note));
  return result;
}
} // namespace

std::string CapturedDiagnostic::getLocationText() const {
  std::string text;
  raw_string_ostream os(text);
  printDiagnosticLocation(os, location);
  return text;
}

ScopedDiagnosticCapture::ScopedDiagnosticCapture(ZUVOContext *context) : ScopedDiagnosticHandler(context) {
  // Success claims the diagnostic, so older handlers do not see it and an error is not printed.
  // The lambda holds this, so the object must stay in place.
  setHandler([this](Diagnostic &diag) {
    diagnostics.push_back(capture(diag));
    return success();
  });
}

std::vector<std::string> ScopedDiagnosticCapture::getMessages() const {
  std::vector<std::string> messages;
  for (const CapturedDiagnostic &diag : diagnostics) messages.push_back(diag.message);
  return messages;
}

std::vector<std::string> ScopedDiagnosticCapture::getErrors() const {
  std::vector<std::string> messages;
  // Notes are left out: only top-level severities are tested.
  for (const CapturedDiagnostic &diag : diagnostics)
    if (diag.severity == DiagnosticSeverity::Error) messages.push_back(diag.message);
  return messages;
}

} // namespace zuvo
