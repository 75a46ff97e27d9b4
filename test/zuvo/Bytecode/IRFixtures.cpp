/*
 * Finds the `.zuvo` files under the source root in a repeatable order, loads their text, and
 * classifies chunks and parse messages by plain substring matches.
 */
#include "IRFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuvo::test_bytecode {

namespace fs = std::filesystem;

// The variable's last path component is dropped, so it must have no trailing slash: `/src/test`
// gives `/src`.
fs::path getSourceDir() {
  // The test environment names the test folder; the build knows the source tree otherwise.
  if (const char *inputs = std::getenv("ZUVO_TEST_INPUTS")) return fs::path(inputs).parent_path();
  return fs::path(ZUVO_SOURCE_DIR);
}

std::vector<fs::path> findFixtures() {
  std::vector<fs::path> fixtures;
  fs::path source = getSourceDir();
  for (const char *root : {"test", "examples"}) {
    std::error_code error;
    fs::path top = source / root;
    if (!fs::is_directory(top, error)) continue;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      const fs::path &path = it->path();
      if (!it->is_regular_file() || path.extension() != ".zuvo") continue;
      // Taken relative to the root, so that an `inputs` folder above the source tree does not turn
      // every test file into a fixture.
      std::string text = path.lexically_relative(top).generic_string();
      bool inInputs = text.find("inputs/") != std::string::npos;
      if (std::string(root) == "examples" || inInputs) fixtures.push_back(path);
    }
  }
  // Directory iteration has no specified order; sorting keeps runs comparable.
  std::sort(fixtures.begin(), fixtures.end());
  return fixtures;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

bool isNegativeFixture(const fs::path &path, StringRef chunk) {
  return chunk.contains("expected-error") || path.filename().string().find("error") != std::string::npos;
}

bool needsUnknownDialect(StringRef message) {
  return message.contains("unknown dialect") || message.contains("unregistered operations") ||
         message.contains("is not registered");
}

} // namespace zuvo::test_bytecode
