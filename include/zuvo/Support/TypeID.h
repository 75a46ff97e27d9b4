#ifndef ZUVO_SUPPORT_TYPEID_H
#define ZUVO_SUPPORT_TYPEID_H

#include "wrax/ADT/Hashing.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zuvo {

/// A process-wide identifier of a C++ class: equal for the same class, distinct for different
/// ones, ordered and hashable. Each identifier is the address of a function-local static, so a
/// first use from several threads at once is safe.
class TypeID {
public:
  TypeID() = default;

  template <typename T> static TypeID get() {
    static const char anchor = 0;
    return TypeID(&anchor);
  }
  /// The identifier of a class template taking one type (a trait template such as
  /// `OpTrait::ZeroOperands`), distinct from that of any class.
  template <template <typename> class Trait> static TypeID get() {
    static const char anchor = 0;
    return TypeID(&anchor);
  }

  const void *getAsOpaquePointer() const { return storage; }
  static TypeID getFromOpaquePointer(const void *pointer) { return TypeID(pointer); }

  explicit operator bool() const { return storage != nullptr; }
  friend bool operator==(TypeID a, TypeID b) { return a.storage == b.storage; }
  friend std::strong_ordering operator<=>(TypeID a, TypeID b) {
    return std::compare_three_way()(a.storage, b.storage);
  }

private:
  explicit TypeID(const void *storage) : storage(storage) {}
  const void *storage = nullptr;
};

inline wrax::hash_code hash_value(TypeID id) { return wrax::hash_value(id.getAsOpaquePointer()); }

/// Hands out identifiers at run time, for classes created dynamically (such as unregistered
/// operations or test-only attributes). Each call to `allocate` returns a fresh identifier that
/// lives as long as the allocator.
class TypeIDAllocator {
public:
  TypeID allocate() {
    anchors.push_back(std::make_unique<char>(0));
    return TypeID::getFromOpaquePointer(anchors.back().get());
  }

private:
  std::vector<std::unique_ptr<char>> anchors;
};

} // namespace zuvo

template <> struct std::hash<zuvo::TypeID> {
  size_t operator()(zuvo::TypeID id) const { return std::hash<const void *>()(id.getAsOpaquePointer()); }
};

#endif // ZUVO_SUPPORT_TYPEID_H
