/*
 * Ends the process with a message on stderr, flushing stdout first so that earlier output comes
 * before it; fatal errors exit with 1, unreachable code aborts.
 */
#include "wrax/Support/ErrorHandling.h"

#include <cstdio>
#include <cstdlib>

void wrax::report_fatal_error(StringRef reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(reason.size()), reason.data());
  std::fflush(stderr);
  std::exit(1);
}

void wrax::unreachable_internal(const char *message, const char *file, unsigned line) {
  std::fflush(stdout);
  std::fprintf(stderr, "UNREACHABLE executed at %s:%u: %s\n", file, line, message ? message : "");
  std::fflush(stderr);
  std::abort();
}
