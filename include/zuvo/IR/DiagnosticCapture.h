#ifndef ZUVO_IR_DIAGNOSTICCAPTURE_H
#define ZUVO_IR_DIAGNOSTICCAPTURE_H

#include "zuvo/IR/Diagnostics.h"

#include <string>
#include <vector>

namespace zuvo {

/// A diagnostic as captured: severity, message text, location, and its notes.
struct CapturedDiagnostic {
  DiagnosticSeverity severity;
  std::string message;
  Location location;
  std::vector<CapturedDiagnostic> notes;

  /// The location in the default text form (`file:line:col` or `loc(...)`).
  std::string getLocationText() const;
};

/// Records every diagnostic of a context while it lives, in emission order, and consumes them
/// (nothing reaches older handlers or stderr). For tests that check exact texts.
class ScopedDiagnosticCapture : public ScopedDiagnosticHandler {
public:
  explicit ScopedDiagnosticCapture(ZUVOContext *context);

  const std::vector<CapturedDiagnostic> &getDiagnostics() const { return diagnostics; }
  /// The messages alone, in order.
  std::vector<std::string> getMessages() const;
  /// The messages of the errors alone, in order.
  std::vector<std::string> getErrors() const;
  bool empty() const { return diagnostics.empty(); }
  size_t size() const { return diagnostics.size(); }
  void clear() { diagnostics.clear(); }

private:
  std::vector<CapturedDiagnostic> diagnostics;
};

} // namespace zuvo

#endif // ZUVO_IR_DIAGNOSTICCAPTURE_H
