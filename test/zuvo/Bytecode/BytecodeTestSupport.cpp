/*
 * Carries test IR between text, modules and bytecode, and takes bytecode files apart for
 * inspection. `BytecodeFileView::parse` copies the section tables into plain vectors and
 * `serialize` rebuilds a file from them, recomputing counts and sizes but leaving indices as they
 * are. The fixture's methods share one context and one diagnostic capture; `readError` and
 * `takeErrors` clear that capture, so messages have to be examined before calling them. The
 * remaining functions find, load and classify the `.zuvo` fixtures on disk.
 */
#include "BytecodeTestSupport.h"

#include "zuvo/Bytecode/EncodingReader.h"
#include "zuvo/Bytecode/EncodingWriter.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/Tools/InitAllDialects.h"

#include "RewriteTestDialect.h"
#include "TestDialect.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuvo::test_bytecode {

DialectRegistry makeTestRegistry() {
  DialectRegistry registry;
  registerAllDialects(registry);
  test::registerTestDialect(registry);
  testrewrite::registerRewriteTestDialect(registry);
  registerBytecodeTestDialect(registry);
  return registry;
}

//===----------------------------------------------------------------------------------------===//
// BytecodeFileView
//===----------------------------------------------------------------------------------------===//

namespace {
// Copies, because an ArrayRef only points into the reader's or writer's buffer.
std::vector<uint8_t> toBytes(ArrayRef<uint8_t> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
} // namespace

std::optional<BytecodeFileView> BytecodeFileView::parse(StringRef bytes) {
  bool ok = true;
  // Framing errors both fail the running test and clear `ok`; callers still get an empty optional
  // rather than a partly filled view.
  auto onError = [&](StringRef message, size_t) {
    ADD_FAILURE() << "cannot take the file apart: " << message.str();
    ok = false;
  };
  EncodingReader file(bytes, onError);
  BytecodeFileView view;
  BytecodeHeader header;
  SectionTable sections;
  // Header and section table are read from the same reader, so the header has to come first.
  if (failed(readHeader(file, header)) || failed(sections.read(file))) return std::nullopt;
  view.version = header.version;
  view.producer = header.producer.str();

  EncodingReader strings = sections.get(bytecode::Section::String);
  uint64_t count;
  // An empty section leaves its table empty instead of failing on the missing count.
  if (!strings.empty()) {
    if (failed(strings.readVarInt(count))) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
      StringRef value;
      if (failed(strings.readString(value))) return std::nullopt;
      view.strings.push_back(value.str());
    }
  }

  EncodingReader dialects = sections.get(bytecode::Section::Dialect);
  if (!dialects.empty()) {
    if (failed(dialects.readVarInt(count))) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t name;
      if (failed(dialects.readVarInt(name))) return std::nullopt;
      view.dialects.push_back(name);
    }
    // The dialect section holds two tables in a row, and `count` is reused for the second, the
    // operation names.
    if (failed(dialects.readVarInt(count))) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
      OpName name;
      if (failed(dialects.readVarInt(name.dialect)) || failed(dialects.readVarInt(name.name))) return std::nullopt;
      view.opNames.push_back(name);
    }
  }

  EncodingReader attrTypes = sections.get(bytecode::Section::AttrType);
  if (!attrTypes.empty()) {
    if (failed(attrTypes.readVarInt(count))) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t header, size;
      ArrayRef<uint8_t> payload;
      if (failed(attrTypes.readVarInt(header)) || failed(attrTypes.readVarInt(size)) ||
          failed(attrTypes.readBytes(size, payload)))
        return std::nullopt;
      // The header packs three fields: bit 0 is `custom`, bit 1 is `isType`, and the rest is the
      // dialect. A header of 7 is thus a custom-encoded type of dialect 1.
      view.entries.push_back({header >> 2, bool((header >> 1) & 1), bool(header & 1), toBytes(payload)});
    }
  }

  // Kept as a flag of its own, since a missing section and a section with zero entries are
  // different files and `serialize` must reproduce the right one.
  view.hasProperties = sections.contains(bytecode::Section::Properties);
  EncodingReader properties = sections.get(bytecode::Section::Properties);
  if (view.hasProperties) {
    if (failed(properties.readVarInt(count))) return std::nullopt;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t size;
      ArrayRef<uint8_t> payload;
      if (failed(properties.readVarInt(size)) || failed(properties.readBytes(size, payload))) return std::nullopt;
      view.properties.push_back(toBytes(payload));
    }
  }

  EncodingReader ir;
  if (failed(sections.getRequired(bytecode::Section::IR, ir))) return std::nullopt;
  // The IR stays undecoded; tests that change it work on the raw bytes.
  view.ir = toBytes(ir.getRemaining());
  if (!ok) return std::nullopt;
  return view;
}

// Does not check that indices are in range, so a test can write a file with a dangling reference.
// Appending to a table keeps existing indices valid, while inserting in the middle shifts what
// they refer to.
std::string BytecodeFileView::serialize() const {
  EncodingWriter file;
  file.writeBytes(ArrayRef<uint8_t>(bytecode::kMagic));
  file.writeVarInt(version);
  file.writeString(producer);

  EncodingWriter payload;
  payload.writeVarInt(strings.size());
  for (const std::string &value : strings) payload.writeString(value);
  file.writeSection(bytecode::Section::String, payload);

  // A fresh writer for each section; otherwise the bytes of the previous section would be repeated
  // in this one.
  payload = EncodingWriter();
  payload.writeVarInt(dialects.size());
  for (uint64_t name : dialects) payload.writeVarInt(name);
  payload.writeVarInt(opNames.size());
  for (const OpName &name : opNames) {
    payload.writeVarInt(name.dialect);
    payload.writeVarInt(name.name);
  }
  file.writeSection(bytecode::Section::Dialect, payload);

  payload = EncodingWriter();
  payload.writeVarInt(entries.size());
  for (const Entry &entry : entries) {
    // The inverse of the unpacking in `parse`: dialect 1, type, custom gives 4 + 2 + 1 = 7.
    payload.writeVarInt((entry.dialect << 2) | (uint64_t(entry.isType) << 1) | uint64_t(entry.custom));
    payload.writeVarInt(entry.payload.size());
    payload.writeBytes(ArrayRef<uint8_t>(entry.payload));
  }
  file.writeSection(bytecode::Section::AttrType, payload);

  if (hasProperties) {
    payload = EncodingWriter();
    payload.writeVarInt(properties.size());
    for (const std::vector<uint8_t> &entry : properties) {
      payload.writeVarInt(entry.size());
      payload.writeBytes(ArrayRef<uint8_t>(entry));
    }
    file.writeSection(bytecode::Section::Properties, payload);
  }

  payload = EncodingWriter();
  payload.writeBytes(ArrayRef<uint8_t>(ir));
  file.writeSection(bytecode::Section::IR, payload);

  ArrayRef<uint8_t> bytes = file.getBytes();
  return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// `index` must be below `entries.size()`; it is not checked here. The result is meaningful text
// only for entries that are not custom.
std::string BytecodeFileView::getText(size_t index) const {
  const std::vector<uint8_t> &payload = entries[index].payload;
  return std::string(payload.begin(), payload.end());
}

uint64_t BytecodeFileView::getBuiltinKind(size_t index) const {
  std::vector<uint64_t> values = readVarInts(entries[index].payload);
  // An empty payload has no first varint, and the all-ones value stands for that.
  return values.empty() ? ~uint64_t(0) : values.front();
}

// A malformed varint fails the test and ends the loop, so the values decoded before it are still
// returned.
std::vector<uint64_t> readVarInts(const std::vector<uint8_t> &bytes) {
  auto onError = [](StringRef message, size_t) { ADD_FAILURE() << message.str(); };
  EncodingReader reader(ArrayRef<uint8_t>(bytes), onError);
  std::vector<uint64_t> values;
  while (!reader.empty()) {
    uint64_t value;
    if (failed(reader.readVarInt(value))) break;
    values.push_back(value);
  }
  return values;
}

std::vector<uint8_t> writeVarInts(const std::vector<uint64_t> &values) {
  EncodingWriter writer;
  for (uint64_t value : values) writer.writeVarInt(value);
  return toBytes(writer.getBytes());
}

//===----------------------------------------------------------------------------------------===//
// BytecodeTest
//===----------------------------------------------------------------------------------------===//

BytecodeTest::BytecodeTest() : registry(makeTestRegistry()), context(registry), diagnostics(&context) {
  // Members are initialized in the order the header declares them: the registry before the context
  // built from it, and the context before the capture attached to it. Loading everything up front
  // makes the dialects available to the reader, which rejects custom entries of a dialect that is
  // not loaded.
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
}

OwningOpRef<ModuleOp> BytecodeTest::parse(StringRef text) {
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "input.zuvo");
  // A non-fatal check: the test goes on with a null module, so callers that dereference the result
  // depend on valid input.
  EXPECT_TRUE(module.get()) << takeErrors();
  return module;
}

std::string BytecodeTest::write(Operation *op, int64_t version) {
  std::string bytes;
  raw_string_ostream os(bytes);
  EXPECT_TRUE(succeeded(writeBytecodeToFile(op, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version))))
      << takeErrors();
  return bytes;
}

OwningOpRef<ModuleOp> BytecodeTest::read(StringRef bytes, StringRef sourceName) {
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  return readBytecodeFile(bytes, config, sourceName);
}

std::string BytecodeTest::readError(StringRef bytes) {
  // Drops earlier diagnostics, so that the error returned is one raised by this read.
  diagnostics.clear();
  OwningOpRef<ModuleOp> module = read(bytes);
  EXPECT_FALSE(module.get()) << "the input was read";
  std::vector<std::string> errors = diagnostics.getErrors();
  EXPECT_FALSE(errors.empty()) << "the reader failed without a diagnostic";
  diagnostics.clear();
  return errors.empty() ? std::string() : errors.front();
}

std::string BytecodeTest::print(Operation *op) {
  std::string text;
  raw_string_ostream os(text);
  op->print(os, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  return text;
}

std::string BytecodeTest::takeErrors() {
  std::string text;
  for (const std::string &message : diagnostics.getMessages()) text += message + "\n";
  // Clears after collecting, so that the next failure message does not repeat these.
  diagnostics.clear();
  return text;
}

namespace {
std::filesystem::path getSourceDir() {
  // The test environment names the test folder; the build knows the source tree otherwise.
  if (const char *inputs = std::getenv("ZUVO_TEST_INPUTS")) return std::filesystem::path(inputs).parent_path();
  return std::filesystem::path(ZUVO_SOURCE_DIR);
}
} // namespace

// Filesystem errors go to `error` instead of being thrown: a missing root is skipped, and an error
// during the walk ends it for that root with what was found so far.
std::vector<std::filesystem::path> findFixtures(bool everyTestFile) {
  namespace fs = std::filesystem;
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
      // Relative to the root, so that an `inputs` folder somewhere above the source tree does not
      // make every file match.
      std::string text = path.lexically_relative(top).generic_string();
      bool inInputs = text.find("inputs/") != std::string::npos;
      if (std::string(root) == "examples" || inInputs || everyTestFile) fixtures.push_back(path);
    }
  }
  // Directory iteration has no specified order; sorting keeps runs comparable.
  std::sort(fixtures.begin(), fixtures.end());
  return fixtures;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Looks at the file name alone, so a folder with "error" in its name does not count.
bool isNegativeFixture(const std::filesystem::path &path, StringRef chunk) {
  return chunk.contains("expected-error") || path.filename().string().find("error") != std::string::npos;
}

// Matches on the wording of diagnostics, so it has to follow any change to those messages.
bool needsUnknownDialect(StringRef message) {
  return message.contains("unknown dialect") || message.contains("unregistered operations") ||
         message.contains("is not registered");
}

} // namespace zuvo::test_bytecode
