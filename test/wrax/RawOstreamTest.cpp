#include "wrax/Support/Format.h"
#include "wrax/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace wrax;

namespace {

std::string print(const auto &value) {
  std::string out;
  raw_string_ostream os(out);
  os << value;
  return out;
}

TEST(RawOstreamTest, NumbersAndTell) {
  EXPECT_EQ(print(0), "0");
  EXPECT_EQ(print(-17), "-17");
  EXPECT_EQ(print(std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(print(std::numeric_limits<unsigned long long>::max()), "18446744073709551615");
  EXPECT_EQ(print(static_cast<unsigned short>(65535)), "65535");
  EXPECT_EQ(print(1.5), "1.5");
  EXPECT_EQ(print('x'), "x");
  EXPECT_EQ(print(std::string("s")), "s");
  EXPECT_EQ(print(StringRef("a\0b", 3)), std::string("a\0b", 3));

  std::string out;
  raw_string_ostream os(out);
  EXPECT_EQ(os.tell(), 0u);
  os << "abc";
  EXPECT_EQ(os.tell(), 3u);
  os.indent(40);
  EXPECT_EQ(os.tell(), 43u);
  os.write_hex(255);
  EXPECT_EQ(out.substr(43), "ff");
  EXPECT_EQ(os.tell(), out.size());

  SmallVector<char, 8> buffer;
  raw_svector_ostream vector(buffer);
  vector << "vec" << 1;
  EXPECT_EQ(vector.str(), "vec1");
  EXPECT_EQ(vector.tell(), 4u);
  nulls() << "discarded";
}

TEST(RawOstreamTest, EscapedText) {
  std::string out;
  raw_string_ostream os(out);
  os.write_escaped(StringRef("a\"b\\c\n\x7f\0", 8));
  EXPECT_EQ(out, "a\\\"b\\\\c\\0A\\7F\\00");
  // No byte to escape, and one only at the start or only at the end.
  out.clear();
  os.write_escaped("plain.name").write_escaped("\"a").write_escaped("b\n");
  EXPECT_EQ(out, "plain.name\\\"ab\\0A");
}

TEST(RawOstreamTest, FormattingHelpers) {
  EXPECT_EQ(print(format_hex(255, 6)), "0x00ff");
  EXPECT_EQ(print(format_hex(255, 2)), "0xff");
  EXPECT_EQ(print(format_hex(0xbeef, 0, true)), "0xBEEF");
  EXPECT_EQ(print(format_hex(0, 4)), "0x00");
  EXPECT_EQ(print(format_hex_no_prefix(10, 4)), "000a");
  EXPECT_EQ(print(format_hex_no_prefix(~uint64_t(0), 1, true)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(print(format_decimal(42, 5)), "   42");
  EXPECT_EQ(print(format_decimal(-42, 5)), "  -42");
  EXPECT_EQ(print(format_decimal(INT64_MIN, 1)), "-9223372036854775808");
  EXPECT_EQ(print(left_justify("ab", 5)) + "|", "ab   |");
  EXPECT_EQ(print(right_justify("ab", 5)), "   ab");
  EXPECT_EQ(print(center_justify("ab", 6)) + "|", "  ab  |");
  EXPECT_EQ(print(left_justify("toolong", 3)), "toolong");
}

TEST(RawOstreamTest, BufferedStreamHandsOnEveryByteInOrder) {
  // Small pieces, a piece that straddles the buffer's end, one larger than the buffer, an empty
  // one and single characters: the target sees the same bytes as a direct write would give.
  std::string direct, viaBuffer;
  raw_string_ostream directStream(direct);
  {
    raw_string_ostream target(viaBuffer);
    raw_buffered_ostream buffered(target);
    auto writeAll = [](raw_ostream &os) {
      for (int i = 0; i < 3000; ++i) os << i << ' ';
      os << std::string(20000, 'x') << "" << 'c' << static_cast<unsigned char>(0xff);
      os.write("", 0);
      os.indent(70);
      os.write_escaped("q\n");
    };
    writeAll(buffered);
    writeAll(directStream);
    EXPECT_EQ(buffered.tell(), directStream.tell());
    EXPECT_LT(viaBuffer.size(), direct.size()) << "the tail is still in the buffer";
    buffered.flush();
    EXPECT_EQ(viaBuffer, direct);
    buffered << "tail";
  }
  // Destruction hands on what is left.
  EXPECT_EQ(viaBuffer, direct + "tail");
}

TEST(RawOstreamTest, NumbersAroundEveryPowerOfTen) {
  // The digits written straight into a buffer are counted by comparisons, four at a time: every
  // count from 1 to 20 is met at both its ends.
  std::string written, expected;
  {
    raw_string_ostream target(written);
    raw_buffered_ostream buffered(target);
    for (unsigned long long power = 1;; power *= 10) {
      for (unsigned long long number : {power - 1, power, power + 1}) {
        buffered << number << ' ';
        expected += std::to_string(number) + ' ';
      }
      if (power > std::numeric_limits<unsigned long long>::max() / 10) break;
    }
  }
  EXPECT_EQ(written, expected);
}

TEST(RawOstreamTest, NumbersAndIndentsAtEveryPlaceInTheBuffer) {
  // Numbers (signed and unsigned) and short indentations go straight into the buffer when it has room, and piecewise
  // when it has not: write them at every distance from the buffer's end and compare with the
  // text made by other means.
  const unsigned long long numbers[] = {0,
                                        9,
                                        10,
                                        99,
                                        100,
                                        12345,
                                        4294967295ull,
                                        4294967296ull,
                                        9999999999999999999ull,
                                        10000000000000000000ull,
                                        std::numeric_limits<unsigned long long>::max()};
  // Signed numbers go as a sign and an unsigned magnitude: the least one has no positive twin.
  const long long signedNumbers[] = {std::numeric_limits<long long>::min(),
                                     std::numeric_limits<long long>::min() + 1,
                                     -10000000000ll,
                                     -100,
                                     -10,
                                     -9,
                                     -1,
                                     0,
                                     1,
                                     std::numeric_limits<long long>::max()};
  const unsigned indents[] = {0, 1, 7, 31, 32, 33, 200};
  std::string written, expected;
  {
    raw_string_ostream target(written);
    raw_buffered_ostream buffered(target);
    for (unsigned filler = 0; expected.size() < 5 * 8192; filler = (filler + 1) % 23) {
      std::string pad(filler, '.');
      buffered << pad;
      expected += pad;
      for (unsigned long long number : numbers) {
        buffered << number << ',';
        expected += std::to_string(number) + ',';
      }
      for (long long number : signedNumbers) {
        buffered << number << ',';
        expected += std::to_string(number) + ',';
      }
      for (unsigned count : indents) {
        buffered.indent(count) << '|';
        expected += std::string(count, ' ') + '|';
      }
    }
    EXPECT_EQ(buffered.tell(), expected.size());
  }
  EXPECT_EQ(written, expected);
}

TEST(RawOstreamTest, TextStreamHoldsEveryByteInOrderAcrossGrowthAndClear) {
  // Small pieces past the first memory, a piece larger than all of it, numbers, indentation and
  // single bytes: the text is what a string stream gets; after `clear` it starts again, in the
  // same memory, while `tell` goes on counting.
  auto writeAll = [](raw_ostream &os, int rounds) {
    for (int i = 0; i < rounds; ++i) os << "piece " << i << ' ';
    os << std::string(100000, 'x');
    os.indent(300);
    os.write_escaped("q\n\"");
    os << 'c';
  };
  raw_text_ostream text;
  for (int rounds : {3000, 10, 0}) {
    SCOPED_TRACE(rounds);
    std::string expected;
    raw_string_ostream direct(expected);
    uint64_t before = text.tell();
    writeAll(text, rounds);
    writeAll(direct, rounds);
    EXPECT_EQ(text.tell() - before, direct.tell());
    EXPECT_EQ(text.str(), StringRef(expected));
    text << "more";
    EXPECT_EQ(text.str(), StringRef(expected + "more"));
    text.clear();
    EXPECT_TRUE(text.str().empty());
  }
}

TEST(RawOstreamTest, FileStreamsWriteAndReportErrors) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("wrax_raw_ostream_" + std::to_string(::getpid()) + ".txt");
  {
    std::string error;
    raw_fd_ostream file(path.string(), error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_FALSE(file.hasError());
    file << "line " << 1 << "\n";
    EXPECT_EQ(file.tell(), 7u);
  }
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(contents.str(), "line 1\n");
  std::filesystem::remove(path);

  std::string error;
  raw_fd_ostream bad((std::filesystem::temp_directory_path() / "no_such_dir_wrax" / "x.txt").string(), error);
  EXPECT_TRUE(bad.hasError());
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  bad << "ignored"; // writing to a failed stream is harmless
}

} // namespace
