#ifndef WRAX_SUPPORT_ERRORHANDLING_H
#define WRAX_SUPPORT_ERRORHANDLING_H

#include "wrax/ADT/StringRef.h"

namespace wrax {

/// Reports a fatal error on stderr ("fatal error: " + reason) and ends the process with exit
/// status 1. Reserved for the few errors that callers cannot recover from.
[[noreturn]] void report_fatal_error(StringRef reason);

/// Marks a point the program cannot reach; reaching it is a bug.
[[noreturn]] void unreachable_internal(const char *message, const char *file, unsigned line);

} // namespace wrax

#define wrax_unreachable(msg) ::wrax::unreachable_internal(msg, __FILE__, __LINE__)

#endif // WRAX_SUPPORT_ERRORHANDLING_H
