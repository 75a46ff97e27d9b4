#ifndef WRAX_SUPPORT_STRINGSAVER_H
#define WRAX_SUPPORT_STRINGSAVER_H

#include "wrax/ADT/StringRef.h"
#include "wrax/Support/Allocator.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace wrax {

/// Copies strings into a bump allocator. Each copy is followed by a NUL byte, so `data()` of the
/// result is a C string (the copy itself may hold NULs too). The copies live as long as the
/// allocator.
class StringSaver {
public:
  explicit StringSaver(BumpPtrAllocator &allocator) : allocator(allocator) {}

  BumpPtrAllocator &getAllocator() const { return allocator; }

  StringRef save(StringRef str);
  StringRef save(const char *str) { return save(StringRef(str)); }
  StringRef save(const std::string &str) { return save(StringRef(str)); }
  StringRef save(std::string_view str) { return save(StringRef(str)); }

private:
  BumpPtrAllocator &allocator;
};

/// A string saver that keeps one copy per distinct content: saving equal strings twice gives the
/// same pointer.
class UniqueStringSaver {
public:
  explicit UniqueStringSaver(BumpPtrAllocator &allocator) : strings(allocator) {}

  StringRef save(StringRef str);
  BumpPtrAllocator &getAllocator() const { return strings.getAllocator(); }

private:
  StringSaver strings;
  std::unordered_set<std::string_view> unique;
};

} // namespace wrax

#endif // WRAX_SUPPORT_STRINGSAVER_H
