#ifndef ZUVO_LIB_IR_INTEGERWORDS_H
#define ZUVO_LIB_IR_INTEGERWORDS_H

// Integer values of any width as 64-bit words, least significant first, with the bits above the
// width cleared: the storage form of IntegerAttr.

#include "zuvo/Support/WRAX.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace zuvo::detail {

inline unsigned getNumWords(unsigned width) { return std::max(1u, (width + 63) / 64); }

/// Clears the bits above `width` in the top word.
inline void clearUnusedBits(SmallVectorImpl<uint64_t> &words, unsigned width) {
  unsigned topBits = width % 64;
  if (topBits != 0) words.back() &= (uint64_t(1) << topBits) - 1;
  if (width == 0) words.back() = 0;
}

/// `value` in two's complement at `width`.
inline SmallVector<uint64_t, 2> wordsFromInt64(int64_t value, unsigned width) {
  SmallVector<uint64_t, 2> words(getNumWords(width), value < 0 ? ~uint64_t(0) : 0);
  words[0] = static_cast<uint64_t>(value);
  clearUnusedBits(words, width);
  return words;
}

/// The value sign-extended from `width` and cut to its low 64 bits.
inline int64_t wordsToInt64(ArrayRef<uint64_t> words, unsigned width) {
  if (words.empty() || width == 0) return 0;
  uint64_t low = words[0];
  if (width < 64) {
    unsigned shift = 64 - width;
    return static_cast<int64_t>(low << shift) >> shift;
  }
  return static_cast<int64_t>(low);
}

/// True when bit `width - 1` is set.
inline bool isNegative(ArrayRef<uint64_t> words, unsigned width) {
  if (width == 0 || words.empty()) return false;
  unsigned bit = width - 1;
  return (words[bit / 64] >> (bit % 64)) & 1;
}

/// The decimal text of the value, read as signed or unsigned.
inline std::string wordsToDecimal(ArrayRef<uint64_t> input, unsigned width, bool isSigned) {
  SmallVector<uint64_t, 4> words(input.begin(), input.end());
  bool negative = isSigned && isNegative(words, width);
  if (negative) {
    // Two's complement negation at the width.
    uint64_t carry = 1;
    for (uint64_t &word : words) {
      word = ~word + carry;
      carry = (carry && word == 0) ? 1 : 0;
    }
    clearUnusedBits(words, width);
  }
  std::string digits;
  auto isZero = [&] { return std::all_of(words.begin(), words.end(), [](uint64_t w) { return w == 0; }); };
  if (isZero()) digits.push_back('0');
  while (!isZero()) {
    // Divide by 10, most significant word first, with 128-bit intermediate values.
    unsigned __int128 remainder = 0;
    for (size_t i = words.size(); i-- > 0;) {
      unsigned __int128 current = (remainder << 64) | words[i];
      words[i] = static_cast<uint64_t>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + static_cast<int>(remainder)));
  }
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

} // namespace zuvo::detail

#endif // ZUVO_LIB_IR_INTEGERWORDS_H
