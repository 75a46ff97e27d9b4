/*
 * Encodes and decodes the references that attribute and type entries make to each other, to
 * strings and to blobs. EntryWriter turns attributes into indices through the numbering, and
 * EntryReader reads an index, checks its range and kind, and asks ReaderTables for the object.
 * Attributes and types share one index space, so kind is checked on every resolve. ReaderTables
 * can be shared by threads between startSharedEntries and finishSharedEntries.
 */
#include "EntryCoding.h"

#include "zuvo/IR/Diagnostics.h"

#include <limits>

namespace zuvo::bytecode_detail {

//===----------------------------------------------------------------------------------------===//
// EntryWriter
//===----------------------------------------------------------------------------------------===//

void EntryWriter::writeAttribute(Attribute attr) {
  if (!attr) {
    // The format has no null reference; the writer reports the IR it cannot hold. Index 0 keeps
    // the payload well-formed until the write is abandoned.
    numbering.reportNullAttribute();
    out.writeVarInt(0);
    return;
  }
  out.writeVarInt(numbering.getAttributeIndex(attr));
}

// Unlike writeAttribute, a null attribute is valid here and becomes "none", which
// readOptionalAttribute turns back into a null Attribute.
void EntryWriter::writeOptionalAttribute(Attribute attr) {
  out.writeOptionalIndex(attr ? std::optional<uint64_t>(numbering.getAttributeIndex(attr)) : std::nullopt);
}

void EntryWriter::writeOwnedBlob(ArrayRef<char> blob) {
  out.writeOwnedBlob(ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(blob.data()), blob.size()));
}

//===----------------------------------------------------------------------------------------===//
// ReaderTables
//===----------------------------------------------------------------------------------------===//

Location ReaderTables::getLocation(size_t offset) const {
  unsigned column = offset > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max()
                                                                   : static_cast<unsigned>(offset);
  return FileLineColLoc::get(context, sourceName, 0, column);
}

// Creates each string attribute on first use and caches it by string index. The index must be in
// range, since the lookup result is dereferenced unchecked; readStringAttr ensures this through
// readIndex.
StringAttr ReaderTables::getStringAttr(uint64_t index) const {
  if (stringAttrs.empty()) stringAttrs.resize(strings.size());
  // Threads reading entries beside each other may make the same one: the context uniques it.
  std::atomic_ref slot(stringAttrs[index]);
  // Acquire pairs with the release store below: a thread that finds the slot filled also sees the
  // attribute's contents.
  StringAttr attr = slot.load(std::memory_order_acquire);
  if (!attr) {
    attr = StringAttr::get(context, *strings.lookup(index));
    slot.store(attr, std::memory_order_release);
  }
  return attr;
}

// Must run before threads start reading: a resize of stringAttrs from getStringAttr would move
// slots that other threads are using. readEntry is a function_ref and does not own its callable,
// which must live until finishSharedEntries.
void ReaderTables::startSharedEntries(function_ref<LogicalResult(uint64_t)> readEntry) {
  // The slots of the string attributes are made before the threads share them.
  if (stringAttrs.empty()) stringAttrs.resize(strings.size());
  entries.clear();
  readSharedEntry = readEntry;
}

void ReaderTables::finishSharedEntries(bool succeeded) {
  readSharedEntry = nullptr;
  // After a failure the entries are dropped, so that later lookups do not find a partly read set.
  if (!succeeded) entries.clear();
}

InFlightDiagnostic ReaderTables::emitErrorAt(size_t offset) const {
  // Relaxed order is enough for a plain tally; no other data is published through it.
  numErrors.fetch_add(1, std::memory_order_relaxed);
  return zuvo::emitError(getLocation(offset));
}

//===----------------------------------------------------------------------------------------===//
// EntryReader
//===----------------------------------------------------------------------------------------===//

InFlightDiagnostic EntryReader::emitError(StringRef message) const {
  // Points at the current read position, whereas the methods below save the offset first so that
  // their errors point at the start of the reference.
  InFlightDiagnostic diag = tables.emitErrorAt(in.getOffset());
  diag << message;
  return diag;
}

// The index must already be range-checked. The kind is tested before resolving because the storage
// comes back as a void pointer, which cannot show whether it belongs to a type or an attribute.
LogicalResult EntryReader::resolveAttribute(uint64_t index, size_t offset, Attribute &result) {
  if (tables.isType(index)) {
    tables.emitErrorAt(offset) << "entry " << index << " at offset " << uint64_t(offset)
                               << " is a type where an attribute is expected";
    return failure();
  }
  const void *storage = tables.resolveEntry(index);
  // A null result means the entry could not be resolved, so success always yields a non-null
  // attribute.
  if (!storage) return failure();
  result = Attribute::getFromOpaquePointer(storage);
  return success();
}

// Indices are limited to visibleEntries, so a reference at or beyond that bound fails before any
// lookup.
LogicalResult EntryReader::readAttribute(Attribute &result) {
  size_t offset = in.getOffset();
  uint64_t index;
  if (failed(in.readIndex(visibleEntries, index, "attribute"))) return failure();
  return resolveAttribute(index, offset, result);
}

LogicalResult EntryReader::readOptionalAttribute(Attribute &result) {
  size_t offset = in.getOffset();
  std::optional<uint64_t> index;
  if (failed(in.readOptionalIndex(visibleEntries, index, "attribute"))) return failure();
  if (!index) {
    result = Attribute();
    return success();
  }
  return resolveAttribute(*index, offset, result);
}

// Mirrors resolveAttribute with the kind test reversed: an index that names an attribute is an
// error here.
LogicalResult EntryReader::readType(Type &result) {
  size_t offset = in.getOffset();
  uint64_t index;
  if (failed(in.readIndex(visibleEntries, index, "type"))) return failure();
  if (!tables.isType(index)) {
    tables.emitErrorAt(offset) << "entry " << index << " at offset " << uint64_t(offset)
                               << " is an attribute where a type is expected";
    return failure();
  }
  const void *storage = tables.resolveEntry(index);
  if (!storage) return failure();
  result = Type::getFromOpaquePointer(storage);
  return success();
}

LogicalResult EntryReader::readStringAttr(StringAttr &result) {
  uint64_t index;
  if (failed(in.readIndex(tables.strings.size(), index, "string"))) return failure();
  result = tables.getStringAttr(index);
  return success();
}

// The result is a view that does not own its bytes; a caller that keeps it longer than the
// underlying data must copy it.
LogicalResult EntryReader::readBlob(ArrayRef<char> &result) {
  ArrayRef<uint8_t> data;
  if (failed(in.readBlob(data))) return failure();
  result = ArrayRef<char>(reinterpret_cast<const char *>(data.data()), data.size());
  return success();
}

LogicalResult EntryReader::readLocation(LocationAttr &result) {
  size_t offset = in.getOffset();
  Attribute attr;
  if (failed(readAttribute(attr))) return failure();
  // The attribute is non-null after a successful readAttribute, as dyn_cast requires. Any other
  // kind of attribute is reported with its value.
  if (auto loc = dyn_cast<LocationAttr>(attr)) {
    result = loc;
    return success();
  }
  tables.emitErrorAt(offset) << "expected a location at offset " << uint64_t(offset) << ", but got: " << attr;
  return failure();
}

} // namespace zuvo::bytecode_detail
