#include "zuvo/Bytecode/BytecodeWriter.h"

#include "BuiltinBytecode.h"
#include "EntryCoding.h"

#include "zuvo/Bytecode/BytecodeImplementation.h"
#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace zuvo {

using namespace bytecode;
using namespace bytecode_detail;

namespace {

/// A map from non-null pointers to values by open addressing: no allocation per entry, so that
/// numbering millions of operations, values and attributes stays cheap to fill and to drop.
template <typename V> class PointerMap {
public:
  V *find(const void *key) {
    if (slots.empty()) return nullptr;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots[i].key == key) return &slots[i].value;
      if (!slots[i].key) return nullptr;
    }
  }
  const V *find(const void *key) const { return const_cast<PointerMap *>(this)->find(key); }
  /// Adds `key`, which must not be present.
  void insert(const void *key, V value) {
    if ((numEntries + 1) * 4 > slots.size() * 3) grow();
    place(key, value);
    ++numEntries;
  }

private:
  struct Slot {
    const void *key = nullptr;
    V value{};
  };
  static size_t hash(const void *key) { return static_cast<size_t>(hash_value(key)); }
  void place(const void *key, V value) {
    size_t i = hash(key) & mask;
    while (slots[i].key) i = (i + 1) & mask;
    slots[i] = Slot{key, value};
  }
  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask = slots.size() - 1;
    for (const Slot &slot : old)
      if (slot.key) place(slot.key, slot.value);
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t numEntries = 0;
};

/// The dialect section: dialect namespaces and operation names, each numbered once.
class DialectTable {
public:
  explicit DialectTable(StringSectionWriter &strings) : strings(strings) {}

  /// The index of the dialect `ns`, which must stay valid while the table lives (the
  /// namespaces of dialects and of uniqued operation names do).
  uint64_t getDialectIndex(StringRef ns) {
    // Runs of entries of one dialect are common: remember the last answer.
    if (lastDialect != kNoDialect && ns.view() == lastNamespace) return lastDialect;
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
  uint64_t lastDialect = kNoDialect;
  std::vector<OpNameEntry> opNames;
  PointerMap<uint64_t> opNameIndices;
};

/// The attribute and type section. An entry is numbered once everything it refers to is: its
/// payload is encoded first (numbering the references on the way), then appended.
class AttrTypeTable final : public EntryNumbering {
public:
  AttrTypeTable(StringSectionWriter &strings, DialectTable &dialects, int64_t version)
      : strings(strings), dialects(dialects), version(version) {}

  uint64_t getAttributeIndex(Attribute attr) override { return getIndex(attr, attrIndices); }

  uint64_t getTypeIndex(Type type) override {
    // Runs of values of one type are common: remember the last answer.
    if (type != lastType) {
      lastTypeIndex = getIndex(type, typeIndices);
      lastType = type;
    }
    return lastTypeIndex;
  }

  uint64_t getStringIndex(StringRef value) override { return strings.insert(value); }
  void reportNullAttribute() override { sawNullAttribute = true; }
  int64_t getBytecodeVersion() const override { return version; }

  /// True once a null attribute was written where the format needs one.
  bool hasNullAttribute() const { return sawNullAttribute; }
  void clearNullAttribute() { sawNullAttribute = false; }

  void write(EncodingWriter &payload) const {
    payload.writeVarInt(numEntries);
    payload.writeBytes(entries.getBytes());
  }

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
  /// none yet: in its dialect's encoding (the compact one for builtin entries), else its text.
  template <typename T> uint64_t getIndex(T value, PointerMap<uint64_t> &indices) {
    if (const uint64_t *index = indices.find(value.getAsOpaquePointer())) return *index;
    Dialect &dialect = value.getDialect();
    // Entries nest (an entry's references are encoded first): one buffer per level, reused.
    if (depth == scratch.size()) scratch.push_back(std::make_unique<EncodingWriter>());
    EncodingWriter &payload = *scratch[depth];
    payload.clear();
    ++depth;
    EntryWriter writer(payload, *this);
    bool custom;
    if (dialect.getNamespace() == "builtin") {
      custom = succeeded(writeBuiltin(value, writer));
    } else {
      const auto *iface = dialect.getRegisteredInterface<BytecodeDialectInterface>();
      custom = iface && succeeded(writeCustom(*iface, value, writer));
    }
    if (!custom) {
      std::string text;
      raw_string_ostream os(text);
      value.print(os);
      payload.clear();
      payload.writeBytes(StringRef(text));
    }
    --depth;
    uint64_t dialectIndex = dialects.getDialectIndex(dialect.getNamespace());
    constexpr bool isType = std::is_same_v<T, Type>;
    entries.writeVarInt((dialectIndex << 2) | (uint64_t(isType) << 1) | uint64_t(custom));
    entries.writeVarInt(payload.size());
    entries.writeBytes(payload.getBytes());
    uint64_t index = numEntries++;
    indices.insert(value.getAsOpaquePointer(), index);
    return index;
  }

  StringSectionWriter &strings;
  DialectTable &dialects;
  int64_t version;
  EncodingWriter entries;
  uint64_t numEntries = 0;
  PointerMap<uint64_t> attrIndices;
  PointerMap<uint64_t> typeIndices;
  std::vector<std::unique_ptr<EncodingWriter>> scratch;
  size_t depth = 0;
  Type lastType;
  uint64_t lastTypeIndex = 0;
  bool sawNullAttribute = false;
};

/// The properties section: each distinct entry once.
class PropertiesTable {
public:
  uint64_t insert(ArrayRef<uint8_t> bytes) {
    std::string_view key(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    if (auto it = indices.find(key); it != indices.end()) return it->second;
    const std::string &stored = entries.emplace_back(key);
    uint64_t index = entries.size() - 1;
    indices.emplace(std::string_view(stored), index);
    return index;
  }

  bool empty() const { return entries.empty(); }

  void write(EncodingWriter &payload) const {
    payload.writeVarInt(entries.size());
    for (const std::string &entry : entries) {
      payload.writeVarInt(entry.size());
      payload.writeBytes(StringRef(entry));
    }
  }

private:
  // A deque never moves its elements, so the keys of the map stay valid.
  std::deque<std::string> entries;
  std::unordered_map<std::string_view, uint64_t> indices;
};

/// Writes one operation tree: numbers its values, then emits the IR section (numbering the
/// attributes, types, names and properties it meets), then the file.
class FileWriter {
public:
  FileWriter(Operation *root, const BytecodeWriterConfig &config)
      : root(root), config(config), dialects(strings),
        attrTypes(strings, dialects, config.getDesiredBytecodeVersion()) {}

  LogicalResult write(raw_ostream &os);

private:
  struct BlockInfo {
    uint64_t firstArgument;
    uint64_t indexInRegion;
  };

  LogicalResult numberValues(Operation *op, unsigned depth);
  LogicalResult writeOperation(EncodingWriter &out, Operation *op);
  LogicalResult writeRegion(EncodingWriter &out, Region &region);
  LogicalResult writeBlock(EncodingWriter &out, Block &block);
  /// The properties entry of `op`, or nothing when it has no properties to store.
  FailureOr<std::optional<uint64_t>> writeProperties(Operation *op);
  std::optional<uint64_t> getValueIndex(Value value) const;

  InFlightDiagnostic emitError(Operation *op) const { return zuvo::emitError(op->getLoc()); }

  Operation *root;
  const BytecodeWriterConfig &config;
  StringSectionWriter strings;
  DialectTable dialects;
  AttrTypeTable attrTypes;
  PropertiesTable properties;

  PointerMap<uint64_t> firstResults;
  PointerMap<BlockInfo> blocks;
  uint64_t numValues = 0;
  /// The properties of the operation being written, before they go to their table.
  EncodingWriter propertiesScratch;
};

LogicalResult FileWriter::numberValues(Operation *op, unsigned depth) {
  if (op->getNumResults() != 0) {
    firstResults.insert(op, numValues);
    numValues += op->getNumResults();
  }
  if (op->getNumRegions() == 0) return success();
  if (depth + 1 > kMaxRegionNestingDepth) {
    emitError(op) << "cannot write bytecode: regions nest deeper than " << kMaxRegionNestingDepth << " levels";
    return failure();
  }
  for (Region &region : op->getRegions()) {
    uint64_t index = 0;
    for (Block &block : region) {
      blocks.insert(&block, BlockInfo{numValues, index++});
      numValues += block.getNumArguments();
      for (Operation &nested : block)
        if (failed(numberValues(&nested, depth + 1))) return failure();
    }
  }
  return success();
}

std::optional<uint64_t> FileWriter::getValueIndex(Value value) const {
  if (!value) return std::nullopt;
  if (auto result = dyn_cast<OpResult>(value)) {
    const uint64_t *first = firstResults.find(result.getOwner());
    if (!first) return std::nullopt;
    return *first + result.getResultNumber();
  }
  auto argument = cast<BlockArgument>(value);
  const BlockInfo *info = blocks.find(argument.getOwner());
  if (!info) return std::nullopt;
  return info->firstArgument + argument.getArgNumber();
}

FailureOr<std::optional<uint64_t>> FileWriter::writeProperties(Operation *op) {
  EncodingWriter &payload = propertiesScratch;
  payload.clear();
  EntryWriter writer(payload, attrTypes);
  attrTypes.clearNullAttribute();
  if (auto iface = dyn_cast<BytecodeOpInterface>(op)) {
    iface.writeProperties(writer);
  } else if (Attribute attr = op->getPropertiesAsAttribute()) {
    auto dict = dyn_cast<DictionaryAttr>(attr);
    if (!dict || !dict.empty()) writer.writeAttribute(attr);
  }
  if (attrTypes.hasNullAttribute()) {
    emitError(op) << "cannot write bytecode: the properties of '" << op->getName().getStringRef()
                  << "' lack an attribute they require";
    return failure();
  }
  if (payload.size() == 0) return std::optional<uint64_t>();
  return std::optional<uint64_t>(properties.insert(payload.getBytes()));
}

LogicalResult FileWriter::writeOperation(EncodingWriter &out, Operation *op) {
  uint64_t nameIndex = dialects.getOpNameIndex(op->getName());
  uint64_t locIndex = attrTypes.getAttributeIndex(LocationAttr(op->getLoc()));
  DictionaryAttr attrs = op->getDiscardableAttrDictionary();
  std::optional<uint64_t> attrsIndex;
  if (attrs && !attrs.empty()) attrsIndex = attrTypes.getAttributeIndex(attrs);
  FailureOr<std::optional<uint64_t>> propertiesIndex = writeProperties(op);
  if (failed(propertiesIndex)) return failure();

  uint8_t mask = 0;
  if (attrsIndex) mask |= OpMask::kHasAttrs;
  if (*propertiesIndex) mask |= OpMask::kHasProperties;
  if (op->getNumResults()) mask |= OpMask::kHasResults;
  if (op->getNumOperands()) mask |= OpMask::kHasOperands;
  if (op->getNumSuccessors()) mask |= OpMask::kHasSuccessors;
  if (op->getNumRegions()) mask |= OpMask::kHasRegions;

  out.writeVarInt(nameIndex);
  out.writeByte(mask);
  out.writeVarInt(locIndex);
  if (attrsIndex) out.writeVarInt(*attrsIndex);
  if (*propertiesIndex) out.writeVarInt(**propertiesIndex);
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
    for (unsigned i = 0, e = op->getNumSuccessors(); i < e; ++i) {
      Block *successor = op->getSuccessor(i);
      const BlockInfo *info = successor ? blocks.find(successor) : nullptr;
      if (op == root || !info || successor->getParent() != op->getParentRegion()) {
        emitError(op) << "cannot write bytecode: successor #" << i << " of '" << op->getName().getStringRef()
                      << "' is not a block of the region holding the operation";
        return failure();
      }
      out.writeVarInt(info->indexInRegion);
    }
  }
  if (op->getNumRegions()) {
    out.writeVarInt(op->getNumRegions());
    for (Region &region : op->getRegions())
      if (failed(writeRegion(out, region))) return failure();
  }
  return success();
}

LogicalResult FileWriter::writeRegion(EncodingWriter &out, Region &region) {
  out.writeVarInt(region.size());
  for (Block &block : region)
    if (failed(writeBlock(out, block))) return failure();
  return success();
}

LogicalResult FileWriter::writeBlock(EncodingWriter &out, Block &block) {
  uint64_t numOps = block.getOperations().size();
  bool hasArguments = block.getNumArguments() != 0;
  out.writeVarInt((numOps << 1) | uint64_t(hasArguments));
  if (hasArguments) {
    out.writeVarInt(block.getNumArguments());
    for (BlockArgument argument : block.getArguments()) {
      out.writeVarInt(attrTypes.getTypeIndex(argument.getType()));
      out.writeVarInt(attrTypes.getAttributeIndex(LocationAttr(argument.getLoc())));
    }
  }
  for (Operation &op : block)
    if (failed(writeOperation(out, &op))) return failure();
  return success();
}

LogicalResult FileWriter::write(raw_ostream &os) {
  auto reportToRoot = [&](StringRef message) { emitError(root) << "cannot write bytecode: " << message; };
  int64_t version = config.getDesiredBytecodeVersion();
  if (version < 0) {
    reportToRoot("bytecode version " + std::to_string(version) + " is not a valid version");
    return failure();
  }
  EncodingWriter file;
  if (failed(writeHeader(file, uint64_t(version), config.getProducer(), reportToRoot))) return failure();

  if (failed(numberValues(root, 0))) return failure();
  EncodingWriter ir;
  ir.writeVarInt(numValues);
  // The top-level block holds the root alone and has no arguments.
  ir.writeVarInt(uint64_t(1) << 1);
  if (failed(writeOperation(ir, root))) return failure();

  EncodingWriter payload;
  strings.write(payload);
  file.writeSection(Section::String, payload);
  payload = EncodingWriter();
  dialects.write(payload);
  file.writeSection(Section::Dialect, payload);
  payload = EncodingWriter();
  attrTypes.write(payload);
  file.writeSection(Section::AttrType, payload);
  if (!properties.empty()) {
    payload = EncodingWriter();
    properties.write(payload);
    file.writeSection(Section::Properties, payload);
  }
  file.writeSection(Section::IR, ir);
  file.writeTo(os);
  return success();
}

} // namespace

LogicalResult writeBytecodeToFile(Operation *op, raw_ostream &os, const BytecodeWriterConfig &config) {
  return FileWriter(op, config).write(os);
}

} // namespace zuvo
