// The memory attributions of gpu.func: counting, adding and slicing them, and their
// per-attribution attribute dictionaries.

#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include <algorithm>

namespace zuvo::gpu {
namespace {

// Counted from the function type, because the entry block's argument list holds the attributions
// as well as the inputs.
unsigned numInputs(GPUFuncOp function) {
  return unsigned(function_interface_impl::getFunctionTypeInputs(function.getFunctionType()).size());
}

/// Arguments [start, start + length) of the entry block, cut to what the block holds, so that an
/// unverified function never reads past its arguments.
ArrayRef<BlockArgument> entryArguments(GPUFuncOp function, uint64_t start, uint64_t length) {
  if (function.getBody().empty()) return {};
  ArrayRef<BlockArgument> arguments = function.getBody().front().getArguments();
  // Clamping `start` first keeps the subtraction below from wrapping: with 3 arguments, a start of
  // 5 becomes 3 and the slice is empty.
  start = std::min<uint64_t>(start, arguments.size());
  return arguments.slice(size_t(start), size_t(std::min<uint64_t>(length, arguments.size() - start)));
}

// An absent count reads as zero, which makes everything after the inputs private.
uint64_t workgroupCount(GPUFuncOp function) { return function.getWorkgroupAttributions().value_or(0); }

/// The dictionary at `index` of the array named `attrsName`, or null.
DictionaryAttr getAttributionAttrs(GPUFuncOp function, unsigned index, StringAttr attrsName) {
  auto array = dyn_cast_if_present<ArrayAttr>(function->getAttr(attrsName));
  if (!array || index >= array.size()) return {};
  return dyn_cast_if_present<DictionaryAttr>(array[index]);
}

// Null stands for a missing array, an index past its end and a missing name alike.
Attribute getAttributionAttr(GPUFuncOp function, unsigned index, StringAttr name, StringAttr attrsName) {
  DictionaryAttr dictionary = getAttributionAttrs(function, index, attrsName);
  return dictionary ? dictionary.get(name) : Attribute();
}

/// Replaces the dictionary at `index`, padding the array with empty dictionaries. The index
/// need not name an existing attribution: the array grows to hold it all the same.
void setAttributionAttrs(GPUFuncOp function, unsigned index, DictionaryAttr value, StringAttr attrsName) {
  ZUVOContext *context = function.getContext();
  SmallVector<Attribute, 4> elements;
  if (auto array = dyn_cast_if_present<ArrayAttr>(function->getAttr(attrsName)))
    elements.append(array.begin(), array.end());
  // Padding keeps positions aligned with attributions: setting index 2 of a one-element array
  // gives three elements, with an empty dictionary at 1. A null `value` is stored as an empty
  // dictionary too, so the array never shrinks here.
  DictionaryAttr empty = DictionaryAttr::get(context);
  while (elements.size() <= index) elements.push_back(empty);
  elements[index] = value ? value : empty;
  function->setAttr(attrsName, ArrayAttr::get(context, elements));
}

// Copies the dictionary's entries, edits the copy and stores a new dictionary in the array. A null
// `value` removes the entry.
void setAttributionAttr(GPUFuncOp function, unsigned index, StringAttr name, Attribute value, StringAttr attrsName) {
  SmallVector<NamedAttribute, 4> entries;
  if (DictionaryAttr dictionary = getAttributionAttrs(function, index, attrsName))
    entries.append(dictionary.getValue().begin(), dictionary.getValue().end());
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const NamedAttribute &entry) { return entry.getName() == name; });
  if (found != entries.end()) {
    if (value) found->setValue(value);
    else entries.erase(found);
  } else {
    // Removing a name that is not there returns before the write, so it neither creates the array
    // nor pads it.
    if (!value) return;
    entries.push_back(NamedAttribute(name, value));
  }
  setAttributionAttrs(function, index, DictionaryAttr::get(function.getContext(), entries), attrsName);
}

} // namespace

// With 2 inputs and a count of 1, this is entry block argument 2 alone.
ArrayRef<BlockArgument> GPUFuncOp::getWorkgroupAttributionBBArgs() {
  return entryArguments(*this, numInputs(*this), workgroupCount(*this));
}

// No private count is stored: whatever follows the workgroup attributions is private, hence the
// unbounded length. With 2 inputs, 1 workgroup attribution and 5 arguments, these are arguments 3
// and 4.
ArrayRef<BlockArgument> GPUFuncOp::getPrivateAttributions() {
  return entryArguments(*this, uint64_t(numInputs(*this)) + workgroupCount(*this), UINT64_MAX);
}

// Inserts after the existing workgroup attributions and moves the private ones up by one. The
// stored count has to grow with the argument, or the new one would be taken for a private
// attribution. Without a body, nothing changes and the result is null.
BlockArgument GPUFuncOp::addWorkgroupAttribution(Type type, Location loc) {
  if (getBody().empty()) return {};
  uint64_t count = workgroupCount(*this);
  setWorkgroupAttributions(count + 1);
  Block &entry = getBody().front();
  // Uses the count from before the increment: 2 inputs and 1 earlier attribution put the new
  // argument at 3. The clamp keeps the position within a block that holds too few arguments.
  uint64_t position = std::min<uint64_t>(uint64_t(numInputs(*this)) + count, entry.getNumArguments());
  return entry.insertArgument(unsigned(position), type, loc);
}

// Appending is enough, as the last arguments are private by position and there is no count to
// update.
BlockArgument GPUFuncOp::addPrivateAttribution(Type type, Location loc) {
  if (getBody().empty()) return {};
  return getBody().front().addArgument(type, loc);
}

// The index counts from 0 within the workgroup attributions, not from the first entry block
// argument.
DictionaryAttr GPUFuncOp::getworkgroupAttributionAttrs(unsigned index) {
  return getAttributionAttrs(*this, index, getWorkgroupAttribAttrsAttrName());
}
DictionaryAttr GPUFuncOp::getPrivateAttributionAttrs(unsigned index) {
  return getAttributionAttrs(*this, index, getPrivateAttribAttrsAttrName());
}

// Replaces the whole dictionary of one attribution; `setWorkgroupAttributionAttr` changes a single
// entry and keeps the others.
void GPUFuncOp::setworkgroupAttributionAttrs(unsigned index, DictionaryAttr value) {
  setAttributionAttrs(*this, index, value, getWorkgroupAttribAttrsAttrName());
}
void GPUFuncOp::setPrivateAttributionAttrs(unsigned index, DictionaryAttr value) {
  setAttributionAttrs(*this, index, value, getPrivateAttribAttrsAttrName());
}

Attribute GPUFuncOp::getWorkgroupAttributionAttr(unsigned index, StringAttr name) {
  return getAttributionAttr(*this, index, name, getWorkgroupAttribAttrsAttrName());
}
Attribute GPUFuncOp::getPrivateAttributionAttr(unsigned index, StringAttr name) {
  return getAttributionAttr(*this, index, name, getPrivateAttribAttrsAttrName());
}

void GPUFuncOp::setWorkgroupAttributionAttr(unsigned index, StringAttr name, Attribute value) {
  setAttributionAttr(*this, index, name, value, getWorkgroupAttribAttrsAttrName());
}
void GPUFuncOp::setPrivateAttributionAttr(unsigned index, StringAttr name, Attribute value) {
  setAttributionAttr(*this, index, name, value, getPrivateAttribAttrsAttrName());
}

} // namespace zuvo::gpu
