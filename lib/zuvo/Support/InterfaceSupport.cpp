/*
 * Keeps type-erased interface implementations in a vector sorted by TypeID, freeing each through
 * its own deleter when it is replaced or the map is cleared.
 */
#include "zuvo/Support/InterfaceSupport.h"

#include <algorithm>

namespace zuvo::detail {

void InterfaceMap::insert(TypeID interfaceID, void *conceptImpl, void (*deleter)(void *)) {
  auto it = std::lower_bound(entries.begin(), entries.end(), interfaceID,
                             [](const Entry &entry, TypeID id) { return entry.id < id; });
  if (it != entries.end() && it->id == interfaceID) {
    // The map owns the old object unless it was inserted with a null deleter.
    if (it->deleter && it->conceptImpl) it->deleter(it->conceptImpl);
    it->conceptImpl = conceptImpl;
    it->deleter = deleter;
    return;
  }
  // `it` is the first entry with a greater id, so inserting here keeps the order the binary search
  // relies on.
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
