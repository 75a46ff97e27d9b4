#ifndef ZUVO_TEST_BYTECODE_IRFIXTURES_H
#define ZUVO_TEST_BYTECODE_IRFIXTURES_H

// The IR fixtures of the project (the files of every `inputs` folder under test/, and the
// examples), for tests that run each of them through the bytecode.

#include "zuvo/Support/WRAX.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zuvo::test_bytecode {

/// The source tree's root.
std::filesystem::path getSourceDir();
/// The fixture files: `.zuvo` files inside an `inputs` folder under test/, and the examples.
std::vector<std::filesystem::path> findFixtures();
std::string readFile(const std::filesystem::path &path);
/// Chunks that are meant not to parse: they expect an error, or their file is about errors.
bool isNegativeFixture(const std::filesystem::path &path, StringRef chunk);
/// True when a parse failed for want of a dialect that only some test's own registry knows.
bool needsUnknownDialect(StringRef message);

} // namespace zuvo::test_bytecode

#endif // ZUVO_TEST_BYTECODE_IRFIXTURES_H
