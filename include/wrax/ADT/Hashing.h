/*
 * Turns keys into size_t hashes through overloads of `hash_value`, which the combining functions
 * call on their parts. Scalars go through one bit mixer, strings through a byte loop, and pairs,
 * tuples and ranges fold the hashes of their elements into a running seed. A type joins in by
 * declaring `hash_value` in its own namespace, where argument-dependent lookup finds it.
 */
#ifndef WRAX_ADT_HASHING_H
#define WRAX_ADT_HASHING_H

#include "wrax/ADT/ArrayRef.h"
#include "wrax/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wrax {

/// A computed hash value. It is opaque: hash values are only combined and compared.
class hash_code {
public:
  constexpr hash_code() = default;
  // The implicit conversions in both directions let the functions below return raw integers and
  // let standard containers use the result directly.
  constexpr hash_code(size_t value) : value(value) {}
  constexpr operator size_t() const { return value; }

private:
  size_t value = 0;
};

namespace hashing_detail {
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;

/// Mixes a 64-bit value so that nearby inputs spread over the whole range.
constexpr uint64_t mix(uint64_t x) {
  // Each step can be undone on 64 bits (a xor with its own shift, a multiplication by an odd
  // number), so two different inputs never give the same output. Zero maps to zero.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Only `value` is mixed before it meets the seed. The two play different roles, so swapping them,
// or the order of successive values, generally changes the result.
constexpr uint64_t combine(uint64_t seed, uint64_t value) {
  uint64_t a = (mix(value) ^ seed) * kMul;
  a ^= (a >> 47);
  uint64_t b = (seed ^ a) * kMul;
  b ^= (b >> 47);
  return b * kMul;
}

/// FNV-1a over bytes, then mixed.
inline uint64_t hashBytes(const void *data, size_t length) {
  const unsigned char *bytes = static_cast<const unsigned char *>(data);
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < length; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ULL;
  }
  // With length 0 the loop does not run and `data` is not read, so an empty string may have a null
  // pointer.
  return mix(h ^ length);
}
} // namespace hashing_detail

inline hash_code hash_bytes(const void *data, size_t length) { return hashing_detail::hashBytes(data, length); }

template <typename T>
std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, hash_code> hash_value(T value) {
  // The cast sign-extends, so equal numbers of different integer types hash alike: int -1 and
  // int64_t -1 agree.
  return hashing_detail::mix(static_cast<uint64_t>(value));
}
// Hashes the address, not what it points to. This also catches `const char *`, so equal C strings
// at different addresses differ; wrap them in StringRef to hash the text.
template <typename T> hash_code hash_value(const T *ptr) {
  return hashing_detail::mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)));
}
// Passes a finished hash through unchanged, so stored hashes can be given to `hash_combine`.
inline hash_code hash_value(hash_code code) { return code; }
inline hash_code hash_value(StringRef str) { return hash_bytes(str.data(), str.size()); }
inline hash_code hash_value(const std::string &str) { return hash_bytes(str.data(), str.size()); }
// Hashes the bit pattern, so 0.0 and -0.0 get different hashes although they compare equal.
inline hash_code hash_value(float value) { uint32_t bits; std::memcpy(&bits, &value, 4); return hash_value(bits); }
inline hash_code hash_value(double value) { uint64_t bits; std::memcpy(&bits, &value, 8); return hash_value(bits); }

// Declared before `hash_combine` because its call to `hash_value` sees only earlier declarations
// and those found through the argument's namespaces, and std does not lead here. Nested pairs and
// tuples depend on this.
template <typename T, typename U> hash_code hash_value(const std::pair<T, U> &pair);
template <typename... Ts> hash_code hash_value(const std::tuple<Ts...> &tuple);
template <typename T> hash_code hash_value(ArrayRef<T> values);

/// Combines the hashes of all arguments, in order.
template <typename... Ts> hash_code hash_combine(const Ts &...values) {
  // The fold runs left to right and each result seeds the next step; with no arguments the seed
  // itself is returned.
  uint64_t seed = 0x84222325cbf29ce4ULL;
  ((seed = hashing_detail::combine(seed, static_cast<size_t>(hash_value(values)))), ...);
  return seed;
}

/// Combines the hashes of every element of [first, last), in order.
template <typename It> hash_code hash_combine_range(It first, It last) {
  uint64_t seed = 0x3c6ef372fe94f82bULL;
  size_t count = 0;
  for (; first != last; ++first, ++count)
    seed = hashing_detail::combine(seed, static_cast<size_t>(hash_value(*first)));
  // Folding in the count makes the length part of the hash; an empty range still goes through one
  // `combine` with 0.
  return hashing_detail::combine(seed, count);
}
template <typename Range> hash_code hash_combine_range(const Range &range) {
  return hash_combine_range(std::begin(range), std::end(range));
}

template <typename T, typename U> hash_code hash_value(const std::pair<T, U> &pair) {
  return hash_combine(pair.first, pair.second);
}
template <typename... Ts> hash_code hash_value(const std::tuple<Ts...> &tuple) {
  return std::apply([](const auto &...v) { return hash_combine(v...); }, tuple);
}
template <typename T> hash_code hash_value(ArrayRef<T> values) { return hash_combine_range(values.begin(), values.end()); }

/// A `std::hash`-style functor over `hash_value`, for unordered containers.
template <typename T> struct HashAdapter {
  size_t operator()(const T &value) const { return hash_value(value); }
};

} // namespace wrax

#endif // WRAX_ADT_HASHING_H
