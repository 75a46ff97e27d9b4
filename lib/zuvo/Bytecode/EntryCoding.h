#ifndef ZUVO_LIB_BYTECODE_ENTRYCODING_H
#define ZUVO_LIB_BYTECODE_ENTRYCODING_H

// The dialect-facing writer and reader of the whole-IR bytecode: what attribute and type
// entries and operation properties are written with and read back with. References to
// attributes, types and strings go through the file's tables.

#include "zuvo/Bytecode/DialectBytecodeReader.h"
#include "zuvo/Bytecode/DialectBytecodeWriter.h"
#include "zuvo/Bytecode/EncodingReader.h"
#include "zuvo/Bytecode/EncodingWriter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Location.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zuvo::bytecode_detail {

/// The tables a writer numbers its references in: each call gives the index of the attribute,
/// type or string, numbering it first when it is new.
class EntryNumbering {
public:
  virtual ~EntryNumbering() = default;
  virtual uint64_t getAttributeIndex(Attribute attr) = 0;
  virtual uint64_t getTypeIndex(Type type) = 0;
  virtual uint64_t getStringIndex(StringRef value) = 0;
  /// The index of the string of `value`, found again by the attribute when the tables keep it.
  virtual uint64_t getUniquedStringIndex(StringAttr value) { return getStringIndex(value.getValue()); }
  /// Called on a null attribute where one is required: the file cannot hold it.
  virtual void reportNullAttribute() = 0;
  virtual int64_t getBytecodeVersion() const = 0;
};

/// Writes one entry (an attribute or type payload, or an operation's properties) into `out`.
class EntryWriter final : public DialectBytecodeWriter {
public:
  EntryWriter(EncodingWriter &out, EntryNumbering &numbering) : out(out), numbering(numbering) {}

  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override;
  void writeType(Type type) override { out.writeVarInt(numbering.getTypeIndex(type)); }
  void writeVarInt(uint64_t value) override { out.writeVarInt(value); }
  void writeOwnedString(StringRef str) override { out.writeVarInt(numbering.getStringIndex(str)); }
  /// The string of `str`, which is met often (a dictionary's names, a location's file name).
  void writeUniquedString(StringAttr str) { out.writeVarInt(numbering.getUniquedStringIndex(str)); }
  void writeOwnedBlob(ArrayRef<char> blob) override;
  int64_t getBytecodeVersion() const override { return numbering.getBytecodeVersion(); }

  /// The primitives the builtin encodings need beyond the dialect-facing ones.
  EncodingWriter &getEncoder() { return out; }

private:
  void writeSparseInt32Array(ArrayRef<int32_t> array) override {
    // Segment sizes are a few small values, and every operation of several operand groups writes
    // them: one-byte varints are stored without the general loop. Room for the header and every
    // value after its index, each at its longest, is taken at once.
    uint8_t *to = out.beginAppend((2 * array.size() + 1) * bytecode::kMaxVarIntSize);
    encodeSparseArray(array, [&](uint64_t value) {
      if (value < 0x80) *to++ = uint8_t(value);
      else to = bytecode::storeVarInt(to, value);
    });
    out.commitAppend(to);
  }

  EncodingWriter &out;
  EntryNumbering &numbering;
};

/// What readers resolve references against, and where their errors go. Entry i of the
/// attribute and type table is an attribute or a type; only the first `visibleEntries` can be
/// referred to while the table itself is being read.
class ReaderTables {
public:
  ReaderTables(ZUVOContext *context, StringRef sourceName, uint64_t version)
      : context(context), sourceName(sourceName), version(version) {}
  ReaderTables(const ReaderTables &) = delete;
  ReaderTables &operator=(const ReaderTables &) = delete;

  ZUVOContext *getContext() const { return context; }
  uint64_t getVersion() const { return version; }
  void setVersion(uint64_t newVersion) { version = newVersion; }

  /// The location of byte `offset` of the file: `sourceName:0:offset`.
  Location getLocation(size_t offset) const;
  /// Starts an error at byte `offset`.
  InFlightDiagnostic emitErrorAt(size_t offset) const;
  /// The number of errors started so far.
  unsigned getNumErrors() const { return numErrors.load(std::memory_order_relaxed); }
  /// The callback of the encoding readers of this file.
  EncodingReader::ErrorCallback getErrorCallback() const { return onEncodingError; }

  StringSectionReader strings;
  /// The string `index` (which must be in range) as an untyped string attribute, made once.
  StringAttr getStringAttr(uint64_t index) const;
  /// The attribute getStringAttr made for string `index`, or null when it made none yet.
  StringAttr findStringAttr(uint64_t index) const {
    return index < stringAttrs.size() ? std::atomic_ref(stringAttrs[index]).load(std::memory_order_acquire)
                                      : StringAttr();
  }

  /// Appends an entry of the attribute and type table.
  void addAttribute(Attribute attr) { entries.push_back({attr.getAsOpaquePointer(), false}); }
  void addType(Type type) { entries.push_back({type.getAsOpaquePointer(), true}); }
  void reserveEntries(size_t count) { entries.reserve(count); }
  size_t getNumEntries() const { return entries.size(); }
  bool isType(uint64_t index) const { return entries[index].isType; }
  Attribute getAttribute(uint64_t index) const { return Attribute::getFromOpaquePointer(entries[index].storage); }
  Type getType(uint64_t index) const { return Type::getFromOpaquePointer(entries[index].storage); }

  /// Reads the attribute and type table on several threads: the table is emptied, and takes
  /// the entries of addUnreadEntry, each without a value until it is published. A reference to
  /// an entry that no thread published yet has it read through `readEntry`, on the thread that
  /// meets it (two threads may read one entry; both find the same value). From when every entry
  /// is added until finishSharedEntries, every thread may resolve references and make string
  /// attributes.
  void startSharedEntries(function_ref<LogicalResult(uint64_t)> readEntry);
  /// Appends an entry of the kind `isType` says, read beside others.
  void addUnreadEntry(bool isType) { entries.push_back({nullptr, isType}); }
  /// Gives entry `index`, read beside others, its value.
  void publishEntry(uint64_t index, const void *storage) const {
    std::atomic_ref(entries[index].storage).store(storage, std::memory_order_release);
  }
  /// Whether entry `index`, read beside others, has its value.
  bool isPublished(uint64_t index) const {
    return std::atomic_ref(entries[index].storage).load(std::memory_order_acquire) != nullptr;
  }
  /// Ends the reading on several threads; when it failed, the table is left empty.
  void finishSharedEntries(bool succeeded);
  /// The value of entry `index`, read first when it is read beside others and is not yet; null
  /// when that reading fails.
  const void *resolveEntry(uint64_t index) const {
    if (!readSharedEntry) return entries[index].storage;
    const void *storage = std::atomic_ref(entries[index].storage).load(std::memory_order_acquire);
    if (!storage && succeeded(readSharedEntry(index)))
      storage = std::atomic_ref(entries[index].storage).load(std::memory_order_acquire);
    return storage;
  }

private:
  struct Entry {
    /// Accessed atomically while the table is read on several threads.
    mutable const void *storage;
    bool isType;
  };
  function_ref<LogicalResult(uint64_t)> readSharedEntry;

  ZUVOContext *context;
  std::string sourceName;
  uint64_t version;
  /// Counted by every thread that reads from the tables.
  mutable std::atomic<unsigned> numErrors{0};
  // Names and strings recur (dictionary keys, file names); each is uniqued once.
  mutable std::vector<StringAttr> stringAttrs;
  std::vector<Entry> entries;
  std::function<void(StringRef, size_t)> onEncodingErrorImpl = [this](StringRef message, size_t offset) {
    emitErrorAt(offset) << message;
  };
  EncodingReader::ErrorCallback onEncodingError = onEncodingErrorImpl;
};

/// Reads one entry (an attribute or type payload, or an operation's properties) from `in`.
class EntryReader final : public DialectBytecodeReader {
public:
  EntryReader(EncodingReader &in, const ReaderTables &tables, uint64_t visibleEntries)
      : in(in), tables(tables), visibleEntries(visibleEntries) {}

  InFlightDiagnostic emitError(StringRef message = "") const override;
  ZUVOContext *getContext() const override { return tables.getContext(); }
  int64_t getBytecodeVersion() const override { return static_cast<int64_t>(tables.getVersion()); }

  LogicalResult readAttribute(Attribute &result) override;
  LogicalResult readOptionalAttribute(Attribute &result) override;
  LogicalResult readType(Type &result) override;
  LogicalResult readVarInt(uint64_t &result) override { return in.readVarInt(result); }
  LogicalResult readString(StringRef &result) override { return tables.strings.readString(in, result); }
  /// Reads a string reference as an untyped string attribute.
  LogicalResult readStringAttr(StringAttr &result);
  LogicalResult readBlob(ArrayRef<char> &result) override;

  using DialectBytecodeReader::readAttribute;
  using DialectBytecodeReader::readOptionalAttribute;
  using DialectBytecodeReader::readType;

  /// Reads a reference to a location attribute.
  LogicalResult readLocation(LocationAttr &result);

  /// The primitives the builtin encodings need beyond the dialect-facing ones.
  EncodingReader &getDecoder() { return in; }

private:
  /// Checks that entry `index` (read at `offset`) is an attribute, or a type.
  LogicalResult resolveAttribute(uint64_t index, size_t offset, Attribute &result);

  EncodingReader &in;
  const ReaderTables &tables;
  uint64_t visibleEntries;
};

} // namespace zuvo::bytecode_detail

#endif // ZUVO_LIB_BYTECODE_ENTRYCODING_H
