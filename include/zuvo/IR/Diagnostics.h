#ifndef ZUVO_IR_DIAGNOSTICS_H
#define ZUVO_IR_DIAGNOSTICS_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zuvo {
class ZUVOContext;

enum class DiagnosticSeverity { Note, Warning, Error, Remark };

/// The text of a severity: "note", "warning", "error", "remark".
StringRef getSeverityName(DiagnosticSeverity severity);

/// One diagnostic: a location, a severity, a message assembled from streamed pieces, and notes
/// (each a diagnostic of severity Note with its own location).
class Diagnostic {
public:
  Diagnostic(Location loc, DiagnosticSeverity severity) : loc(loc), severity(severity) {}
  Diagnostic(Diagnostic &&) = default;
  Diagnostic &operator=(Diagnostic &&) = default;

  Location getLocation() const { return loc; }
  DiagnosticSeverity getSeverity() const { return severity; }
  /// The message text.
  StringRef getMessage() const { return message; }
  std::string str() const { return message; }

  Diagnostic &operator<<(StringRef text) { message.append(text.data(), text.size()); return *this; }
  Diagnostic &operator<<(const char *text) { return *this << StringRef(text); }
  Diagnostic &operator<<(const std::string &text) { return *this << StringRef(text); }
  Diagnostic &operator<<(char c) { message.push_back(c); return *this; }
  Diagnostic &operator<<(bool) = delete;
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  Diagnostic &operator<<(T value) {
    if constexpr (std::is_signed_v<T>) return appendSigned(static_cast<long long>(value));
    else return appendUnsigned(static_cast<unsigned long long>(value));
  }
  Diagnostic &operator<<(double value);
  Diagnostic &operator<<(Type type);
  Diagnostic &operator<<(Attribute attr);
  Diagnostic &operator<<(Location loc);
  Diagnostic &operator<<(const APInt &value);
  /// Any other type attribute or handle (IntegerAttr, MemRefType, ...).
  template <typename T>
    requires(std::is_base_of_v<Attribute, T> && !std::is_same_v<T, Attribute>)
  Diagnostic &operator<<(T attr) { return *this << static_cast<Attribute>(attr); }
  template <typename T>
    requires(std::is_base_of_v<Type, T> && !std::is_same_v<T, Type>)
  Diagnostic &operator<<(T type) { return *this << static_cast<Type>(type); }
  /// A list, comma separated.
  template <typename T> Diagnostic &operator<<(ArrayRef<T> values) {
    bool first = true;
    for (const T &value : values) {
      if (!first) *this << ", ";
      first = false;
      *this << value;
    }
    return *this;
  }

  /// Adds a note, at `noteLoc` or else at this diagnostic's location; the returned note accepts `<<`.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);
  ArrayRef<std::unique_ptr<Diagnostic>> getNotes() const { return notes; }

  /// Writes the message text (without location or severity).
  void print(raw_ostream &os) const { os << message; }

private:
  Diagnostic &appendSigned(long long value);
  Diagnostic &appendUnsigned(unsigned long long value);

  Location loc;
  DiagnosticSeverity severity;
  std::string message;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

raw_ostream &operator<<(raw_ostream &os, const Diagnostic &diag);

class DiagnosticEngine;

namespace detail {
/// A complete type or attribute handle class (the null conversion target of InFlightDiagnostic).
template <typename T>
concept NullableIRHandle = requires { sizeof(T); } && (std::is_base_of_v<Type, T> || std::is_base_of_v<Attribute, T>);
} // namespace detail

/// A diagnostic being built. It is reported exactly once: by `report()`, or when it is destroyed
/// unreported; `abandon()` drops it. It converts to failure in its various forms (LogicalResult,
/// ParseResult, FailureOr) and to a null type or attribute, so that error paths can
/// `return emitError(loc) << "...";`.
class [[nodiscard]] InFlightDiagnostic {
public:
  InFlightDiagnostic() = default;
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag)
      : owner(owner), impl(std::make_unique<Diagnostic>(std::move(diag))) {}
  InFlightDiagnostic(InFlightDiagnostic &&other) noexcept : owner(other.owner), impl(std::move(other.impl)) {
    other.owner = nullptr;
  }
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other) noexcept;
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic() {
    if (isInFlight()) report();
  }

  template <typename Arg> InFlightDiagnostic &operator<<(Arg &&arg) & {
    if (isActive()) *impl << std::forward<Arg>(arg);
    return *this;
  }
  template <typename Arg> InFlightDiagnostic &&operator<<(Arg &&arg) && {
    if (isActive()) *impl << std::forward<Arg>(arg);
    return std::move(*this);
  }

  /// Adds a note (see Diagnostic::attachNote). Only valid while active.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt) {
    assert(impl && "a note needs an active diagnostic");
    return impl->attachNote(noteLoc);
  }

  /// Hands the diagnostic to its engine now.
  void report();
  /// Drops the diagnostic unreported.
  void abandon() { impl.reset(); owner = nullptr; }

  /// True while there is a diagnostic to append to.
  bool isActive() const { return impl != nullptr; }
  /// True while it is still to be reported.
  bool isInFlight() const { return impl != nullptr && owner != nullptr; }
  /// The diagnostic being built (only while active).
  Diagnostic *getUnderlyingDiagnostic() { return impl.get(); }

  operator LogicalResult() const { return failure(); }
  operator ParseResult() const { return ParseResult(failure()); }
  template <typename T> operator FailureOr<T>() const { return failure(); }
  /// A null handle of any type or attribute class.
  template <detail::NullableIRHandle T> operator T() const {
    return T();
  }

private:
  DiagnosticEngine *owner = nullptr;
  std::unique_ptr<Diagnostic> impl;
};

/// The context's diagnostic dispatcher. Handlers form a stack: the newest runs first; one that
/// returns success consumes the diagnostic, failure passes it to the next. When no handler
/// consumes it, an error is printed to stderr as `<location>: error: <message>` (then its notes);
/// other severities are dropped.
class DiagnosticEngine {
public:
  using HandlerID = uint64_t;
  using HandlerTy = std::function<LogicalResult(Diagnostic &)>;

  DiagnosticEngine();
  ~DiagnosticEngine();
  DiagnosticEngine(const DiagnosticEngine &) = delete;
  DiagnosticEngine &operator=(const DiagnosticEngine &) = delete;

  /// Adds a handler on top of the stack; the identifier removes it.
  HandlerID registerHandler(HandlerTy handler);
  void eraseHandler(HandlerID id);

  /// Adds a handler for the diagnostics that the calling thread emits through this engine. The
  /// handlers of a thread run, newest first, before the shared stack, and see nothing of other
  /// threads; so a thread can take its own diagnostics without changing what other threads
  /// report. It must be erased on the same thread.
  HandlerID registerThreadHandler(HandlerTy handler);
  void eraseThreadHandler(HandlerID id);

  /// Starts a diagnostic.
  InFlightDiagnostic emit(Location loc, DiagnosticSeverity severity) {
    return InFlightDiagnostic(this, Diagnostic(loc, severity));
  }
  /// Delivers a finished diagnostic to the handlers.
  void emit(Diagnostic &&diag);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

/// Writes `diag` as the default handler does: `<location>: <severity>: <message>`, then each
/// note the same way on its own line. A file location prints as `file:line:col`, any other as
/// its `loc(...)` form.
void printDiagnostic(raw_ostream &os, const Diagnostic &diag);
/// Writes the location part of the default form.
void printDiagnosticLocation(raw_ostream &os, Location loc);

/// A handler registered for its lifetime.
class ScopedDiagnosticHandler {
public:
  ScopedDiagnosticHandler(ZUVOContext *context, DiagnosticEngine::HandlerTy handler);
  virtual ~ScopedDiagnosticHandler();
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;

  ZUVOContext *getContext() const { return context; }

protected:
  /// For subclasses that install their handler later with `setHandler`.
  explicit ScopedDiagnosticHandler(ZUVOContext *context) : context(context) {}
  void setHandler(DiagnosticEngine::HandlerTy handler);

private:
  ZUVOContext *context;
  std::optional<DiagnosticEngine::HandlerID> handlerID;
};

/// A handler of the constructing thread alone, registered for its lifetime (see
/// DiagnosticEngine::registerThreadHandler). It must be destroyed on that thread.
class ScopedThreadDiagnosticHandler {
public:
  ScopedThreadDiagnosticHandler(ZUVOContext *context, DiagnosticEngine::HandlerTy handler);
  ~ScopedThreadDiagnosticHandler();
  ScopedThreadDiagnosticHandler(const ScopedThreadDiagnosticHandler &) = delete;
  ScopedThreadDiagnosticHandler &operator=(const ScopedThreadDiagnosticHandler &) = delete;

private:
  ZUVOContext *context;
  DiagnosticEngine::HandlerID handlerID;
};

/// Starts a diagnostic at `loc` in the location's context, optionally with a first message.
InFlightDiagnostic emitError(Location loc);
InFlightDiagnostic emitError(Location loc, StringRef message);
InFlightDiagnostic emitWarning(Location loc);
InFlightDiagnostic emitWarning(Location loc, StringRef message);
InFlightDiagnostic emitRemark(Location loc);
InFlightDiagnostic emitRemark(Location loc, StringRef message);

/// An error emitter for `getChecked`-style callbacks: each call starts an error at `loc`. It owns
/// what it needs, so it can be stored and passed as `function_ref<InFlightDiagnostic()>`.
std::function<InFlightDiagnostic()> getDefaultDiagnosticEmitFn(Location loc);
/// The same at the unknown location of `context`.
std::function<InFlightDiagnostic()> getDefaultDiagnosticEmitFn(ZUVOContext *context);

} // namespace zuvo

#endif // ZUVO_IR_DIAGNOSTICS_H
