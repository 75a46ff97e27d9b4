#include "wrax/Support/SourceMgr.h"

#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace wrax;

namespace {

SMLoc at(const SourceMgr &sm, unsigned id, size_t offset) {
  return SMLoc::getFromPointer(sm.getMemoryBuffer(id)->getBufferStart() + offset);
}

TEST(MemoryBufferTest, BuffersAreNulTerminatedAndMayHoldNuls) {
  std::string source("a\0b", 3);
  std::unique_ptr<MemoryBuffer> copy = MemoryBuffer::getMemBufferCopy(source, "copy.txt");
  source[0] = 'x';
  EXPECT_EQ(copy->getBuffer(), StringRef("a\0b", 3));
  EXPECT_EQ(copy->getBufferSize(), 3u);
  EXPECT_EQ(copy->getBufferEnd()[0], '\0');
  EXPECT_EQ(copy->getBufferEnd() - copy->getBufferStart(), 3);
  EXPECT_EQ(copy->getBufferIdentifier(), "copy.txt");

  // A slice of a larger text: the copy still ends with a NUL, not the next byte of the text.
  StringRef whole = "abcdef";
  std::unique_ptr<MemoryBuffer> slice = MemoryBuffer::getMemBuffer(whole.substr(1, 2), "slice");
  EXPECT_EQ(slice->getBuffer(), "bc");
  EXPECT_EQ(slice->getBufferEnd()[0], '\0');

  std::unique_ptr<MemoryBuffer> empty = MemoryBuffer::getMemBuffer(StringRef());
  EXPECT_EQ(empty->getBufferSize(), 0u);
  EXPECT_EQ(empty->getBufferStart()[0], '\0');

  std::unique_ptr<MemoryBuffer> owning = MemoryBuffer::getMemBufferOwning(std::string(100, 'z'), "owned");
  EXPECT_EQ(owning->getBufferSize(), 100u);
  EXPECT_EQ(owning->getBufferEnd()[0], '\0');
}

TEST(MemoryBufferTest, FilesAreReadOrFailWithAMessage) {
  // A folder of this process's own: several builds may run the tests at once.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wrax_memorybuffer_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "input.bin";
  std::string contents("line one\n\0binary\xff", 17);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(contents.data(), std::streamsize(contents.size()));
  }
  std::string error;
  auto buffer = MemoryBuffer::getFile(file.string(), &error);
  ASSERT_TRUE(succeeded(buffer)) << error;
  EXPECT_EQ((*buffer)->getBuffer(), StringRef(contents));
  EXPECT_EQ((*buffer)->getBufferEnd()[0], '\0');
  EXPECT_EQ((*buffer)->getBufferIdentifier(), file.string());

  auto missing = MemoryBuffer::getFile((dir / "missing.txt").string(), &error);
  EXPECT_TRUE(failed(missing));
  EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  error.clear();
  auto directory = MemoryBuffer::getFile(dir.string(), &error);
  EXPECT_TRUE(failed(directory));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(failed(MemoryBuffer::getFile((dir / "missing.txt").string()))); // no message wanted
  std::filesystem::remove_all(dir);
}

// Large regular files are mapped rather than read; a mapping holds the same bytes with the NUL
// after them, and whatever cannot be mapped that way is left to be read.
TEST(MemoryBufferTest, LargeFilesAreMappedWithTheNulAfterThem) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wrax-map-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string &name, size_t size) {
    std::string contents(size, '\0');
    for (size_t i = 0; i < size; ++i) contents[i] = char('a' + i % 23);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(contents.data(), std::streamsize(contents.size()));
    return contents;
  };
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t large = (size_t(1) << 20) + 123;
  std::string contents = write("large.txt", large);
  std::unique_ptr<MemoryBuffer> mapped = MemoryBuffer::mapFile((dir / "large.txt").string());
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->getBuffer(), StringRef(contents));
  EXPECT_EQ(mapped->getBufferEnd()[0], '\0');
  EXPECT_EQ(mapped->getBufferIdentifier(), (dir / "large.txt").string());
  // Pages given back read again from the file; ranges that fill no page whole, reach past the
  // end or are empty change nothing.
  for (std::pair<size_t, size_t> range : {std::pair<size_t, size_t>{0, large / 2}, {page + 1, 2 * page + 5},
                                          {10, 20}, {large / 2, large}, {0, large + page}, {5, 5}})
    mapped->releasePages(range.first, range.second);
  EXPECT_EQ(mapped->getBuffer(), StringRef(contents));
  EXPECT_EQ(mapped->getBufferEnd()[0], '\0');
  // getFile maps it too, or reads it: the same bytes either way.
  auto viaGetFile = MemoryBuffer::getFile((dir / "large.txt").string());
  ASSERT_TRUE(succeeded(viaGetFile));
  EXPECT_EQ((*viaGetFile)->getBuffer(), StringRef(contents));

  struct Case { const char *name; size_t size; };
  for (Case c : {Case{"small.txt", 1000}, Case{"whole-pages.txt", 256 * page}, Case{"empty.txt", 0}}) {
    std::string unmappedContents = write(c.name, c.size);
    EXPECT_FALSE(MemoryBuffer::mapFile((dir / c.name).string())) << c.name;
    auto read = MemoryBuffer::getFile((dir / c.name).string());
    ASSERT_TRUE(succeeded(read)) << c.name;
    EXPECT_EQ((*read)->getBuffer(), StringRef(unmappedContents)) << c.name;
    EXPECT_EQ((*read)->getBufferEnd()[0], '\0') << c.name;
    // A buffer holding its bytes keeps them.
    (*read)->releasePages(0, c.size);
    EXPECT_EQ((*read)->getBuffer(), StringRef(unmappedContents)) << c.name;
  }
  EXPECT_FALSE(MemoryBuffer::mapFile((dir / "missing.txt").string()));
  EXPECT_FALSE(MemoryBuffer::mapFile(dir.string()));
  std::filesystem::remove_all(dir);
}

TEST(SourceMgrTest, LinesAndColumns) {
  SourceMgr sm;
  // Three lines, the last one without a newline, a NUL in the middle and an empty line.
  std::string text("ab\n\ncd\0e\nlast", 14);
  unsigned id = sm.addBuffer(text, "input.zuvo");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(sm.getNumBuffers(), 1u);
  struct Case { size_t offset; unsigned line, column; } cases[] = {
      {0, 1, 1}, {1, 1, 2}, {2, 1, 3}, // the newline belongs to its line
      {3, 2, 1},                       // an empty line
      {4, 3, 1}, {6, 3, 3}, {7, 3, 4}, {8, 3, 5}, // past the NUL
      {9, 4, 1}, {12, 4, 4}, {13, 4, 5},          // the buffer end, after the last line
  };
  for (const Case &c : cases) {
    auto [line, column] = sm.getLineAndColumn(at(sm, id, c.offset));
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
    EXPECT_EQ(sm.getLineAndColumn(at(sm, id, c.offset), id), std::make_pair(c.line, c.column));
    EXPECT_EQ(sm.FindLocForLineAndColumn(id, c.line, c.column), at(sm, id, c.offset)) << c.offset;
    EXPECT_EQ(sm.FindLineNumber(at(sm, id, c.offset)), c.line);
  }
  EXPECT_FALSE(sm.FindLocForLineAndColumn(id, 5, 1).isValid());
  EXPECT_FALSE(sm.FindLocForLineAndColumn(id, 1, 5).isValid());
  EXPECT_FALSE(sm.FindLocForLineAndColumn(id, 0, 1).isValid());
  EXPECT_FALSE(sm.FindLocForLineAndColumn(7, 1, 1).isValid());

  // Positions outside every buffer.
  const char *elsewhere = "not in a buffer";
  EXPECT_EQ(sm.FindBufferContainingLoc(SMLoc::getFromPointer(elsewhere)), 0u);
  EXPECT_EQ(sm.getLineAndColumn(SMLoc::getFromPointer(elsewhere)), std::make_pair(0u, 0u));
  EXPECT_EQ(sm.FindBufferContainingLoc(SMLoc()), 0u);
}

TEST(SourceMgrTest, SeveralBuffersAndIncludes) {
  SourceMgr sm;
  unsigned first = sm.addBuffer("one\ntwo", "a.zuvo");
  SMLoc includeLoc = at(sm, first, 4);
  unsigned second = sm.AddNewSourceBuffer(MemoryBuffer::getMemBufferCopy("x\ny\nz", "b.zuvo"), includeLoc);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(sm.getMainFileID(), 1u);
  EXPECT_EQ(sm.FindBufferContainingLoc(at(sm, second, 4)), second);
  EXPECT_EQ(sm.FindBufferContainingLoc(at(sm, first, 7)), first);
  EXPECT_EQ(sm.getLineAndColumn(at(sm, second, 4)), std::make_pair(3u, 1u));
  EXPECT_EQ(sm.getParentIncludeLoc(second), includeLoc);
  EXPECT_FALSE(sm.getParentIncludeLoc(first).isValid());
  EXPECT_EQ(sm.getBufferInfo(second).buffer->getBufferIdentifier(), "b.zuvo");
  // Asking for the wrong buffer gives no position rather than a wrong one.
  EXPECT_EQ(sm.getLineAndColumn(at(sm, second, 4), first), std::make_pair(0u, 0u));
}

TEST(SourceMgrTest, ManyPositionLookupsStayCheap) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  SourceMgr sm;
  unsigned id = sm.addBuffer(text, "big");
  const char *start = sm.getMemoryBuffer(id)->getBufferStart();
  unsigned expectedLine = 1;
  for (size_t offset = 0; offset < text.size(); ++offset) {
    auto [line, column] = sm.getLineAndColumn(SMLoc::getFromPointer(start + offset), id);
    ASSERT_EQ(line, expectedLine);
    ASSERT_GE(column, 1u);
    if (text[offset] == '\n') ++expectedLine;
  }
}

TEST(SourceMgrTest, PrintsMessagesWithTheLineAndACaret) {
  SourceMgr sm;
  unsigned id = sm.addBuffer("module {\n  %x = foo.bar\n}\r\nlast", "test.zuvo");
  struct Case { size_t offset; SourceMgr::DiagKind kind; std::vector<SMRange> ranges; const char *expected; } cases[] = {
      {11, SourceMgr::DK_Error, {}, "test.zuvo:2:3: error: bad value\n  %x = foo.bar\n  ^\n"},
      {16, SourceMgr::DK_Warning, {}, "test.zuvo:2:8: warning: bad value\n  %x = foo.bar\n       ^\n"},
      {0, SourceMgr::DK_Note, {}, "test.zuvo:1:1: note: bad value\nmodule {\n^\n"},
      {25, SourceMgr::DK_Remark, {}, "test.zuvo:3:2: remark: bad value\n}\n ^\n"},
      {27, SourceMgr::DK_Error, {}, "test.zuvo:4:1: error: bad value\nlast\n^\n"},
      {31, SourceMgr::DK_Error, {}, "test.zuvo:4:5: error: bad value\nlast\n    ^\n"}, // the end
  };
  for (const Case &c : cases) {
    std::string out;
    raw_string_ostream os(out);
    sm.PrintMessage(os, at(sm, id, c.offset), c.kind, "bad value", c.ranges);
    EXPECT_EQ(out, c.expected);
  }

  // A range is underlined on the message's line.
  std::string out;
  raw_string_ostream os(out);
  SMRange range(at(sm, id, 16), at(sm, id, 23));
  sm.PrintMessage(os, at(sm, id, 16), SourceMgr::DK_Error, "unknown op", {range});
  EXPECT_EQ(out, "test.zuvo:2:8: error: unknown op\n  %x = foo.bar\n       ^~~~~~~\n");

  // A position in no buffer prints the message alone.
  out.clear();
  sm.PrintMessage(os, SMLoc(), SourceMgr::DK_Error, "no position");
  EXPECT_EQ(out, "error: no position\n");

  // Without the source line.
  out.clear();
  sm.PrintMessage(os, at(sm, id, 11), SourceMgr::DK_Error, "short", {}, /*showLine=*/false);
  EXPECT_EQ(out, "test.zuvo:2:3: error: short\n");

  // Tabs before the column stay tabs on the caret line.
  unsigned tabbed = sm.addBuffer("\tx = 1", "tabs");
  out.clear();
  sm.PrintMessage(os, at(sm, tabbed, 1), SourceMgr::DK_Error, "here");
  EXPECT_EQ(out, "tabs:1:2: error: here\n\tx = 1\n\t^\n");

  // A handler takes the messages instead of the stream.
  std::vector<std::string> seen;
  sm.setDiagHandler([&](const SMDiagnostic &diagnostic) {
    seen.push_back(diagnostic.getMessage().str() + "@" + std::to_string(diagnostic.getLineNo()) + ":" +
                   std::to_string(diagnostic.getColumnNo()) + " " + diagnostic.getLineContents().str());
  });
  out.clear();
  sm.PrintMessage(os, at(sm, id, 11), SourceMgr::DK_Error, "handled");
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "handled@2:3   %x = foo.bar");
  SMDiagnostic message = sm.GetMessage(at(sm, id, 11), SourceMgr::DK_Note, "n");
  EXPECT_EQ(message.getFilename(), "test.zuvo");
  EXPECT_EQ(message.getKind(), SourceMgr::DK_Note);
}

} // namespace
