// Fuzz entry for the lexer: any input must lex to the end without a crash, an
// out-of-bounds read or a broken lexer promise (see LexerExercise.h).

#include "FuzzEntry.h"
#include "zuvo/AsmParser/LexerExercise.h"

#include <cstdio>
#include <cstdlib>

ZUVO_FUZZ_TARGET(data, size) {
  auto onViolation = [](wrax::StringRef what) {
    std::fprintf(stderr, "lexer contract broken: %.*s\n", int(what.size()), what.data());
    std::abort();
  };
  wrax::StringRef input(reinterpret_cast<const char *>(data), size);
  zuvo::test::LexerExerciser(input, onViolation).run();
  return 0;
}
