#include "zuvo/Bytecode/BytecodeWriter.h"

#include "BuiltinBytecode.h"
#include "EntryCoding.h"

#include "zuvo/Bytecode/BytecodeImplementation.h"
#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/QuietParallelAttempt.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/ZUVOContext.h"
#include "wrax/ADT/PointerMap.h"
#include "wrax/ADT/StringNumbering.h"
#include "wrax/Support/ThreadPool.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace zuvo {

using namespace bytecode;
using namespace bytecode_detail;

namespace {

class DialectTable {
public:
  explicit DialectTable(StringSectionWriter &strings) : strings(strings) {}

  /// The index of the dialect `ns`, which must stay valid while the table lives (the
  /// namespaces of dialects and of uniqued operation names do).
  uint64_t getDialectIndex(StringRef ns) {
    // Runs of entries of one dialect are common: remember the last answer. A dialect's
    // namespace is most often the very same view as the last time, found without comparing it.
    if (lastDialect != kNoDialect && ((ns.data() == lastQuery.data() && ns.size() == lastQuery.size()) ||
                                      ns.view() == lastNamespace)) {
      lastQuery = ns.view();
      return lastDialect;
    }
    lastQuery = ns.view();
    auto [it, inserted] = dialectIndices.try_emplace(ns.view(), dialectNames.size());
    if (inserted) dialectNames.push_back(strings.insert(ns));
    lastNamespace = it->first;
    lastDialect = it->second;
    return lastDialect;
  }

  uint64_t getOpNameIndex(OperationName name) {
    if (const uint64_t *index = opNameIndices.find(name.getAsOpaquePointer())) return *index;
    uint64_t index = opNames.size();
    opNames.push_back({getDialectIndex(name.getDialectNamespace()), strings.insert(name.getStringRef())});
    opNameIndices.insert(name.getAsOpaquePointer(), index);
    return index;
  }

  void write(EncodingWriter &payload) const {
    payload.writeVarInt(dialectNames.size());
    for (uint64_t name : dialectNames) payload.writeVarInt(name);
    payload.writeVarInt(opNames.size());
    for (const OpNameEntry &entry : opNames) {
      payload.writeVarInt(entry.dialect);
      payload.writeVarInt(entry.name);
    }
  }

private:
  struct OpNameEntry {
    uint64_t dialect;
    uint64_t name;
  };

  StringSectionWriter &strings;
  std::vector<uint64_t> dialectNames;
  std::unordered_map<std::string_view, uint64_t> dialectIndices;
  static constexpr uint64_t kNoDialect = ~uint64_t(0);
  std::string_view lastNamespace;
  /// The namespace asked for last, as it was given.
  std::string_view lastQuery;
  uint64_t lastDialect = kNoDialect;
  std::vector<OpNameEntry> opNames;
  wrax::PointerMap<uint64_t> opNameIndices;
};

/// The attribute and type section. An entry is numbered once everything it refers to is: its
/// payload is encoded first (numbering the references on the way), then appended.
class AttrTypeTable final : public EntryNumbering {
public:
  AttrTypeTable(StringSectionWriter &strings, DialectTable &dialects, int64_t version)
      : strings(strings), dialects(dialects), version(version) {}

  uint64_t getAttributeIndex(Attribute attr) override { return getIndex(attr, attrIndices); }
  /// Starts loading where `attr` is looked up, for a lookup soon after.
  void prefetchAttribute(Attribute attr) const { attrIndices.prefetch(attr.getAsOpaquePointer()); }
  /// Makes room for `extraAttributes` more attributes and `extraTypes` more types, of
  /// `extraBytes` bytes in all, so that numbering them rehashes none and appending them copies
  /// none.
  void reserve(size_t extraAttributes, size_t extraTypes, size_t extraBytes) {
    attrIndices.reserve(numAttributes + extraAttributes);
    typeIndices.reserve(numEntries - numAttributes + extraTypes);
    entries.reserve(extraBytes);
  }
  /// The attributes and the types numbered, and the bytes of their entries.
  size_t getNumAttributes() const { return numAttributes; }
  size_t getNumTypes() const { return numEntries - numAttributes; }
  size_t getNumEntryBytes() const { return entries.size(); }

  uint64_t getTypeIndex(Type type) override {
    // Runs of values of one type are common: remember the last answer.
    if (type != lastType) {
      lastTypeIndex = getIndex(type, typeIndices);
      lastType = type;
    }
    return lastTypeIndex;
  }

  uint64_t getStringIndex(StringRef value) override { return strings.insert(value); }
  uint64_t getUniquedStringIndex(StringAttr value) override {
    return strings.insertUniqued(value.getAsOpaquePointer(), value.getValue());
  }
  void reportNullAttribute() override { sawNullAttribute = true; }
  int64_t getBytecodeVersion() const override { return version; }

  /// True once a null attribute was written where the format needs one.
  bool hasNullAttribute() const { return sawNullAttribute; }
  void clearNullAttribute() { sawNullAttribute = false; }

  /// The section's payload is the entry count, written into `head`, then `getEntries()`.
  void writeHead(EncodingWriter &head) const { head.writeVarInt(numEntries); }
  const EncodingWriter &getEntries() const { return entries; }

private:
  static LogicalResult writeBuiltin(Attribute attr, EntryWriter &writer) { return writeBuiltinAttribute(attr, writer); }
  static LogicalResult writeBuiltin(Type type, EntryWriter &writer) { return writeBuiltinType(type, writer); }
  static LogicalResult writeCustom(const BytecodeDialectInterface &iface, Attribute attr, EntryWriter &writer) {
    return iface.writeAttribute(attr, writer);
  }
  static LogicalResult writeCustom(const BytecodeDialectInterface &iface, Type type, EntryWriter &writer) {
    return iface.writeType(type, writer);
  }

  /// The index of `value` (an attribute or a type), encoding it into a new entry when it has
  /// none yet. (Most lookups find one: the encoding is kept out of line.)
  template <typename T> uint64_t getIndex(T value, wrax::PointerMap<uint64_t> &indices) {
    if (const uint64_t *index = indices.find(value.getAsOpaquePointer())) return *index;
    return addEntry(value, indices);
  }
  /// Encodes `value`, which has no index yet, into a new entry: in its dialect's encoding (the
  /// compact one for builtin entries), else its text.
  template <typename T> [[gnu::noinline]] uint64_t addEntry(T value, wrax::PointerMap<uint64_t> &indices) {
    Dialect &dialect = value.getDialect();
    // New entries of one dialect come in runs: what its encoding needs is looked up once per run.
    // (Copied: the entries encoded below it may be of other dialects.)
    if (&dialect != lastDialect) {
      lastDialect = &dialect;
      lastBuiltin = dialect.getNamespace() == "builtin";
      lastInterface = lastBuiltin ? nullptr : dialect.getRegisteredInterface<BytecodeDialectInterface>();
    }
    bool builtin = lastBuiltin;
    const BytecodeDialectInterface *iface = lastInterface;
    // Entries nest (an entry's references are encoded first): one buffer per level, reused.
    if (depth == scratch.size()) scratch.push_back(std::make_unique<EncodingWriter>());
    EncodingWriter &payload = *scratch[depth];
    payload.clear();
    ++depth;
    EntryWriter writer(payload, *this);
    bool custom = builtin ? succeeded(writeBuiltin(value, writer)) : iface && succeeded(writeCustom(*iface, value, writer));
    if (!custom) {
      std::string text;
      raw_string_ostream os(text);
      value.print(os);
      payload.clear();
      payload.writeBytes(StringRef(text));
    }
    --depth;
    // Numbered here the first time, after what the entry refers to, as the reader expects.
    if (&dialect != numberedDialect) {
      numberedDialectIndex = dialects.getDialectIndex(dialect.getNamespace());
      numberedDialect = &dialect;
    }
    uint64_t dialectIndex = numberedDialectIndex;
    constexpr bool isType = std::is_same_v<T, Type>;
    entries.writeVarInt((dialectIndex << 2) | (uint64_t(isType) << 1) | uint64_t(custom));
    entries.writeVarInt(payload.size());
    entries.writeBytes(payload.getBytes());
    uint64_t index = numEntries++;
    numAttributes += !isType;
    indices.insert(value.getAsOpaquePointer(), index);
    return index;
  }

  StringSectionWriter &strings;
  DialectTable &dialects;
  int64_t version;
  EncodingWriter entries;
  uint64_t numEntries = 0;
  size_t numAttributes = 0;
  wrax::PointerMap<uint64_t> attrIndices;
  wrax::PointerMap<uint64_t> typeIndices;
  std::vector<std::unique_ptr<EncodingWriter>> scratch;
  size_t depth = 0;
  /// The dialect of the entry encoded last, whether it is the builtin one and its encoding.
  const Dialect *lastDialect = nullptr;
  bool lastBuiltin = false;
  const BytecodeDialectInterface *lastInterface = nullptr;
  /// The dialect of the entry appended last and its index.
  const Dialect *numberedDialect = nullptr;
  uint64_t numberedDialectIndex = 0;
  Type lastType;
  uint64_t lastTypeIndex = 0;
  bool sawNullAttribute = false;
};

/// Makes the direct table `table` (by index, 0 for an index not met yet) cover `index`, and at
/// most `limit` entries: at once up to the room reserved for it when that holds the index, which
/// fills the room once rather than copying the table at every doubling, else by doubling.
void coverIndex(std::vector<uint64_t> &table, uint64_t index, size_t limit = std::numeric_limits<size_t>::max()) {
  size_t size = index < table.capacity() ? table.capacity() : std::max<size_t>(index + 1, 2 * table.size());
  table.resize(std::min(size, limit));
}

/// The properties section: each distinct entry once.
class PropertiesTable {
public:
  uint64_t insert(ArrayRef<uint8_t> bytes) {
    std::string_view key(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // Properties stored as an attribute are one reference to it, most often to an attribute new
    // to the file (a function's name makes its dictionary new): entries that are exactly one
    // small varint are found by its value in a direct table, which a new attribute's index
    // extends at its end, rather than hashed into a large one. No other entry can be equal to
    // one of them.
    std::optional<uint64_t> value = getSmallVarInt(bytes);
    if (!value) return entries.insert(key).first;
    return insertSmall(*value, key);
  }
  /// `insert` of the entry that is one reference to the attribute `index`, the properties of an
  /// operation stored as an attribute, found by the index without decoding its varint.
  uint64_t insertReference(uint64_t index) {
    uint8_t bytes[kMaxVarIntSize];
    std::string_view key(reinterpret_cast<const char *>(bytes), size_t(storeVarInt(bytes, index) - bytes));
    if (index >= kMaxSmallValue) return entries.insert(key).first;
    return insertSmall(index, key);
  }

  bool empty() const { return entries.empty(); }
  size_t size() const { return entries.size(); }
  /// The entries found by their bytes.
  size_t numIndexed() const { return entries.getNumIndexed(); }
  size_t numBytes() const { return entries.numBytes(); }
  /// Makes room for `extra` more entries, `extraIndexed` of them found by their bytes, of
  /// `extraBytes` bytes in all, and for entries that refer to the attributes and types below
  /// `numAttrTypes`.
  void reserve(size_t extra, size_t extraIndexed, size_t extraBytes, size_t numAttrTypes) {
    entries.reserve(entries.size() + extra, extraBytes, entries.getNumIndexed() + extraIndexed);
    // (Only a table in use so far: most files have either no such entries or many.)
    if (!byValue.empty()) byValue.reserve(std::min<size_t>(numAttrTypes, kMaxSmallValue));
  }

  void write(EncodingWriter &payload) const {
    // Sized first: the payload is a copy of every entry, megabytes in a large file.
    size_t size = getVarIntSize(entries.size()) + entries.numBytes();
    for (uint64_t i = 0; i < entries.size(); ++i) size += getVarIntSize(entries[i].size());
    payload.reserve(size);
    payload.writeVarInt(entries.size());
    for (uint64_t i = 0; i < entries.size(); ++i) {
      std::string_view entry = entries[i];
      payload.writeVarInt(entry.size());
      payload.writeBytes(StringRef(entry));
    }
  }

private:
  /// The entry `key`, the varint of `value`, below kMaxSmallValue.
  uint64_t insertSmall(uint64_t value, std::string_view key) {
    // (Grown by doubling, not by one value at a time as new attributes come.)
    if (value >= byValue.size()) coverIndex(byValue, value, kMaxSmallValue);
    uint64_t &known = byValue[value];
    if (known == 0) known = entries.appendUnindexed(key) + 1;
    return known - 1;
  }

  /// Values below this are found in `byValue`, which takes eight bytes for each value up to the
  /// largest one met.
  static constexpr uint64_t kMaxSmallValue = uint64_t(1) << 20;
  /// The value of `bytes` when they are exactly the varint of a value below kMaxSmallValue, as
  /// the writer writes it (no byte past the last that counts).
  static std::optional<uint64_t> getSmallVarInt(ArrayRef<uint8_t> bytes) {
    size_t n = bytes.size();
    if (n == 0 || n > getVarIntSize(kMaxSmallValue - 1) || bytes[n - 1] >= 0x80 || (n > 1 && bytes[n - 1] == 0))
      return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i + 1 < n && bytes[i] < 0x80) return std::nullopt;
      value |= uint64_t(bytes[i] & 0x7f) << (7 * i);
    }
    if (value >= kMaxSmallValue) return std::nullopt;
    return value;
  }

  wrax::StringNumbering entries;
  /// By small value: one more than the number of the entry that is its varint (0: none yet).
  std::vector<uint64_t> byValue;
};

/// The operation templates of the compact IR layout, numbered in the order they are defined.
/// The same template bytes share one index, except for templates that may not be shared.
class TemplateTable {
public:
  /// The index of the template `bytes` and whether it is new (and must be written out).
  /// `properties`: the properties entry the template holds, if any.
  std::pair<uint64_t, bool> insert(ArrayRef<uint8_t> bytes, bool shareable, std::optional<uint64_t> properties) {
    std::string_view key(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    uint64_t index = numTemplates;
    if (!shareable) {
      ++numTemplates;
      return {index, true};
    }
    // Runs of operations of one template are common: compare with the last one first. (A
    // template holding a properties entry is compared with the first holding it instead, found
    // as fast: most often it is new, the first to hold its entry, and is compared with none.)
    if (!properties && lastIndex != kNoLast && key == shared[lastShared]) return {lastIndex, false};
    auto [number, inserted] = properties ? insertWithProperties(key, *properties) : shared.insert(key);
    if (inserted) {
      indices.push_back(index);
      ++numTemplates;
    }
    lastShared = number;
    lastIndex = indices[number];
    return {lastIndex, inserted};
  }

  uint64_t size() const { return numTemplates; }
  /// The shareable templates, those of them found by their bytes, and their bytes.
  size_t numShared() const { return shared.size(); }
  size_t numIndexed() const { return shared.getNumIndexed(); }
  size_t numSharedBytes() const { return shared.numBytes(); }
  /// Makes room for `extra` more shareable templates, `extraIndexed` of them found by their
  /// bytes, of `extraBytes` bytes in all, and for templates holding the properties entries below
  /// `numProperties`.
  void reserve(size_t extra, size_t extraIndexed, size_t extraBytes, size_t numProperties) {
    shared.reserve(shared.size() + extra, extraBytes, shared.getNumIndexed() + extraIndexed);
    indices.reserve(indices.size() + extra);
    if (!firstWithProperties.empty()) firstWithProperties.reserve(numProperties);
  }

private:
  /// A template that holds a properties entry can only be equal to one that holds the same
  /// entry: the first of those is found by the entry, without hashing, and the others by their
  /// bytes. When each operation has properties of its own (a function's name), every template
  /// is new, and finding that out by the entry touches no large table.
  std::pair<uint64_t, bool> insertWithProperties(std::string_view key, uint64_t properties) {
    if (properties >= firstWithProperties.size()) coverIndex(firstWithProperties, properties);
    uint64_t &first = firstWithProperties[properties];
    if (first == 0) {
      first = shared.appendUnindexed(key) + 1;
      return {first - 1, true};
    }
    if (shared[first - 1] == key) return {first - 1, false};
    return shared.insert(key);
  }

  static constexpr uint64_t kNoLast = ~uint64_t(0);
  /// The shareable templates, and the index of each (by its number among them).
  wrax::StringNumbering shared;
  std::vector<uint64_t> indices;
  /// By properties entry: one more than the number of the first shareable template holding it
  /// (0: none yet).
  std::vector<uint64_t> firstWithProperties;
  uint64_t numTemplates = 0;
  uint64_t lastShared = 0;
  uint64_t lastIndex = kNoLast;
};

/// The bodies of operations that open a value scope, written ahead on the thread pool by writers
/// with tables of their own. What a body's bytes hold does not depend on what precedes it, but
/// for the indices into the file's tables (names, templates, attributes, types, strings) and the
/// first inline location (a delta from the one before). Those are left out of the bytes, and a
/// slot marks where each goes and what it refers to. The file's writer numbers what the slots
/// refer to, in order, when it reaches the body, exactly what writing the body itself would have
/// numbered first, in the same order, and leaves a hole for the body in the section; once the
/// whole section is written so, the bodies are put together on the pool, their slots filled in,
/// so that the file is the same byte for byte.
struct BodySlot {
  enum Kind : uint8_t {
    /// An operation's name met first (nothing is written): number it.
    Name,
    /// An operation's template reference, by the template's index in the worker's table.
    Template,
    /// The first inline location of the body, written against the one before the body: the
    /// key is its file name, its line and column are the run's next first position.
    FirstLocation,
    /// The file name of a location in the new-file form.
    NewFile,
    /// A location written as an attribute.
    LocationAttribute,
    /// A block argument's type, by its number among the block argument types of the worker in
    /// the next one.
    Type,
  };
  /// Where it goes: the number of bytes of its body before it.
  uint32_t offset;
  /// The kind in the low three bits; for a template or a type, whether this is its first use
  /// in the worker's numbering in the next one; whether the slot has a key in the next; and
  /// the template's or type's number in the worker's numbering above.
  uint32_t word;
  static constexpr unsigned kLocalShift = 5;
  static constexpr uint32_t kNewBit = 8, kKeyBit = 16;

  static BodySlot make(uint32_t offset, Kind kind, uint64_t local, bool isNew) {
    // All slots refer to something of the IR, the run's next key, but the later uses of a
    // template or a type, which are most slots, so that those take eight bytes alone and are
    // filled in without a lookup.
    bool keyed = isNew || (kind != Template && kind != Type);
    return BodySlot{offset, uint32_t(kind) | (isNew ? kNewBit : 0) | (keyed ? kKeyBit : 0) |
                                uint32_t(local << kLocalShift)};
  }
  Kind getKind() const { return Kind(word & 7); }
  bool isNew() const { return word & kNewBit; }
  uint32_t getLocal() const { return word >> kLocalShift; }
  bool hasKey() const { return word & kKeyBit; }
};

/// The bytes and slots written by one worker, for a run of bodies in file order.
struct BodyRun {
  EncodingWriter bytes;
  std::vector<BodySlot> slots;
  /// What the slots that have one refer to, in order, and the word of each of those slots: the
  /// file's writer reads only these, never the bytes or the other slots.
  std::vector<const void *> keys;
  std::vector<uint32_t> keyedWords;
  /// What the file's writer wrote for each slot with a key, end to end, and where each ends.
  EncodingWriter filled;
  std::vector<uint32_t> filledEnds;
  /// The file's index of each template of the worker's table, and of each block argument type
  /// the worker numbered, known once its first use is filled in.
  std::vector<uint64_t> templateIndices;
  std::vector<uint64_t> typeIndices;
  /// The line (high half) and column of the first inline location of each body that has one,
  /// in order, and how many of them the file's writer has filled in: it finds them here, next
  /// to the slots, rather than in the location, which lies far from what it reads around it.
  std::vector<uint64_t> firstPositions;
  size_t numFirstPositionsFilled = 0;
};

/// One body written ahead: its operation, its chunk, where its bytes and slots are in its run,
/// and the last inline location in it (the reader's state after it), if any. Only `op` and
/// `chunk` may be read before the chunk is written. One cache line each: a module of many small
/// functions has hundreds of thousands, listed before anything is written, each written by a
/// worker and read by the file's writer.
struct alignas(64) DeferredBody {
  Operation *op = nullptr;
  BodyRun *run = nullptr;
  StringAttr lastFile;
  /// The properties of `op` as an attribute, made on the worker, when they are stored so.
  Attribute properties;
  /// (Runs of more than 2^32 bytes, slots or keys are not written ahead.)
  uint32_t chunk = 0;
  uint32_t firstSlot = 0, endSlot = 0, firstKey = 0, begin = 0, end = 0;
  unsigned lastLine = 0, lastColumn = 0;
};
static_assert(sizeof(DeferredBody) == 64);

/// A contiguous run of the bodies written ahead, written by one thread into one run of bytes.
/// The thread that claims it first writes it: a worker of the pool, or the file's writer when it
/// reaches a body of a chunk that nobody has claimed yet.
struct BodyChunk {
  enum State : uint8_t { Unclaimed, Claimed, Written, Failed };
  size_t begin = 0, end = 0;
  std::atomic<uint8_t> state{Unclaimed};
  /// Set by the thread that writes the chunk, before the state says it is written.
  std::unique_ptr<BodyRun> run;
  /// Whether the file's writer has numbered the chunk's bodies (and copied the bytes of the
  /// section before each into `before`), or will not, the write having stopped.
  enum Numbering : uint8_t { Pending, Numbered, Abandoned };
  std::atomic<uint8_t> numbering{Pending};
  EncodingWriter before;
  /// The bytes of `before` with the bodies put in, by the first thread to claim it.
  std::atomic<bool> assemblyClaimed{false};
  EncodingWriter assembled;
};

/// Writes one operation tree: numbers its values, then emits the IR section (numbering the
/// attributes, types, names and properties it meets), then the file.
class FileWriter {
public:
  /// `scoped`: whether the compact layout gives operations isolated from above a value scope of
  /// their own (it cannot when some operand inside refers to a value outside). `ahead`: whether
  /// bodies may be written ahead on the thread pool.
  FileWriter(Operation *root, const BytecodeWriterConfig &config, bool scoped = true, bool ahead = true)
      : root(root), config(config), dialects(strings),
        attrTypes(strings, dialects, config.getDesiredBytecodeVersion()),
        compact(config.getDesiredBytecodeVersion() >= int64_t(kCompactIRVersion)), scoped(compact && scoped),
        ahead(ahead) {}

  LogicalResult write(raw_ostream &os);

  // Writing the file a window of the root's operations at a time (see BytecodeStreamWriter).
  /// Checks the version and numbers the root's name, template and location, as `write` does
  /// first; the root must be a module-like operation: one region of one block without
  /// arguments, and no operands, results or successors.
  LogicalResult beginStream();
  /// Writes `ops`, the next operations of the root's block, each without results.
  LogicalResult appendStream(ArrayRef<Operation *> ops);
  /// Writes the file, its root's block holding `numOps` operations, all appended.
  LogicalResult finishStream(raw_ostream &os, uint64_t numOps);

  /// True when the compact layout failed because an operand escapes its value scope.
  bool escapedScope() const { return escaped; }
  /// True when the write with bodies ahead failed or reported something, which was swallowed:
  /// the file is to be written again in order, without bodies ahead, to report it.
  bool spoiledAhead() const { return spoiled; }

private:
  struct BlockInfo {
    uint64_t firstArgument;
    uint64_t indexInRegion;
  };
  /// The values of one scope (below the compact layout, of the whole tree), numbered in the
  /// order the reader defines them, and the blocks of its regions.
  struct ValueScope {
    wrax::PointerMap<uint64_t> firstResults;
    wrax::PointerMap<BlockInfo> blocks;
    uint64_t numValues = 0;
    /// The values whose definitions have been written so far.
    uint64_t numDefined = 0;
    /// Numbers `block`, the `index`th of its region, and its arguments.
    void addBlock(Block &block, uint64_t index) {
      blocks.insert(&block, BlockInfo{numValues, index});
      numValues += block.getNumArguments();
    }
    /// Numbers the results of `op`.
    void addResults(Operation *op) {
      if (op->getNumResults() == 0) return;
      firstResults.insert(op, numValues);
      numValues += op->getNumResults();
    }
    void clear() {
      firstResults.clear();
      blocks.clear();
      numValues = numDefined = 0;
    }
  };

  LogicalResult writeOperation(EncodingWriter &out, Operation *op);
  LogicalResult writeRegion(EncodingWriter &out, Region &region);
  /// The index in its region of each successor of `op`.
  LogicalResult writeSuccessors(EncodingWriter &out, Operation *op);
  LogicalResult writeBlock(EncodingWriter &out, Block &block);
  /// A block's header and arguments, in the layout of the version written.
  void writeBlockHeader(EncodingWriter &out, Block &block);
  /// What the writer needs of an operation's name, looked up once per name.
  struct NameInfo {
    uint64_t index;
    /// The bytecode encoding of the properties; null: they are stored as an attribute.
    const detail::BytecodeOpInterfaceTraits::Concept *properties;
    bool isolated;
    /// The last operation of the name whose properties were encoded, and their entry.
    Operation *lastPropertiesOp = nullptr;
    std::optional<uint64_t> lastPropertiesIndex;
  };
  /// The info of `op`'s name; numbers the name when it is new. Runs of operations of one name
  /// are common: the last answer is found without a call.
  const NameInfo &getNameInfo(Operation *op) {
    return op->getName().getAsOpaquePointer() == lastName ? *lastNameInfo : lookUpNameInfo(op);
  }
  [[gnu::noinline]] const NameInfo &lookUpNameInfo(Operation *op);
  /// The properties entry of `op`, or nothing when it has no properties to store.
  FailureOr<std::optional<uint64_t>> writeProperties(Operation *op, const NameInfo &info);
  FailureOr<std::optional<uint64_t>> encodeProperties(Operation *op, const NameInfo &info);
  /// The optional fields of an operation: the mask saying which it has, and the indices of its
  /// discardable attributes and properties.
  struct OpFields {
    uint8_t mask = 0;
    std::optional<uint64_t> attrs;
    std::optional<uint64_t> properties;
  };
  /// Numbers the discardable attributes (first) and the properties of `op`.
  FailureOr<OpFields> numberFields(Operation *op, const NameInfo &info);
  std::optional<uint64_t> getValueIndex(Value value) const;

  // The compact layout.
  bool opensScope(Operation *op, const NameInfo &info) const {
    return scoped && op->getNumRegions() != 0 && info.isolated;
  }
  // Without scopes no name is looked up: versions below the compact layout number names in the
  // order they write operations.
  bool opensScope(Operation *op) { return scoped && op->getNumRegions() != 0 && getNameInfo(op).isolated; }
  /// Numbers the values defined in the regions of `op` (not in those of the operations inside
  /// that open a scope of their own) into `scope`; `depth` is the nesting depth of `op`.
  LogicalResult numberScope(ValueScope &scope, Operation *op, unsigned depth);
  LogicalResult numberNested(ValueScope &scope, Operation *op, unsigned depth);
  LogicalResult writeCompactIR(EncodingWriter &out);
  LogicalResult writeCompactOperation(EncodingWriter &out, Operation *op, unsigned depth);
  /// Numbers the template of `op` (and what it refers to): its index and whether it is new.
  std::pair<uint64_t, bool> numberTemplate(Operation *op, const NameInfo &info, const OpFields &fields, bool opens);
  /// A template reference: 0 and the template's bytes when it is new, else its index + 1.
  void writeTemplateReference(EncodingWriter &out, std::pair<uint64_t, bool> numbered);
  /// The value scope of `op` (at nesting depth `depth`): its size, then its regions.
  LogicalResult writeScopeBody(EncodingWriter &out, Operation *op, unsigned depth);
  /// The block count and the blocks of each region of `op`.
  LogicalResult writeCompactRegions(EncodingWriter &out, Operation *op, unsigned depth);
  LogicalResult writeCompactBlock(EncodingWriter &out, Block &block, unsigned depth);
  void writeLocation(EncodingWriter &out, Location loc);
  /// An inline location of the file `name`, line `line`, column `column`. (Written for almost
  /// every operation: inlined into both callers.)
  [[gnu::always_inline]] inline void writeFileLocation(EncodingWriter &out, StringAttr name, unsigned line,
                                                       unsigned column);
  /// The header of an inline location in the new-file form, naming `file`.
  void writeNewFileHeader(EncodingWriter &out, StringAttr file) {
    out.writeVarInt((strings.insertUniqued(file.getAsOpaquePointer(), file.getValue()) << 2) |
                    uint64_t(InlineLocForm::NewFile));
  }
  /// An inline location written as a reference to its attribute.
  void writeLocationAttribute(EncodingWriter &out, LocationAttr loc) {
    out.writeVarInt((attrTypes.getAttributeIndex(loc) << 2) | uint64_t(InlineLocForm::Attribute));
  }
  /// The value reference of an operand: relative to the values defined so far, or absolute.
  std::optional<uint64_t> getValueReference(Value value) const;
  ValueScope &pushScope();

  // Bodies written ahead on the thread pool.
  /// Writes the IR section into `ir` with the bodies of the operations of the root's blocks
  /// that open a value scope written ahead on the pool, when the context has threads and they
  /// are worth it: the chunks of bodies are written on the pool while this writer writes the
  /// section in order on one of its threads, filling in each body once its chunk is written.
  /// Nothing is reported. False when it was not tried; else `spoiled` says whether it failed.
  /// The section is then `ir` followed by the pieces of `irTail`.
  bool writeCompactIRAhead(EncodingWriter &ir, std::vector<EncodingWriter> &irTail);
  /// Whether bodies may be written ahead at all.
  bool mayWriteAhead() const { return ahead && scoped && root->getContext()->isMultithreadingEnabled(); }
  /// The root's scope, numbered while its bodies were listed, and the first operation of each
  /// run of one name among its operations with regions, whose names numbering it numbers.
  std::unique_ptr<ValueScope> rootScopeNumbered;
  std::vector<Operation *> rootScopeNames;
  /// The operations of a block whose bodies may be written ahead, with the work they hold.
  struct AheadCandidates {
    std::vector<DeferredBody> found;
    size_t work = 0;
    /// Runs of operations of one name are common (functions): the trait is looked up once per run.
    const void *lastName = nullptr;
    bool lastIsolated = false;
    /// Adds `op` when it has regions and is isolated from above; whether it did.
    bool add(Operation &op);
  };
  /// Writes the bodies of `candidates` ahead on the pool while `writeSection` writes, on one of
  /// its threads, the operations they are in, in order, when the context has threads and they
  /// are worth it. Nothing is reported. False when it was not tried; else `spoiled` says whether
  /// it failed. `writeSection` writes into `out`, which then holds a hole where each body goes;
  /// when it succeeds, `pieces` receives what `out` holds with the bodies put in, in order.
  bool writeAhead(AheadCandidates &candidates, EncodingWriter &out, function_ref<LogicalResult()> writeSection,
                  std::vector<EncodingWriter> &pieces);
  /// Puts together chunk `k` once the file's writer has numbered it, unless another thread has
  /// claimed it: the bytes of the section before each of its bodies, then the body, its slots
  /// filled in.
  void assembleChunk(size_t k);
  /// Writes into `piece` the `numBefore` bytes of the section at `before`, which go right before
  /// body `i`, then the body.
  void assembleBody(EncodingWriter &piece, const uint8_t *before, size_t numBefore, size_t i) const;
  /// Where the bytes of the section that go with chunk `k` start: where the body before it goes.
  size_t getChunkStart(size_t k) const { return k == 0 ? 0 : holes[chunks[k].begin - 1]; }
  /// Forgets the bodies written ahead and the operations remembered for their properties, whose
  /// contents the caller may release once they are written.
  void forgetWrittenOperations();
  /// Emits the file: the header in `file`, the tables, then the IR section, whose payload is
  /// `ir` followed by the pieces of `irTail` (which ask for no alignment).
  void emitFile(raw_ostream &os, EncodingWriter &file, const EncodingWriter &ir, ArrayRef<EncodingWriter> irTail = {});
  /// Checks the version and writes the header into `file`.
  LogicalResult startFile(EncodingWriter &file);
  /// Starts loading what numbering the operations of the bodies after body `i` reads first,
  /// while the bodies before them are filled in: an operation far ahead, and, nearer, once it
  /// is in cache, its location, its properties and the properties attribute made with its body.
  void prefetchBodiesAfter(size_t i) const {
    constexpr size_t kFar = 8, kNear = 4;
    if (i + kFar < bodies.size()) __builtin_prefetch(bodies[i + kFar].op);
    if (i + 1 < bodies.size()) {
      // The next body's slots with a key, written on another thread.
      const DeferredBody &next = bodies[i + 1];
      if (chunks[next.chunk].state.load(std::memory_order_acquire) == BodyChunk::Written) {
        __builtin_prefetch(next.run->keys.data() + next.firstKey);
        __builtin_prefetch(next.run->keyedWords.data() + next.firstKey);
      }
    }
    if (i + 2 < bodies.size()) {
      // The values of the properties dictionary loaded two bodies before, and their table slots:
      // a value that names its operation is new to the tables, found missing there.
      const DeferredBody &next = bodies[i + 2];
      if (chunks[next.chunk].state.load(std::memory_order_acquire) == BodyChunk::Written)
        if (auto dict = dyn_cast_or_null<DictionaryAttr>(next.properties))
          for (const NamedAttribute &entry : dict) {
            __builtin_prefetch(entry.getValue().getAsOpaquePointer());
            attrTypes.prefetchAttribute(entry.getValue());
          }
    }
    if (i + kNear >= bodies.size()) return;
    const DeferredBody &near = bodies[i + kNear];
    __builtin_prefetch(near.op->getLoc().getAsOpaquePointer());
    __builtin_prefetch(near.op->getPropertiesStorage().get());
    if (chunks[near.chunk].state.load(std::memory_order_acquire) == BodyChunk::Written && near.properties) {
      __builtin_prefetch(near.properties.getAsOpaquePointer());
      attrTypes.prefetchAttribute(near.properties);
    }
  }
  /// What the file's tables hold: once the first bodies written ahead are filled in, what they
  /// added tells what the rest will, and the tables are sized for it at once rather than
  /// rehashed and copied as they double (into fresh pages, each time) while the pool waits.
  struct TableSizes {
    size_t attributes, types, entryBytes, strings, stringBytes, properties, indexedProperties, propertyBytes,
        templates, indexedTemplates, templateBytes;
  };
  TableSizes measureTables() const {
    return {attrTypes.getNumAttributes(), attrTypes.getNumTypes(), attrTypes.getNumEntryBytes(),
            strings.size(),  strings.numBytes(),   properties.size(), properties.numIndexed(),
            properties.numBytes(),        templates.numShared(),   templates.numIndexed(),
            templates.numSharedBytes()};
  }
  /// Sizes the tables for `numLeft` more bodies like the `kBodiesToMeasureTables` filled in
  /// since `tablesAtFirstBody`, an eighth more; but for at most kMaxTableEntriesPerBody entries
  /// (and kMaxTableBytesPerBody bytes) of each table a body, so that first bodies far larger
  /// than the rest do not make the tables take far too much (beyond that they grow by doubling).
  static constexpr size_t kBodiesToMeasureTables = 16, kMaxTableEntriesPerBody = 16, kMaxTableBytesPerBody = 256;
  void reserveTablesFor(size_t numLeft);
  /// Claims `chunk` for the calling thread; false when another thread has claimed it.
  static bool claim(BodyChunk &chunk) {
    uint8_t expected = BodyChunk::Unclaimed;
    return chunk.state.compare_exchange_strong(expected, BodyChunk::Claimed, std::memory_order_acq_rel);
  }
  /// Writes `chunk`, which the calling thread has claimed.
  LogicalResult writeClaimed(BodyChunk &chunk);
  /// Waits until the chunk of `body` is written (writing it when nobody has claimed it).
  LogicalResult awaitBody(const DeferredBody &body);
  /// Adds the bodies of [begin, end) of `bodies`, all in `run`, written by this writer (which
  /// then numbers into tables of its own).
  LogicalResult writeBodiesInto(BodyRun &run, DeferredBody *begin, DeferredBody *end);
  /// After the first `numWritten` bodies of a run (8, 16, 32, ...): makes room in `run` for all
  /// `numBodies`, by what those hold, so that a run of thousands of bodies takes its memory in
  /// a few steps rather than by doubling (each doubling copies the run into fresh pages). Each
  /// step at most multiplies what is used by kRunGrowth, so that a run whose first bodies are
  /// far larger than the rest does not take far too much.
  static constexpr size_t kBodiesToMeasure = 8, kRunGrowth = 16;
  /// The width of the copies of the bytes between a body's slots.
  static constexpr size_t kCopyWidth = 16;
  static void reserveRunFor(BodyRun &run, size_t numWritten, size_t numBodies);
  /// Numbers what the slots of body `nextBody` refer to, where the writer of the file reached its
  /// operation, writing what goes into them aside, and leaves a hole for the body at the end of
  /// `out`.
  LogicalResult numberBody(EncodingWriter &out);
  /// The end of the slots with a key of body `i`: the first of the next body of its run.
  size_t getEndKey(size_t i) const {
    return i + 1 < chunks[bodies[i].chunk].end ? bodies[i + 1].firstKey : bodies[i].run->keys.size();
  }
  void addSlot(BodySlot::Kind kind, const void *key, uint64_t local = 0, bool isNew = false) {
    // (writeBodiesInto checks that offsets and indices fit.)
    BodySlot slot = BodySlot::make(uint32_t(deferred->bytes.size() - bodyBegin), kind, local, isNew);
    deferred->slots.push_back(slot);
    if (!slot.hasKey()) return;
    deferred->keys.push_back(key);
    deferred->keyedWords.push_back(slot.word);
  }
  void popScope() {
    --scopeDepth;
    scope = scopeDepth == 0 ? nullptr : scopes[scopeDepth - 1].get();
  }

  InFlightDiagnostic emitError(Operation *op) const { return zuvo::emitError(op->getLoc()); }

  Operation *root;
  const BytecodeWriterConfig &config;
  StringSectionWriter strings;
  DialectTable dialects;
  AttrTypeTable attrTypes;
  PropertiesTable properties;

  /// The properties of the operation being written, before they go to their table.
  EncodingWriter propertiesScratch;
  wrax::PointerMap<NameInfo> nameInfos;
  /// The keys of `nameInfos`, in the order numbered.
  std::vector<const void *> nameKeys;
  const void *lastName = nullptr;
  NameInfo *lastNameInfo = nullptr;

  bool compact;
  bool scoped;
  bool escaped = false;
  /// The open value scopes, innermost last; their tables are reused by later scopes.
  std::vector<std::unique_ptr<ValueScope>> scopes;
  size_t scopeDepth = 0;
  ValueScope *scope = nullptr;
  TemplateTable templates;
  /// The bytes of the template numbered last: in `templateBuffer` when its operation has few
  /// enough results for it to be shared (the common case, written without bounds checks),
  /// else in `templateScratch`.
  EncodingWriter templateScratch;
  static constexpr size_t kMaxSharedTemplateSize = (7 + kMaxSharedTemplateResults) * kMaxVarIntSize + 1;
  uint8_t templateBuffer[kMaxSharedTemplateSize];
  ArrayRef<uint8_t> templateBytes;
  /// What the last two shareable templates were made of, and their indices: runs of operations
  /// with the same template are common, and so are two templates taking turns (an operation
  /// with a region and the operations inside it), and these are found equal without encoding
  /// the template again.
  struct TemplateKey {
    uint64_t name = ~uint64_t(0);
    uint8_t mask = 0;
    std::optional<uint64_t> attrs, properties;
    unsigned numResults = 0, numOperands = 0, numSuccessors = 0, numRegions = 0;
    const void *types[kMaxSharedTemplateResults] = {};
    /// The template's index.
    uint64_t index = 0;
  };
  TemplateKey recentTemplates[2];
  /// Which of them was met last, compared first; the other one is replaced by a new template.
  unsigned lastTemplate = 0;
  /// The last location written inline (the reader's state for the next one).
  StringAttr locFile;
  unsigned locLine = 0;
  unsigned locColumn = 0;

  /// The bodies written ahead, in file order, the chunks they are written in, and the next one
  /// to reach.
  std::vector<DeferredBody> bodies;
  std::unique_ptr<BodyChunk[]> chunks;
  size_t numChunks = 0;
  size_t nextBody = 0;
  /// Where each body reached goes: the number of bytes of the section written before it.
  std::vector<size_t> holes;
  /// The bodies whose operations the numbering of their scope has reached, and how far ahead of
  /// it their operations are loaded.
  size_t nextNumbered = 0;
  static constexpr size_t kNumberingLookahead = 16;
  /// Where the numbering of a scope reaches `op`: when it is the operation of the next body,
  /// starts loading the operation of the body far ahead of it. The operations whose bodies are
  /// written ahead are listed, so that they are loaded while the ones before them are numbered
  /// rather than each found missing as the block's list is followed (they lie far apart when
  /// the IR was made on several threads).
  void prefetchNumberingAhead(const Operation *op) {
    if (nextNumbered >= bodies.size() || bodies[nextNumbered].op != op) return;
    if (nextNumbered + kNumberingLookahead < bodies.size()) {
      const auto *ahead = reinterpret_cast<const char *>(bodies[nextNumbered + kNumberingLookahead].op);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    ++nextNumbered;
  }
  bool ahead;
  bool spoiled = false;
  /// Where this writer writes bodies ahead for another; null when it writes a file. The body
  /// being written starts at `bodyBegin` of its bytes.
  BodyRun *deferred = nullptr;
  size_t bodyBegin = 0;
  /// The block argument types met writing ahead, numbered in the order met.
  wrax::PointerMap<uint64_t> argumentTypes;
  uint64_t numArgumentTypes = 0;
  TableSizes tablesAtFirstBody{};
  /// The properties as an attribute of the operation of the next body, made ahead with it.
  Operation *aheadPropertiesOp = nullptr;
  Attribute aheadProperties;
  /// The last properties made ahead that were encoded, and their entry.
  Attribute lastAheadProperties;
  std::optional<uint64_t> lastAheadPropertiesIndex;
  /// Written a window at a time: the header, the IR section up to the root block's operation
  /// count, and the operations of the root's block written so far.
  EncodingWriter streamHeader, streamPrefix, streamOps;
  /// How many names were numbered before the first window was written.
  std::optional<uint64_t> numScopeNames;
};

std::optional<uint64_t> FileWriter::getValueIndex(Value value) const {
  if (!value) return std::nullopt;
  if (auto result = dyn_cast<OpResult>(value)) {
    const uint64_t *first = scope->firstResults.find(result.getOwner());
    if (!first) return std::nullopt;
    return *first + result.getResultNumber();
  }
  auto argument = cast<BlockArgument>(value);
  const BlockInfo *info = scope->blocks.find(argument.getOwner());
  if (!info) return std::nullopt;
  return info->firstArgument + argument.getArgNumber();
}

const FileWriter::NameInfo &FileWriter::lookUpNameInfo(Operation *op) {
  const void *key = op->getName().getAsOpaquePointer();
  NameInfo *info = nameInfos.find(key);
  if (!info) {
    info = &nameInfos.insert(key, NameInfo{dialects.getOpNameIndex(op->getName()),
                                           BytecodeOpInterface::getInterfaceFor(op),
                                           op->hasTrait<OpTrait::IsIsolatedFromAbove>(), nullptr, std::nullopt});
    nameKeys.push_back(key);
    // The file's writer numbers the name where this writer met it first.
    if (deferred) addSlot(BodySlot::Name, op);
  }
  // The map may move its entries when it grows, but only on an insertion, which resets this.
  lastName = key;
  lastNameInfo = info;
  return *info;
}

FailureOr<std::optional<uint64_t>> FileWriter::writeProperties(Operation *op, const NameInfo &info) {
  // Properties made into an attribute ahead (a body's operation) are their entry: the same
  // attribute as the last one made so is the same entry, found without loading the properties of
  // either operation. Operations of a name often have the properties of the last one of that
  // name (default flags): equal properties encode to the same entry, found without encoding
  // them again.
  bool made = op == aheadPropertiesOp && aheadProperties && !info.properties;
  bool comparable = !made && op->getPropertiesStorageSize() != 0;
  if (made && aheadProperties == lastAheadProperties) return lastAheadPropertiesIndex;
  if (comparable && info.lastPropertiesOp &&
      op->getName().compareOpProperties(op->getPropertiesStorage(), info.lastPropertiesOp->getPropertiesStorage()))
    return info.lastPropertiesIndex;
  FailureOr<std::optional<uint64_t>> index = encodeProperties(op, info);
  if (failed(index)) return index;
  if (made) {
    lastAheadProperties = aheadProperties;
    lastAheadPropertiesIndex = *index;
  } else if (comparable) {
    const void *key = op->getName().getAsOpaquePointer();
    NameInfo *stored = key == lastName ? lastNameInfo : nameInfos.find(key);
    stored->lastPropertiesOp = op;
    stored->lastPropertiesIndex = *index;
  }
  return index;
}

FailureOr<std::optional<uint64_t>> FileWriter::encodeProperties(Operation *op, const NameInfo &info) {
  EncodingWriter &payload = propertiesScratch;
  payload.clear();
  EntryWriter writer(payload, attrTypes);
  attrTypes.clearNullAttribute();
  // Properties stored as an attribute are the varint of its index, as writeAttribute writes it.
  std::optional<uint64_t> reference;
  if (info.properties) {
    info.properties->writeProperties(info.properties, op, writer);
  } else if (Attribute attr = op == aheadPropertiesOp ? aheadProperties : op->getPropertiesAsAttribute()) {
    auto dict = dyn_cast<DictionaryAttr>(attr);
    if (!dict || !dict.empty()) reference = attrTypes.getAttributeIndex(attr);
  }
  if (attrTypes.hasNullAttribute()) {
    emitError(op) << "cannot write bytecode: the properties of '" << op->getName().getStringRef()
                  << "' lack an attribute they require";
    return failure();
  }
  if (reference) return std::optional<uint64_t>(properties.insertReference(*reference));
  if (payload.size() == 0) return std::optional<uint64_t>();
  return std::optional<uint64_t>(properties.insert(payload.getBytes()));
}

FailureOr<FileWriter::OpFields> FileWriter::numberFields(Operation *op, const NameInfo &info) {
  OpFields fields;
  DictionaryAttr attrs = op->getDiscardableAttrDictionary();
  if (attrs && !attrs.empty()) fields.attrs = attrTypes.getAttributeIndex(attrs);
  FailureOr<std::optional<uint64_t>> propertiesIndex = writeProperties(op, info);
  if (failed(propertiesIndex)) return failure();
  fields.properties = *propertiesIndex;
  if (fields.attrs) fields.mask |= OpMask::kHasAttrs;
  if (fields.properties) fields.mask |= OpMask::kHasProperties;
  if (op->getNumResults()) fields.mask |= OpMask::kHasResults;
  if (op->getNumOperands()) fields.mask |= OpMask::kHasOperands;
  if (op->getNumSuccessors()) fields.mask |= OpMask::kHasSuccessors;
  if (op->getNumRegions()) fields.mask |= OpMask::kHasRegions;
  return fields;
}

LogicalResult FileWriter::writeOperation(EncodingWriter &out, Operation *op) {
  // A copy: numbering names later may move the entries of their table.
  const NameInfo info = getNameInfo(op);
  uint64_t nameIndex = info.index;
  uint64_t locIndex = attrTypes.getAttributeIndex(LocationAttr(op->getLoc()));
  FailureOr<OpFields> fields = numberFields(op, info);
  if (failed(fields)) return failure();

  out.writeVarInt(nameIndex);
  out.writeByte(fields->mask);
  out.writeVarInt(locIndex);
  if (fields->attrs) out.writeVarInt(*fields->attrs);
  if (fields->properties) out.writeVarInt(*fields->properties);
  if (op->getNumResults()) {
    out.writeVarInt(op->getNumResults());
    for (Type type : op->getResultTypes()) out.writeVarInt(attrTypes.getTypeIndex(type));
  }
  if (op->getNumOperands()) {
    out.writeVarInt(op->getNumOperands());
    for (unsigned i = 0, e = op->getNumOperands(); i < e; ++i) {
      std::optional<uint64_t> index = getValueIndex(op->getOperand(i));
      if (!index) {
        emitError(op) << "cannot write bytecode: operand #" << i << " of '" << op->getName().getStringRef()
                      << "' is not defined inside the written operation";
        return failure();
      }
      out.writeVarInt(*index);
    }
  }
  if (op->getNumSuccessors()) {
    out.writeVarInt(op->getNumSuccessors());
    if (failed(writeSuccessors(out, op))) return failure();
  }
  if (op->getNumRegions()) {
    out.writeVarInt(op->getNumRegions());
    for (Region &region : op->getRegions())
      if (failed(writeRegion(out, region))) return failure();
  }
  return success();
}

LogicalResult FileWriter::writeSuccessors(EncodingWriter &out, Operation *op) {
  for (unsigned i = 0, e = op->getNumSuccessors(); i < e; ++i) {
    Block *successor = op->getSuccessor(i);
    const BlockInfo *info = successor ? scope->blocks.find(successor) : nullptr;
    if (op == root || !info || successor->getParent() != op->getParentRegion()) {
      emitError(op) << "cannot write bytecode: successor #" << i << " of '" << op->getName().getStringRef()
                    << "' is not a block of the region holding the operation";
      return failure();
    }
    out.writeVarInt(info->indexInRegion);
  }
  return success();
}

LogicalResult FileWriter::writeRegion(EncodingWriter &out, Region &region) {
  out.writeVarInt(region.size());
  for (Block &block : region)
    if (failed(writeBlock(out, block))) return failure();
  return success();
}

void FileWriter::writeBlockHeader(EncodingWriter &out, Block &block) {
  uint64_t numOps = block.getOperations().size();
  bool hasArguments = block.getNumArguments() != 0;
  out.writeVarInt((numOps << 1) | uint64_t(hasArguments));
  if (!hasArguments) return;
  out.writeVarInt(block.getNumArguments());
  for (BlockArgument argument : block.getArguments()) {
    if (deferred) {
      // Block arguments of a few types are common: each type is looked up in the file's table
      // at its first use in the run only.
      const void *type = argument.getType().getAsOpaquePointer();
      uint64_t local = argumentTypes.insert(type, numArgumentTypes);
      bool isNew = local == numArgumentTypes;
      if (isNew) ++numArgumentTypes;
      addSlot(BodySlot::Type, type, local, isNew);
    } else {
      out.writeVarInt(attrTypes.getTypeIndex(argument.getType()));
    }
    if (compact) writeLocation(out, argument.getLoc());
    else out.writeVarInt(attrTypes.getAttributeIndex(LocationAttr(argument.getLoc())));
  }
  scope->numDefined += block.getNumArguments();
}

LogicalResult FileWriter::writeBlock(EncodingWriter &out, Block &block) {
  writeBlockHeader(out, block);
  for (Operation &op : block)
    if (failed(writeOperation(out, &op))) return failure();
  return success();
}

//===----------------------------------------------------------------------------------------===//
// The compact layout
//===----------------------------------------------------------------------------------------===//

FileWriter::ValueScope &FileWriter::pushScope() {
  if (scopeDepth == scopes.size()) scopes.push_back(std::make_unique<ValueScope>());
  scope = scopes[scopeDepth++].get();
  scope->clear();
  return *scope;
}

LogicalResult FileWriter::numberNested(ValueScope &into, Operation *op, unsigned depth) {
  // The scope is written right after it is numbered: start loading each operation's location,
  // which was allocated apart from the operation (far apart when the IR was made on several
  // threads), so that writing finds it in cache.
  __builtin_prefetch(op->getLoc().getAsOpaquePointer());
  into.addResults(op);
  if (op->getNumRegions() == 0 || opensScope(op)) return success();
  return numberScope(into, op, depth);
}

LogicalResult FileWriter::numberScope(ValueScope &into, Operation *op, unsigned depth) {
  if (depth + 1 > kMaxRegionNestingDepth) {
    emitError(op) << "cannot write bytecode: regions nest deeper than " << kMaxRegionNestingDepth << " levels";
    return failure();
  }
  for (Region &region : op->getRegions()) {
    uint64_t index = 0;
    for (Block &block : region) {
      into.addBlock(block, index++);
      for (Operation &nested : block) {
        if (!bodies.empty()) prefetchNumberingAhead(&nested);
        if (failed(numberNested(into, &nested, depth + 1))) return failure();
      }
    }
  }
  return success();
}

std::optional<uint64_t> FileWriter::getValueReference(Value value) const {
  if (!value) return std::nullopt;
  uint64_t index;
  if (auto result = dyn_cast<OpResult>(value)) {
    const uint64_t *first = scope->firstResults.find(result.getOwner());
    if (!first) return std::nullopt;
    index = *first + result.getResultNumber();
  } else {
    auto argument = cast<BlockArgument>(value);
    const BlockInfo *info = scope->blocks.find(argument.getOwner());
    if (!info) return std::nullopt;
    index = info->firstArgument + argument.getArgNumber();
  }
  uint64_t absolute = (index << 1) | 1;
  if (index >= scope->numDefined) return absolute;
  uint64_t relative = (scope->numDefined - index) << 1;
  return getVarIntSize(relative) <= getVarIntSize(absolute) ? relative : absolute;
}

void FileWriter::writeLocation(EncodingWriter &out, Location loc) {
  if (auto file = dyn_cast<FileLineColLoc>(loc)) {
    writeFileLocation(out, file.getFilename(), file.getLine(), file.getColumn());
    return;
  }
  if (deferred) addSlot(BodySlot::LocationAttribute, loc.getAsOpaquePointer());
  else writeLocationAttribute(out, LocationAttr(loc));
}

void FileWriter::writeFileLocation(EncodingWriter &out, StringAttr name, unsigned line, unsigned column) {
  auto form = [](InlineLocForm f) { return uint64_t(f); };
  if (deferred && name != locFile) {
    // A body written ahead starts with no location before it: its first one is written
    // against the location before the body, by the file's writer.
    if (!locFile) {
      addSlot(BodySlot::FirstLocation, name.getAsOpaquePointer());
      deferred->firstPositions.push_back((uint64_t(line) << 32) | column);
    } else {
      addSlot(BodySlot::NewFile, name.getAsOpaquePointer());
      out.writeVarInt(line);
      out.writeVarInt(column);
    }
    locFile = name;
  } else if (name == locFile) {
    uint64_t lineDelta = zigzagEncode(int64_t(line) - int64_t(locLine));
    if (column == locColumn) {
      out.writeVarInt((lineDelta << 2) | form(InlineLocForm::SameFileSameColumn));
    } else {
      out.writeVarInt((lineDelta << 2) | form(InlineLocForm::SameFile));
      out.writeSignedVarInt(int64_t(column) - int64_t(locColumn));
    }
  } else {
    // Only a change of file looks the name up.
    writeNewFileHeader(out, name);
    out.writeVarInt(line);
    out.writeVarInt(column);
    locFile = name;
  }
  locLine = line;
  locColumn = column;
}

std::pair<uint64_t, bool> FileWriter::numberTemplate(Operation *op, const NameInfo &info, const OpFields &fields,
                                                     bool opens) {
  // Everything but the operands, the successors, the location and the regions' contents.
  unsigned numResults = op->getNumResults();
  uint8_t mask = fields.mask | (opens ? OpMask::kOpensValueScope : 0);
  auto fill = [&](auto &&put, auto &&typeIndex) {
    put(info.index);
    put(mask);
    if (fields.attrs) put(*fields.attrs);
    if (fields.properties) put(*fields.properties);
    if (numResults) {
      put(numResults);
      for (unsigned i = 0; i < numResults; ++i) put(typeIndex(op->getResult(i).getType()));
    }
    if (op->getNumOperands()) put(op->getNumOperands());
    if (op->getNumSuccessors()) put(op->getNumSuccessors());
    if (op->getNumRegions()) put(op->getNumRegions());
  };
  auto typeIndex = [&](Type type) { return attrTypes.getTypeIndex(type); };
  if (numResults > kMaxSharedTemplateResults) {
    templateScratch.clear();
    fill([&](uint64_t value) { templateScratch.writeVarInt(value); }, typeIndex);
    templateBytes = templateScratch.getBytes();
    return templates.insert(templateBytes, /*shareable=*/false, fields.properties);
  }
  auto matches = [&](const TemplateKey &key) {
    bool same = key.name == info.index && key.mask == mask && key.attrs == fields.attrs &&
                key.properties == fields.properties && key.numResults == numResults &&
                key.numOperands == op->getNumOperands() && key.numSuccessors == op->getNumSuccessors() &&
                key.numRegions == op->getNumRegions();
    for (unsigned i = 0; same && i < numResults; ++i)
      same = key.types[i] == op->getResult(i).getType().getAsOpaquePointer();
    return same;
  };
  if (matches(recentTemplates[lastTemplate])) return {recentTemplates[lastTemplate].index, false};
  // The last one becomes the other one either way.
  lastTemplate ^= 1;
  if (matches(recentTemplates[lastTemplate])) return {recentTemplates[lastTemplate].index, false};
  // (The mask is below 0x80: one byte, as writeByte would write it.)
  uint8_t *end = templateBuffer;
  fill([&](uint64_t value) { end = storeVarInt(end, value); }, typeIndex);
  templateBytes = ArrayRef<uint8_t>(templateBuffer, size_t(end - templateBuffer));
  std::pair<uint64_t, bool> numbered = templates.insert(templateBytes, /*shareable=*/true, fields.properties);
  // In place of the one met before the last. Field by field: the types past the results are
  // never compared, and are left as they are.
  TemplateKey &key = recentTemplates[lastTemplate];
  key.name = info.index;
  key.mask = mask;
  key.attrs = fields.attrs;
  key.properties = fields.properties;
  key.numResults = numResults;
  key.numOperands = op->getNumOperands();
  key.numSuccessors = op->getNumSuccessors();
  key.numRegions = op->getNumRegions();
  for (unsigned i = 0; i < numResults; ++i) key.types[i] = op->getResult(i).getType().getAsOpaquePointer();
  key.index = numbered.first;
  return numbered;
}

void FileWriter::writeTemplateReference(EncodingWriter &out, std::pair<uint64_t, bool> numbered) {
  if (numbered.second) {
    out.writeVarInt(0);
    out.writeBytes(templateBytes);
  } else {
    out.writeVarInt(numbered.first + 1);
  }
}

LogicalResult FileWriter::writeCompactOperation(EncodingWriter &out, Operation *op, unsigned depth) {
  if (nextBody < bodies.size() && bodies[nextBody].op == op) {
    // (Measured from the second body: the first brings what all the bodies share.)
    if (nextBody == 1) tablesAtFirstBody = measureTables();
    else if (nextBody == 1 + kBodiesToMeasureTables && bodies.size() > 4 * kBodiesToMeasureTables)
      reserveTablesFor(bodies.size() - nextBody);
    prefetchBodiesAfter(nextBody);
    if (failed(awaitBody(bodies[nextBody]))) return failure();
    aheadPropertiesOp = op;
    aheadProperties = bodies[nextBody].properties;
  }
  // A copy: numbering names later may move the entries of their table.
  const NameInfo info = getNameInfo(op);
  bool opens = opensScope(op, info);
  FailureOr<OpFields> fields = numberFields(op, info);
  if (failed(fields)) return failure();
  std::pair<uint64_t, bool> numbered = numberTemplate(op, info, *fields, opens);
  if (deferred) addSlot(BodySlot::Template, op, numbered.first, numbered.second);
  else writeTemplateReference(out, numbered);
  writeLocation(out, op->getLoc());

  for (unsigned i = 0, e = op->getNumOperands(); i < e; ++i) {
    std::optional<uint64_t> reference = getValueReference(op->getOperand(i));
    if (!reference) {
      if (op->getOperand(i) && scoped) {
        // Possibly defined outside its scope: the caller writes again without scopes.
        escaped = true;
        return failure();
      }
      emitError(op) << "cannot write bytecode: operand #" << i << " of '" << op->getName().getStringRef()
                    << "' is not defined inside the written operation";
      return failure();
    }
    out.writeVarInt(*reference);
  }
  if (op->getNumSuccessors() && failed(writeSuccessors(out, op))) return failure();
  scope->numDefined += op->getNumResults();
  if (op->getNumRegions() == 0) return success();

  if (opens) {
    if (nextBody < bodies.size() && bodies[nextBody].op == op) return numberBody(out);
    return writeScopeBody(out, op, depth);
  }
  // Otherwise the numbering of the enclosing scope went through these regions and checked
  // their depth.
  return writeCompactRegions(out, op, depth);
}

LogicalResult FileWriter::writeScopeBody(EncodingWriter &out, Operation *op, unsigned depth) {
  ValueScope &inner = pushScope();
  if (op == root && rootScopeNumbered) {
    // Numbered ahead (see writeCompactIRAhead): what is left is numbering the names, in order.
    std::swap(scopes[scopeDepth - 1], rootScopeNumbered);
    scope = scopes[scopeDepth - 1].get();
    rootScopeNumbered.reset();
    for (Operation *named : rootScopeNames) getNameInfo(named);
  } else if (failed(numberScope(inner, op, depth))) {
    return failure();
  }
  out.writeVarInt(scope->numValues);
  if (failed(writeCompactRegions(out, op, depth))) return failure();
  popScope();
  return success();
}

LogicalResult FileWriter::writeCompactRegions(EncodingWriter &out, Operation *op, unsigned depth) {
  for (Region &region : op->getRegions()) {
    out.writeVarInt(region.size());
    for (Block &block : region)
      if (failed(writeCompactBlock(out, block, depth + 1))) return failure();
  }
  return success();
}

LogicalResult FileWriter::writeCompactBlock(EncodingWriter &out, Block &block, unsigned depth) {
  writeBlockHeader(out, block);
  for (Operation &op : block)
    if (failed(writeCompactOperation(out, &op, depth))) return failure();
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Bodies written ahead
//===----------------------------------------------------------------------------------------===//

bool FileWriter::AheadCandidates::add(Operation &op) {
  if (!op.getNumRegions()) return false;
  if (op.getName().getAsOpaquePointer() != lastName) {
    lastName = op.getName().getAsOpaquePointer();
    lastIsolated = op.hasTrait<OpTrait::IsIsolatedFromAbove>();
  }
  if (!lastIsolated) return false;
  found.emplace_back().op = &op;
  QuietParallelAttempt::countNested(op, work);
  return true;
}

bool FileWriter::writeCompactIRAhead(EncodingWriter &ir, std::vector<EncodingWriter> &irTail) {
  // (Without threads the root's operations are not walked for nothing.)
  if (!mayWriteAhead()) return false;
  AheadCandidates candidates;
  // At most every operation of the root's blocks: one allocation, not a doubling copy of
  // megabytes when there are hundreds of thousands of bodies.
  size_t numOps = 0;
  for (Region &region : root->getRegions())
    for (Block &block : region) numOps += block.getOperations().size();
  candidates.found.reserve(numOps);
  // The walk that finds the bodies numbers the root's scope too, as numberScope would: the
  // operations lie far apart, and following their list once more before writing the section
  // would find each missing from cache again. Only when every operation with regions opens a
  // scope of its own (none adds values inside it to the root's scope).
  auto numbered = std::make_unique<ValueScope>();
  std::vector<Operation *> named;
  bool complete = true;
  for (Region &region : root->getRegions()) {
    uint64_t index = 0;
    for (Block &block : region) {
      numbered->addBlock(block, index++);
      for (Operation &op : block) {
        numbered->addResults(&op);
        if (!op.getNumRegions()) continue;
        if (!candidates.add(op)) complete = false;
        // Numbering the scope numbers the name of each operation with regions; runs of one
        // name number it once.
        else if (named.empty() || named.back()->getName() != op.getName()) named.push_back(&op);
      }
    }
  }
  if (complete) {
    rootScopeNumbered = std::move(numbered);
    rootScopeNames = std::move(named);
  }
  std::vector<EncodingWriter> pieces;
  if (!writeAhead(candidates, ir, [&] { return writeCompactIR(ir); }, pieces)) return false;
  if (!spoiled) {
    // The first piece as the section's payload, the others after it.
    ir = std::move(pieces.front());
    irTail.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  }
  return true;
}

bool FileWriter::writeAhead(AheadCandidates &candidates, EncodingWriter &out, function_ref<LogicalResult()> writeSection,
                            std::vector<EncodingWriter> &pieces) {
  ZUVOContext *context = root->getContext();
  if (!mayWriteAhead()) return false;
  std::vector<DeferredBody> &found = candidates.found;
  if (!QuietParallelAttempt::isWorthIt(found.size(), candidates.work)) return false;
  // A few chunks per thread, so that uneven bodies still spread evenly, and one iteration more
  // for the section itself.
  size_t numThreads = size_t(wrax::ThreadPool::getShared().getNumWorkers()) + 1;
  numChunks = std::min(found.size(), 4 * numThreads - 1);
  chunks = std::make_unique<BodyChunk[]>(numChunks);
  for (size_t k = 0; k < numChunks; ++k) {
    chunks[k].begin = k * found.size() / numChunks;
    chunks[k].end = (k + 1) * found.size() / numChunks;
    for (size_t i = chunks[k].begin; i < chunks[k].end; ++i) found[i].chunk = uint32_t(k);
  }
  bodies = std::move(found);
  nextBody = nextNumbered = 0;
  holes.assign(bodies.size(), 0);
  // Each iteration writes the next chunk nobody has claimed, or the section. The calling thread
  // writes the section when it comes to it first, as it does when nothing is written ahead;
  // else the first iteration that finds no chunk left does.
  // An iteration with neither puts together the next chunk once the section's writer has
  // numbered it: it waits only while another thread writes the section, which never waits
  // for it.
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> sectionTaken{false};
  std::atomic<size_t> nextChunk{0}, nextAssembly{0};
  auto takeSection = [&] { return !sectionTaken.exchange(true, std::memory_order_relaxed); };
  auto runSection = [&] {
    LogicalResult written = writeSection();
    // Whoever waits for a chunk the section did not reach stops waiting.
    for (size_t k = 0; k < numChunks; ++k) {
      uint8_t pending = BodyChunk::Pending;
      if (chunks[k].numbering.compare_exchange_strong(pending, BodyChunk::Abandoned, std::memory_order_acq_rel))
        chunks[k].numbering.notify_all();
    }
    return written;
  };
  QuietParallelAttempt attempt(context);
  attempt.parallelFor(2 * numChunks + 1, [&](size_t begin, size_t end) -> LogicalResult {
    for (size_t i = begin; i < end; ++i) {
      if (std::this_thread::get_id() == caller && takeSection()) {
        if (failed(runSection())) return failure();
        continue;
      }
      size_t k = nextChunk++;
      while (k < numChunks && !claim(chunks[k])) k = nextChunk++;
      if (k < numChunks) {
        if (failed(writeClaimed(chunks[k]))) return failure();
      } else if (takeSection()) {
        if (failed(runSection())) return failure();
      } else if (size_t j = nextAssembly++; j < numChunks) {
        assembleChunk(j);
      }
    }
    return success();
  });
  // Anything reported (or an operand escaping its scope) is found again by writing in order.
  spoiled = !attempt.succeeded() || !sectionTaken.load(std::memory_order_relaxed) || nextBody != bodies.size();
  if (spoiled) return true;
  pieces.clear();
  pieces.reserve(numChunks + 1);
  for (size_t k = 0; k < numChunks; ++k) {
    assembleChunk(k);
    pieces.push_back(std::move(chunks[k].assembled));
  }
  // The bytes after the last body.
  size_t from = holes.back();
  pieces.emplace_back().writeBytes(ArrayRef<uint8_t>(out.getBytes().data() + from, out.size() - from));
  return true;
}

LogicalResult FileWriter::writeClaimed(BodyChunk &chunk) {
  chunk.run = std::make_unique<BodyRun>();
  FileWriter writer(root, config);
  bool written = succeeded(writer.writeBodiesInto(*chunk.run, bodies.data() + chunk.begin, bodies.data() + chunk.end));
  chunk.state.store(written ? BodyChunk::Written : BodyChunk::Failed, std::memory_order_release);
  chunk.state.notify_all();
  return success(written);
}

LogicalResult FileWriter::awaitBody(const DeferredBody &body) {
  BodyChunk &chunk = chunks[body.chunk];
  // Most chunks are written or claimed by the time the section reaches them: read the state
  // before trying to claim (which takes the line from the writer of the chunk), and for every
  // body, not only a chunk's first.
  uint8_t state = chunk.state.load(std::memory_order_acquire);
  if (state == BodyChunk::Unclaimed) {
    if (claim(chunk)) return writeClaimed(chunk);
    state = chunk.state.load(std::memory_order_acquire);
  }
  for (; state == BodyChunk::Claimed; state = chunk.state.load(std::memory_order_acquire))
    chunk.state.wait(BodyChunk::Claimed, std::memory_order_acquire);
  return success(state == BodyChunk::Written);
}

LogicalResult FileWriter::writeBodiesInto(BodyRun &run, DeferredBody *begin, DeferredBody *end) {
  deferred = &run;
  for (DeferredBody *body = begin; body != end; ++body) {
    body->run = &run;
    body->firstSlot = uint32_t(run.slots.size());
    body->firstKey = uint32_t(run.keys.size());
    bodyBegin = run.bytes.size();
    body->begin = uint32_t(bodyBegin);
    locFile = StringAttr();
    // The operations of the root's blocks are at depth 1.
    if (failed(writeScopeBody(run.bytes, body->op, 1))) return failure();
    // Bodies hold where they are in their run, and slots their offsets, in 32 bits.
    constexpr size_t kMax = std::numeric_limits<uint32_t>::max();
    if (run.bytes.size() > kMax || run.slots.size() > kMax || run.keys.size() > kMax) return failure();
    body->endSlot = uint32_t(run.slots.size());
    body->end = uint32_t(run.bytes.size());
    body->lastFile = locFile;
    body->lastLine = locLine;
    body->lastColumn = locColumn;
    // Making the attribute takes the context's lock: here, not on the file's writer's thread.
    if (!BytecodeOpInterface::getInterfaceFor(body->op)) body->properties = body->op->getPropertiesAsAttribute();
    size_t numWritten = size_t(body - begin) + 1;
    if (numWritten >= kBodiesToMeasure && std::has_single_bit(numWritten))
      reserveRunFor(run, numWritten, size_t(end - begin));
  }
  // The bytes between slots are copied a fixed width at a time, which may read past the last.
  run.bytes.reserve(kCopyWidth);
  // Slots hold template and type numbers in the bits above their kind.
  constexpr uint64_t kMaxLocal = uint64_t(1) << (32 - BodySlot::kLocalShift);
  return success(templates.size() <= kMaxLocal && numArgumentTypes <= kMaxLocal);
}

void FileWriter::reserveTablesFor(size_t numLeft) {
  TableSizes now = measureTables();
  const TableSizes &before = tablesAtFirstBody;
  auto extra = [&](size_t then, size_t grown, size_t perBody) {
    size_t added = grown - then;
    return std::min((added + added / 8) * numLeft / kBodiesToMeasureTables, perBody * numLeft);
  };
  auto entries = [&](size_t then, size_t grown) { return extra(then, grown, kMaxTableEntriesPerBody); };
  auto bytes = [&](size_t then, size_t grown) { return extra(then, grown, kMaxTableBytesPerBody); };
  size_t extraAttributes = entries(before.attributes, now.attributes), extraTypes = entries(before.types, now.types);
  attrTypes.reserve(extraAttributes, extraTypes, bytes(before.entryBytes, now.entryBytes));
  strings.reserve(now.strings + entries(before.strings, now.strings), bytes(before.stringBytes, now.stringBytes));
  size_t extraProperties = entries(before.properties, now.properties);
  properties.reserve(extraProperties, entries(before.indexedProperties, now.indexedProperties),
                     bytes(before.propertyBytes, now.propertyBytes),
                     now.attributes + now.types + extraAttributes + extraTypes);
  templates.reserve(entries(before.templates, now.templates), entries(before.indexedTemplates, now.indexedTemplates),
                    bytes(before.templateBytes, now.templateBytes), now.properties + extraProperties);
}

void FileWriter::reserveRunFor(BodyRun &run, size_t numWritten, size_t numBodies) {
  // What the bodies written hold on average, an eighth more, for each of the rest.
  auto estimate = [&](size_t used) {
    return std::min(used + (used + used / 8) * (numBodies - numWritten) / numWritten, kRunGrowth * used);
  };
  // Only what would not hold as many bodies again as are written grows, before the next step.
  if (run.bytes.room() < run.bytes.size()) run.bytes.reserve(estimate(run.bytes.size()) - run.bytes.size());
  auto grow = [&](auto &vector) {
    if (vector.capacity() - vector.size() < vector.size()) vector.reserve(estimate(vector.size()));
  };
  grow(run.slots);
  grow(run.keys);
  grow(run.keyedWords);
  grow(run.firstPositions);
}

LogicalResult FileWriter::numberBody(EncodingWriter &out) {
  const DeferredBody &body = bodies[nextBody];
  BodyRun &run = *body.run;
  holes[nextBody] = out.size();
  size_t endKey = getEndKey(nextBody++);
  EncodingWriter &filled = run.filled;
  for (size_t k = body.firstKey; k < endKey; ++k) {
    const void *pointer = run.keys[k];
    BodySlot slot{0, run.keyedWords[k]};
    switch (slot.getKind()) {
    case BodySlot::Name: getNameInfo(Operation::getFromOpaquePointer(pointer)); break;
    case BodySlot::Template: {
      // The first use in the run: numbered here as writing the operation would.
      Operation *op = Operation::getFromOpaquePointer(pointer);
      const NameInfo info = getNameInfo(op);
      FailureOr<OpFields> fields = numberFields(op, info);
      if (failed(fields)) return failure();
      std::pair<uint64_t, bool> numbered = numberTemplate(op, info, *fields, opensScope(op, info));
      writeTemplateReference(filled, numbered);
      if (slot.getLocal() >= run.templateIndices.size()) run.templateIndices.resize(slot.getLocal() + 1);
      run.templateIndices[slot.getLocal()] = numbered.first;
      break;
    }
    case BodySlot::FirstLocation: {
      uint64_t position = run.firstPositions[run.numFirstPositionsFilled++];
      writeFileLocation(filled, cast<StringAttr>(Attribute::getFromOpaquePointer(pointer)), unsigned(position >> 32),
                        unsigned(position & 0xffffffffu));
      break;
    }
    case BodySlot::NewFile: writeNewFileHeader(filled, cast<StringAttr>(Attribute::getFromOpaquePointer(pointer))); break;
    case BodySlot::LocationAttribute: writeLocationAttribute(filled, Location::getFromOpaquePointer(pointer)); break;
    case BodySlot::Type: {
      // The first use in the run.
      uint64_t index = attrTypes.getTypeIndex(Type::getFromOpaquePointer(pointer));
      filled.writeVarInt(index);
      if (slot.getLocal() >= run.typeIndices.size()) run.typeIndices.resize(slot.getLocal() + 1);
      run.typeIndices[slot.getLocal()] = index;
      break;
    }
    }
    // (A run writes fewer bytes of its own than the 2^32 it may hold, and these are fewer.)
    run.filledEnds.push_back(uint32_t(filled.size()));
  }
  if (body.lastFile) {
    locFile = body.lastFile;
    locLine = body.lastLine;
    locColumn = body.lastColumn;
  }
  BodyChunk &chunk = chunks[body.chunk];
  if (nextBody == chunk.end) {
    // The chunk's bodies are numbered: the bytes of the section from the body before it to its
    // last body are copied for the thread that puts it together (`out` may move as it grows).
    size_t from = getChunkStart(body.chunk);
    chunk.before.writeBytes(ArrayRef<uint8_t>(out.getBytes().data() + from, holes[nextBody - 1] - from));
    chunk.numbering.store(BodyChunk::Numbered, std::memory_order_release);
    chunk.numbering.notify_all();
  }
  return success();
}

void FileWriter::assembleChunk(size_t k) {
  BodyChunk &chunk = chunks[k];
  if (chunk.assemblyClaimed.exchange(true, std::memory_order_acq_rel)) return;
  uint8_t state = chunk.numbering.load(std::memory_order_acquire);
  for (; state == BodyChunk::Pending; state = chunk.numbering.load(std::memory_order_acquire))
    chunk.numbering.wait(BodyChunk::Pending, std::memory_order_acquire);
  if (state != BodyChunk::Numbered) return;
  // Sized first: the bytes of the run and what its slots take, with a copy's width to spare.
  const BodyRun &run = *chunk.run;
  EncodingWriter &piece = chunk.assembled;
  piece.reserve(chunk.before.size() + run.bytes.size() + kMaxVarIntSize * run.slots.size() + run.filled.size() +
                kCopyWidth);
  const uint8_t *before = chunk.before.getBytes().data();
  for (size_t i = chunk.begin, from = getChunkStart(k); i < chunk.end; from = holes[i++]) {
    assembleBody(piece, before, holes[i] - from, i);
    before += holes[i] - from;
  }
}

void FileWriter::assembleBody(EncodingWriter &piece, const uint8_t *before, size_t numBefore, size_t i) const {
  const DeferredBody &body = bodies[i];
  const BodyRun &run = *body.run;
  const uint8_t *bytes = run.bytes.getBytes().data();
  const uint8_t *filled = run.filled.getBytes().data();
  size_t firstKeyEnd = body.firstKey == 0 ? 0 : run.filledEnds[body.firstKey - 1];
  size_t endKey = getEndKey(i), numSlots = body.endSlot - body.firstSlot;
  size_t numFilled = (endKey == body.firstKey ? firstKeyEnd : run.filledEnds[endKey - 1]) - firstKeyEnd;
  // Room for all of it at once: the bytes before the body, the body's own, the slots filled in
  // (those without a key take a varint each), and a copy of a fixed width past the end.
  uint8_t *to = piece.beginAppend(numBefore + (body.end - body.begin) + kMaxVarIntSize * numSlots + numFilled +
                                  kCopyWidth);
  if (numBefore) std::memcpy(to, before, numBefore);
  to += numBefore;
  size_t at = body.begin, keyEnd = firstKeyEnd;
  const uint32_t *filledEnd = run.filledEnds.data() + body.firstKey;
  auto copy = [&](const uint8_t *source, size_t n) {
    // The bytes between two slots are most often a few (a location, operands): copied a fixed
    // width at once, the room and the run's bytes being large enough for it.
    if (n <= kCopyWidth) std::memcpy(to, source, kCopyWidth);
    else std::memcpy(to, source, n);
    to += n;
  };
  for (size_t s = body.firstSlot; s < body.endSlot; ++s) {
    const BodySlot &slot = run.slots[s];
    size_t n = size_t(body.begin) + slot.offset - at;
    copy(bytes + at, n);
    at += n;
    if (!slot.hasKey()) {
      to = slot.getKind() == BodySlot::Template ? storeVarInt(to, run.templateIndices[slot.getLocal()] + 1)
                                                : storeVarInt(to, run.typeIndices[slot.getLocal()]);
      continue;
    }
    size_t begin = keyEnd;
    keyEnd = *filledEnd++;
    // (What the file's writer wrote may be long, a new template, and lies at the end of its
    // buffer: copied at its length.)
    if (keyEnd == begin) continue;
    std::memcpy(to, filled + begin, keyEnd - begin);
    to += keyEnd - begin;
  }
  copy(bytes + at, body.end - at);
  piece.commitAppend(to);
}

LogicalResult FileWriter::writeCompactIR(EncodingWriter &out) {
  // The root's results make the top-level scope.
  ValueScope &top = pushScope();
  if (failed(numberNested(top, root, 0))) return failure();
  out.writeVarInt(top.numValues);
  out.writeVarInt(uint64_t(1) << 1);
  if (failed(writeCompactOperation(out, root, 0))) return failure();
  popScope();
  return success();
}

LogicalResult FileWriter::startFile(EncodingWriter &file) {
  auto reportToRoot = [&](StringRef message) { emitError(root) << "cannot write bytecode: " << message; };
  int64_t version = config.getDesiredBytecodeVersion();
  if (version < 0) {
    reportToRoot("bytecode version " + std::to_string(version) + " is not a valid version");
    return failure();
  }
  return writeHeader(file, uint64_t(version), config.getProducer(), reportToRoot);
}

void FileWriter::emitFile(raw_ostream &os, EncodingWriter &file, const EncodingWriter &ir,
                          ArrayRef<EncodingWriter> irTail) {
  // The tables' payloads are made first, so that the stream is told the file's size before the
  // first byte (a stream into memory then grows once, not by doubling). The attribute and type
  // entries, and the IR section, go to the stream as they are, not copied into a payload.
  EncodingWriter stringPayload, dialectPayload, attrTypeHead, propertiesPayload;
  strings.write(stringPayload);
  dialects.write(dialectPayload);
  attrTypes.writeHead(attrTypeHead);
  if (!properties.empty()) properties.write(propertiesPayload);
  struct Piece {
    Section id;
    const EncodingWriter *payload;
    ArrayRef<EncodingWriter> tail;
    uint64_t tailSize() const {
      uint64_t size = 0;
      for (const EncodingWriter &part : tail) size += part.size();
      return size;
    }
  };
  Piece pieces[] = {{Section::String, &stringPayload, {}},
                    {Section::Dialect, &dialectPayload, {}},
                    {Section::AttrType, &attrTypeHead, ArrayRef<EncodingWriter>(&attrTypes.getEntries(), 1)},
                    {Section::Properties, &propertiesPayload, {}},
                    {Section::IR, &ir, irTail}};
  auto isWritten = [&](const Piece &piece) { return piece.id != Section::Properties || !properties.empty(); };
  uint64_t bound = file.size();
  for (const Piece &piece : pieces)
    if (isWritten(piece))
      // The id, the length, the alignment and its padding at most, then the bytes.
      bound += 1 + 2 * kMaxVarIntSize + piece.payload->getRequiredAlignment() + piece.payload->size() +
               piece.tailSize();
  os.reserveExtraSpace(bound);
  // Each section goes to the stream as it is made: its header after what precedes it, then its
  // payload.
  uint64_t written = 0;
  for (const Piece &piece : pieces) {
    if (!isWritten(piece)) continue;
    const EncodingWriter &payload = *piece.payload;
    uint64_t tailSize = piece.tailSize();
    file.writeSectionHeader(piece.id, payload.size() + tailSize, payload.getRequiredAlignment(), written);
    file.writeTo(os);
    written += file.size();
    file.clear();
    payload.writeTo(os);
    for (const EncodingWriter &part : piece.tail) part.writeTo(os);
    written += payload.size() + tailSize;
  }
}

LogicalResult FileWriter::write(raw_ostream &os) {
  EncodingWriter file;
  if (failed(startFile(file))) return failure();

  EncodingWriter ir;
  std::vector<EncodingWriter> irTail;
  if (compact) {
    if (writeCompactIRAhead(ir, irTail)) {
      if (spoiled) return failure();
    } else if (failed(writeCompactIR(ir))) {
      return failure();
    }
  } else {
    // One scope, the whole tree.
    ValueScope &all = pushScope();
    if (failed(numberNested(all, root, 0))) return failure();
    ir.writeVarInt(all.numValues);
    // The top-level block holds the root alone and has no arguments.
    ir.writeVarInt(uint64_t(1) << 1);
    if (failed(writeOperation(ir, root))) return failure();
  }
  emitFile(os, file, ir, irTail);
  return success();
}

//===----------------------------------------------------------------------------------------===//
// A window at a time
//===----------------------------------------------------------------------------------------===//

// The IR section of a module-like root is, as writeCompactIR writes it: the top-level scope's
// size (0) and block header, the root's template reference and location, its scope's size (0:
// its operations have no results and its block no arguments), its region count (1), its
// block's header (the operation count), then the operations. All but the operations and their
// count are written first, numbering what they refer to in the same order.

LogicalResult FileWriter::beginStream() {
  if (!compact || !scoped || failed(startFile(streamHeader))) return failure();
  if (root->getNumResults() || root->getNumOperands() || root->getNumSuccessors() || root->getNumRegions() != 1 ||
      !root->getRegion(0).hasOneBlock() || root->getRegion(0).front().getNumArguments())
    return failure();
  ValueScope &top = pushScope();
  if (failed(numberNested(top, root, 0))) return failure();
  streamPrefix.writeVarInt(top.numValues);
  streamPrefix.writeVarInt(uint64_t(1) << 1);
  const NameInfo info = getNameInfo(root);
  if (!opensScope(root, info)) return failure();
  FailureOr<OpFields> fields = numberFields(root, info);
  if (failed(fields)) return failure();
  writeTemplateReference(streamPrefix, numberTemplate(root, info, *fields, /*opens=*/true));
  writeLocation(streamPrefix, root->getLoc());
  // The root's scope, numbered as numberScope numbers it, one window at a time.
  ValueScope &inner = pushScope();
  Block &block = root->getRegion(0).front();
  inner.blocks.insert(&block, BlockInfo{0, 0});
  streamPrefix.writeVarInt(inner.numValues);
  streamPrefix.writeVarInt(1);
  return success();
}

LogicalResult FileWriter::appendStream(ArrayRef<Operation *> ops) {
  // Operations with regions that do not open a scope of their own would add the values inside
  // them to the root's scope, whose size is written already. Numbering the root's scope numbers
  // the names of the operations with regions, all before anything inside them: in a later
  // window, such a name must be one that this numbering gave in the first.
  for (Operation *op : ops) {
    if (op->getNumResults() || (op->getNumRegions() && !opensScope(op))) return failure();
    if (numScopeNames && op->getNumRegions() && getNameInfo(op).index >= *numScopeNames) return failure();
  }
  if (!numScopeNames) numScopeNames = nameKeys.size();
  AheadCandidates candidates;
  candidates.found.reserve(ops.size());
  for (Operation *op : ops) candidates.add(*op);
  auto writeOps = [&](EncodingWriter &out) -> LogicalResult {
    for (Operation *op : ops)
      if (failed(writeCompactOperation(out, op, 1))) return failure();
    return success();
  };
  LogicalResult written = success();
  EncodingWriter window;
  std::vector<EncodingWriter> pieces;
  if (writeAhead(candidates, window, [&] { return writeOps(window); }, pieces)) {
    written = failure(spoiled);
    if (!spoiled)
      for (const EncodingWriter &piece : pieces) streamOps.writeBytes(piece.getBytes());
  } else {
    written = writeOps(streamOps);
  }
  forgetWrittenOperations();
  return written;
}

void FileWriter::forgetWrittenOperations() {
  bodies.clear();
  chunks.reset();
  numChunks = 0;
  nextBody = nextNumbered = 0;
  holes.clear();
  aheadPropertiesOp = nullptr;
  aheadProperties = Attribute();
  for (const void *key : nameKeys) nameInfos.find(key)->lastPropertiesOp = nullptr;
}

LogicalResult FileWriter::finishStream(raw_ostream &os, uint64_t numOps) {
  // (Nothing in the IR section is aligned: a section that is could not be put together so.)
  if (streamOps.getRequiredAlignment() > 1) return failure();
  streamPrefix.writeVarInt(numOps << 1);
  popScope();
  popScope();
  emitFile(os, streamHeader, streamPrefix, ArrayRef<EncodingWriter>(&streamOps, 1));
  streamOps = EncodingWriter();
  return success();
}

} // namespace

LogicalResult writeBytecodeToFile(Operation *op, raw_ostream &os, const BytecodeWriterConfig &config) {
  {
    FileWriter writer(op, config);
    if (succeeded(writer.write(os))) return success();
    if (writer.spoiledAhead()) {
      // Written again in order, which reports what the attempt swallowed.
      FileWriter inOrder(op, config, /*scoped=*/true, /*ahead=*/false);
      if (succeeded(inOrder.write(os))) return success();
      if (!inOrder.escapedScope()) return failure();
    } else if (!writer.escapedScope()) {
      return failure();
    }
  }
  // Some operand inside an operation isolated from above refers to a value outside it (the IR
  // does not verify): one scope for the whole tree holds it.
  return FileWriter(op, config, /*scoped=*/false).write(os);
}

struct BytecodeStreamWriter::Impl {
  Impl(Operation *module, const BytecodeWriterConfig &config) : config(config), writer(module, this->config) {}
  BytecodeWriterConfig config;
  FileWriter writer;
  uint64_t numOps = 0;
  bool failed = false;
};

BytecodeStreamWriter::BytecodeStreamWriter(Operation *module, const BytecodeWriterConfig &config)
    : impl(std::make_unique<Impl>(module, config)) {
  impl->failed = zuvo::failed(impl->writer.beginStream());
}

BytecodeStreamWriter::~BytecodeStreamWriter() = default;

LogicalResult BytecodeStreamWriter::append(ArrayRef<Operation *> ops) {
  if (!impl->failed) impl->failed = zuvo::failed(impl->writer.appendStream(ops));
  impl->numOps += ops.size();
  return failure(impl->failed);
}

LogicalResult BytecodeStreamWriter::finish(raw_ostream &os) {
  if (impl->failed) return failure();
  impl->failed = true;
  return impl->writer.finishStream(os, impl->numOps);
}

} // namespace zuvo
