#include "wrax/Support/StringSaver.h"

#include <cstring>

using namespace wrax;

StringRef StringSaver::save(StringRef str) {
  char *copy = allocator.Allocate<char>(str.size() + 1);
  if (!str.empty()) std::memcpy(copy, str.data(), str.size());
  copy[str.size()] = '\0';
  return StringRef(copy, str.size());
}

StringRef UniqueStringSaver::save(StringRef str) {
  auto found = unique.find(str.view());
  if (found != unique.end()) return StringRef(found->data(), found->size());
  StringRef copy = strings.save(str);
  // Keep the copy's own pointer (not the empty view's null one) so that every result is a C string.
  unique.insert(std::string_view(copy.data(), copy.size()));
  return copy;
}
