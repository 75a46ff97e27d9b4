// Fuzz entry over mutated IR: the inputs start from the IR fixtures, and the mutator swaps,
// duplicates and drops their lines and tokens and cuts them short, so that most mutants are
// nearly valid IR of every dialect the driver registers. Each piece of an input (split at
// `// -----` lines) is parsed and verified, canonicalized, and, when the result verifies,
// printed: the print must read back and print the same, in the custom and in the generic form.
// Nothing may crash, read out of bounds or leak on the way.

#include "FuzzDialects.h"
#include "FuzzEntry.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/SplitInputFile.h"
#include "zuvo/Transforms/Canonicalizer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The context of the inputs, made anew every few thousand of them so that what they unique
/// does not grow without bound.
zuvo::ZUVOContext &getContext() {
  constexpr unsigned kInputsPerContext = 2048;
  static std::unique_ptr<zuvo::ZUVOContext> context;
  static unsigned numInputs = 0;
  if (!context || numInputs++ % kInputsPerContext == 0) {
    zuvo::DialectRegistry registry;
    zuvo::fuzz::registerFuzzedDialects(registry);
    context = std::make_unique<zuvo::ZUVOContext>(registry, zuvo::ZUVOContext::Threading::DISABLED);
    context->loadAllAvailableDialects();
    context->allowUnregisteredDialects();
    // Diagnostics are expected; keep them off the terminal.
    context->getDiagEngine().registerHandler([](zuvo::Diagnostic &) { return wrax::success(); });
  }
  return *context;
}

std::string print(zuvo::ModuleOp module, bool generic) {
  std::string text;
  wrax::raw_string_ostream os(text);
  module.getOperation()->print(os, zuvo::OpPrintingFlags().printGenericOpForm(generic));
  return text;
}

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "IR mutation: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void checkPiece(zuvo::StringRef piece) {
  zuvo::ZUVOContext &context = getContext();
  zuvo::ParserConfig config(&context);
  zuvo::OwningOpRef<zuvo::ModuleOp> module = zuvo::parseSourceString(piece, config, "fuzz");
  if (!module) return;
  (void)zuvo::canonicalize(module.get().getOperation());
  if (failed(zuvo::verify(module.get().getOperation()))) return;
  for (bool generic : {false, true}) {
    std::string printed = print(module.get(), generic);
    zuvo::OwningOpRef<zuvo::ModuleOp> again = zuvo::parseSourceString(printed, config, "printed");
    if (!again) fail("what verifies prints to text that does not read back:", printed);
    std::string reprinted = print(again.get(), generic);
    if (reprinted != printed) fail("what verifies prints back differently:", printed + "\n---\n" + reprinted);
  }
}

//===----------------------------------------------------------------------------------------===//
// The mutator
//===----------------------------------------------------------------------------------------===//

/// The [begin, end) byte ranges of the lines of `text` (each with its newline) or of its tokens
/// (names with their sigils, numbers, single punctuation characters; blanks are left out).
std::vector<std::pair<size_t, size_t>> split(const std::string &text, bool lines) {
  std::vector<std::pair<size_t, size_t>> pieces;
  size_t i = 0;
  auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_.%#^@!$-", c) != nullptr;
  };
  while (i < text.size()) {
    size_t begin = i;
    if (lines) {
      size_t newline = text.find('\n', i);
      i = newline == std::string::npos ? text.size() : newline + 1;
    } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    } else if (isWord(text[i])) {
      while (i < text.size() && isWord(text[i])) ++i;
    } else {
      ++i;
    }
    pieces.emplace_back(begin, i);
  }
  return pieces;
}

/// One structural change of `text`: two lines or tokens swapped, one duplicated elsewhere or
/// dropped, or the text cut short. False when `text` has nothing to change.
bool mutateStructure(std::string &text, std::minstd_rand &random) {
  unsigned kind = random() % 7;
  if (kind == 6) {
    if (text.empty()) return false;
    text.resize(random() % text.size());
    return true;
  }
  std::vector<std::pair<size_t, size_t>> pieces = split(text, /*lines=*/kind < 3);
  if (pieces.empty()) return false;
  auto pick = [&] { return pieces[random() % pieces.size()]; };
  auto [aBegin, aEnd] = pick();
  std::string a = text.substr(aBegin, aEnd - aBegin);
  switch (kind % 3) {
  case 0: { // swap
    auto [bBegin, bEnd] = pick();
    if (bBegin == aBegin) return false;
    if (bBegin < aBegin) {
      std::swap(aBegin, bBegin);
      std::swap(aEnd, bEnd);
      a = text.substr(aBegin, aEnd - aBegin);
    }
    std::string b = text.substr(bBegin, bEnd - bBegin);
    text = text.substr(0, aBegin) + b + text.substr(aEnd, bBegin - aEnd) + a + text.substr(bEnd);
    return true;
  }
  case 1: { // duplicate before another piece
    size_t at = pick().first;
    text.insert(at, kind < 3 ? a : a + " ");
    return true;
  }
  default: // drop
    text.erase(aBegin, aEnd - aBegin);
    return true;
  }
}

} // namespace

ZUVO_FUZZ_MUTATOR(data, size, maxSize, seed) {
  std::minstd_rand random(seed);
  // Now and then the engine's own byte-level mutation, for what structure alone cannot reach.
  if (random() % 8 == 0) return zuvoFuzzEngineMutate(data, size, maxSize);
  std::string text(reinterpret_cast<const char *>(data), size);
  unsigned changes = 1 + random() % 3;
  for (unsigned i = 0; i < changes; ++i)
    if (!mutateStructure(text, random)) break;
  if (text.size() > maxSize) text.resize(maxSize);
  std::memcpy(data, text.data(), text.size());
  return text.size();
}

ZUVO_FUZZ_TARGET(data, size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  for (const zuvo::InputChunk &chunk : zuvo::splitInputFile(input)) checkPiece(chunk.text);
  return 0;
}
