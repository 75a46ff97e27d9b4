#ifndef ZUVO_TEST_FUZZENTRY_H
#define ZUVO_TEST_FUZZENTRY_H

#include <cstddef>
#include <cstdint>

// The entry point that the coverage-guided fuzzing engine calls once per input. Its symbol name
// is fixed by the engine; it is spelled here, once, so that every fuzz target of the project
// defines its body as `ZUVO_FUZZ_TARGET(data, size) { ... }`.
#define ZUVO_FUZZ_ENTRY_PASTE(a, b) a##b
#define ZUVO_FUZZ_TARGET(data, size)                                                              \
  extern "C" int ZUVO_FUZZ_ENTRY_PASTE(LL, VMFuzzerTestOneInput)(const uint8_t *data, size_t size)

#endif // ZUVO_TEST_FUZZENTRY_H
