// Fuzz entry for the bytecode encoding reader: any input must be read without a crash, an
// out-of-bounds access or a broken reader promise (see EncodingExercise.h).

#include "FuzzEntry.h"
#include "zuvo/Bytecode/EncodingExercise.h"

#include <cstdio>
#include <cstdlib>

ZUVO_FUZZ_TARGET(data, size) {
  auto onViolation = [](wrax::StringRef what) {
    std::fprintf(stderr, "encoding reader contract broken: %.*s\n", int(what.size()), what.data());
    std::abort();
  };
  zuvo::test::EncodingExerciser(wrax::ArrayRef<uint8_t>(data, size), onViolation).run();
  return 0;
}
