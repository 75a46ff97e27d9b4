/*
 * Collects the pieces of an operation before it is built: a growable attribute list, and a state
 * record holding location, name, operands, types, successors, regions and a properties record. The
 * list keeps attributes in insertion order, may hold one name twice, and lets the last entry win
 * on lookup. It carries a sorted flag and a cached dictionary; appending, replacing and removing
 * entries drop the cache, and the next dictionary request sorts if needed and rebuilds it. The
 * state funnels its constructor arguments through its add methods, owns its regions, and frees its
 * properties through a stored deleter.
 */
#include "zuvo/IR/OperationSupport.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>

namespace zuvo {

//===----------------------------------------------------------------------===//
// NamedAttrList
//===----------------------------------------------------------------------===//

NamedAttrList::NamedAttrList(DictionaryAttr dictionary) {
  if (dictionary) assign(dictionary.getValue());
  // Runs after assign, which writes the same cached state, so the given dictionary and the sorted
  // flag are what remain. Keeping the dictionary lets getDictionary return it without a rebuild.
  if (dictionary) {
    this->dictionary = dictionary;
    sorted = true;
  }
}

void NamedAttrList::append(StringRef name, Attribute value) {
  assert(value && "a name given as text needs a value to find the context");
  push_back(NamedAttribute(StringAttr::get(value.getContext(), name), value));
}

void NamedAttrList::append(StringAttr name, Attribute value) { push_back(NamedAttribute(name, value)); }

void NamedAttrList::append(ArrayRef<NamedAttribute> attributes) {
  for (const NamedAttribute &attr : attributes) push_back(attr);
}

void NamedAttrList::push_back(NamedAttribute attribute) {
  // Compares with the old last entry, so it must run before the push. With a < b < c < d, adding d
  // to a, c keeps the flag, while adding b clears it. Once false, further appends cannot make it
  // true again.
  bool stillSorted = sorted && (attrs.empty() || attrs.back() < attribute);
  attrs.push_back(attribute);
  dictionary = DictionaryAttr();
  sorted = stillSorted;
}

void NamedAttrList::assign(ArrayRef<NamedAttribute> attributes) {
  attrs.assign(attributes.begin(), attributes.end());
  changed();
  sorted = DictionaryAttr::isSorted(attrs);
}

void NamedAttrList::clear() {
  attrs.clear();
  changed();
}

// Scans from the back so that, among duplicates, the latest append wins. The pointer refers into
// attrs and does not survive changes to the list; null means the name is absent.
const NamedAttribute *NamedAttrList::findLast(StringRef name) const {
  for (size_t i = attrs.size(); i > 0; --i)
    if (attrs[i - 1].getName().getValue() == name) return &attrs[i - 1];
  return nullptr;
}

// Leaves a single entry for the name, at its first position, and returns the value a lookup would
// have found before. For x=1, y=2, x=3, setting x to 9 gives x=9, y=2 and returns 3. A new name is
// appended and yields a null attribute.
Attribute NamedAttrList::set(StringAttr name, Attribute value) {
  Attribute previous;
  bool found = false;
  for (size_t i = 0; i < attrs.size();) {
    if (attrs[i].getName() == name) {
      previous = attrs[i].getValue();
      if (!found) {
        attrs[i].setValue(value);
        found = true;
        ++i;
      } else {
        // The index stays put because the next entry slides into this slot.
        attrs.erase(attrs.begin() + i);
      }
      continue;
    }
    ++i;
  }
  if (!found) {
    push_back(NamedAttribute(name, value));
    return Attribute();
  }
  // Replacing values and dropping duplicates keeps the relative order of names, so the sorted flag
  // can stay as it is.
  dictionary = DictionaryAttr();
  return previous;
}

Attribute NamedAttrList::set(StringRef name, Attribute value) {
  return set(StringAttr::get(value.getContext(), name), value);
}

Attribute NamedAttrList::erase(StringRef name) {
  Attribute visible;
  // The value is copied out first, since the pointer into attrs is no longer usable after the
  // removal below.
  if (const NamedAttribute *last = findLast(name)) visible = last->getValue();
  else return Attribute();
  // Removes every entry with this name; otherwise an older duplicate would become visible to
  // lookups.
  attrs.erase(std::remove_if(attrs.begin(), attrs.end(),
                             [&](const NamedAttribute &attr) { return attr.getName().getValue() == name; }),
              attrs.end());
  dictionary = DictionaryAttr();
  return visible;
}

Attribute NamedAttrList::erase(StringAttr name) { return erase(name.getValue()); }

Attribute NamedAttrList::get(StringRef name) const {
  const NamedAttribute *last = findLast(name);
  return last ? last->getValue() : Attribute();
}

Attribute NamedAttrList::get(StringAttr name) const { return get(name.getValue()); }

// Returns a copy of the entry, so the result does not depend on later changes to the list.
std::optional<NamedAttribute> NamedAttrList::getNamed(StringRef name) const {
  if (const NamedAttribute *last = findLast(name)) return *last;
  return std::nullopt;
}

std::optional<NamedAttribute> NamedAttrList::getNamed(StringAttr name) const { return getNamed(name.getValue()); }

// Const, yet it reorders the stored entries, so positions seen earlier may change after a
// dictionary request.
void NamedAttrList::sortAndUnique() const {
  if (sorted) return;
  DictionaryAttr::sortInPlace(attrs);
  sorted = true;
}

DictionaryAttr NamedAttrList::getDictionary(ZUVOContext *context) const {
  // A cached dictionary is returned as is; context matters only when one has to be built.
  if (!dictionary) {
    sortAndUnique();
    dictionary = DictionaryAttr::getWithSorted(context, attrs);
  }
  return dictionary;
}

// Compares position by position, so the same attributes in a different order are unequal.
bool operator==(const NamedAttrList &a, const NamedAttrList &b) {
  return a.getAttrs().size() == b.getAttrs().size() &&
         std::equal(a.getAttrs().begin(), a.getAttrs().end(), b.getAttrs().begin());
}

//===----------------------------------------------------------------------===//
// OperationState
//===----------------------------------------------------------------------===//

OperationState::OperationState(Location location, StringRef name)
    : location(location), name(name, location.getContext()) {}

OperationState::OperationState(Location location, OperationName name) : location(location), name(name) {}

OperationState::OperationState(Location location, OperationName name, ValueRange operands, TypeRange types,
                               ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                               MutableArrayRef<std::unique_ptr<Region>> regions)
    : location(location), name(name) {
  addOperands(operands);
  addTypes(types);
  this->attributes.append(attributes);
  addSuccessors(successors);
  addRegions(regions);
}

OperationState::OperationState(Location location, StringRef name, ValueRange operands, TypeRange types,
                               ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                               MutableArrayRef<std::unique_ptr<Region>> regions)
    : OperationState(location, OperationName(name, location.getContext()), operands, types, attributes, successors,
                     regions) {}

// Ownership of the properties record moves to the new state.
OperationState::OperationState(OperationState &&other)
    : location(other.location), name(other.name), operands(std::move(other.operands)), types(std::move(other.types)),
      attributes(std::move(other.attributes)), successors(std::move(other.successors)),
      regions(std::move(other.regions)), propertiesAttr(other.propertiesAttr), properties(other.properties),
      propertiesDeleter(other.propertiesDeleter), propertiesID(other.propertiesID) {
  // Without these resets both destructors would call the deleter on the same record.
  other.properties = nullptr;
  other.propertiesDeleter = nullptr;
}

OperationState::~OperationState() { releaseProperties(); }

void OperationState::releaseProperties() {
  // A record without a deleter is not freed here, just forgotten. Clearing both fields makes a
  // repeated call harmless.
  if (properties && propertiesDeleter) propertiesDeleter(properties);
  properties = nullptr;
  propertiesDeleter = nullptr;
}

// Needs a properties record already in place; the conversion writes into it and reports through
// emitError.
LogicalResult OperationState::setProperties(Attribute attr, function_ref<InFlightDiagnostic()> emitError) {
  assert(properties && "the state has no properties record to convert into");
  return name.setOpPropertiesFromAttribute(OpaqueProperties(properties), attr, emitError);
}

void OperationState::addOperands(ValueRange newOperands) { operands.append(newOperands.begin(), newOperands.end()); }

void OperationState::addTypes(TypeRange newTypes) { types.append(newTypes.begin(), newTypes.end()); }

// Appends rather than replaces, so adding a name twice keeps both entries and lookups see the
// later one.
void OperationState::addAttribute(StringRef attrName, Attribute value) {
  attributes.append(StringAttr::get(getContext(), attrName), value);
}

void OperationState::addSuccessors(ArrayRef<Block *> newSuccessors) {
  successors.append(newSuccessors.begin(), newSuccessors.end());
}

// The state keeps ownership. The returned pointer stays valid as more regions are added, because
// each region is its own heap allocation.
Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}

void OperationState::addRegion(std::unique_ptr<Region> &&region) { regions.push_back(std::move(region)); }

// Moves each region out, leaving null pointers in the caller's array.
void OperationState::addRegions(MutableArrayRef<std::unique_ptr<Region>> newRegions) {
  for (std::unique_ptr<Region> &region : newRegions) addRegion(std::move(region));
}

} // namespace zuvo
