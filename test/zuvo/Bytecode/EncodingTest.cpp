/*
 * Pins the encoding down from both sides: written bytes are compared with hand-computed ones and
 * read back, and malformed inputs must fail with an exact message and offset. Readers report
 * through a Diagnostics collector declared before them, so a test can count what was reported; an
 * ASSERT on that count guards the entries[0] that follows. The closing tests build one sample file
 * with the writers and then cut it short, flip its bytes or replace it by random ones. Flipped and
 * random inputs also go through EncodingExerciser, whose violations become test failures.
 */
#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/Bytecode/EncodingExercise.h"
#include "zuvo/Bytecode/EncodingReader.h"
#include "zuvo/Bytecode/EncodingWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::bytecode;
using wrax::ArrayRef;
using wrax::StringRef;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const EncodingWriter &writer) { return writer.getBytes().vec(); }

/// Collects what a reader reports; readers hold `callback` by reference, so the collector must
/// outlive them.
struct Diagnostics {
  struct Entry {
    std::string message;
    size_t offset;
  };
  std::vector<Entry> entries;
  // Captures this, which is why copying is deleted: a copy's function would still append to the
  // original's entries.
  std::function<void(StringRef, size_t)> record = [this](StringRef message, size_t offset) {
    entries.push_back({message.str(), offset});
  };
  // Declared after record, because it refers to record and members are initialised in declaration
  // order.
  EncodingReader::ErrorCallback callback = record;

  Diagnostics() = default;
  Diagnostics(const Diagnostics &) = delete;
};

/// Reads one value from all of `writer`'s bytes: it must succeed without a diagnostic and leave
/// nothing unread.
template <typename T>
T readBackOne(const EncodingWriter &writer, wrax::LogicalResult (EncodingReader::*read)(T &)) {
  // T follows from the member pointer, so one helper serves reads that take a single output
  // argument. EXPECT is used since ASSERT needs a function returning void; value starts zeroed, so
  // a failed read still returns something defined.
  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  T value{};
  EXPECT_TRUE(succeeded((reader.*read)(value)));
  EXPECT_TRUE(reader.empty());
  EXPECT_TRUE(diags.entries.empty());
  return value;
}

// --- Varints -------------------------------------------------------------------------------

struct VarIntCase {
  uint64_t value;
  Bytes encoding;
};

// A varint holds seven bits per byte, lowest first, with the top bit set on each byte but the
// last. 300 is 2 * 128 + 44, so 0x2c with the top bit gives 0xac, then 0x02. The cases sit on both
// sides of length changes, such as 127 and 128; the largest value takes ten bytes, nine with 63
// bits and a last one with a single bit.
TEST(EncodingVarIntTest, BoundariesRoundTripInTheirShortestForm) {
  const VarIntCase cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7f}},
      {128, {0x80, 0x01}},
      {300, {0xac, 0x02}},
      {16383, {0xff, 0x7f}},
      {16384, {0x80, 0x80, 0x01}},
      {(uint64_t(1) << 32) - 1, {0xff, 0xff, 0xff, 0xff, 0x0f}},
      {uint64_t(1) << 32, {0x80, 0x80, 0x80, 0x80, 0x10}},
      {(uint64_t(1) << 63) - 1, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {uint64_t(1) << 63, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {std::numeric_limits<uint64_t>::max(),
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const VarIntCase &c : cases) {
    SCOPED_TRACE(c.value);
    EncodingWriter writer;
    writer.writeVarInt(c.value);
    EXPECT_EQ(bytesOf(writer), c.encoding);
    // The size function must agree with what the writer really produced, since callers may use it
    // without writing anything.
    EXPECT_EQ(getVarIntSize(c.value), c.encoding.size());
    EXPECT_EQ(readBackOne(writer, &EncodingReader::readVarInt), c.value);
  }
}

// Zigzag maps n to 2n for n >= 0 and to -2n - 1 below zero, so small magnitudes of either sign
// stay short: -65 gives 129. The ends of the range fill the 64 bits without overflow, the minimum
// mapping to 2^64 - 1.
TEST(EncodingVarIntTest, SignedValuesUseZigzag) {
  const int64_t min = std::numeric_limits<int64_t>::min();
  const int64_t max = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t value;
    uint64_t zigzag;
  } cases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {63, 126}, {-64, 127}, {64, 128}, {-65, 129},
               {std::numeric_limits<int32_t>::min(), 0xffffffff},
               {max, std::numeric_limits<uint64_t>::max() - 1},
               {min, std::numeric_limits<uint64_t>::max()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(zigzagEncode(c.value), c.zigzag);
    EXPECT_EQ(zigzagDecode(c.zigzag), c.value);

    EncodingWriter writer;
    writer.writeSignedVarInt(c.value);
    // The length follows the zigzag value: -64 becomes 127 and takes one byte, 64 becomes 128 and
    // takes two.
    EXPECT_EQ(writer.size(), getVarIntSize(c.zigzag));
    EXPECT_EQ(readBackOne(writer, &EncodingReader::readSignedVarInt), c.value);
  }
}

TEST(EncodingVarIntTest, ConsecutiveValuesReadBackInOrder) {
  EncodingWriter writer;
  std::vector<uint64_t> values;
  // Adding ~0 wraps round to subtracting one, so each power of two comes with both neighbours: for
  // shift 3 these are 8, 9 and 7. That makes 192 values.
  for (unsigned shift = 0; shift < 64; ++shift)
    for (uint64_t delta : {uint64_t(0), uint64_t(1), ~uint64_t(0)})
      values.push_back((uint64_t(1) << shift) + delta);
  for (uint64_t value : values) writer.writeVarInt(value);

  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  for (uint64_t value : values) {
    uint64_t read;
    // ASSERT, because read is uninitialised after a failure. A read that takes a byte too many or
    // too few shows up in the values after it.
    ASSERT_TRUE(succeeded(reader.readVarInt(read)));
    EXPECT_EQ(read, value);
  }
  EXPECT_TRUE(reader.empty());
}


TEST(EncodingAppendTest, StoredPiecesEqualOrdinaryWrites) {
  // Runs of bytes of every short length and beyond, each followed by a varint, stored through
  // reserved room between ordinary writes; the buffer grows many times on the way.
  std::vector<uint8_t> source(64);
  // 7 is odd, so the 64 bytes are all different modulo 256 and a piece copied from the wrong place
  // shows.
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
  EncodingWriter stored, written;
  for (int round = 0; round < 200; ++round) {
    size_t n = size_t(round) % 24;
    uint64_t value = uint64_t(round) << (round % 9);
    ArrayRef<uint8_t> run(source.data() + round % 8, n);
    // Room is reserved for the longest varint, as its real length is not known yet. The pointer is
    // used up to commitAppend and then dropped, since the next write may move the buffer.
    uint8_t *to = stored.beginAppend(n + kMaxVarIntSize);
    if (n <= 16) EncodingWriter::copyShort(to, run.data(), n);
    else std::memcpy(to, run.data(), n);
    // storeVarInt's result tells commitAppend where the data ends, so unused reserved room does
    // not become output.
    stored.commitAppend(storeVarInt(to + n, value));
    stored.writeVarInt(uint64_t(round));
    written.writeBytes(run);
    written.writeVarInt(value);
    written.writeVarInt(uint64_t(round));
  }
  EXPECT_EQ(Bytes(stored.getBytes().begin(), stored.getBytes().end()),
            Bytes(written.getBytes().begin(), written.getBytes().end()));
}
// --- Fixed-width values, strings, blobs ----------------------------------------------------

TEST(EncodingFixedTest, LittleEndianRoundTrip) {
  EncodingWriter writer;
  writer.writeFixed<uint8_t>(0xab);
  writer.writeFixed<uint16_t>(0x0102);
  writer.writeFixed<uint32_t>(0x01020304);
  writer.writeFixed<uint64_t>(0x0102030405060708);
  writer.writeFixed<int32_t>(-2);
  writer.writeFixed<float>(-1.5f);
  // The smallest subnormal has no bytes in the expected prefix; its eight are counted in the size
  // check and its value is verified by reading.
  writer.writeFixed<double>(std::numeric_limits<double>::denorm_min());
  const Bytes expectedPrefix = {0xab, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05,
                                0x04, 0x03, 0x02, 0x01, 0xfe, 0xff, 0xff, 0xff,
                                // -1.5f is 0xbfc00000.
                                0x00, 0x00, 0xc0, 0xbf};
  Bytes bytes = bytesOf(writer);
  // The prefix is 1 + 2 + 4 + 8 + 4 + 4 = 23 bytes. ASSERT keeps the range below inside the vector
  // when the size is wrong.
  ASSERT_EQ(bytes.size(), expectedPrefix.size() + 8);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + expectedPrefix.size()), expectedPrefix);

  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  int32_t i32;
  float f32;
  double f64;
  // && stops at the first failure, and the order must repeat that of the writes: the bytes carry
  // no type or width.
  ASSERT_TRUE(succeeded(reader.readFixed(u8)) && succeeded(reader.readFixed(u16)) &&
              succeeded(reader.readFixed(u32)) && succeeded(reader.readFixed(u64)) &&
              succeeded(reader.readFixed(i32)) && succeeded(reader.readFixed(f32)) &&
              succeeded(reader.readFixed(f64)));
  EXPECT_EQ(u8, 0xab);
  EXPECT_EQ(u16, 0x0102);
  EXPECT_EQ(u32, 0x01020304u);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(f32, -1.5f);
  EXPECT_EQ(f64, std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(reader.empty());
}

TEST(EncodingFixedTest, FloatBitPatternsSurviveExactly) {
  // A NaN with a payload and a negative zero must come back bit for bit.
  const uint64_t nanBits = 0x7ff8000000001234;
  double nan;
  // memcpy moves the bits without a numeric conversion. The comparison below is on bits as well,
  // because a NaN is unequal to itself.
  std::memcpy(&nan, &nanBits, sizeof(nan));
  EncodingWriter writer;
  writer.writeFixed(nan);
  writer.writeFixed(-0.0f);

  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  double readNan;
  float readZero;
  ASSERT_TRUE(succeeded(reader.readFixed(readNan)) && succeeded(reader.readFixed(readZero)));
  uint64_t readBits;
  std::memcpy(&readBits, &readNan, sizeof(readBits));
  EXPECT_EQ(readBits, nanBits);
  // -0.0f == 0.0f holds, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(readZero));
}

TEST(EncodingStringTest, AnyBytesRoundTrip) {
  // Lengths are given explicitly where a NUL occurs, since construction from a plain literal stops
  // at the first one. The strings are written as length plus bytes, so no byte value needs
  // escaping.
  const std::string strings[] = {
      std::string(),
      std::string("a"),
      std::string("with\0nul\0inside", 15),
      std::string(1, '\0'),
      std::string("\xff\x80\x01", 3),
      std::string(127, 'x'),
      std::string(128, 'y'), // the first length that takes two bytes
      std::string(70000, 'z'),
  };
  EncodingWriter writer;
  for (const std::string &s : strings) writer.writeString(s);

  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  for (const std::string &s : strings) {
    StringRef read;
    ASSERT_TRUE(succeeded(reader.readString(read)));
    EXPECT_EQ(read.str(), s);
  }
  EXPECT_TRUE(reader.empty());
  EXPECT_TRUE(diags.entries.empty());
}

TEST(EncodingBlobTest, DataIsAlignedFromTheStartOfItsPayload) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // With alignment 8 the leading byte, the alignment and the length fill offsets 0 to 2, so data
  // moves from 3 to 8 behind five bytes of padding. With alignment 1 none is needed.
  for (uint64_t alignment : {uint64_t(1), uint64_t(2), uint64_t(8), uint64_t(64), kMaxAlignment}) {
    SCOPED_TRACE(alignment);
    EncodingWriter writer;
    writer.writeByte(0x42); // something before the blob, so that padding is needed
    writer.writeOwnedBlob(data, alignment);
    writer.writeByte(0x43);
    EXPECT_EQ(writer.getRequiredAlignment(), alignment);

    Diagnostics diags;
    EncodingReader reader(writer.getBytes(), diags.callback);
    uint8_t before, after;
    ArrayRef<uint8_t> blob;
    ASSERT_TRUE(succeeded(reader.readByte(before)));
    ASSERT_TRUE(succeeded(reader.readBlob(blob)));
    ASSERT_TRUE(succeeded(reader.readByte(after)));
    EXPECT_EQ(before, 0x42);
    EXPECT_EQ(after, 0x43);
    EXPECT_EQ(blob.vec(), data);
    // Measured from the buffer's start and not as an address, because the buffer itself need not
    // lie on such a boundary.
    EXPECT_EQ(size_t(blob.data() - writer.getBytes().data()) % alignment, 0u);
    EXPECT_TRUE(reader.empty());
  }
}

TEST(EncodingBlobTest, AlignedPayloadKeepsItsBlobAlignedInTheFile) {
  const Bytes data(32, 0x5a);
  EncodingWriter payload;
  // One byte in front puts the blob off a multiple of 16 within the payload, so padding is needed
  // there as well as before the section.
  payload.writeVarInt(3);
  payload.writeOwnedBlob(data, 16);

  EncodingWriter file;
  file.writeBytes(StringRef("abc")); // an odd start for the section
  file.writeSection(Section::Properties, payload);
  // The payload's need for 16 carries over to the file, and the section's id byte gets the aligned
  // flag.
  EXPECT_EQ(file.getRequiredAlignment(), 16u);
  EXPECT_EQ(file.getBytes()[3], uint8_t(Section::Properties) | kSectionAlignedFlag);

  // Copy into storage that is itself aligned, as a file read into memory would be.
  std::vector<uint64_t> storage((file.size() + 7) / 8 + 2);
  // The size is rounded up to whole words, plus two spare ones. Word storage is normally aligned
  // to 8, so at most one step of 8 is taken, and the file still fits.
  auto *aligned = reinterpret_cast<uint8_t *>(storage.data());
  while (reinterpret_cast<uintptr_t>(aligned) % 16 != 0) aligned += 8;
  std::memcpy(aligned, file.getBytes().data(), file.size());

  Diagnostics diags;
  EncodingReader reader(ArrayRef<uint8_t>(aligned, file.size()), diags.callback);
  ASSERT_TRUE(succeeded(reader.skipBytes(3)));
  Section id;
  EncodingReader section;
  ASSERT_TRUE(succeeded(reader.readSection(id, section)));
  EXPECT_EQ(id, Section::Properties);
  // The final address check relies on three things being multiples of 16: the storage, the
  // payload's place in the file and the blob's place in the payload. This is the second.
  EXPECT_EQ(section.getOffset() % 16, 0u);
  uint64_t three;
  ArrayRef<uint8_t> blob;
  ASSERT_TRUE(succeeded(section.readVarInt(three)) && succeeded(section.readBlob(blob)));
  EXPECT_EQ(three, 3u);
  EXPECT_EQ(blob.vec(), data);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blob.data()) % 16, 0u);
  EXPECT_TRUE(section.empty());
  EXPECT_TRUE(reader.empty());
}

// --- Sections -----------------------------------------------------------------------------

TEST(EncodingSectionTest, NestedSectionsReadBackWithFileOffsets) {
  // The inner payload is 14 bytes, a length byte and 13 characters. The middle one is 19: two for
  // 1000, two of section header, those 14 and one for 7.
  EncodingWriter inner;
  inner.writeString("inner payload");
  EncodingWriter middle;
  middle.writeVarInt(1000);
  middle.writeSection(Section::IR, inner);
  middle.writeVarInt(7);
  EncodingWriter file;
  file.writeByte(0xee);
  file.writeSection(Section::Dialect, middle);
  file.writeSection(Section::String, EncodingWriter()); // an empty payload

  Diagnostics diags;
  EncodingReader reader(file.getBytes(), diags.callback);
  ASSERT_TRUE(succeeded(reader.skipBytes(1)));

  Section id;
  EncodingReader middleReader;
  ASSERT_TRUE(succeeded(reader.readSection(id, middleReader)));
  EXPECT_EQ(id, Section::Dialect);
  EXPECT_EQ(middleReader.size(), middle.size());
  EXPECT_EQ(middleReader.getOffset(), 3u); // after the leading byte, the id and the length

  uint64_t value;
  ASSERT_TRUE(succeeded(middleReader.readVarInt(value)));
  EXPECT_EQ(value, 1000u);
  EncodingReader innerReader;
  ASSERT_TRUE(succeeded(middleReader.readSection(id, innerReader)));
  EXPECT_EQ(id, Section::IR);
  StringRef text;
  ASSERT_TRUE(succeeded(innerReader.readString(text)));
  EXPECT_EQ(text, "inner payload");
  EXPECT_TRUE(innerReader.empty());
  ASSERT_TRUE(succeeded(middleReader.readVarInt(value)));
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(middleReader.empty());

  EncodingReader emptyReader;
  ASSERT_TRUE(succeeded(reader.readSection(id, emptyReader)));
  EXPECT_EQ(id, Section::String);
  EXPECT_TRUE(emptyReader.empty());
  EXPECT_TRUE(reader.empty());

  // A read past the end of a nested payload stops at the payload, not at the file's end, and
  // names the offset in the file.
  uint8_t byte;
  // innerReader stands at 3 + 2 + 2 + 14 = 21: the payload start, the varint 1000, the inner
  // header and the inner payload. The file goes on with the byte for 7, so a bound at the file's
  // end would let this read succeed.
  EXPECT_TRUE(failed(innerReader.readByte(byte)));
  ASSERT_EQ(diags.entries.size(), 1u);
  EXPECT_EQ(diags.entries[0].message,
            "unexpected end of IR section at offset " + std::to_string(innerReader.getOffset()) +
                " (1 bytes needed, 0 left)");
  EXPECT_EQ(diags.entries[0].offset, innerReader.getOffset());
}

TEST(EncodingSectionTest, TableTakesSectionsInAnyOrder) {
  EncodingWriter ir, strings;
  ir.writeVarInt(42);
  strings.writeString("s");
  EncodingWriter file;
  file.writeSection(Section::IR, ir);
  file.writeSection(Section::String, strings);

  Diagnostics diags;
  EncodingReader reader(file.getBytes(), diags.callback);
  SectionTable table;
  ASSERT_TRUE(succeeded(table.read(reader)));
  EXPECT_TRUE(table.contains(Section::IR));
  EXPECT_TRUE(table.contains(Section::String));
  EXPECT_FALSE(table.contains(Section::Properties));

  EncodingReader irReader;
  ASSERT_TRUE(succeeded(table.getRequired(Section::IR, irReader)));
  uint64_t value;
  ASSERT_TRUE(succeeded(irReader.readVarInt(value)));
  EXPECT_EQ(value, 42u);

  // An absent section reads as empty; requiring it is an error.
  EncodingReader properties = table.get(Section::Properties);
  // get leaves no diagnostic for an absent section; the single entry counted below comes from
  // getRequired.
  EXPECT_TRUE(properties.empty());
  EXPECT_TRUE(failed(table.getRequired(Section::Properties, properties)));
  ASSERT_EQ(diags.entries.size(), 1u);
  EXPECT_EQ(diags.entries[0].message, "missing properties section");
  // A missing section has no place of its own, so the end of the input is reported.
  EXPECT_EQ(diags.entries[0].offset, file.size());
}

// --- Header ---------------------------------------------------------------------------------

TEST(EncodingHeaderTest, EveryWritableVersionReadsBack) {
  for (uint64_t version = kMinSupportedVersion; version <= kCurrentVersion; ++version) {
    SCOPED_TRACE(version);
    EncodingWriter writer;
    std::vector<std::string> errors;
    auto onWriteError = [&](StringRef message) { errors.push_back(message.str()); };
    ASSERT_TRUE(succeeded(writeHeader(writer, version, "zuvo test producer", onWriteError)));
    EXPECT_TRUE(errors.empty());

    StringRef buffer(reinterpret_cast<const char *>(writer.getBytes().data()), writer.size());
    EXPECT_TRUE(isBytecode(buffer));

    Diagnostics diags;
    EncodingReader reader(writer.getBytes(), diags.callback);
    BytecodeHeader header;
    ASSERT_TRUE(succeeded(readHeader(reader, header)));
    EXPECT_EQ(header.version, version);
    EXPECT_EQ(header.producer, "zuvo test producer");
    // The header reader must stop right after the producer, as the sections follow there.
    EXPECT_TRUE(reader.empty());
  }
}

TEST(EncodingHeaderTest, WriterRefusesUnsupportedVersions) {
  // The messages spell out the current version 7 and the oldest 5, so changing either constant
  // means updating these cases.
  const struct {
    uint64_t version;
    const char *message;
  } cases[] = {
      {8, "bytecode version 8 is newer than the current version 7"},
      {4, "bytecode version 4 is older than the oldest supported version 5"},
      {0, "bytecode version 0 is older than the oldest supported version 5"},
  };
  for (const auto &c : cases) {
    EncodingWriter writer;
    std::vector<std::string> errors;
    auto onWriteError = [&](StringRef message) { errors.push_back(message.str()); };
    EXPECT_TRUE(failed(writeHeader(writer, c.version, "p", onWriteError)));
    // The version is judged before anything is written, so a refusal leaves no half header.
    EXPECT_EQ(writer.size(), 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
  }
}

TEST(EncodingHeaderTest, MagicTellsBytecodeFromText) {
  // The magic is ZVB and a NUL; text does not normally contain the NUL, so even ZVBmodule is told
  // apart. Explicit lengths keep the NUL, which a plain literal would lose.
  EXPECT_TRUE(isBytecode(StringRef("ZVB\0rest", 8)));
  EXPECT_TRUE(isBytecode(StringRef("ZVB\0", 4)));
  EXPECT_FALSE(isBytecode(StringRef("ZVB", 3)));
  EXPECT_FALSE(isBytecode(StringRef("ZVB\1", 4)));
  EXPECT_FALSE(isBytecode(""));
  EXPECT_FALSE(isBytecode("module {\n}\n"));
  EXPECT_FALSE(isBytecode("ZVBmodule"));
  EXPECT_FALSE(isBytecode("// comment\n"));
}

// --- String table ----------------------------------------------------------------------------

TEST(EncodingStringTableTest, InternsAndResolves) {
  StringSectionWriter strings;
  const std::string withNul("a\0b", 3);
  // Indices are given out in order of first insertion, starting at 0; a repeated string gets its
  // old index back.
  EXPECT_EQ(strings.insert("gpu"), 0u);
  EXPECT_EQ(strings.insert("builtin"), 1u);
  EXPECT_EQ(strings.insert("gpu"), 0u);
  EXPECT_EQ(strings.insert(withNul), 2u);
  EXPECT_EQ(strings.insert("a"), 3u); // a prefix up to the NUL is another string
  EXPECT_EQ(strings.insert(""), 4u);
  EXPECT_EQ(strings.insert(""), 4u);
  // Many more strings, so that the interning map rehashes while older keys are in use.
  for (unsigned i = 0; i < 1000; ++i) EXPECT_EQ(strings.insert("s" + std::to_string(i)), 5u + i);
  // A caller's buffer rewritten in place holds another string, though at the same address.
  std::string reused = "s1";
  // s0 was given 5, so s1 has 6 and s2 has 7. Interning by address alone would return 6 both
  // times.
  EXPECT_EQ(strings.insert(reused), 6u);
  reused[1] = '2';
  EXPECT_EQ(strings.insert(reused), 7u);
  EXPECT_EQ(strings.insert("builtin"), 1u);
  EXPECT_EQ(strings.insert("s999"), 1004u);
  // The strings of uniqued objects, found again by their owner: the same string by another
  // owner, or by value, is the same entry.
  const int owners[2] = {0, 0};
  EXPECT_EQ(strings.insertUniqued(&owners[0], "gpu"), 0u);
  EXPECT_EQ(strings.insertUniqued(&owners[1], "gpu"), 0u);
  EXPECT_EQ(strings.insertUniqued(&owners[0], "gpu"), 0u);
  EXPECT_EQ(strings.insert("gpu"), 0u);
  // Five strings at the start and a thousand from the loop; repeats and owner lookups added none.
  EXPECT_EQ(strings.size(), 1005u);

  EncodingWriter payload;
  strings.write(payload);
  EncodingWriter refs;
  for (uint64_t index : {2, 0, 1004, 4}) refs.writeVarInt(index);

  Diagnostics diags;
  EncodingReader payloadReader(payload.getBytes(), diags.callback);
  StringSectionReader table;
  // Strings looked up later are views into payload's bytes, so payload must outlive the use of
  // table.
  ASSERT_TRUE(succeeded(table.initialize(payloadReader)));
  EXPECT_EQ(table.size(), 1005u);
  EXPECT_EQ(table.lookup(1), std::optional<StringRef>("builtin"));
  // 1005 is one past the last index. lookup answers with nullopt and reports nothing, as the final
  // diagnostics check confirms.
  EXPECT_EQ(table.lookup(1005), std::nullopt);

  EncodingReader refReader(refs.getBytes(), diags.callback);
  const std::string expected[] = {withNul, "gpu", "s999", ""};
  for (const std::string &s : expected) {
    StringRef value;
    ASSERT_TRUE(succeeded(table.readString(refReader, value)));
    EXPECT_EQ(value.str(), s);
  }
  EXPECT_TRUE(diags.entries.empty());
}

// --- Sparse arrays -------------------------------------------------------------------------

struct SparseCase {
  const char *name;
  std::vector<int32_t> values;
  // The exact encoding, when the case pins it down; empty to check only the round trip.
  Bytes encoding;
};

std::vector<int32_t> longSparse() {
  std::vector<int32_t> values(1000, 0);
  values[3] = 1;
  values[500] = -7;
  values[999] = std::numeric_limits<int32_t>::max();
  return values;
}

std::vector<int32_t> longDense() {
  std::vector<int32_t> values(300);
  // i * 37 % 11 runs through 0 to 10, so the values lie between -5 and 5 and take a byte each; few
  // are zero.
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i * 37 % 11) - 5;
  return values;
}

// The header is the entry count doubled, plus 1 for the sparse form. Sparse pairs cost an index
// too: {-1, 0, -2} is 4 bytes dense and would be 5 sparse, while {0, 0, 0, 5} is 3 bytes sparse
// and would be 5 dense. An array of zeros shrinks to a zero header.
TEST(EncodingSparseArrayTest, RoundTripsInTheSmallerForm) {
  const SparseCase cases[] = {
      {"empty", {}, {0x00}},
      {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, {0x00}},
      // Dense: header 3 << 1, then zigzag values 2, 4, 6.
      {"dense", {1, 2, 3}, {0x06, 0x02, 0x04, 0x06}},
      // Dense stops after the last non-zero entry.
      {"dense trailing zeros", {1, 2, 0, 0}, {0x04, 0x02, 0x04}},
      // Sparse: header 1 << 1 | 1, index 3, zigzag 5 = 10.
      {"one late entry", {0, 0, 0, 5}, {0x03, 0x03, 0x0a}},
      {"negative", {-1, 0, -2}, {0x06, 0x01, 0x00, 0x03}},
      {"extremes",
       {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
       {0x04, 0xff, 0xff, 0xff, 0xff, 0x0f, 0xfe, 0xff, 0xff, 0xff, 0x0f}},
      {"long sparse", longSparse(), {}},
      {"long dense", longDense(), {}},
  };
  for (const SparseCase &c : cases) {
    SCOPED_TRACE(c.name);
    EncodingWriter writer;
    writer.writeSparseArray(c.values);
    if (!c.encoding.empty()) {
      EXPECT_EQ(bytesOf(writer), c.encoding);
    }

    Diagnostics diags;
    EncodingReader reader(writer.getBytes(), diags.callback);
    // The encoding does not store the array's length, so the reader takes it from the destination.
    std::vector<int32_t> read(c.values.size(), 99); // stale contents must be overwritten
    ASSERT_TRUE(succeeded(reader.readSparseArray(read)));
    EXPECT_EQ(read, c.values);
    EXPECT_TRUE(reader.empty());
    EXPECT_TRUE(diags.entries.empty());
  }
}

TEST(EncodingSparseArrayTest, LongSparseArrayStaysSmall) {
  EncodingWriter writer;
  // The total is 13 bytes: one of header and, with their values, 2 for index 3, 3 for index 500
  // and 7 for index 999, whose value takes five.
  writer.writeSparseArray(longSparse());
  // Three (index, value) pairs rather than a thousand entries.
  EXPECT_LT(writer.size(), 20u);
  EXPECT_EQ(writer.getBytes()[0] & 1, 1);
}

TEST(EncodingSparseArrayTest, ShortDenseFormFillsTheFront) {
  // A dense array of two entries read into an array of five: the rest is zero.
  const Bytes encoded = {0x04, 0x02, 0x04};
  Diagnostics diags;
  EncodingReader reader(encoded, diags.callback);
  std::vector<int32_t> read(5, 99);
  ASSERT_TRUE(succeeded(reader.readSparseArray(read)));
  EXPECT_EQ(read, (std::vector<int32_t>{1, 2, 0, 0, 0}));
}

// --- Wide integers, shapes, optional indices ---------------------------------------------------

struct IntegerBitsCase {
  // Words are least significant first, as many as the width needs and at least one.
  unsigned bitWidth;
  std::vector<uint64_t> words;
  // What reads back: the words with the bits above the width cleared.
  std::vector<uint64_t> expected;
  Bytes encoding; // empty to check only the round trip
};

// Up to 64 bits a value is sign-extended from its width and stored as a zigzag varint: 0x40 in 7
// bits is -64, which gives 127 or 0x7f. Wider values are stored as a word count and whole words.
TEST(EncodingIntegerBitsTest, RoundTripAtEachWidth) {
  const uint64_t all = ~uint64_t(0);
  const IntegerBitsCase cases[] = {
      {0, {0}, {0}, {0x00}},
      {1, {1}, {1}, {0x01}},       // sign-extended to -1
      {1, {0}, {0}, {0x00}},
      {7, {0x40}, {0x40}, {0x7f}}, // -64
      {8, {0xff}, {0xff}, {0x01}}, // -1
      {8, {0x7f}, {0x7f}, {0xfe, 0x01}},
      {4, {0xf3}, {0x3}, {0x06}},  // bits above the width are dropped
      {32, {0x80000000}, {0x80000000}, {0xff, 0xff, 0xff, 0xff, 0x0f}},
      {63, {uint64_t(1) << 62}, {uint64_t(1) << 62}, {}},
      {64, {all}, {all}, {0x01}},
      {64, {uint64_t(1) << 63}, {uint64_t(1) << 63}, {}},
      {65, {all, 1}, {all, 1}, {}},
      {65, {5, all}, {5, 1}, {}},
      {128, {0x0123456789abcdef, all}, {0x0123456789abcdef, all}, {}},
      {200, {1, 2, 3, 0xff}, {1, 2, 3, 0xff}, {}},
  };
  for (const IntegerBitsCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.bitWidth << " word " << c.words[0]);
    EncodingWriter writer;
    writer.writeIntegerBits(c.bitWidth, c.words);
    if (!c.encoding.empty()) {
      EXPECT_EQ(bytesOf(writer), c.encoding);
    }
    Diagnostics diags;
    EncodingReader reader(writer.getBytes(), diags.callback);
    wrax::SmallVector<uint64_t, 4> words;
    ASSERT_TRUE(succeeded(reader.readIntegerBits(c.bitWidth, words)));
    // Sign extension belongs to the encoding; the words come back zero-extended, so 8-bit 0xff
    // returns as 0xff although -1 was stored.
    EXPECT_EQ(std::vector<uint64_t>(words.begin(), words.end()), c.expected);
    EXPECT_TRUE(reader.empty());
  }
}

TEST(EncodingShapeTest, DynamicAndStaticSizesRoundTrip) {
  // A size is stored plus one and 0 means dynamic. The largest int64_t thus becomes 2^63, which
  // still fits an unsigned varint.
  const int64_t dynamic = std::numeric_limits<int64_t>::min();
  const std::vector<int64_t> shapes[] = {
      {}, {4}, {dynamic}, {0, 1, dynamic, 127, 128, std::numeric_limits<int64_t>::max()}};
  for (const std::vector<int64_t> &shape : shapes) {
    EncodingWriter writer;
    writer.writeShape(shape, dynamic);
    Diagnostics diags;
    EncodingReader reader(writer.getBytes(), diags.callback);
    wrax::SmallVector<int64_t, 4> read;
    read.push_back(99); // stale contents must go
    ASSERT_TRUE(succeeded(reader.readShape(read, dynamic)));
    EXPECT_EQ(std::vector<int64_t>(read.begin(), read.end()), shape);
    EXPECT_TRUE(reader.empty());
  }
  // One byte each for the rank, a dynamic size and a static size below 127.
  EncodingWriter writer;
  writer.writeShape(std::vector<int64_t>{dynamic, 3}, dynamic);
  EXPECT_EQ(bytesOf(writer), (Bytes{0x02, 0x00, 0x04}));
}

TEST(EncodingOptionalIndexTest, AbsenceIsZero) {
  EncodingWriter writer;
  // An index is stored plus one: 200 becomes 201, which is 128 + 73 and encodes as 0xc9 0x01.
  writer.writeOptionalIndex(std::nullopt);
  writer.writeOptionalIndex(0);
  writer.writeOptionalIndex(200);
  EXPECT_EQ(bytesOf(writer), (Bytes{0x00, 0x01, 0xc9, 0x01}));

  Diagnostics diags;
  EncodingReader reader(writer.getBytes(), diags.callback);
  // a starts with a value, so that a read leaving it untouched for an absent index would show.
  std::optional<uint64_t> a = 5, b, c;
  ASSERT_TRUE(succeeded(reader.readOptionalIndex(201, a, "attribute")) &&
              succeeded(reader.readOptionalIndex(201, b, "attribute")) &&
              succeeded(reader.readOptionalIndex(201, c, "attribute")));
  EXPECT_EQ(a, std::nullopt);
  EXPECT_EQ(b, std::optional<uint64_t>(0));
  EXPECT_EQ(c, std::optional<uint64_t>(200));
}

TEST(EncodingCountTest, CountsTheRemainingBytesCanHoldAreTaken) {
  // A count is taken up to what the bytes after it can hold, in one byte or in more.
  struct Case {
    Bytes count;
    // Number of zero bytes placed after the count.
    size_t entries;
    // A minimum of 0 lifts the limit: the third case takes a count of 127 with no bytes left, so
    // the reader must not divide by it.
    size_t minEntrySize;
    uint64_t value;
  };
  const Case cases[] = {
      {{0x00}, 0, 1, 0},
      {{0x02}, 4, 2, 2},
      {{0x7f}, 0, 0, 127},
      {{0x80, 0x01}, 128, 1, 128},
      {{0x81, 0x01}, 258, 2, 129},
  };
  for (const Case &c : cases) {
    Bytes input = c.count;
    input.resize(input.size() + c.entries, 0x00);
    EncodingReader reader(ArrayRef<uint8_t>(input), nullptr);
    uint64_t count = 0;
    ASSERT_TRUE(succeeded(reader.readCount(count, c.minEntrySize, "entry"))) << c.value;
    EXPECT_EQ(count, c.value);
    // The reader stops right behind the count and leaves the entries unread.
    EXPECT_EQ(reader.getOffset(), c.count.size());
  }
}

// --- Malformed input --------------------------------------------------------------------------

/// One read that must fail on `input` with exactly `message` at `offset`.
struct MalformedCase {
  const char *name;
  Bytes input;
  std::function<wrax::LogicalResult(EncodingReader &)> read;
  std::string message;
  size_t offset;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Bytes kMagicBytes(kMagic.begin(), kMagic.end());

// This and the helpers after it fit a read to the table's signature and drop the value, as only
// the diagnostic matters.
wrax::LogicalResult readVarInt(EncodingReader &reader) {
  uint64_t value;
  return reader.readVarInt(value);
}

wrax::LogicalResult readOneSection(EncodingReader &reader) {
  Section id;
  EncodingReader payload;
  return reader.readSection(id, payload);
}

wrax::LogicalResult readOneString(EncodingReader &reader) {
  StringRef value;
  return reader.readString(value);
}

wrax::LogicalResult readOneBlob(EncodingReader &reader) {
  ArrayRef<uint8_t> blob;
  return reader.readBlob(blob);
}

std::function<wrax::LogicalResult(EncodingReader &)> readSparseInto(size_t size) {
  // size is captured by value, since the lambda is called long after this function returns.
  return [size](EncodingReader &reader) {
    // The destination size decides what is out of range. In 0x05 0x02 0x02 0x02 0x04 the header
    // means two sparse pairs, (2, 1) and (2, 2); the second index repeats the first, which is
    // reported at offset 3.
    std::vector<int32_t> values(size);
    return reader.readSparseArray(values);
  };
}

wrax::LogicalResult readStringTableThenIndex(EncodingReader &reader) {
  // The input holds a string-table payload in a section, then one string index.
  Section id;
  EncodingReader payload;
  StringSectionReader table;
  StringRef value;
  // || stops at the first failure, so a case sees one diagnostic. The payload's diagnostics arrive
  // at the same collector as the outer reader's.
  if (failed(reader.readSection(id, payload)) || failed(table.initialize(payload)))
    return wrax::failure();
  // The index comes from the outer reader, after the section. With a 4-byte payload of two
  // strings, the header's two bytes put it at offset 6.
  return table.readString(reader, value);
}

wrax::LogicalResult readFile(EncodingReader &reader) {
  BytecodeHeader header;
  SectionTable sections;
  if (failed(readHeader(reader, header)) || failed(sections.read(reader))) return wrax::failure();
  EncodingReader ir;
  // Reached when header and table are good. Magic, a version byte, an empty producer and an empty
  // string section take 8 bytes, so the missing IR is reported at 8.
  return sections.getRequired(Section::IR, ir);
}

TEST(EncodingMalformedTest, EachFailsWithItsMessage) {
  // Nine such bytes carry 63 bits, so a tenth may add only one: with 0x01 the value is 2^64 - 1,
  // with 0x02 it overflows.
  const Bytes nineFF(9, 0xff);
  const MalformedCase cases[] = {
      {"truncated varint", {0x80, 0x80}, readVarInt,
       "unexpected end of bytecode at offset 0 (truncated varint)", 0},
      {"empty input", {}, readVarInt,
       "unexpected end of bytecode at offset 0 (truncated varint)", 0},
      {"varint of eleven bytes", concat({nineFF, {0xff, 0x01}}), readVarInt,
       "varint at offset 0 does not fit in 64 bits", 0},
      {"varint tenth byte above one", concat({nineFF, {0x02}}), readVarInt,
       "varint at offset 0 does not fit in 64 bits", 0},
      {"varint not in its shortest form", {0x81, 0x00}, readVarInt,
       "varint at offset 0 is not in its shortest form", 0},
      {"fixed value past the end", {0x01, 0x02},
       [](EncodingReader &reader) {
         uint32_t value;
         return reader.readFixed(value);
       },
       "unexpected end of bytecode at offset 0 (4 bytes needed, 2 left)", 0},
      {"string longer than the input", {0x05, 'a', 'b'},
       readOneString,
       "unexpected end of bytecode at offset 1 (5 bytes needed, 2 left)", 1},
      {"string length near 2^64", concat({nineFF, {0x01}}),
       readOneString,
       "unexpected end of bytecode at offset 10 (18446744073709551615 bytes needed, 0 left)", 10},
      {"skip past the end", {0x01},
       [](EncodingReader &reader) { return reader.skipBytes(2); },
       "unexpected end of bytecode at offset 0 (2 bytes needed, 1 left)", 0},
      {"section length beyond the buffer", {0x00, 0x64, 0x01, 0x02},
       readOneSection,
       "string section at offset 0 has length 100 but only 2 bytes remain", 0},
      {"section length near 2^64", concat({{0x04}, nineFF, {0x01}}),
       readOneSection,
       "IR section at offset 0 has length 18446744073709551615 but only 0 bytes remain", 0},
      {"invalid section id", {0x00, 0x00, 0x09, 0x00},
       [](EncodingReader &reader) {
         // The first section, id and length zero, is read without error and takes two bytes; the
         // second starts at offset 2.
         return wrax::failure(failed(readOneSection(reader)) || failed(readOneSection(reader)));
       },
       "invalid section id 9 at offset 2", 2},
      {"invalid aligned section id", {0xff, 0x00},
       readOneSection,
       "invalid section id 127 at offset 0", 0},
      {"section alignment not a power of two", {0x80, 0x00, 0x03},
       readOneSection,
       "invalid section alignment 3 at offset 2 (a power of two up to 4096 is expected)", 2},
      {"section padding byte wrong", {0x80, 0x01, 0x04, 0x00, 0x2a},
       readOneSection,
       "invalid padding byte 0 at offset 3", 3},
      {"blob alignment too large", {0x80, 0x40, 0x00},
       readOneBlob,
       "invalid blob alignment 8192 at offset 0 (a power of two up to 4096 is expected)", 0},
      {"blob longer than the input", {0x01, 0x09, 0x00},
       readOneBlob,
       "unexpected end of bytecode at offset 2 (9 bytes needed, 1 left)", 2},
      {"duplicate section", {0x00, 0x00, 0x04, 0x00, 0x00, 0x00},
       [](EncodingReader &reader) {
         // Three empty sections: string at 0, IR at 2, string again at 4, where the duplicate is
         // reported.
         SectionTable table;
         return table.read(reader);
       },
       "duplicate string section at offset 4", 4},
      {"string index out of range", {0x00, 0x04, 0x02, 0x01, 'a', 0x00, 0x05},
       readStringTableThenIndex, "string index 5 at offset 6 is out of range (2 entries)", 6},
      {"string count beyond the section", {0x00, 0x02, 0xff, 0x01},
       readStringTableThenIndex,
       "string count 255 at offset 2 exceeds what the remaining 0 bytes can hold", 2},
      {"string section with unread bytes", {0x00, 0x03, 0x01, 0x00, 0x07},
       readStringTableThenIndex, "string section has 1 unread bytes at offset 4", 4},
      {"count beyond the remaining bytes", {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       [](EncodingReader &reader) {
         uint64_t count;
         return reader.readCount(count, 2, "operand");
       },
       "operand count 5 at offset 0 exceeds what the remaining 8 bytes can hold", 0},
      {"count one entry beyond the remaining bytes", {0x03, 0x00, 0x00, 0x00, 0x00, 0x00},
       [](EncodingReader &reader) {
         // 5 / 2 rounds down to 2, as the odd byte cannot hold an operand.
         uint64_t count;
         return reader.readCount(count, 2, "operand");
       },
       "operand count 3 at offset 0 exceeds what the remaining 5 bytes can hold", 0},
      {"count of two bytes beyond the remaining bytes", {0x80, 0x01, 0x00, 0x00},
       [](EncodingReader &reader) {
         uint64_t count;
         return reader.readCount(count, 1, "block");
       },
       "block count 128 at offset 0 exceeds what the remaining 2 bytes can hold", 0},
      {"count after the last byte", {},
       [](EncodingReader &reader) {
         uint64_t count;
         return reader.readCount(count, 1, "block");
       },
       "unexpected end of bytecode at offset 0 (truncated varint)", 0},
      {"byte after the last byte", {},
       [](EncodingReader &reader) {
         uint8_t byte;
         return reader.readByte(byte);
       },
       "unexpected end of bytecode at offset 0 (1 bytes needed, 0 left)", 0},
      {"bytes skipped past the end", {0x01, 0x02, 0x03},
       [](EncodingReader &reader) {
         // The successful byte read moves the reader, so the skip is reported at offset 1 with 2
         // bytes left.
         uint8_t byte;
         if (failed(reader.readByte(byte))) return wrax::failure();
         return reader.skipBytes(3);
       },
       "unexpected end of bytecode at offset 1 (3 bytes needed, 2 left)", 1},
      {"index out of range", {0x03},
       [](EncodingReader &reader) {
         uint64_t index;
         return reader.readIndex(3, index, "type");
       },
       "type index 3 at offset 0 is out of range (3 entries)", 0},
      {"sparse index out of range", {0x03, 0x09, 0x02}, readSparseInto(4),
       "sparse array index 9 at offset 1 is out of range (4 entries)", 1},
      {"sparse indices not increasing", {0x05, 0x02, 0x02, 0x02, 0x04}, readSparseInto(4),
       "sparse array index 2 at offset 3 does not follow the previous index 2", 3},
      {"sparse count beyond the remaining bytes", {0x07, 0x01, 0x02}, readSparseInto(8),
       "array entry count 3 at offset 0 exceeds what the remaining 2 bytes can hold", 0},
      {"sparse count beyond the destination", {0x0b, 0x00, 0x02, 0x01, 0x02}, readSparseInto(4),
       "sparse array of 5 entries at offset 0 does not fit its destination of 4 entries", 0},
      {"dense count beyond the destination", {0x0a, 0x02, 0x02, 0x02, 0x02, 0x02},
       readSparseInto(4),
       "dense array of 5 entries at offset 0 does not fit its destination of 4 entries", 0},
      {"sparse value beyond 32 bits", {0x02, 0x80, 0x80, 0x80, 0x80, 0x10}, readSparseInto(1),
       "array value 2147483648 at offset 1 does not fit in 32 bits", 1},
      {"integer beyond its width", {0x80, 0x02},
       [](EncodingReader &reader) {
         // 0x80 0x02 is 256, zigzag for 128. Values are signed here, so 8 bits end at 127.
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(8, words);
       },
       "integer value 128 at offset 0 does not fit in 8 bits", 0},
      {"negative integer beyond its width", {0x81, 0x02},
       [](EncodingReader &reader) {
         // 257 is zigzag for -129, one below the 8-bit minimum of -128.
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(8, words);
       },
       "integer value -129 at offset 0 does not fit in 8 bits", 0},
      {"zero-width integer not zero", {0x01},
       [](EncodingReader &reader) {
         // A width of 0 leaves 0 as the sole value, and the byte 1 is zigzag for -1.
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(0, words);
       },
       "integer value -1 at offset 0 does not fit in 0 bits", 0},
      {"wide integer with the wrong word count", {0x03},
       [](EncodingReader &reader) {
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(65, words);
       },
       "integer of 65 bits at offset 0 has 3 words instead of 2", 0},
      {"wide integer with bits above its width",
       {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0},
       [](EncodingReader &reader) {
         // 65 bits use bit 0 of the second word. Here that word is 2, which is bit 65 of the
         // value.
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(65, words);
       },
       "integer of 65 bits at offset 0 has bits set above its width", 0},
      {"very wide integer beyond the input", {0x80, 0x80, 0x01},
       [](EncodingReader &reader) {
         // 2^20 / 64 = 16384, so the count agrees with the width and the absent words are what
         // fails.
         wrax::SmallVector<uint64_t, 2> words;
         return reader.readIntegerBits(1u << 20, words);
       },
       "integer word count 16384 at offset 0 exceeds what the remaining 0 bytes can hold", 0},
      {"shape rank beyond the input", {0x05, 0x01, 0x01},
       [](EncodingReader &reader) {
         wrax::SmallVector<int64_t, 2> shape;
         return reader.readShape(shape, -1);
       },
       "shape dimension count 5 at offset 0 exceeds what the remaining 2 bytes can hold", 0},
      {"shape size beyond int64", concat({{0x01, 0x81}, Bytes(8, 0x80), {0x01}}),
       [](EncodingReader &reader) {
         // The varint is 2^63 + 1; less the added one that is 2^63, one above the largest int64_t.
         wrax::SmallVector<int64_t, 2> shape;
         return reader.readShape(shape, -1);
       },
       "dimension size 9223372036854775808 at offset 1 is too large", 1},
      {"optional index out of range", {0x04},
       [](EncodingReader &reader) {
         std::optional<uint64_t> index;
         return reader.readOptionalIndex(3, index, "attribute");
       },
       "attribute index 3 at offset 0 is out of range (3 entries)", 0},
      {"not bytecode", {'m', 'o', 'd', 'u', 'l', 'e'}, readFile,
       "input is not bytecode: it does not start with the magic number", 0},
      {"truncated magic", {'Z', 'V'}, readFile,
       "input is not bytecode: it does not start with the magic number", 0},
      {"version too new", concat({kMagicBytes, {0x08, 0x00}}), readFile,
       "bytecode version 8 is newer than the current version 7", 4},
      {"version far too new", concat({kMagicBytes, nineFF, {0x01, 0x00}}), readFile,
       "bytecode version 18446744073709551615 is newer than the current version 7", 4},
      {"version too old", concat({kMagicBytes, {0x04, 0x00}}), readFile,
       "bytecode version 4 is older than the oldest supported version 5", 4},
      {"truncated producer", concat({kMagicBytes, {0x06, 0x03, 'a'}}), readFile,
       "unexpected end of bytecode at offset 6 (3 bytes needed, 1 left)", 6},
      {"missing IR section", concat({kMagicBytes, {0x06, 0x00, 0x00, 0x00}}), readFile,
       "missing IR section", 8},
  };
  for (const MalformedCase &c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostics diags;
    EncodingReader reader(c.input, diags.callback);
    EXPECT_TRUE(failed(c.read(reader)));
    ASSERT_EQ(diags.entries.size(), 1u);
    EXPECT_EQ(diags.entries[0].message, c.message);
    EXPECT_EQ(diags.entries[0].offset, c.offset);
  }
}

TEST(EncodingMalformedTest, FailedVarIntReadLeavesThePositionAlone) {
  const Bytes input = {0x80, 0x80};
  Diagnostics diags;
  EncodingReader reader(input, diags.callback);
  uint64_t value;
  EXPECT_TRUE(failed(reader.readVarInt(value)));
  // A truncated varint consumes nothing, so both bytes are still there.
  EXPECT_EQ(reader.getOffset(), 0u);
  EXPECT_EQ(reader.size(), 2u);
}

TEST(EncodingMalformedTest, ReaderWithoutCallbackFailsQuietly) {
  const Bytes input = {0x80};
  // A null callback is allowed: the failure is still returned and nobody is told.
  EncodingReader reader(input, nullptr);
  uint64_t value;
  EXPECT_TRUE(failed(reader.readVarInt(value)));
  EncodingReader empty;
  EXPECT_TRUE(failed(empty.readVarInt(value)));
  EXPECT_TRUE(empty.empty());
}

// --- Robustness on arbitrary bytes -----------------------------------------------------------

/// A small but complete file: header, string table, a properties section holding a sparse
/// array and an aligned blob, and an IR section holding string references.
Bytes makeSampleFile() {
  StringSectionWriter strings;
  EncodingWriter ir;
  // Inserting yields the index that is written, so the string payload can be written only after
  // the IR, although its section comes first in the file.
  ir.writeVarInt(strings.insert("builtin.module"));
  ir.writeVarInt(strings.insert("gpu.launch"));
  ir.writeSignedVarInt(-12345);
  EncodingWriter properties;
  // Two of seven entries are set: header and two pairs take 5 bytes against 8 for the dense form,
  // so this is stored sparse.
  const std::vector<int32_t> segments = {1, 0, 0, 0, 0, 0, 7};
  properties.writeSparseArray(segments);
  properties.writeOwnedBlob(Bytes{9, 8, 7, 6}, 8);
  EncodingWriter stringPayload;
  strings.write(stringPayload);

  EncodingWriter file;
  std::vector<std::string> errors;
  auto onWriteError = [&](StringRef message) { errors.push_back(message.str()); };
  EXPECT_TRUE(succeeded(writeHeader(file, kCurrentVersion, "sample", onWriteError)));
  file.writeSection(Section::String, stringPayload);
  file.writeSection(Section::Properties, properties);
  // With IR last, a cut between sections still leaves a file without its required section, so no
  // proper prefix is readable.
  file.writeSection(Section::IR, ir);
  return bytesOf(file);
}

struct SampleContents {
  // Views into the reader's input, which must outlive the use of this struct; blob is one as well.
  StringRef first, second;
  int64_t number = 0;
  // Sized in advance, because the array's length comes from the destination and must match the
  // seven entries written.
  std::vector<int32_t> segments = std::vector<int32_t>(7);
  ArrayRef<uint8_t> blob;
};

/// Reads everything in the sample file.
wrax::LogicalResult readSampleFile(EncodingReader &reader, SampleContents &contents) {
  BytecodeHeader header;
  SectionTable sections;
  if (failed(readHeader(reader, header)) || failed(sections.read(reader))) return wrax::failure();
  StringSectionReader strings;
  // get does not complain about an absent section; getRequired does, so a file without IR fails
  // here.
  EncodingReader stringPayload = sections.get(Section::String);
  EncodingReader properties = sections.get(Section::Properties), ir;
  if (failed(strings.initialize(stringPayload)) || failed(sections.getRequired(Section::IR, ir)))
    return wrax::failure();
  // Reads repeat the order of the writes, and || stops at the first failure, so at most one
  // diagnostic is reported. expectEnd rejects payloads with bytes left over.
  if (failed(strings.readString(ir, contents.first)) ||
      failed(strings.readString(ir, contents.second)) ||
      failed(ir.readSignedVarInt(contents.number)) || failed(ir.expectEnd()) ||
      failed(properties.readSparseArray(contents.segments)) ||
      failed(properties.readBlob(contents.blob)) || failed(properties.expectEnd()))
    return wrax::failure();
  return wrax::success();
}

TEST(EncodingRobustnessTest, SampleFileReadsBack) {
  Bytes file = makeSampleFile();
  Diagnostics diags;
  EncodingReader reader(file, diags.callback);
  SampleContents contents;
  ASSERT_TRUE(succeeded(readSampleFile(reader, contents)));
  EXPECT_TRUE(diags.entries.empty());
  EXPECT_EQ(contents.first, "builtin.module");
  EXPECT_EQ(contents.second, "gpu.launch");
  EXPECT_EQ(contents.number, -12345);
  EXPECT_EQ(contents.segments, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 7}));
  EXPECT_EQ(contents.blob.vec(), (Bytes{9, 8, 7, 6}));
}

TEST(EncodingRobustnessTest, EveryTruncationFailsWithOneDiagnostic) {
  // Cutting the file anywhere loses the IR section or part of a payload.
  Bytes file = makeSampleFile();
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy, so that reading past the cut leaves the vector instead of finding the real bytes
    // that followed.
    Bytes prefix(file.begin(), file.begin() + length);
    Diagnostics diags;
    EncodingReader reader(prefix, diags.callback);
    SampleContents contents;
    EXPECT_TRUE(failed(readSampleFile(reader, contents)));
    ASSERT_EQ(diags.entries.size(), 1u);
    EXPECT_LE(diags.entries[0].offset, length);
  }
}

void expectReaderContractHolds(ArrayRef<uint8_t> input) {
  // ADD_FAILURE records a failure and goes on, so one input can show several violations; the
  // caller's SCOPED_TRACE says which input.
  auto onViolation = [](StringRef what) { ADD_FAILURE() << what.str(); };
  test::EncodingExerciser exerciser(input, onViolation);
  exerciser.run();
}

TEST(EncodingRobustnessTest, FlippedBytesNeverBreakTheReader) {
  Bytes file = makeSampleFile();
  for (size_t i = 0; i < file.size(); ++i) {
    // The masks flip the lowest bit, the top bit, which marks varint continuation and aligned
    // sections, and the whole byte. XOR with a nonzero mask changes the byte for certain.
    for (uint8_t mask : {0x01, 0x80, 0xff}) {
      SCOPED_TRACE(testing::Message() << "byte " << i << " mask " << unsigned(mask));
      Bytes corrupted = file;
      corrupted[i] ^= mask;
      Diagnostics diags;
      EncodingReader reader(corrupted, diags.callback);
      SampleContents contents;
      bool ok = succeeded(readSampleFile(reader, contents));
      // A flip may go unnoticed, for example in the blob's data, and then nothing may be reported.
      EXPECT_EQ(diags.entries.size(), ok ? 0u : 1u);
      expectReaderContractHolds(corrupted);
    }
  }
}

TEST(EncodingRobustnessTest, RandomBytesNeverBreakTheReader) {
  // Bytes from the whole range, and bytes from a small alphabet of section ids, short lengths,
  // continuation and padding bytes, which form plausible structure far more often.
  const uint8_t alphabet[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                              0x08, 0x80, 0x81, 0xcb, 0xff, 0x7f, 0x84, 0x10};
  // A fixed seed and a generator specified by the standard give the same inputs on each run, so a
  // failing iteration can be repeated.
  std::mt19937_64 random(0x5eed);
  for (unsigned iteration = 0; iteration < 4000; ++iteration) {
    Bytes input;
    if (iteration % 2 == 0) {
      // Start like a file, so that the reads get past the header.
      input.assign(kMagic.begin(), kMagic.end());
      // The version alternates between the oldest supported and the next, and the zero after it is
      // an empty producer.
      input.push_back(uint8_t(kMinSupportedVersion + iteration / 2 % 2));
      input.push_back(0x00);
    }
    size_t length = random() % 160;
    // Together with the header test this gives four kinds in turn: header and alphabet, alphabet
    // alone, header and free bytes, free bytes alone.
    bool structured = iteration % 4 < 2;
    for (size_t i = 0; i < length; ++i)
      input.push_back(structured ? alphabet[random() % std::size(alphabet)] : uint8_t(random()));
    SCOPED_TRACE(iteration);
    expectReaderContractHolds(input);
  }
}

} // namespace
