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

// A target that mutates its inputs itself defines `ZUVO_FUZZ_MUTATOR(data, size, maxSize, seed)
// { ... }`, which changes data[0..size) in place within maxSize bytes and returns the new size;
// `zuvoFuzzEngineMutate` is the engine's own mutation, of the same shape.
#define ZUVO_FUZZ_MUTATOR(data, size, maxSize, seed)                                              \
  extern "C" size_t ZUVO_FUZZ_ENTRY_PASTE(LL, VMFuzzerCustomMutator)(uint8_t * data, size_t size, size_t maxSize, \
                                                                     unsigned int seed)
extern "C" size_t ZUVO_FUZZ_ENTRY_PASTE(LL, VMFuzzerMutate)(uint8_t *data, size_t size, size_t maxSize);
#define zuvoFuzzEngineMutate ZUVO_FUZZ_ENTRY_PASTE(LL, VMFuzzerMutate)

#endif // ZUVO_TEST_FUZZENTRY_H
