#include "zuvo/Bytecode/BytecodeReader.h"

#include "BuiltinBytecode.h"
#include "EntryCoding.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeImplementation.h"
#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/MemoryBuffer.h"

#include <optional>
#include <string>
#include <vector>

namespace zuvo {

using namespace bytecode;
using namespace bytecode_detail;

bool isBytecode(StringRef buffer) { return bytecode::isBytecode(buffer); }

namespace {

/// The smallest encoding of an operation: name, mask and location, one byte each.
constexpr size_t kMinOperationSize = 3;
/// Forward references get their placeholders from operations of this many results, so that a
/// reference costs a result slot rather than an operation.
constexpr unsigned kPlaceholdersPerOperation = 64;
/// Attribute and type texts are quoted in messages up to this length.
constexpr size_t kMaxQuotedTextSize = 80;

/// The values of the IR section by index: definitions, and placeholders for the values used
/// before they are defined, replaced when the definition comes.
class ValueTable {
public:
  explicit ValueTable(ZUVOContext *context) : context(context) {}
  ValueTable(const ValueTable &) = delete;
  ValueTable &operator=(const ValueTable &) = delete;
  ~ValueTable() { releasePlaceholders(); }

  void reset(uint64_t count) {
    values.assign(static_cast<size_t>(count), Value());
    defined.assign(static_cast<size_t>(count), false);
  }
  uint64_t size() const { return values.size(); }
  uint64_t getNumDefined() const { return nextDefinition; }
  uint64_t getNumForwardReferences() const { return numForwardReferences; }
  /// The first index used but not defined.
  std::optional<uint64_t> findUndefinedUse() const {
    for (uint64_t i = 0; i < values.size(); ++i)
      if (values[i] && !defined[i]) return i;
    return std::nullopt;
  }

  /// The value `index`: its definition, or a placeholder until it is defined.
  Value use(uint64_t index) {
    Value &value = values[index];
    if (!value) {
      value = makePlaceholder();
      ++numForwardReferences;
    }
    return value;
  }

  /// Defines the next value. The caller checks that one remains.
  void define(Value value) {
    uint64_t index = nextDefinition++;
    if (Value placeholder = values[index]) {
      placeholder.replaceAllUsesWith(value);
      --numForwardReferences;
    }
    values[index] = value;
    defined[index] = true;
  }

  /// Frees the placeholders, cutting every use of them first.
  void releasePlaceholders() {
    for (Operation *placeholder : placeholders) {
      for (OpResult result : placeholder->getResults()) result.dropAllUses();
      placeholder->destroy();
    }
    placeholders.clear();
    nextPlaceholder = kPlaceholdersPerOperation;
  }

private:
  Value makePlaceholder() {
    if (nextPlaceholder == kPlaceholdersPerOperation) {
      SmallVector<Type, kPlaceholdersPerOperation> types(kPlaceholdersPerOperation, NoneType::get(context));
      OperationName name("builtin.unresolved_forward_reference", context);
      placeholders.push_back(Operation::create(UnknownLoc::get(context), name, types, {}, DictionaryAttr(), nullptr,
                                               {}, 0u));
      nextPlaceholder = 0;
    }
    return placeholders.back()->getResult(nextPlaceholder++);
  }

  ZUVOContext *context;
  std::vector<Value> values;
  std::vector<bool> defined;
  uint64_t nextDefinition = 0;
  uint64_t numForwardReferences = 0;
  std::vector<Operation *> placeholders;
  unsigned nextPlaceholder = kPlaceholdersPerOperation;
};

/// Reads one file into a block.
class FileReader {
public:
  FileReader(StringRef buffer, const ParserConfig &config, StringRef sourceName)
      : buffer(buffer), config(config), context(config.getContext()), tables(context, sourceName, 0),
        values(context) {}

  /// Reads the whole file into `top`, which must be empty; on failure `top` may hold a part.
  LogicalResult read(Block &top);

private:
  LogicalResult readDialectSection(EncodingReader payload);
  LogicalResult readAttrTypeSection(EncodingReader payload);
  LogicalResult readAttrTypeEntry(uint64_t index, EncodingReader &payload);
  LogicalResult readTextEntry(uint64_t index, bool isType, StringRef text, size_t offset);
  LogicalResult readPropertiesSection(EncodingReader payload);
  LogicalResult readIRSection(EncodingReader payload, Block &top);

  LogicalResult readRegion(EncodingReader &in, Region &region, unsigned depth);
  LogicalResult readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth);
  LogicalResult readOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth);
  /// Reads an operation up to its regions, creates it at the end of `block` and defines its
  /// results; null after an error. Kept apart from the recursion through regions, so that the
  /// frames of nested regions stay small.
  Operation *createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, bool inRegion,
                             unsigned &numRegions);
  /// Reads the properties entry `index` of an operation `name` into `state` (through the
  /// operation's bytecode interface) or into `propertiesAttr`.
  LogicalResult readOperationProperties(uint64_t index, OperationName name, OperationState &state,
                                        Attribute &propertiesAttr);

  bool allowsUnregistered() const {
    return config.allowsUnregisteredDialects() || context->allowsUnregisteredDialects();
  }

  StringRef buffer;
  const ParserConfig &config;
  ZUVOContext *context;
  ReaderTables tables;
  std::vector<Dialect *> dialects;
  std::vector<StringRef> dialectNames;
  std::vector<OperationName> opNames;
  EncodingReader propertiesSection;
  std::vector<ArrayRef<uint8_t>> propertyEntries;
  ValueTable values;
};

LogicalResult FileReader::read(Block &top) {
  EncodingReader file(buffer, tables.getErrorCallback(), "bytecode file");
  BytecodeHeader header;
  if (failed(readHeader(file, header))) return failure();
  tables.setVersion(header.version);

  SectionTable sections;
  if (failed(sections.read(file))) return failure();
  // A section left out reads as an empty table.
  if (sections.contains(Section::String)) {
    EncodingReader strings = sections.get(Section::String);
    if (failed(tables.strings.initialize(strings))) return failure();
  }
  EncodingReader ir;
  if ((sections.contains(Section::Dialect) && failed(readDialectSection(sections.get(Section::Dialect)))) ||
      (sections.contains(Section::AttrType) && failed(readAttrTypeSection(sections.get(Section::AttrType)))) ||
      (sections.contains(Section::Properties) && failed(readPropertiesSection(sections.get(Section::Properties)))) ||
      failed(sections.getRequired(Section::IR, ir)))
    return failure();
  LogicalResult result = readIRSection(ir, top);
  values.releasePlaceholders();
  return result;
}

//===----------------------------------------------------------------------------------------===//
// Dialects and operation names
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readDialectSection(EncodingReader payload) {
  uint64_t numDialects;
  if (failed(payload.readCount(numDialects, 1, "dialect"))) return failure();
  dialects.reserve(static_cast<size_t>(numDialects));
  dialectNames.reserve(static_cast<size_t>(numDialects));
  for (uint64_t i = 0; i < numDialects; ++i) {
    StringRef ns;
    if (failed(tables.strings.readString(payload, ns))) return failure();
    // A dialect that cannot be loaded is fine as long as nothing needs it.
    dialects.push_back(Dialect::isValidNamespace(ns) ? context->getOrLoadDialect(ns) : nullptr);
    dialectNames.push_back(ns);
  }

  uint64_t numOpNames;
  if (failed(payload.readCount(numOpNames, 2, "operation name"))) return failure();
  opNames.reserve(static_cast<size_t>(numOpNames));
  for (uint64_t i = 0; i < numOpNames; ++i) {
    size_t offset = payload.getOffset();
    uint64_t dialectIndex;
    StringRef name;
    if (failed(payload.readIndex(dialects.size(), dialectIndex, "dialect")) ||
        failed(tables.strings.readString(payload, name)))
      return failure();
    StringRef ns = name.substr(0, name.find('.'));
    if (name.find('.') == StringRef::npos) ns = "";
    if (name.empty() || ns != dialectNames[dialectIndex]) {
      tables.emitErrorAt(offset) << "operation name '" << name << "' at offset " << uint64_t(offset)
                                 << " does not belong to dialect '" << dialectNames[dialectIndex] << "'";
      return failure();
    }
    OperationName opName(name, context);
    if (!opName.isRegistered() && !allowsUnregistered()) {
      Dialect *dialect = opName.getDialect();
      if (!dialect || !dialect->allowsUnknownOperations()) {
        InFlightDiagnostic diag = tables.emitErrorAt(offset);
        diag << "operation '" << name << "' is not registered";
        if (!dialect) diag << " (its dialect '" << ns << "' is not loaded)";
        return failure();
      }
    }
    opNames.push_back(opName);
  }
  return payload.expectEnd();
}

//===----------------------------------------------------------------------------------------===//
// Attributes and types
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readAttrTypeSection(EncodingReader payload) {
  uint64_t numEntries;
  if (failed(payload.readCount(numEntries, 2, "attribute and type entry"))) return failure();
  tables.reserveEntries(static_cast<size_t>(numEntries));
  for (uint64_t i = 0; i < numEntries; ++i)
    if (failed(readAttrTypeEntry(i, payload))) return failure();
  return payload.expectEnd();
}

LogicalResult FileReader::readAttrTypeEntry(uint64_t index, EncodingReader &payload) {
  size_t offset = payload.getOffset();
  uint64_t header, size;
  ArrayRef<uint8_t> bytes;
  if (failed(payload.readVarInt(header)) || failed(payload.readVarInt(size)) || failed(payload.readBytes(size, bytes)))
    return failure();
  uint64_t dialectIndex = header >> 2;
  bool isType = (header >> 1) & 1;
  bool custom = header & 1;
  StringRef what = isType ? "type" : "attribute";
  if (dialectIndex >= dialects.size()) {
    tables.emitErrorAt(offset) << what << " entry " << index << " at offset " << uint64_t(offset)
                               << " names dialect " << dialectIndex << " of " << uint64_t(dialects.size());
    return failure();
  }
  if (!custom) {
    StringRef text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return readTextEntry(index, isType, text, offset);
  }

  EncodingReader entry = payload.getSubReader(bytes, "attribute and type entry");
  EntryReader reader(entry, tables, index);
  unsigned errorsBefore = tables.getNumErrors();
  StringRef ns = dialectNames[dialectIndex];
  Dialect *dialect = dialects[dialectIndex];
  Attribute attr;
  Type type;
  if (ns == "builtin") {
    if (isType) type = readBuiltinType(reader);
    else attr = readBuiltinAttribute(reader);
  } else if (const auto *iface = dialect ? dialect->getRegisteredInterface<BytecodeDialectInterface>() : nullptr) {
    if (isType) type = iface->readType(reader);
    else attr = iface->readAttribute(reader);
  } else {
    tables.emitErrorAt(offset) << what << " entry " << index << " at offset " << uint64_t(offset) << " of dialect '"
                               << ns << "' has an encoding that "
                               << (dialect ? "the dialect cannot read" : "needs the dialect, which is not loaded");
    return failure();
  }
  if (!attr && !type) {
    if (tables.getNumErrors() == errorsBefore)
      tables.emitErrorAt(offset) << "cannot read " << what << " entry " << index << " at offset " << uint64_t(offset);
    return failure();
  }
  if (failed(entry.expectEnd())) return failure();
  if (isType) tables.addType(type);
  else tables.addAttribute(attr);
  return success();
}

LogicalResult FileReader::readTextEntry(uint64_t index, bool isType, StringRef text, size_t offset) {
  // The textual parser reports at positions of its own string; its first message is folded into
  // one error at the entry. Only this thread's diagnostics are taken.
  std::optional<std::string> parserMessage;
  Attribute attr;
  Type type;
  {
    ScopedThreadDiagnosticHandler capture(context, [&](Diagnostic &diag) {
      if (!parserMessage) parserMessage = diag.str();
      return success();
    });
    if (isType) type = parseType(text, context);
    else attr = parseAttribute(text, context);
  }
  if (isType ? !type : !attr) {
    InFlightDiagnostic diag = tables.emitErrorAt(offset);
    diag << "cannot parse the " << (isType ? "type" : "attribute") << " of entry " << index << " at offset "
         << uint64_t(offset) << " ('";
    diag << (text.size() > kMaxQuotedTextSize ? text.take_front(kMaxQuotedTextSize).str() + "..." : text.str()) << "')";
    if (parserMessage) diag << ": " << *parserMessage;
    return failure();
  }
  if (isType) tables.addType(type);
  else tables.addAttribute(attr);
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readPropertiesSection(EncodingReader payload) {
  propertiesSection = payload;
  uint64_t count;
  if (failed(payload.readCount(count, 1, "properties entry"))) return failure();
  propertyEntries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t size;
    ArrayRef<uint8_t> bytes;
    if (failed(payload.readVarInt(size)) || failed(payload.readBytes(size, bytes))) return failure();
    propertyEntries.push_back(bytes);
  }
  return payload.expectEnd();
}

LogicalResult FileReader::readOperationProperties(uint64_t index, OperationName name, OperationState &state,
                                                  Attribute &propertiesAttr) {
  EncodingReader entry = propertiesSection.getSubReader(propertyEntries[index], "properties entry");
  EntryReader reader(entry, tables, tables.getNumEntries());
  if (auto *iface = name.getInterface<BytecodeOpInterface>()) {
    unsigned errorsBefore = tables.getNumErrors();
    if (failed(iface->readProperties(reader, state))) {
      if (tables.getNumErrors() == errorsBefore)
        reader.emitError() << "cannot read the properties of '" << name.getStringRef() << "'";
      return failure();
    }
  } else if (failed(reader.readAttribute(propertiesAttr))) {
    return failure();
  }
  return entry.expectEnd();
}

//===----------------------------------------------------------------------------------------===//
// The IR
//===----------------------------------------------------------------------------------------===//

LogicalResult FileReader::readIRSection(EncodingReader payload, Block &top) {
  uint64_t numValues;
  if (failed(payload.readCount(numValues, 1, "value"))) return failure();
  values.reset(numValues);

  size_t blockOffset = payload.getOffset();
  uint64_t header;
  if (failed(payload.readVarInt(header))) return failure();
  if (header & 1) return payload.emitErrorAt(blockOffset, "the top-level block at offset ", blockOffset, " has arguments");
  uint64_t numOps = header >> 1;
  if (numOps > payload.size() / kMinOperationSize)
    return payload.emitErrorAt(blockOffset, "operation count ", numOps, " at offset ", blockOffset,
                               " exceeds what the remaining ", payload.size(), " bytes can hold");
  for (uint64_t i = 0; i < numOps; ++i) {
    unsigned numRegions = 0;
    Operation *op = createOperation(payload, top, {}, /*inRegion=*/false, numRegions);
    if (!op) return failure();
    for (unsigned r = 0; r < numRegions; ++r)
      if (failed(readRegion(payload, op->getRegion(r), 1))) return failure();
  }
  if (failed(payload.expectEnd())) return failure();

  if (std::optional<uint64_t> undefined = values.findUndefinedUse()) {
    tables.emitErrorAt(payload.getOffset()) << "value " << *undefined << " is used but never defined";
    return failure();
  }
  if (values.getNumDefined() != values.size()) {
    tables.emitErrorAt(payload.getOffset()) << "the IR section declares " << values.size() << " values but defines "
                                            << values.getNumDefined();
    return failure();
  }
  return success();
}

LogicalResult FileReader::readRegion(EncodingReader &in, Region &region, unsigned depth) {
  if (depth > kMaxRegionNestingDepth)
    return in.emitError("regions nest deeper than ", kMaxRegionNestingDepth, " levels at offset ", in.getOffset());
  uint64_t numBlocks;
  if (failed(in.readCount(numBlocks, 1, "block"))) return failure();
  SmallVector<Block *, 4> regionBlocks;
  regionBlocks.reserve(static_cast<size_t>(numBlocks));
  for (uint64_t i = 0; i < numBlocks; ++i) {
    auto *block = new Block();
    region.push_back(block);
    regionBlocks.push_back(block);
  }
  for (Block *block : regionBlocks)
    if (failed(readBlock(in, *block, regionBlocks, depth))) return failure();
  return success();
}

LogicalResult FileReader::readBlock(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks, unsigned depth) {
  size_t offset = in.getOffset();
  uint64_t header;
  if (failed(in.readVarInt(header))) return failure();
  uint64_t numOps = header >> 1;
  if (numOps > in.size() / kMinOperationSize)
    return in.emitErrorAt(offset, "operation count ", numOps, " at offset ", offset, " exceeds what the remaining ",
                          in.size(), " bytes can hold");
  if (header & 1) {
    uint64_t numArguments;
    if (failed(in.readCount(numArguments, 2, "block argument"))) return failure();
    if (numArguments > values.size() - values.getNumDefined())
      return in.emitErrorAt(offset, "block at offset ", offset, " defines more values than the IR section declares");
    EntryReader refs(in, tables, tables.getNumEntries());
    for (uint64_t i = 0; i < numArguments; ++i) {
      Type type;
      LocationAttr loc;
      if (failed(refs.readType(type)) || failed(refs.readLocation(loc))) return failure();
      values.define(block.addArgument(type, loc));
    }
  }
  for (uint64_t i = 0; i < numOps; ++i)
    if (failed(readOperation(in, block, regionBlocks, depth))) return failure();
  return success();
}

LogicalResult FileReader::readOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                        unsigned depth) {
  unsigned numRegions = 0;
  Operation *op = createOperation(in, block, regionBlocks, /*inRegion=*/true, numRegions);
  if (!op) return failure();
  for (unsigned r = 0; r < numRegions; ++r)
    if (failed(readRegion(in, op->getRegion(r), depth + 1))) return failure();
  return success();
}

Operation *FileReader::createOperation(EncodingReader &in, Block &block, ArrayRef<Block *> regionBlocks,
                                       bool inRegion, unsigned &numRegions) {
  size_t offset = in.getOffset();
  EntryReader refs(in, tables, tables.getNumEntries());
  uint64_t nameIndex;
  if (failed(in.readIndex(opNames.size(), nameIndex, "operation name"))) return nullptr;
  OperationName name = opNames[nameIndex];
  size_t maskOffset = in.getOffset();
  uint8_t mask;
  if (failed(in.readByte(mask))) return nullptr;
  if (mask & ~OpMask::kKnownBits)
    return (void)in.emitErrorAt(maskOffset, "invalid operation mask ", unsigned(mask), " at offset ", maskOffset),
           nullptr;
  LocationAttr loc;
  if (failed(refs.readLocation(loc))) return nullptr;

  DictionaryAttr attrs;
  if ((mask & OpMask::kHasAttrs) && failed(refs.readAttribute(attrs))) return nullptr;

  OperationState state(loc, name);
  Attribute propertiesAttr;
  size_t propertiesOffset = in.getOffset();
  if (mask & OpMask::kHasProperties) {
    uint64_t index;
    if (failed(in.readIndex(propertyEntries.size(), index, "properties entry")) ||
        failed(readOperationProperties(index, name, state, propertiesAttr)))
      return nullptr;
  }

  SmallVector<Type, 4> resultTypes;
  if (mask & OpMask::kHasResults) {
    size_t countOffset = in.getOffset();
    uint64_t numResults;
    if (failed(in.readCount(numResults, 1, "result"))) return nullptr;
    if (numResults > values.size() - values.getNumDefined())
      return (void)in.emitErrorAt(countOffset, "operation at offset ", offset,
                                  " defines more values than the IR section declares"),
             nullptr;
    resultTypes.reserve(static_cast<size_t>(numResults));
    for (uint64_t i = 0; i < numResults; ++i) {
      Type type;
      if (failed(refs.readType(type))) return nullptr;
      resultTypes.push_back(type);
    }
  }

  SmallVector<Value, 4> operands;
  if (mask & OpMask::kHasOperands) {
    uint64_t numOperands;
    if (failed(in.readCount(numOperands, 1, "operand"))) return nullptr;
    operands.reserve(static_cast<size_t>(numOperands));
    for (uint64_t i = 0; i < numOperands; ++i) {
      uint64_t index;
      if (failed(in.readIndex(values.size(), index, "value"))) return nullptr;
      operands.push_back(values.use(index));
    }
  }

  SmallVector<Block *, 2> successors;
  if (mask & OpMask::kHasSuccessors) {
    if (!inRegion)
      return (void)in.emitErrorAt(offset, "top-level operation at offset ", offset, " has successors"), nullptr;
    uint64_t numSuccessors;
    if (failed(in.readCount(numSuccessors, 1, "successor"))) return nullptr;
    for (uint64_t i = 0; i < numSuccessors; ++i) {
      uint64_t index;
      if (failed(in.readIndex(regionBlocks.size(), index, "block"))) return nullptr;
      successors.push_back(regionBlocks[index]);
    }
  }

  numRegions = 0;
  if (mask & OpMask::kHasRegions) {
    uint64_t count;
    if (failed(in.readCount(count, 1, "region"))) return nullptr;
    numRegions = static_cast<unsigned>(count);
  }

  Operation *op = Operation::create(loc, name, resultTypes, operands, DictionaryAttr(),
                                    state.hasProperties() ? state.getRawProperties() : OpaqueProperties(nullptr),
                                    successors, numRegions);
  if (propertiesAttr) {
    unsigned errorsBefore = tables.getNumErrors();
    if (failed(op->setPropertiesFromAttribute(propertiesAttr, [&] { return tables.emitErrorAt(propertiesOffset); }))) {
      if (tables.getNumErrors() == errorsBefore)
        tables.emitErrorAt(propertiesOffset) << "invalid properties for '" << name.getStringRef() << "'";
      op->destroy();
      return nullptr;
    }
  }
  if (attrs) op->setDiscardableAttrs(attrs);
  block.push_back(op);
  for (OpResult result : op->getResults()) values.define(result);
  return op;
}

/// Moves every operation of `from` to the end of `to`.
void moveOperations(Block &from, Block &to) {
  while (!from.empty()) {
    Operation *op = &from.front();
    op->remove();
    to.push_back(op);
  }
}

/// Reads `buffer` into the fresh block `parsed`; nothing is verified.
LogicalResult readInto(StringRef buffer, Block &parsed, const ParserConfig &config, StringRef sourceName) {
  return FileReader(buffer, config, sourceName).read(parsed);
}

} // namespace

LogicalResult readBytecodeFile(StringRef buffer, Block *block, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(readInto(buffer, parsed, config, sourceName))) return failure();
  if (config.shouldVerifyAfterParse())
    for (Operation &op : parsed)
      if (failed(verify(&op))) return failure();
  moveOperations(parsed, *block);
  return success();
}

LogicalResult readBytecodeFile(const wrax::MemoryBuffer &buffer, Block *block, const ParserConfig &config) {
  return readBytecodeFile(buffer.getBuffer(), block, config, buffer.getBufferIdentifier());
}

OwningOpRef<ModuleOp> readBytecodeFile(StringRef buffer, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(readInto(buffer, parsed, config, sourceName))) return nullptr;
  OwningOpRef<ModuleOp> module = takeOperationsAsModule(parsed, FileLineColLoc::get(config.getContext(), sourceName, 0, 0));
  if (!module) return nullptr;
  if (config.shouldVerifyAfterParse() && failed(verify(module.get()))) return nullptr;
  return module;
}

} // namespace zuvo
