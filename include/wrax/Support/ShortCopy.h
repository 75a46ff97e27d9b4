#ifndef WRAX_SUPPORT_SHORTCOPY_H
#define WRAX_SUPPORT_SHORTCOPY_H

#include <cstddef>
#include <cstring>

namespace wrax {

/// Copies `n` bytes, at most 16, from `in` to `out` without a call: most runs of bytes that
/// writers and tables copy are a few bytes long. Two overlapping fixed-size copies cover every
/// length in a range, so that no copy has a variable length.
inline void copyShort(void *out, const void *in, size_t n) {
  auto *to = static_cast<unsigned char *>(out);
  const auto *from = static_cast<const unsigned char *>(in);
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

} // namespace wrax

#endif // WRAX_SUPPORT_SHORTCOPY_H
