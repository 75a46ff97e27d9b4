#include "zuvo/Support/InterfaceSupport.h"

#include <algorithm>

namespace zuvo::detail {

void *InterfaceMap::lookup(TypeID interfaceID) const {
  // A class has a handful of interfaces, and verification, printing and rewriting look them up
  // for most operations: a scan of the sorted entries that stops at the first one not below
  // `interfaceID` costs less than a binary search.
  for (const Entry &entry : entries)
    if (!(entry.id < interfaceID)) return entry.id == interfaceID ? entry.conceptImpl : nullptr;
  return nullptr;
}

void InterfaceMap::insert(TypeID interfaceID, void *conceptImpl, void (*deleter)(void *)) {
  auto it = std::lower_bound(entries.begin(), entries.end(), interfaceID,
                             [](const Entry &entry, TypeID id) { return entry.id < id; });
  if (it != entries.end() && it->id == interfaceID) {
    if (it->deleter && it->conceptImpl) it->deleter(it->conceptImpl);
    it->conceptImpl = conceptImpl;
    it->deleter = deleter;
    return;
  }
  entries.insert(it, Entry{interfaceID, conceptImpl, deleter});
}

SmallVector<TypeID, 4> InterfaceMap::getInterfaceIDs() const {
  SmallVector<TypeID, 4> ids;
  for (const Entry &entry : entries) ids.push_back(entry.id);
  return ids;
}

void InterfaceMap::clear() {
  for (Entry &entry : entries)
    if (entry.deleter && entry.conceptImpl) entry.deleter(entry.conceptImpl);
  entries.clear();
}

} // namespace zuvo::detail
