/*
 * Runs one input through the reader twice, with independent readers: first along the layout of a
 * complete file, then as a tiny program in which a byte chooses the next read. Section payloads
 * found on the first pass go through the same interpreter, so nested readers are covered too. The
 * passes share one running error count, which the readers' callback increments; a check compares
 * it before and after a call. Violations are passed to the caller's callback and the run goes on,
 * so one input can yield several.
 */
#ifndef ZUVO_TEST_BYTECODE_ENCODINGEXERCISE_H
#define ZUVO_TEST_BYTECODE_ENCODINGEXERCISE_H

// Drives every entry point of the encoding reader from arbitrary bytes and checks its contract
// on each call: a failed read reports exactly one diagnostic, a successful one none; every
// reported offset lies within the input; views returned point into the input; what decodes
// re-encodes to the same value. Shared by the unit tests' random-input loop and the fuzzer.

#include "zuvo/Bytecode/EncodingReader.h"
#include "zuvo/Bytecode/EncodingWriter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace zuvo::test {

class EncodingExerciser {
public:
  /// `onViolation` is told of each broken promise of the reader.
  EncodingExerciser(wrax::ArrayRef<uint8_t> input,
                    wrax::function_ref<void(wrax::StringRef)> onViolation)
      : input(input), onViolation(onViolation) {}
  // Readers hold `onError`, which refers to this object's own members.
  EncodingExerciser(const EncodingExerciser &) = delete;
  EncodingExerciser &operator=(const EncodingExerciser &) = delete;

  /// Reads `input` as a file (header, sections, string table), then again from its first byte
  /// as a script of reads.
  void run() {
    EncodingReader file(input, onError);
    BytecodeHeader header;
    size_t before = numErrors;
    if (succeeded(readHeader(file, header))) {
      expectNoNewErrors(before, "readHeader");
      checkView(header.producer.data(), header.producer.size());
      SectionTable sections;
      before = numErrors;
      if (succeeded(sections.read(file))) {
        expectNoNewErrors(before, "SectionTable::read");
        runSections(sections);
      } else {
        expectOneNewError(before, "SectionTable::read");
      }
    } else {
      expectOneNewError(before, "readHeader");
    }

    // A fresh reader starts at offset 0 again, however far the first pass got. No string table is
    // handed over, so case 12 does nothing in this pass.
    EncodingReader script(input, onError);
    runScript(script, 0);
  }

  // Counts expected failures as well, so a nonzero result is not a violation.
  size_t getNumErrors() const { return numErrors; }

private:
  // Bounds the recursion of case 6. A section payload met at depth 8 is still read and its view
  // checked, but no longer run as a script.
  static constexpr unsigned kMaxDepth = 8;

  void violation(const std::string &what) { onViolation(what); }
  void expectNoNewErrors(size_t before, const char *call) {
    if (numErrors != before) violation(std::string(call) + " succeeded but reported an error");
  }
  void expectOneNewError(size_t before, const char *call) {
    // Silence is a violation too: with `before` at 3, a failure must leave the count at 4, and
    // neither 3 nor 5 will do.
    if (numErrors != before + 1)
      violation(std::string(call) + " failed with " + std::to_string(numErrors - before) +
                " diagnostics instead of one");
  }
  /// Checks the contract around one call: one diagnostic on failure, none on success.
  template <typename Fn> bool check(const char *call, Fn &&fn) {
    // The call runs once, between snapshot and comparison. The returned bool lets callers leave
    // output variables alone after a failure, when they may still be uninitialised.
    size_t before = numErrors;
    if (succeeded(fn())) {
      expectNoNewErrors(before, call);
      return true;
    }
    expectOneNewError(before, call);
    return false;
  }
  void checkView(const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    // An empty view may carry any pointer, even null, so only non-empty ones are compared. A view
    // may end exactly at the end of the input.
    if (size != 0 && (bytes < input.data() || bytes + size > input.data() + input.size()))
      violation("a returned view lies outside the input");
  }
  /// Reads `value` through `read`, then checks that `write` gives back the bytes it came from
  /// (the start of `rest`): each value has a single encoding.
  template <typename T, typename Read, typename Write>
  bool readReencoded(const char *call, wrax::ArrayRef<uint8_t> rest, T &value, Read &&read,
                     Write &&write) {
    if (!check(call, [&] { return read(value); })) return false;
    EncodingWriter writer;
    write(writer, value);
    // This also rules out longer forms: were 0x81 0x00 accepted as the varint 1, the writer would
    // produce the single byte 0x01, which differs from 0x81.
    if (!(writer.getBytes() == rest.take_front(writer.size())))
      violation(std::string(call) + ": the value does not re-encode to the bytes it was read from");
    return true;
  }

  void runSections(const SectionTable &sections) {
    StringSectionReader strings;
    EncodingReader stringPayload = sections.get(bytecode::Section::String);
    if (check("StringSectionReader::initialize", [&] { return strings.initialize(stringPayload); }))
      for (size_t i = 0; i < strings.size(); ++i)
        checkView(strings.lookup(i)->data(), strings.lookup(i)->size());
    // Id 0 is the string section, which was consumed above. A section that is absent comes back as
    // an empty reader, whose script ends at once.
    for (unsigned id = 1; id < bytecode::kNumSections; ++id) {
      EncodingReader payload = sections.get(static_cast<bytecode::Section>(id));
      runScript(payload, 1, &strings);
    }
    EncodingReader ir;
    // IR may be absent here; then the call has to fail with its one diagnostic.
    check("SectionTable::getRequired",
          [&] { return sections.getRequired(bytecode::Section::IR, ir); });
  }

  /// Reads `reader` as a script: each byte picks the next read.
  void runScript(EncodingReader &reader, unsigned depth,
                 const StringSectionReader *strings = nullptr) {
    // Each round consumes at least the choice byte, so the loop ends. A failed read does not stop
    // it: the next choice comes from wherever the reader then stands.
    while (!reader.empty()) {
      uint8_t choice = 0;
      if (!check("readByte", [&] { return reader.readByte(choice); })) return;
      // Taken before the read moves the reader, since re-encoded bytes are compared with what
      // stood here.
      wrax::ArrayRef<uint8_t> rest = reader.getRemaining();
      // The low four bits pick the read, and some cases use the rest as a parameter: 0x7d is 125,
      // so case 13 with widths[7], 65 bits.
      switch (choice % 16) {
      case 0: {
        uint64_t value;
        readReencoded("readVarInt", rest, value, [&](uint64_t &v) { return reader.readVarInt(v); },
                      [](EncodingWriter &writer, uint64_t v) { writer.writeVarInt(v); });
        break;
      }
      case 1: {
        int64_t value;
        readReencoded("readSignedVarInt", rest, value,
                      [&](int64_t &v) { return reader.readSignedVarInt(v); },
                      [](EncodingWriter &writer, int64_t v) { writer.writeSignedVarInt(v); });
        break;
      }
      case 2: {
        uint32_t value;
        check("readFixed<uint32_t>", [&] { return reader.readFixed(value); });
        break;
      }
      case 3: {
        double value;
        check("readFixed<double>", [&] { return reader.readFixed(value); });
        break;
      }
      case 4: {
        wrax::StringRef value;
        if (readReencoded("readString", rest, value,
                          [&](wrax::StringRef &v) { return reader.readString(v); },
                          [](EncodingWriter &writer, wrax::StringRef v) { writer.writeString(v); }))
          checkView(value.data(), value.size());
        break;
      }
      case 5: {
        wrax::ArrayRef<uint8_t> blob;
        if (check("readBlob", [&] { return reader.readBlob(blob); }))
          checkView(blob.data(), blob.size());
        break;
      }
      case 6: {
        bytecode::Section id;
        EncodingReader payload;
        if (check("readSection", [&] { return reader.readSection(id, payload); })) {
          checkView(payload.getRemaining().data(), payload.size());
          if (depth < kMaxDepth) runScript(payload, depth + 1, strings);
        }
        break;
      }
      case 7: {
        // The next byte sets the destination length, 0 to 39: 0x2a is 42 and gives 2. It is then
        // skipped, so that the array starts after it.
        std::vector<int32_t> values(rest.empty() ? 0 : rest.front() % 40, 7);
        if (!rest.empty()) (void)reader.skipBytes(1);
        if (check("readSparseArray", [&] { return reader.readSparseArray(values); })) {
          EncodingWriter writer;
          // Compared by value, since the writer chooses between the dense and the sparse form
          // itself.
          writer.writeSparseArray(values);
          std::vector<int32_t> again(values.size(), 7);
          EncodingReader rereader(writer.getBytes(), onError);
          if (failed(rereader.readSparseArray(again)) || again != values || !rereader.empty())
            violation("a sparse array does not survive re-encoding");
        }
        break;
      }
      case 8: {
        uint64_t count;
        size_t minEntrySize = 1 + choice % 4;
        // reader.size() is evaluated after the read, so it is what follows the count. Dividing
        // avoids the overflow that multiplying a huge count could cause.
        if (check("readCount", [&] { return reader.readCount(count, minEntrySize, "entry"); }) &&
            count > reader.size() / minEntrySize)
          violation("readCount accepted a count the remaining bytes cannot hold");
        break;
      }
      case 9: {
        uint64_t index, numEntries = choice;
        if (check("readIndex", [&] { return reader.readIndex(numEntries, index, "entry"); }) &&
            index >= numEntries)
          violation("readIndex accepted an index out of range");
        break;
      }
      case 10: {
        // This byte is only peeked at, so it is the first one skipped. A zero skips nothing and
        // becomes the next choice.
        size_t count = rest.empty() ? 0 : rest.front();
        check("skipBytes", [&] { return reader.skipBytes(count); });
        break;
      }
      case 11: {
        StringSectionReader table;
        EncodingReader sub = reader.getSubReader(reader.getRemaining(), "string table");
        if (check("StringSectionReader::initialize", [&] { return table.initialize(sub); }))
          (void)reader.skipBytes(reader.size());
        break;
      }
      case 13: {
        // Widths around the one-word boundary and a few wide ones.
        const unsigned widths[] = {0, 1, 7, 8, 32, 63, 64, 65, 127, 128, 129, 200, 256, 1000,
                                   4096, 70000};
        unsigned bitWidth = widths[choice / 16];
        using Words = wrax::SmallVector<uint64_t, 4>;
        Words words;
        readReencoded("readIntegerBits", rest, words,
                      [&](Words &v) { return reader.readIntegerBits(bitWidth, v); },
                      [&](EncodingWriter &writer, const Words &v) {
                        // Width 0 still takes one word and 65 takes (65 + 63) / 64 = 2. On a
                        // mismatch nothing is written, so the empty output compares equal and one
                        // violation is reported instead of two.
                        if (v.size() != std::max<size_t>(1, (bitWidth + 63) / 64))
                          violation("readIntegerBits returned the wrong number of words");
                        else
                          writer.writeIntegerBits(bitWidth, v);
                      });
        break;
      }
      case 14: {
        const int64_t dynamicSize = std::numeric_limits<int64_t>::min();
        using Shape = wrax::SmallVector<int64_t, 4>;
        Shape shape;
        readReencoded("readShape", rest, shape,
                      [&](Shape &v) { return reader.readShape(v, dynamicSize); },
                      [&](EncodingWriter &writer, const Shape &v) {
                        writer.writeShape(v, dynamicSize);
                      });
        break;
      }
      case 15: {
        std::optional<uint64_t> index;
        uint64_t numEntries = choice;
        using Index = std::optional<uint64_t>;
        readReencoded("readOptionalIndex", rest, index,
                      [&](Index &v) { return reader.readOptionalIndex(numEntries, v, "entry"); },
                      [](EncodingWriter &writer, Index v) { writer.writeOptionalIndex(v); });
        // Checked after a failed read as well: index must then be empty or in range.
        if (index && *index >= numEntries)
          violation("readOptionalIndex accepted an index out of range");
        break;
      }
      case 12: {
        if (!strings) break;
        wrax::StringRef value;
        if (check("StringSectionReader::readString",
                  [&] { return strings->readString(reader, value); }))
          checkView(value.data(), value.size());
        break;
      }
      }
    }
  }

  wrax::ArrayRef<uint8_t> input;
  wrax::function_ref<void(wrax::StringRef)> onViolation;
  size_t numErrors = 0;
  // Declared after everything it uses, and named so that every reader can hold it by reference.
  std::function<void(wrax::StringRef, size_t)> onErrorImpl = [this](wrax::StringRef message,
                                                                   size_t offset) {
    ++numErrors;
    if (message.empty()) violation("an empty diagnostic");
    // An offset equal to the size is allowed: reads that run out of bytes may report the end.
    if (offset > input.size())
      violation("diagnostic offset " + std::to_string(offset) + " beyond the input of " +
                std::to_string(input.size()) + " bytes: " + message.str());
  };
  EncodingReader::ErrorCallback onError = onErrorImpl;
};

} // namespace zuvo::test

#endif // ZUVO_TEST_BYTECODE_ENCODINGEXERCISE_H
