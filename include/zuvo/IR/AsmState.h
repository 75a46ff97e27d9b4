#ifndef ZUVO_IR_ASMSTATE_H
#define ZUVO_IR_ASMSTATE_H

namespace zuvo {

class PrintingWindowSource;

/// Choices of one run of the operation printer.
///
/// By default an operation is printed in its custom form when it verifies and in the generic
/// form otherwise (custom printers may rely on verified IR); `assumeVerified` skips that check,
/// `printGenericOpForm` forces the generic form everywhere.
class OpPrintingFlags {
public:
  OpPrintingFlags() = default;

  /// Every operation in the generic form `"dialect.op"(...) ... : (...) -> (...)`.
  OpPrintingFlags &printGenericOpForm(bool enable = true) {
    genericOpForm = enable;
    return *this;
  }
  /// A trailing `loc(...)` after every operation and block argument.
  OpPrintingFlags &enableDebugInfo(bool enable = true) {
    debugInfo = enable;
    return *this;
  }
  /// The caller vouches that the IR verifies: custom forms are used without checking.
  OpPrintingFlags &assumeVerified(bool enable = true) {
    verified = enable;
    return *this;
  }
  bool shouldPrintGenericOpForm() const { return genericOpForm; }
  bool shouldPrintDebugInfo() const { return debugInfo; }
  bool shouldAssumeVerified() const { return verified; }
  /// The bodies of the operations printed apart come from `source` a window at a time (see
  /// PrintingWindowSource); null: they are all present.
  OpPrintingFlags &printWindowsFrom(PrintingWindowSource *source) {
    windowSource = source;
    return *this;
  }
  PrintingWindowSource *getWindowSource() const { return windowSource; }

private:
  PrintingWindowSource *windowSource = nullptr;
  bool genericOpForm = false;
  bool debugInfo = false;
  bool verified = false;
};

} // namespace zuvo

#endif // ZUVO_IR_ASMSTATE_H
