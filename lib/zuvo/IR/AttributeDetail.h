#ifndef ZUVO_LIB_IR_ATTRIBUTEDETAIL_H
#define ZUVO_LIB_IR_ATTRIBUTEDETAIL_H

// Storage of the builtin parametric attributes and locations.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/StorageUniquer.h"

#include <cstring>
#include <tuple>

namespace zuvo::detail {

/// One value of a trivially copyable handle type.
template <typename T> struct SingleValueStorage : public AttributeStorage {
  using KeyTy = T;
  explicit SingleValueStorage(T value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static SingleValueStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<SingleValueStorage>()) SingleValueStorage(key);
  }
  T value;
};

struct TypeAttrStorage : public SingleValueStorage<Type> {
  using SingleValueStorage::SingleValueStorage;
  static TypeAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TypeAttrStorage>()) TypeAttrStorage(key);
  }
};

struct AffineMapAttrStorage : public SingleValueStorage<AffineMap> {
  using SingleValueStorage::SingleValueStorage;
  static AffineMapAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<AffineMapAttrStorage>()) AffineMapAttrStorage(key);
  }
};

/// A sequence of trivially copyable elements copied into the arena.
template <typename T> struct ArrayStorage : public AttributeStorage {
  using KeyTy = ArrayRef<T>;
  explicit ArrayStorage(ArrayRef<T> elements) : elements(elements) {}
  bool operator==(const KeyTy &key) const { return key == elements; }
  ArrayRef<T> elements;
};

struct ArrayAttrStorage : public ArrayStorage<Attribute> {
  using ArrayStorage::ArrayStorage;
  static ArrayAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ArrayAttrStorage>()) ArrayAttrStorage(allocator.copyInto(key));
  }
};

struct DictionaryAttrStorage : public ArrayStorage<NamedAttribute> {
  using ArrayStorage::ArrayStorage;
  static DictionaryAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<DictionaryAttrStorage>()) DictionaryAttrStorage(allocator.copyInto(key));
  }
};

struct StringAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringRef, Type>;
  StringAttrStorage(StringRef value, Type type) : value(value), type(type) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(value, type); }
  static StringAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<StringAttrStorage>())
        StringAttrStorage(allocator.copyInto(std::get<0>(key)), std::get<1>(key));
  }
  StringRef value;
  Type type;
};

struct SymbolRefAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringAttr, ArrayRef<FlatSymbolRefAttr>>;
  SymbolRefAttrStorage(StringAttr root, ArrayRef<FlatSymbolRefAttr> nested) : root(root), nested(nested) {}
  bool operator==(const KeyTy &key) const { return std::get<0>(key) == root && std::get<1>(key) == nested; }
  static hash_code hashKey(const KeyTy &key) {
    return hash_combine(static_cast<Attribute>(std::get<0>(key)),
                        hash_combine_range(std::get<1>(key).begin(), std::get<1>(key).end()));
  }
  static SymbolRefAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<SymbolRefAttrStorage>())
        SymbolRefAttrStorage(std::get<0>(key), allocator.copyInto(std::get<1>(key)));
  }
  StringAttr root;
  ArrayRef<FlatSymbolRefAttr> nested;
};

/// An integer value as 64-bit words, least significant first, at the type's width.
struct IntegerAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, ArrayRef<uint64_t>>;
  IntegerAttrStorage(Type type, ArrayRef<uint64_t> words) : type(type), words(words) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(type, words); }
  static IntegerAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<IntegerAttrStorage>())
        IntegerAttrStorage(std::get<0>(key), allocator.copyInto(std::get<1>(key)));
  }
  Type type;
  ArrayRef<uint64_t> words;
};

/// A float value as its bit pattern (64-bit words, least significant first).
struct FloatAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, ArrayRef<uint64_t>>;
  FloatAttrStorage(Type type, ArrayRef<uint64_t> bits) : type(type), bits(bits) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(type, bits); }
  static FloatAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FloatAttrStorage>()) FloatAttrStorage(std::get<0>(key), allocator.copyInto(std::get<1>(key)));
  }
  Type type;
  ArrayRef<uint64_t> bits;
};

/// A copy of packed element data in the arena, 8-byte aligned since the elements are read back
/// through their C++ types; an empty input gives a null pointer and size 0.
inline ArrayRef<char> copyElementBytes(StorageAllocator &allocator, ArrayRef<char> raw) {
  if (raw.empty()) return ArrayRef<char>();
  char *copy = static_cast<char *>(allocator.allocate(raw.size(), alignof(uint64_t)));
  std::memcpy(copy, raw.data(), raw.size());
  return ArrayRef<char>(copy, raw.size());
}

struct DenseArrayAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, int64_t, ArrayRef<char>>;
  DenseArrayAttrStorage(Type elementType, int64_t size, ArrayRef<char> rawData)
      : elementType(elementType), size(size), rawData(rawData) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(elementType, size, rawData); }
  static DenseArrayAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<DenseArrayAttrStorage>())
        DenseArrayAttrStorage(std::get<0>(key), std::get<1>(key), copyElementBytes(allocator, std::get<2>(key)));
  }
  Type elementType;
  int64_t size;
  ArrayRef<char> rawData;
};

/// A hash of a byte range that reads eight bytes at a time in four independent lanes: dense
/// element data runs to megabytes, which a byte-at-a-time hash walks slowly.
inline hash_code hashPackedBytes(ArrayRef<char> bytes) {
  constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
  uint64_t lanes[4] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL};
  const char *data = bytes.data();
  size_t size = bytes.size(), i = 0;
  auto step = [&](uint64_t &lane, uint64_t word) {
    lane = (lane ^ word) * kMul;
    lane ^= lane >> 29;
  };
  for (; i + 32 <= size; i += 32) {
    for (unsigned lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, data + i + lane * 8, 8);
      step(lanes[lane], word);
    }
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    step(lanes[0], word);
  }
  if (i < size) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, size - i);
    step(lanes[1], word);
  }
  return hash_combine(lanes[0], lanes[1], lanes[2], lanes[3], size);
}

/// Packed dense elements (see DenseElementsAttr): the type and the elements' raw bits.
struct DenseElementsAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, ArrayRef<char>>;
  DenseElementsAttrStorage(Type type, ArrayRef<char> rawData)
      : type(type), rawData(rawData), elementBytes(getElementBytes(type)) {}
  bool operator==(const KeyTy &key) const {
    ArrayRef<char> other = std::get<1>(key);
    return std::get<0>(key) == type && other.size() == rawData.size() &&
           (rawData.empty() || std::memcmp(other.data(), rawData.data(), rawData.size()) == 0);
  }
  static hash_code hashKey(const KeyTy &key) { return hash_combine(std::get<0>(key), hashPackedBytes(std::get<1>(key))); }
  static DenseElementsAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<DenseElementsAttrStorage>())
        DenseElementsAttrStorage(std::get<0>(key), copyElementBytes(allocator, std::get<1>(key)));
  }
  Type type;
  ArrayRef<char> rawData;
  /// The bytes of one packed element (0 when the element type holds no values).
  size_t elementBytes;

private:
  static size_t getElementBytes(Type type) {
    auto shaped = dyn_cast<ShapedType>(type);
    return shaped ? DenseElementsAttr::getElementStorageBytes(shaped.getElementType()) : 0;
  }
};

struct StridedLayoutAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<int64_t, ArrayRef<int64_t>>;
  StridedLayoutAttrStorage(int64_t offset, ArrayRef<int64_t> strides) : offset(offset), strides(strides) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(offset, strides); }
  static StridedLayoutAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<StridedLayoutAttrStorage>())
        StridedLayoutAttrStorage(std::get<0>(key), allocator.copyInto(std::get<1>(key)));
  }
  int64_t offset;
  ArrayRef<int64_t> strides;
};

/// Most file locations are uniqued by the context's FileLineColLocInterner; the uniquer gets the
/// columns of crowded lines, which the interner's per-line lists have no room for.
struct FileLineColLocStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringAttr, unsigned, unsigned>;
  FileLineColLocStorage(StringAttr filename, unsigned line, unsigned column)
      : filename(filename), line(line), column(column) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(filename, line, column); }
  /// The hash of the column and of the line's group of four in the file, with the line's place
  /// in its group as the low bits: a group's locations land in adjacent slots of the uniquer's
  /// table (one cache line), so that a parser, which creates them line after line, touches a new
  /// place of the table every fourth line only. Larger groups would make the table's linear
  /// probing run through the groups of other keys too often.
  static hash_code hashKey(const KeyTy &key) {
    unsigned line = std::get<1>(key);
    // One mix of the three: the group and the column fill the low 62 bits without overlap.
    uint64_t file = reinterpret_cast<uintptr_t>(std::get<0>(key).getAsOpaquePointer());
    uint64_t group = file * 0x9e3779b97f4a7c15ULL + ((uint64_t(line / 4) << 32) | std::get<2>(key));
    return (size_t(hash_value(group)) & ~size_t(3)) | (line % 4);
  }
  static FileLineColLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FileLineColLocStorage>())
        FileLineColLocStorage(std::get<0>(key), std::get<1>(key), std::get<2>(key));
  }
  StringAttr filename;
  unsigned line, column;
};

struct NameLocStorage : public AttributeStorage {
  using KeyTy = std::tuple<StringAttr, Location>;
  NameLocStorage(StringAttr name, Location child) : name(name), child(child) {}
  bool operator==(const KeyTy &key) const { return std::get<0>(key) == name && std::get<1>(key) == child; }
  static hash_code hashKey(const KeyTy &key) {
    return hash_combine(static_cast<Attribute>(std::get<0>(key)), std::get<1>(key));
  }
  static NameLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<NameLocStorage>()) NameLocStorage(std::get<0>(key), std::get<1>(key));
  }
  StringAttr name;
  Location child;
};

struct CallSiteLocStorage : public AttributeStorage {
  using KeyTy = std::tuple<Location, Location>;
  CallSiteLocStorage(Location callee, Location caller) : callee(callee), caller(caller) {}
  bool operator==(const KeyTy &key) const { return std::get<0>(key) == callee && std::get<1>(key) == caller; }
  static CallSiteLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<CallSiteLocStorage>()) CallSiteLocStorage(std::get<0>(key), std::get<1>(key));
  }
  Location callee, caller;
};

struct FusedLocStorage : public AttributeStorage {
  using KeyTy = std::tuple<ArrayRef<Location>, Attribute>;
  FusedLocStorage(ArrayRef<Location> locations, Attribute metadata) : locations(locations), metadata(metadata) {}
  bool operator==(const KeyTy &key) const { return std::get<0>(key) == locations && std::get<1>(key) == metadata; }
  static FusedLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FusedLocStorage>()) FusedLocStorage(allocator.copyInto(std::get<0>(key)), std::get<1>(key));
  }
  ArrayRef<Location> locations;
  Attribute metadata;
};

} // namespace zuvo::detail

#endif // ZUVO_LIB_IR_ATTRIBUTEDETAIL_H
