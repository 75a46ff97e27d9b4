/*
 * Carries messages from the code that finds a problem to whoever listens. emitError, emitWarning
 * and emitRemark start an InFlightDiagnostic, the caller streams text into it, and report() hands
 * it to the engine. DiagnosticEngine::emit then offers it to handlers until one returns success:
 * first those of the calling thread, then those shared by all threads, newest first in both
 * groups. An error that no handler takes is printed to the error stream, while other severities
 * are dropped. Shared handlers sit behind the engine's mutex; thread handlers sit in one
 * thread-local list that serves every engine.
 */
#include "zuvo/IR/Diagnostics.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <vector>

namespace zuvo {

StringRef getSeverityName(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note: return "note";
  case DiagnosticSeverity::Warning: return "warning";
  case DiagnosticSeverity::Error: return "error";
  case DiagnosticSeverity::Remark: return "remark";
  }
  return "error";
}

//===----------------------------------------------------------------------------------------===//
// Diagnostic
//===----------------------------------------------------------------------------------------===//

Diagnostic &Diagnostic::appendSigned(long long value) {
  message += std::to_string(value);
  return *this;
}
Diagnostic &Diagnostic::appendUnsigned(unsigned long long value) {
  message += std::to_string(value);
  return *this;
}
Diagnostic &Diagnostic::operator<<(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // On a conversion error the range is empty and nothing is appended.
  message.append(buffer, ec == std::errc() ? end : buffer);
  return *this;
}
// Null is printed as a marker because messages may be about the missing type itself:
// VectorType::verify streams the element type it has just refused, which can be null.
Diagnostic &Diagnostic::operator<<(Type type) {
  raw_string_ostream os(message);
  if (type) type.print(os);
  else os << "<<null type>>";
  return *this;
}
Diagnostic &Diagnostic::operator<<(Attribute attr) {
  raw_string_ostream os(message);
  if (attr) attr.print(os);
  else os << "<<null attribute>>";
  return *this;
}
Diagnostic &Diagnostic::operator<<(const APInt &value) {
  // Read as signed, an 8-bit value of 255 appears as -1.
  message += value.toString(10, /*isSigned=*/true);
  return *this;
}
Diagnostic &Diagnostic::operator<<(Location loc) {
  raw_string_ostream os(message);
  loc.print(os);
  return *this;
}

// A note without its own location takes that of the diagnostic. Notes are held by pointer, so the
// returned reference stays valid when more notes are attached.
Diagnostic &Diagnostic::attachNote(std::optional<Location> noteLoc) {
  notes.push_back(std::make_unique<Diagnostic>(noteLoc.value_or(loc), DiagnosticSeverity::Note));
  return *notes.back();
}

raw_ostream &operator<<(raw_ostream &os, const Diagnostic &diag) {
  diag.print(os);
  return os;
}

//===----------------------------------------------------------------------------------------===//
// InFlightDiagnostic
//===----------------------------------------------------------------------------------------===//

InFlightDiagnostic &InFlightDiagnostic::operator=(InFlightDiagnostic &&other) noexcept {
  if (this == &other) return *this;
  // The pending diagnostic is reported before it is overwritten; otherwise it would be lost.
  if (isInFlight()) report();
  owner = other.owner;
  impl = std::move(other.impl);
  other.owner = nullptr;
  return *this;
}

void InFlightDiagnostic::report() {
  if (isInFlight()) {
    DiagnosticEngine *engine = owner;
    // The object is emptied before the engine runs handlers, so a second report() finds nothing in
    // flight and the diagnostic is emitted once.
    std::unique_ptr<Diagnostic> diag = std::move(impl);
    owner = nullptr;
    engine->emit(std::move(*diag));
  }
  impl.reset();
  owner = nullptr;
}

//===----------------------------------------------------------------------------------------===//
// DiagnosticEngine
//===----------------------------------------------------------------------------------------===//

struct DiagnosticEngine::Impl {
  // Handlers may emit diagnostics themselves, hence the recursive mutex.
  std::recursive_mutex mutex;
  // Shared and thread handlers draw from this one counter, so an identifier is unique within its
  // engine.
  HandlerID nextID = 1;
  std::vector<std::pair<HandlerID, HandlerTy>> handlers; // oldest first
};

namespace {
/// The handlers registered by the current thread, of every engine, oldest first.
struct ThreadHandler {
  const DiagnosticEngine *engine;
  DiagnosticEngine::HandlerID id;
  DiagnosticEngine::HandlerTy handler;
};
// Needs no lock, as each thread sees only its own list. A handler must therefore be erased on the
// thread that registered it.
thread_local std::vector<ThreadHandler> threadHandlers;
} // namespace

DiagnosticEngine::DiagnosticEngine() : impl(std::make_unique<Impl>()) {}
DiagnosticEngine::~DiagnosticEngine() = default;

DiagnosticEngine::HandlerID DiagnosticEngine::registerHandler(HandlerTy handler) {
  std::lock_guard lock(impl->mutex);
  HandlerID id = impl->nextID++;
  impl->handlers.emplace_back(id, std::move(handler));
  return id;
}

void DiagnosticEngine::eraseHandler(HandlerID id) {
  std::lock_guard lock(impl->mutex);
  auto &handlers = impl->handlers;
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [id](const auto &h) { return h.first == id; }),
                 handlers.end());
}

DiagnosticEngine::HandlerID DiagnosticEngine::registerThreadHandler(HandlerTy handler) {
  HandlerID id;
  {
    std::lock_guard lock(impl->mutex);
    id = impl->nextID++;
  }
  threadHandlers.push_back(ThreadHandler{this, id, std::move(handler)});
  return id;
}

void DiagnosticEngine::eraseThreadHandler(HandlerID id) {
  // Every engine counts from 1, so the identifier alone could match another engine's handler.
  std::erase_if(threadHandlers, [&](const ThreadHandler &h) { return h.engine == this && h.id == id; });
}

void DiagnosticEngine::emit(Diagnostic &&diag) {
  // The calling thread's own handlers first, newest first; a handler may add or erase handlers,
  // so each is looked up again by position and copied before it runs.
  for (size_t i = threadHandlers.size(); i-- > 0;) {
    if (i >= threadHandlers.size() || threadHandlers[i].engine != this) continue;
    HandlerTy handler = threadHandlers[i].handler;
    // Success means the diagnostic is taken and ends the walk; failure passes it to the next older
    // handler.
    if (succeeded(handler(diag))) return;
  }
  // Held from here to the end, so an engine's shared handlers and the printed fallback run for one
  // thread at a time. Thread handlers have already run without it.
  std::lock_guard lock(impl->mutex);
  // Newest first. A handler may register or erase handlers, so walk a snapshot of identifiers.
  std::vector<HandlerID> ids;
  for (auto it = impl->handlers.rbegin(); it != impl->handlers.rend(); ++it) ids.push_back(it->first);
  for (HandlerID id : ids) {
    auto found = std::find_if(impl->handlers.begin(), impl->handlers.end(), [id](const auto &h) { return h.first == id; });
    // Erased by a handler that ran earlier in this walk. Handlers added during the walk are not in
    // the snapshot and do not see this diagnostic.
    if (found == impl->handlers.end()) continue;
    HandlerTy handler = found->second;
    if (succeeded(handler(diag))) return;
  }
  if (diag.getSeverity() != DiagnosticSeverity::Error) return;
  raw_ostream &os = wrax::errs();
  printDiagnostic(os, diag);
  os.flush();
}

void printDiagnosticLocation(raw_ostream &os, Location loc) {
  if (auto file = dyn_cast<FileLineColLoc>(loc)) {
    os << file.getFilename().getValue() << ":" << file.getLine() << ":" << file.getColumn();
    return;
  }
  loc.print(os);
}

void printDiagnostic(raw_ostream &os, const Diagnostic &diag) {
  printDiagnosticLocation(os, diag.getLocation());
  os << ": " << getSeverityName(diag.getSeverity()) << ": " << diag.getMessage() << "\n";
  // Each note gets its own line after its parent, by the same path, so nested notes follow too.
  for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) printDiagnostic(os, *note);
}

//===----------------------------------------------------------------------------------------===//
// ScopedDiagnosticHandler and the emit functions
//===----------------------------------------------------------------------------------------===//

ScopedDiagnosticHandler::ScopedDiagnosticHandler(ZUVOContext *context, DiagnosticEngine::HandlerTy handler)
    : context(context) {
  setHandler(std::move(handler));
}

ScopedDiagnosticHandler::~ScopedDiagnosticHandler() {
  if (handlerID) context->getDiagEngine().eraseHandler(*handlerID);
}

// The new handler gets a fresh identifier and becomes the newest, so it moves ahead of handlers
// registered since the old one.
void ScopedDiagnosticHandler::setHandler(DiagnosticEngine::HandlerTy handler) {
  if (handlerID) context->getDiagEngine().eraseHandler(*handlerID);
  handlerID = context->getDiagEngine().registerHandler(std::move(handler));
}

ScopedThreadDiagnosticHandler::ScopedThreadDiagnosticHandler(ZUVOContext *context, DiagnosticEngine::HandlerTy handler)
    : context(context), handlerID(context->getDiagEngine().registerThreadHandler(std::move(handler))) {}

// Must run on the thread that constructed the object, since the handler sits in that thread's
// list.
ScopedThreadDiagnosticHandler::~ScopedThreadDiagnosticHandler() {
  context->getDiagEngine().eraseThreadHandler(handlerID);
}

namespace {
InFlightDiagnostic emitAt(Location loc, DiagnosticSeverity severity, StringRef message) {
  InFlightDiagnostic diag = loc.getContext()->getDiagEngine().emit(loc, severity);
  if (!message.empty()) diag << message;
  return diag;
}
} // namespace

InFlightDiagnostic emitError(Location loc) { return emitAt(loc, DiagnosticSeverity::Error, ""); }
InFlightDiagnostic emitError(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Error, message);
}
InFlightDiagnostic emitWarning(Location loc) { return emitAt(loc, DiagnosticSeverity::Warning, ""); }
InFlightDiagnostic emitWarning(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Warning, message);
}
InFlightDiagnostic emitRemark(Location loc) { return emitAt(loc, DiagnosticSeverity::Remark, ""); }
InFlightDiagnostic emitRemark(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Remark, message);
}

std::function<InFlightDiagnostic()> getDefaultDiagnosticEmitFn(Location loc) {
  // Captures the location by value, so the function can outlive the caller's variable; each call
  // starts a new error.
  return [loc]() { return emitError(loc); };
}
std::function<InFlightDiagnostic()> getDefaultDiagnosticEmitFn(ZUVOContext *context) {
  return getDefaultDiagnosticEmitFn(UnknownLoc::get(context));
}

} // namespace zuvo
