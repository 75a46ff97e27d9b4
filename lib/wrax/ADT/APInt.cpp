/*
 * Implements integer arithmetic at a chosen bit width, with the value held as one inline word or
 * as a heap array of 64-bit words, least significant first. The free helpers at the top do the raw
 * carry, product and quotient work; arithmetic members match operand widths through matchWidth,
 * run a helper or a plain operator, then clear the bits above BitWidth. Those unused top bits must
 * stay zero, since comparisons, counts, division and hashing read whole words. Division funnels
 * into udivrem, parsing runs splitNumber then parseMagnitude, and the saturating forms wrap the
 * overflow-reporting ones.
 */
#include "wrax/ADT/APInt.h"

#include "wrax/ADT/SmallVector.h"
#include "wrax/Support/raw_ostream.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace wrax;

namespace {

using Word = APInt::WordType;
constexpr unsigned kWordBits = APInt::APINT_BITS_PER_WORD;

// Returns uninitialised words that the caller must fill; the APInt that stores the pointer owns it
// and releases it with delete[].
uint64_t *allocateWords(unsigned numWords) { return new uint64_t[numWords]; }

/// dst += rhs (n words each) plus an incoming carry; returns the outgoing carry.
Word addWords(Word *dst, const Word *rhs, Word carry, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    Word lhs = dst[i];
    Word sum = lhs + rhs[i] + carry;
    // With a carry coming in, sum == lhs also means a wrap: lhs = 5, rhs = 2^64 - 1 and carry 1
    // give sum 5 and a carry out. Without one, only sum < lhs does.
    carry = carry ? sum <= lhs : sum < lhs;
    dst[i] = sum;
  }
  return carry;
}

/// dst -= rhs (n words each) minus an incoming borrow; returns the outgoing borrow.
Word subtractWords(Word *dst, const Word *rhs, Word borrow, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    Word lhs = dst[i];
    Word difference = lhs - rhs[i] - borrow;
    // The borrow is worked out before dst[i] is written, so dst and rhs may be the same array, as
    // in x -= x. With a borrow coming in, equal words borrow again: 5 - 5 - 1 wraps to 2^64 - 1.
    borrow = borrow ? rhs[i] >= lhs : rhs[i] > lhs;
    dst[i] = difference;
  }
  return borrow;
}

/// The full 128-bit product of two words as (low, high), from 32-bit halves.
std::pair<Word, Word> multiplyWords(Word a, Word b) {
  Word aLow = a & 0xffffffffu, aHigh = a >> 32;
  Word bLow = b & 0xffffffffu, bHigh = b >> 32;
  Word lowLow = aLow * bLow;
  Word lowHigh = aLow * bHigh;
  Word highLow = aHigh * bLow;
  Word highHigh = aHigh * bHigh;
  // Adds up the three parts that land on bits 32 to 63. Each is below 2^32, so the sum cannot
  // overflow a word, and whatever exceeds 32 bits moves into `high` through middle >> 32.
  Word middle = (lowLow >> 32) + (lowHigh & 0xffffffffu) + (highLow & 0xffffffffu);
  Word low = (lowLow & 0xffffffffu) | (middle << 32);
  Word high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return {low, high};
}

/// dst[0, n) = (lhs * rhs) mod 2^(64n); lhs and rhs have n words; dst must not alias them.
void multiplyTruncated(Word *dst, const Word *lhs, const Word *rhs, unsigned n) {
  std::fill(dst, dst + n, 0);
  for (unsigned i = 0; i < n; ++i) {
    // A zero word adds nothing to the result, so its whole row is skipped.
    if (lhs[i] == 0) continue;
    Word carry = 0;
    // Stops at word n - 1, which drops everything from 2^(64n) upward; this is what makes the
    // product truncated.
    for (unsigned j = 0; i + j < n; ++j) {
      auto [low, high] = multiplyWords(lhs[i], rhs[j]);
      low += carry;
      // The two increments of `high` cannot wrap: word * word + carry + dst word is at most (2^64
      // - 1)^2 + 2 * (2^64 - 1) = 2^128 - 1, which still fits in (low, high).
      high += low < carry;
      Word sum = dst[i + j] + low;
      high += sum < low;
      dst[i + j] = sum;
      carry = high;
    }
  }
}

/// dst (n words) *= factor; returns the word carried out of the top.
Word multiplyByWord(Word *dst, Word factor, unsigned n) {
  Word carry = 0;
  for (unsigned i = 0; i < n; ++i) {
    auto [low, high] = multiplyWords(dst[i], factor);
    low += carry;
    high += low < carry;
    dst[i] = low;
    carry = high;
  }
  return carry;
}

/// dst (n words) /= divisor, for a divisor below 2^32; returns the remainder.
Word divideByHalfWord(Word *dst, Word divisor, unsigned n) {
  Word remainder = 0;
  // Runs from the top word down, as in schoolbook division, with each remainder carried into the
  // half word below it.
  for (unsigned i = n; i-- > 0;) {
    // The remainder is below the divisor, hence below 2^32, so it fits in the upper half and the
    // quotient of this step fits in 32 bits. A divisor of 2^32 or more would break both.
    Word high = (remainder << 32) | (dst[i] >> 32);
    Word highQuotient = high / divisor;
    remainder = high % divisor;
    Word low = (remainder << 32) | (dst[i] & 0xffffffffu);
    Word lowQuotient = low / divisor;
    remainder = low % divisor;
    dst[i] = (highQuotient << 32) | lowQuotient;
  }
  return remainder;
}

/// Long division on 32-bit digits (the classic normalise-estimate-correct scheme). `u` has m
/// digits, `v` has n >= 2 digits with a non-zero top digit, m >= n. Writes m - n + 1 quotient
/// digits and n remainder digits.
void divideDigits(const uint32_t *u, const uint32_t *v, uint32_t *q, uint32_t *r, unsigned m, unsigned n) {
  constexpr uint64_t base = uint64_t(1) << 32;
  // Normalises so that the divisor's top digit has its highest bit set, which keeps the quotient
  // estimates below close. A top digit of 1 gives shift 31. Scaling both operands equally leaves
  // the quotient unchanged and scales only the remainder.
  unsigned shift = unsigned(std::countl_zero(v[n - 1]));
  SmallVector<uint32_t, 16> vn(n), un(m + 1);
  // Gives the bits of a digit that a left shift by `shift` pushes into the next higher digit.
  auto spill = [shift](uint32_t digit) -> uint32_t {
    return shift == 0 ? 0 : uint32_t(uint64_t(digit) >> (32 - shift));
  };
  for (unsigned i = n - 1; i > 0; --i) vn[i] = (v[i] << shift) | spill(v[i - 1]);
  vn[0] = v[0] << shift;
  // The dividend gets one extra digit for the bits shifted out of its top, which is why `un` has m
  // + 1 entries.
  un[m] = spill(u[m - 1]);
  for (unsigned i = m - 1; i > 0; --i) un[i] = (u[i] << shift) | spill(u[i - 1]);
  un[0] = u[0] << shift;

  // Produces one quotient digit per pass, highest first. At the start of a pass un[j, j + n] is
  // less than the divisor times 2^32, so the true digit fits in 32 bits.
  for (unsigned j = m - n + 1; j-- > 0;) {
    uint64_t numerator = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    // Estimates the digit from the top two remaining digits and the divisor's top digit alone. The
    // estimate is never too small.
    uint64_t qhat = numerator / vn[n - 1];
    uint64_t rhat = numerator % vn[n - 1];
    // Checks the estimate against the divisor's second digit and lowers it while it is provably
    // too large, leaving it at most one too high. Reading vn[n - 2] is why the divisor needs at
    // least two digits.
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      // Past this point rhat << 32 would overflow, and the test could not succeed any more anyway.
      if (rhat >= base) break;
    }
    // Multiply and subtract qhat * vn from un[j, j + n].
    int64_t borrow = 0;
    for (unsigned i = 0; i < n; ++i) {
      uint64_t product = qhat * vn[i];
      // Worked in signed 64-bit so that a digit that goes below zero shows up as a negative t. The
      // shift t >> 32 then yields the -1 that adds one to the next borrow.
      int64_t t = int64_t(un[i + j]) - borrow - int64_t(product & 0xffffffffu);
      un[i + j] = uint32_t(t);
      borrow = int64_t(product >> 32) - (t >> 32);
    }
    int64_t t = int64_t(un[j + n]) - borrow;
    un[j + n] = uint32_t(t);
    q[j] = uint32_t(qhat);
    // A negative top digit means that more than the available value was subtracted.
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --q[j];
      uint64_t carry = 0;
      for (unsigned i = 0; i < n; ++i) {
        uint64_t sum = uint64_t(un[i + j]) + vn[i] + carry;
        un[i + j] = uint32_t(sum);
        carry = sum >> 32;
      }
      // The carry out of this digit is dropped on purpose: it cancels the borrow that made t
      // negative.
      un[j + n] = uint32_t(un[j + n] + carry);
    }
  }
  // Undoes the normalising shift, since the remainder was scaled along with the operands. The low
  // n digits of `un` hold it at this point.
  for (unsigned i = 0; i + 1 < n; ++i)
    r[i] = (un[i] >> shift) | (shift == 0 ? 0 : uint32_t(uint64_t(un[i + 1]) << (32 - shift)));
  r[n - 1] = un[n - 1] >> shift;
}

/// Unsigned division of `lhs` by a non-zero `rhs` of the same width, word arrays of `numWords`.
void divideWords(const Word *lhs, const Word *rhs, unsigned numWords, Word *quotient, Word *remainder) {
  // Counts the 32-bit digits up to the highest non-zero one, so that leading zeros do not reach
  // divideDigits, which needs a non-zero top digit. A zero value counts 0 digits.
  auto digitCount = [numWords](const Word *words) {
    unsigned count = numWords * 2;
    while (count > 0 && uint32_t(words[(count - 1) / 2] >> (32 * ((count - 1) % 2))) == 0) --count;
    return count;
  };
  unsigned m = digitCount(lhs), n = digitCount(rhs);
  // All four buffers have full width, and q and r start at zero, so digits that the chosen branch
  // leaves unwritten read as zero when they are packed back into words.
  SmallVector<uint32_t, 16> u(numWords * 2), v(numWords * 2), q(numWords * 2, 0), r(numWords * 2, 0);
  for (unsigned i = 0; i < numWords; ++i) {
    u[2 * i] = uint32_t(lhs[i]);
    u[2 * i + 1] = uint32_t(lhs[i] >> 32);
    v[2 * i] = uint32_t(rhs[i]);
    v[2 * i + 1] = uint32_t(rhs[i] >> 32);
  }
  if (m < n) {
    // Divisor larger than dividend.
    std::copy(u.begin(), u.end(), r.begin());
  } else if (n == 1) {
    // A one-digit divisor needs no estimate: each step divides a 64-bit number directly. It must
    // be handled here because divideDigits needs two digits.
    uint64_t rest = 0;
    for (unsigned j = m; j-- > 0;) {
      uint64_t numerator = (rest << 32) | u[j];
      q[j] = uint32_t(numerator / v[0]);
      rest = numerator % v[0];
    }
    r[0] = uint32_t(rest);
  } else {
    divideDigits(u.data(), v.data(), q.data(), r.data(), m, n);
  }
  for (unsigned i = 0; i < numWords; ++i) {
    // Either output may be null when the caller does not want it. Results are written only now,
    // after both inputs have been copied into digits.
    if (quotient) quotient[i] = Word(q[2 * i]) | (Word(q[2 * i + 1]) << 32);
    if (remainder) remainder[i] = Word(r[2 * i]) | (Word(r[2 * i + 1]) << 32);
  }
}

// Maps letters of either case to 10 to 35 and gives -1 for other characters. It does not check the
// radix; splitNumber does that.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// These are the radixes for which parseMagnitude and toString have chunk sizes and digit widths;
// adding one means extending those tables as well.
bool isSupportedRadix(unsigned radix) {
  return radix == 2 || radix == 8 || radix == 10 || radix == 16 || radix == 36;
}

/// The magnitude of `digits` (all valid digits of `radix`) in an integer wide enough to hold it.
APInt parseMagnitude(StringRef digits, unsigned radix) {
  unsigned bitsPerDigit = radix == 2 ? 1 : radix == 8 ? 3 : radix == 36 ? 6 : 4; // at least log2(radix)
  // Reserves enough bits for the largest text of this length, plus one. "255" in radix 10 gets 3 *
  // 4 + 1 = 13 bits, so the multiplications below cannot overflow.
  unsigned width = unsigned(digits.size()) * bitsPerDigit + 1;
  unsigned numWords = APInt::getNumWords(width);
  SmallVector<Word, 4> words(numWords, 0);
  // Take as many digits at a time as keep the chunk's scale below 2^32.
  unsigned perChunk = radix == 2 ? 31 : radix == 8 ? 10 : radix == 10 ? 9 : radix == 16 ? 7 : 6;
  for (size_t pos = 0; pos < digits.size(); pos += perChunk) {
    StringRef chunk = digits.substr(pos, perChunk);
    Word scale = 1, value = 0;
    for (char c : chunk) {
      // The scale follows the real chunk length, so a short last chunk works too. "1234567890" in
      // radix 10 becomes 123456789, which is then multiplied by 10 and has 0 added.
      scale *= radix;
      value = value * radix + Word(digitValue(c));
    }
    multiplyByWord(words.data(), scale, numWords);
    Word addend[1] = {value};
    Word carry = addWords(words.data(), addend, 0, 1);
    // Carries the overflow of the lowest word upward: a word that becomes zero after the increment
    // was all ones and passes the carry on.
    for (unsigned i = 1; carry && i < numWords; ++i) carry = ++words[i] == 0;
  }
  return APInt(width, ArrayRef<uint64_t>(words.data(), words.size()));
}

/// Splits `str` into its sign and digits; false when the text is not a number in `radix`.
bool splitNumber(StringRef str, unsigned radix, bool &negative, StringRef &digits) {
  negative = false;
  if (!isSupportedRadix(radix)) return false;
  // At most one sign is taken. A lone "-" fails the empty check, and "+-5" fails because '-' is
  // not a digit.
  if (str.consume_front("-")) negative = true;
  else str.consume_front("+");
  if (str.empty()) return false;
  for (char c : str) {
    int digit = digitValue(c);
    if (digit < 0 || digit >= int(radix)) return false;
  }
  digits = str;
  return true;
}

} // namespace

// --- Construction and assignment -----------------------------------------------------------------

void APInt::initSlowCase(uint64_t val, bool isSigned) {
  // Used when the value needs a word array. It overwrites U.pVal without releasing it, so a buffer
  // already held must be deleted first.
  U.pVal = allocateWords(getNumWords());
  // Sign extends into the higher words: -1 as a signed 64-bit input fills them with ones, while
  // the same bits taken as unsigned leave them zero.
  Word fill = isSigned && static_cast<int64_t>(val) < 0 ? WORDTYPE_MAX : 0;
  U.pVal[0] = val;
  std::fill(U.pVal + 1, U.pVal + getNumWords(), fill);
  clearUnusedBits();
}

void APInt::initSlowCase(const APInt &that) {
  // BitWidth must already equal that.BitWidth, because it sets both the allocation and the number
  // of words copied.
  U.pVal = allocateWords(getNumWords());
  std::memcpy(U.pVal, that.U.pVal, getNumWords() * APINT_WORD_SIZE);
}

void APInt::initFromArray(ArrayRef<uint64_t> bigVal) {
  if (isSingleWord()) {
    U.VAL = bigVal.empty() ? 0 : bigVal[0];
  } else {
    U.pVal = allocateWords(getNumWords());
    // Input words beyond the width are ignored, and when there are too few the missing high words
    // stay zero.
    unsigned copied = std::min<unsigned>(unsigned(bigVal.size()), getNumWords());
    std::fill(U.pVal, U.pVal + getNumWords(), 0);
    if (copied) std::memcpy(U.pVal, bigVal.data(), copied * APINT_WORD_SIZE);
  }
  // The top input word may carry bits above BitWidth; they are cut here for both storage forms.
  clearUnusedBits();
}

APInt::APInt(unsigned numBits, ArrayRef<uint64_t> bigVal) : BitWidth(numBits) { initFromArray(bigVal); }

APInt::APInt(unsigned numBits, unsigned numWords, const uint64_t bigVal[]) : BitWidth(numBits) {
  initFromArray(ArrayRef<uint64_t>(bigVal, numWords));
}

APInt::APInt(unsigned numBits, StringRef str, uint8_t radix) : BitWidth(numBits) {
  // Puts the object into a valid zero state before parsing, so that the early return for bad text
  // leaves a usable value and the final move assignment has a proper target.
  U.VAL = 0;
  if (!isSingleWord()) {
    U.pVal = allocateWords(getNumWords());
    std::fill(U.pVal, U.pVal + getNumWords(), 0);
  }
  bool negative;
  StringRef digits;
  if (!splitNumber(str, radix, negative, digits)) {
    assert(false && "APInt text is not a number in the given radix");
    return;
  }
  // Digits that do not fit are dropped modulo 2^numBits: "300" at 8 bits becomes 44. Use
  // fromString when this must be reported instead.
  APInt magnitude = parseMagnitude(digits, radix).zextOrTrunc(numBits);
  if (negative) magnitude.negate();
  *this = std::move(magnitude);
}

std::optional<APInt> APInt::fromString(unsigned numBits, StringRef str, uint8_t radix) {
  bool negative;
  StringRef digits;
  if (!splitNumber(str, radix, negative, digits)) return std::nullopt;
  APInt magnitude = parseMagnitude(digits, radix);
  if (!negative) {
    // Non-negative text may use the full unsigned range, so at 8 bits "255" is accepted and "256"
    // is not.
    if (magnitude.getActiveBits() > numBits) return std::nullopt;
    return magnitude.zextOrTrunc(numBits);
  }
  // -magnitude must be at least -2^(numBits-1): magnitude <= 2^(numBits-1).
  if (magnitude.isZero()) return APInt::getZero(numBits);
  if (numBits == 0) return std::nullopt;
  // The limit is built at the wider of the two widths so that neither number loses bits in the
  // comparison. At 8 bits the limit is 128: "-128" passes and "-129" is rejected.
  APInt limit = APInt::getOneBitSet(std::max(magnitude.getBitWidth(), numBits), numBits - 1);
  if (magnitude.zextOrTrunc(limit.getBitWidth()).ugt(limit)) return std::nullopt;
  APInt result = magnitude.zextOrTrunc(numBits);
  result.negate();
  return result;
}

void APInt::assignSlowCase(const APInt &rhs) {
  if (this == &rhs) return;
  // An equal word count lets the buffer be reused even when the widths differ, as with 100 and 128
  // bits, which both take two words.
  if (getNumWords() == rhs.getNumWords() && !isSingleWord()) {
    std::memcpy(U.pVal, rhs.getRawData(), getNumWords() * APINT_WORD_SIZE);
    BitWidth = rhs.BitWidth;
    return;
  }
  // Must come before BitWidth changes, because the old width tells whether U holds a pointer to
  // release.
  if (needsCleanup()) delete[] U.pVal;
  BitWidth = rhs.BitWidth;
  if (isSingleWord()) U.VAL = rhs.U.VAL;
  else initSlowCase(rhs);
}

APInt APInt::getSplat(unsigned newLen, const APInt &value) {
  APInt result = getZero(newLen);
  unsigned step = value.getBitWidth();
  if (step == 0) return result;
  for (unsigned pos = 0; pos < newLen; pos += step) {
    // The last copy is cut to the room left: a 4-bit 0101 splatted to 10 bits is placed at 0, 4
    // and 8, with only its low two bits at 8, giving 0101010101.
    unsigned take = std::min(step, newLen - pos);
    result.insertBits(value.trunc(take), pos);
  }
  return result;
}

// Returns `rhs` itself when the widths agree, otherwise a converted copy in `scratch`. The caller
// owns `scratch` and must keep it alive as long as it uses the reference. With asserts disabled, a
// mismatch continues with the right operand extended or cut to this width.
const APInt &APInt::matchWidth(const APInt &rhs, APInt &scratch) const {
  if (rhs.BitWidth == BitWidth) return rhs;
  assert(false && "APInt operands have different widths");
  scratch = rhs.zextOrTrunc(BitWidth);
  return scratch;
}

// --- Comparisons and counts ----------------------------------------------------------------------

bool APInt::equalSlowCase(const APInt &rhs) const {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  // Comparing raw memory works only because the unused bits of the top word are zero on both
  // sides.
  return std::memcmp(getRawData(), other.getRawData(), getNumWords() * APINT_WORD_SIZE) == 0;
}

bool APInt::isSameValue(const APInt &a, const APInt &b) {
  if (a.getBitWidth() == b.getBitWidth()) return a == b;
  // The narrower value is zero extended, so the comparison is of unsigned values: 4-bit 1111
  // equals 8-bit 15, not 8-bit -1.
  if (a.getBitWidth() > b.getBitWidth()) return a == b.zext(a.getBitWidth());
  return a.zext(b.getBitWidth()) == b;
}

// No bit may be set here that is clear in `rhs`: 0101 is a subset of 1101, since 0101 & 0010 is
// zero.
bool APInt::isSubsetOf(const APInt &rhs) const { return (*this & ~rhs).isZero(); }

bool APInt::intersects(const APInt &rhs) const { return !(*this & rhs).isZero(); }

int APInt::compare(const APInt &rhs) const {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) return U.VAL < other.U.VAL ? -1 : U.VAL > other.U.VAL;
  // Starts at the most significant word, where the first difference decides the order.
  for (unsigned i = getNumWords(); i-- > 0;) {
    if (U.pVal[i] != other.U.pVal[i]) return U.pVal[i] < other.U.pVal[i] ? -1 : 1;
  }
  return 0;
}

int APInt::compareSigned(const APInt &rhs) const {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) {
    int64_t lhsValue = getSExtValue(), rhsValue = other.getSExtValue();
    return lhsValue < rhsValue ? -1 : lhsValue > rhsValue;
  }
  // With different signs the bit patterns order the wrong way round, as -1 is all ones, so the
  // sign alone decides.
  bool lhsNegative = isNegative(), rhsNegative = other.isNegative();
  if (lhsNegative != rhsNegative) return lhsNegative ? -1 : 1;
  // Same sign: the unsigned order of the bit patterns is the signed order.
  return compare(other);
}

unsigned APInt::countl_zeroSlowCase() const {
  unsigned count = 0;
  for (unsigned i = getNumWords(); i-- > 0;) {
    Word word = U.pVal[i];
    if (word == 0) {
      count += kWordBits;
    } else {
      count += unsigned(std::countl_zero(word));
      break;
    }
  }
  // The padding above BitWidth is zero and was counted as well. The value 1 at 70 bits counts 64 +
  // 63 = 127 zeros, less 58 unused bits, which leaves 69.
  unsigned unusedBits = getNumWords() * kWordBits - BitWidth;
  return count - unusedBits;
}

unsigned APInt::countLeadingOnesSlowCase() const {
  unsigned topBits = BitWidth % kWordBits;
  unsigned shift = topBits ? kWordBits - topBits : 0;
  int i = int(getNumWords()) - 1;
  // Moves the used bits of the top word to its upper end first; otherwise the zero padding would
  // stop the count at once.
  unsigned count = unsigned(std::countl_one(U.pVal[i] << shift));
  // Lower words count only when every used bit of the top word is one.
  if (count == (topBits ? topBits : kWordBits)) {
    for (--i; i >= 0; --i) {
      if (U.pVal[i] == WORDTYPE_MAX) {
        count += kWordBits;
      } else {
        count += unsigned(std::countl_one(U.pVal[i]));
        break;
      }
    }
  }
  return count;
}

unsigned APInt::countTrailingZerosSlowCase() const {
  unsigned count = 0;
  unsigned i = 0;
  for (; i < getNumWords() && U.pVal[i] == 0; ++i) count += kWordBits;
  if (i < getNumWords()) count += unsigned(std::countr_zero(U.pVal[i]));
  // A zero value counts its padding too, 128 for a width of 70, so the result is capped at the
  // width.
  return std::min(count, BitWidth);
}

unsigned APInt::countTrailingOnesSlowCase() const {
  unsigned count = 0;
  unsigned i = 0;
  for (; i < getNumWords() && U.pVal[i] == WORDTYPE_MAX; ++i) count += kWordBits;
  if (i < getNumWords()) count += unsigned(std::countr_one(U.pVal[i]));
  return std::min(count, BitWidth);
}

unsigned APInt::popcountSlowCase() const {
  unsigned count = 0;
  for (unsigned i = 0; i < getNumWords(); ++i) count += unsigned(std::popcount(U.pVal[i]));
  return count;
}

// Counts the bits needed for value - 1: 8 gives 7, hence 3, and 9 gives 8, hence 4. For zero the
// decrement wraps to all ones, so the result is BitWidth.
unsigned APInt::ceilLogBase2() const {
  APInt minusOne(*this);
  --minusOne;
  return minusOne.getActiveBits();
}

// --- Bits ----------------------------------------------------------------------------------------

void APInt::flipAllBitsSlowCase() {
  for (unsigned i = 0; i < getNumWords(); ++i) U.pVal[i] ^= WORDTYPE_MAX;
  // Flipping turned the zero padding into ones, so it has to be cleared again.
  clearUnusedBits();
}

APInt &APInt::bitwiseSlowCase(const APInt &rhs, BitwiseOp op) {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) {
    // Reached only after a width mismatch.
    Word value = other.U.VAL;
    U.VAL = op == BitwiseOp::And ? U.VAL & value : op == BitwiseOp::Or ? U.VAL | value : U.VAL ^ value;
    return clearUnusedBits();
  }
  const Word *words = other.U.pVal;
  for (unsigned i = 0; i < getNumWords(); ++i) {
    switch (op) {
    case BitwiseOp::And: U.pVal[i] &= words[i]; break;
    case BitwiseOp::Or: U.pVal[i] |= words[i]; break;
    case BitwiseOp::Xor: U.pVal[i] ^= words[i]; break;
    }
  }
  // Needs no clearing: and, or and xor of two words with zero padding leave the padding zero.
  return *this;
}

void APInt::setBits(unsigned loBit, unsigned hiBit) {
  assert(loBit <= hiBit && hiBit <= BitWidth && "bit range out of bounds");
  hiBit = std::min(hiBit, BitWidth);
  if (loBit >= hiBit) return;
  if (isSingleWord()) {
    // The range holds 1 to 64 bits here, so the shift stays between 0 and 63. An empty range would
    // shift by the full word size, which is undefined; the return above rules it out.
    Word mask = WORDTYPE_MAX >> (kWordBits - (hiBit - loBit));
    U.VAL |= mask << loBit;
    return;
  }
  unsigned loWord = whichWord(loBit), hiWord = whichWord(hiBit - 1);
  // Only the first and last word get partial masks. For bits 60 to 70, word 0 gets bits 60 to 63
  // and word 1 gets bits 0 to 5.
  for (unsigned i = loWord; i <= hiWord; ++i) {
    unsigned from = i == loWord ? whichBit(loBit) : 0;
    unsigned to = i == hiWord ? whichBit(hiBit - 1) + 1 : kWordBits;
    Word mask = (WORDTYPE_MAX >> (kWordBits - (to - from))) << from;
    U.pVal[i] |= mask;
  }
}

void APInt::clearLowBits(unsigned loBits) {
  assert(loBits <= BitWidth && "more bits than the width");
  *this &= ~getLowBitsSet(BitWidth, loBits);
}

void APInt::clearHighBits(unsigned hiBits) {
  assert(hiBits <= BitWidth && "more bits than the width");
  *this &= ~getHighBitsSet(BitWidth, hiBits);
}

void APInt::insertBits(const APInt &subBits, unsigned bitPosition) {
  unsigned subWidth = subBits.getBitWidth();
  assert(bitPosition + subWidth <= BitWidth && "inserted bits out of range");
  if (subWidth == 0 || bitPosition + subWidth > BitWidth) return;
  // The target range is cleared before the new bits are or-ed in; otherwise old ones would show
  // through the new zeros.
  APInt mask = getBitsSet(BitWidth, bitPosition, bitPosition + subWidth);
  *this &= ~mask;
  *this |= subBits.zext(BitWidth).shl(bitPosition);
}

APInt APInt::extractBits(unsigned numBits, unsigned bitPosition) const {
  assert(bitPosition + numBits <= BitWidth && "extracted bits out of range");
  // A start at or past the width yields zero, and a range that runs over the top reads zeros
  // there.
  if (bitPosition >= BitWidth) return getZero(numBits);
  return lshr(bitPosition).zextOrTrunc(numBits);
}

uint64_t APInt::extractBitsAsZExtValue(unsigned numBits, unsigned bitPosition) const {
  assert(numBits <= 64 && "more than 64 bits");
  return extractBits(numBits, bitPosition).getZExtValue();
}

APInt APInt::getHiBits(unsigned numBits) const { return lshr(BitWidth - std::min(numBits, BitWidth)); }

APInt APInt::getLoBits(unsigned numBits) const { return *this & getLowBitsSet(BitWidth, numBits); }

APInt APInt::concat(const APInt &newLSB) const {
  unsigned width = BitWidth + newLSB.getBitWidth();
  // This value becomes the high part: 4-bit 1010 with a `newLSB` of 0011 gives 10100011.
  return zext(width).shl(newLSB.getBitWidth()) | newLSB.zext(width);
}

// --- Width changes -------------------------------------------------------------------------------

APInt APInt::trunc(unsigned width) const {
  assert(width <= BitWidth && "truncation to a wider width");
  if (width >= BitWidth) return *this;
  // Copies only the words that the new width needs; the constructor clears the excess bits of the
  // last one.
  return APInt(width, ArrayRef<uint64_t>(getRawData(), getNumWords(width)));
}

APInt APInt::zext(unsigned width) const {
  assert(width >= BitWidth && "zero extension to a narrower width");
  if (width <= BitWidth) return trunc(width);
  return APInt(width, ArrayRef<uint64_t>(getRawData(), getNumWords()));
}

APInt APInt::sext(unsigned width) const {
  assert(width >= BitWidth && "sign extension to a narrower width");
  if (width <= BitWidth) return trunc(width);
  APInt result = zext(width);
  // zext left the new bits zero, so a negative value only needs ones from the old width up.
  if (isNegative()) result.setBits(BitWidth, width);
  return result;
}

APInt APInt::truncUSat(unsigned width) const {
  if (isIntN(width)) return trunc(width);
  return getMaxValue(width);
}

// A value that does not fit becomes the nearest signed bound: 200 in 16 bits cut to 8 gives 127,
// and -200 gives -128.
APInt APInt::truncSSat(unsigned width) const {
  if (isSignedIntN(width)) return trunc(width);
  return isNegative() ? getSignedMinValue(width) : getSignedMaxValue(width);
}

// --- Arithmetic ----------------------------------------------------------------------------------

APInt &APInt::addWord(uint64_t rhs) {
  // Reads U.pVal directly, so it must be called only on values stored as a word array; subWord has
  // the same condition.
  Word *words = U.pVal;
  Word old = words[0];
  words[0] += rhs;
  bool carry = words[0] < old;
  for (unsigned i = 1; carry && i < getNumWords(); ++i) carry = ++words[i] == 0;
  return clearUnusedBits();
}

APInt &APInt::subWord(uint64_t rhs) {
  Word *words = U.pVal;
  bool borrow = words[0] < rhs;
  words[0] -= rhs;
  // The post-decrement tests the old word: a zero wraps to all ones and keeps borrowing from the
  // next one.
  for (unsigned i = 1; borrow && i < getNumWords(); ++i) borrow = words[i]-- == 0;
  return clearUnusedBits();
}

APInt &APInt::operator+=(const APInt &rhs) {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) {
    U.VAL += other.U.VAL;
    return clearUnusedBits();
  }
  addWords(U.pVal, other.U.pVal, 0, getNumWords());
  return clearUnusedBits();
}

APInt &APInt::operator-=(const APInt &rhs) {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) {
    U.VAL -= other.U.VAL;
    return clearUnusedBits();
  }
  subtractWords(U.pVal, other.U.pVal, 0, getNumWords());
  return clearUnusedBits();
}

APInt &APInt::operator*=(const APInt &rhs) {
  APInt scratch;
  const APInt &other = matchWidth(rhs, scratch);
  if (isSingleWord()) {
    U.VAL *= other.U.VAL;
    return clearUnusedBits();
  }
  // The product goes into a separate buffer because multiplyTruncated clears its destination first
  // and may not alias its inputs.
  SmallVector<Word, 8> product(getNumWords());
  multiplyTruncated(product.data(), U.pVal, other.U.pVal, getNumWords());
  std::copy(product.begin(), product.end(), U.pVal);
  return clearUnusedBits();
}

APInt &APInt::operator*=(uint64_t rhs) {
  if (isSingleWord()) {
    U.VAL *= rhs;
    return clearUnusedBits();
  }
  multiplyByWord(U.pVal, rhs, getNumWords());
  return clearUnusedBits();
}

void APInt::shlSlowCase(unsigned shiftAmt) {
  unsigned numWords = getNumWords();
  if (shiftAmt >= BitWidth) {
    clearAllBits();
    return;
  }
  unsigned wordShift = shiftAmt / kWordBits, bitShift = shiftAmt % kWordBits;
  Word *words = U.pVal;
  // Works in place from the top down, since each word is built from words at or below its own
  // index that must still hold their old values.
  for (unsigned i = numWords; i-- > 0;) {
    Word value = 0;
    if (i >= wordShift) {
      value = words[i - wordShift] << bitShift;
      // The bitShift test avoids a shift by 64, which is undefined, when the amount is a multiple
      // of the word size.
      if (bitShift && i > wordShift) value |= words[i - wordShift - 1] >> (kWordBits - bitShift);
    }
    words[i] = value;
  }
  clearUnusedBits();
}

void APInt::lshrSlowCase(unsigned shiftAmt) {
  unsigned numWords = getNumWords();
  if (shiftAmt >= BitWidth) {
    clearAllBits();
    return;
  }
  unsigned wordShift = shiftAmt / kWordBits, bitShift = shiftAmt % kWordBits;
  Word *words = U.pVal;
  // Goes upward, the reverse of shlSlowCase, because here the sources lie at or above the word
  // being written. Only zeros enter from the top, so no clearing is needed.
  for (unsigned i = 0; i < numWords; ++i) {
    Word value = 0;
    if (i + wordShift < numWords) {
      value = words[i + wordShift] >> bitShift;
      if (bitShift && i + wordShift + 1 < numWords) value |= words[i + wordShift + 1] << (kWordBits - bitShift);
    }
    words[i] = value;
  }
}

void APInt::ashrSlowCase(unsigned shiftAmt) {
  // The sign has to be read before the logical shift, which moves a zero into the sign bit.
  bool negative = isNegative();
  unsigned amount = std::min(shiftAmt, BitWidth);
  lshrSlowCase(amount);
  // Turns the vacated high bits into ones. A shift of the width or more was capped, so a negative
  // value ends as all ones.
  if (negative && amount) setBits(BitWidth - amount, BitWidth);
}

APInt APInt::rotl(unsigned rotateAmt) const {
  if (BitWidth == 0) return *this;
  rotateAmt %= BitWidth;
  // Returning here avoids a complementary shift by the whole width.
  if (rotateAmt == 0) return *this;
  return shl(rotateAmt) | lshr(BitWidth - rotateAmt);
}

APInt APInt::rotr(unsigned rotateAmt) const {
  if (BitWidth == 0) return *this;
  rotateAmt %= BitWidth;
  if (rotateAmt == 0) return *this;
  return lshr(rotateAmt) | shl(BitWidth - rotateAmt);
}

APInt APInt::rotl(const APInt &rotateAmt) const {
  if (BitWidth == 0) return *this;
  // Reduces the amount at its own full width before narrowing it to unsigned, so a very large
  // amount still rotates by the right number of bits.
  return rotl(unsigned(rotateAmt.urem(uint64_t(BitWidth))));
}

APInt APInt::rotr(const APInt &rotateAmt) const {
  if (BitWidth == 0) return *this;
  return rotr(unsigned(rotateAmt.urem(uint64_t(BitWidth))));
}

// --- Division ------------------------------------------------------------------------------------

void APInt::udivrem(const APInt &lhs, const APInt &rhsIn, APInt &quotient, APInt &remainder) {
  APInt scratch;
  const APInt &rhs = lhs.matchWidth(rhsIn, scratch);
  unsigned width = lhs.BitWidth;
  // Division by zero is defined here instead of trapping: the quotient is all ones and the
  // remainder is the dividend. The signed and rounding forms give the same results for it.
  if (rhs.isZero()) {
    quotient = getAllOnes(width);
    remainder = lhs;
    return;
  }
  if (lhs.isSingleWord()) {
    uint64_t l = lhs.U.VAL, r = rhs.U.VAL;
    quotient = APInt(width, l / r);
    remainder = APInt(width, l % r);
    return;
  }
  if (lhs.ult(rhs)) {
    // The remainder is taken before the quotient is overwritten, so the quotient may be the same
    // object as `lhs` on this path.
    remainder = lhs;
    quotient = getZero(width);
    return;
  }
  APInt q = getZero(width), rem = getZero(width);
  divideWords(lhs.U.pVal, rhs.U.pVal, lhs.getNumWords(), q.U.pVal, rem.U.pVal);
  quotient = std::move(q);
  remainder = std::move(rem);
}

APInt APInt::udiv(const APInt &rhs) const {
  APInt quotient, remainder;
  udivrem(*this, rhs, quotient, remainder);
  return quotient;
}

APInt APInt::udiv(uint64_t rhs) const {
  // A divisor wider than the value gives zero, except that zero still divides as zero does.
  if (rhs != 0 && BitWidth < 64 && (rhs >> BitWidth) != 0) return getZero(BitWidth);
  return udiv(APInt(BitWidth, rhs));
}

APInt APInt::urem(const APInt &rhs) const {
  APInt quotient, remainder;
  udivrem(*this, rhs, quotient, remainder);
  return remainder;
}

uint64_t APInt::urem(uint64_t rhs) const {
  if (rhs == 0) return getZExtValue();
  if (isSingleWord()) return U.VAL % rhs;
  if (rhs < (uint64_t(1) << 32)) {
    // divideByHalfWord overwrites its input with the quotient, so it works on a copy.
    SmallVector<Word, 8> copy(U.pVal, U.pVal + getNumWords());
    return divideByHalfWord(copy.data(), rhs, getNumWords());
  }
  // The divisor may not fit in the width: compare at a width that holds both.
  unsigned width = std::max(BitWidth, 64u);
  return zext(width).urem(APInt(width, rhs)).getZExtValue();
}

void APInt::sdivrem(const APInt &lhs, const APInt &rhsIn, APInt &quotient, APInt &remainder) {
  APInt scratch;
  const APInt &rhs = lhs.matchWidth(rhsIn, scratch);
  if (rhs.isZero()) {
    quotient = getAllOnes(lhs.BitWidth);
    remainder = lhs;
    return;
  }
  // Divide the magnitudes (the signed minimum's magnitude is itself as an unsigned number),
  // then give the quotient the sign of the operands' product and the remainder the dividend's.
  APInt lhsMagnitude = lhs.abs(), rhsMagnitude = rhs.abs();
  udivrem(lhsMagnitude, rhsMagnitude, quotient, remainder);
  // The signs are read from the operands after udivrem has written, so the outputs must be objects
  // distinct from the operands. For -7 / 2 the magnitudes give 3 remainder 1, which become -3 and
  // -1.
  if (lhs.isNegative() != rhs.isNegative()) quotient.negate();
  if (lhs.isNegative()) remainder.negate();
}

APInt APInt::sdiv(const APInt &rhs) const {
  APInt quotient, remainder;
  sdivrem(*this, rhs, quotient, remainder);
  return quotient;
}

APInt APInt::sdiv(int64_t rhs) const { return sdiv(APInt(BitWidth, static_cast<uint64_t>(rhs), true)); }

APInt APInt::srem(const APInt &rhs) const {
  APInt quotient, remainder;
  sdivrem(*this, rhs, quotient, remainder);
  return remainder;
}

int64_t APInt::srem(int64_t rhs) const {
  return srem(APInt(BitWidth, static_cast<uint64_t>(rhs), true)).getSExtValue();
}

// --- Overflow-reporting and saturating arithmetic ------------------------------------------------

APInt APInt::sadd_ov(const APInt &rhs, bool &overflow) const {
  APInt result = *this + rhs;
  // Overflow needs operands of equal sign and a result of the other: at 8 bits 100 + 100 wraps to
  // -56.
  overflow = isNonNegative() == rhs.isNonNegative() && result.isNonNegative() != isNonNegative();
  return result;
}

APInt APInt::uadd_ov(const APInt &rhs, bool &overflow) const {
  APInt result = *this + rhs;
  // A wrapped sum is smaller than either operand: at 8 bits 200 + 100 gives 44, which is below
  // 100.
  overflow = result.ult(rhs);
  return result;
}

APInt APInt::ssub_ov(const APInt &rhs, bool &overflow) const {
  APInt result = *this - rhs;
  // Only operands of different sign can overflow, and then the result loses the sign of the left
  // one: -128 - 1 gives 127 at 8 bits.
  overflow = isNonNegative() != rhs.isNonNegative() && result.isNonNegative() != isNonNegative();
  return result;
}

APInt APInt::usub_ov(const APInt &rhs, bool &overflow) const {
  APInt result = *this - rhs;
  overflow = ult(rhs);
  return result;
}

APInt APInt::smul_ov(const APInt &rhs, bool &overflow) const {
  // The exact product of two w-bit signed values fits in 2w bits.
  unsigned wide = BitWidth * 2;
  APInt exact = sext(wide) * rhs.sextOrTrunc(BitWidth).sext(wide);
  APInt result = exact.trunc(BitWidth);
  // The product fits only if sign extending the cut result restores it. At 8 bits 16 * 8 = 128 is
  // cut to -128, which extends to -128, not 128.
  overflow = exact != result.sext(wide);
  return result;
}

APInt APInt::umul_ov(const APInt &rhs, bool &overflow) const {
  unsigned wide = BitWidth * 2;
  APInt exact = zext(wide) * rhs.zextOrTrunc(BitWidth).zext(wide);
  overflow = exact.getActiveBits() > BitWidth;
  return exact.trunc(BitWidth);
}

APInt APInt::sdiv_ov(const APInt &rhs, bool &overflow) const {
  // Besides division by zero, only the signed minimum divided by -1 overflows: -128 / -1 would be
  // 128, and sdiv returns -128.
  overflow = rhs.isZero() || (isMinSignedValue() && rhs.isAllOnes());
  return sdiv(rhs);
}

APInt APInt::sshl_ov(const APInt &amt, bool &overflow) const {
  return sshl_ov(clampShift(amt), overflow);
}

APInt APInt::sshl_ov(unsigned amt, bool &overflow) const {
  overflow = amt >= BitWidth;
  if (overflow) return getZero(BitWidth);
  // Every bit shifted out, and the new sign bit, must equal the old sign bit.
  overflow = amt >= (isNegative() ? countl_one() : countl_zero());
  return shl(amt);
}

APInt APInt::ushl_ov(const APInt &amt, bool &overflow) const {
  return ushl_ov(clampShift(amt), overflow);
}

APInt APInt::ushl_ov(unsigned amt, bool &overflow) const {
  overflow = amt >= BitWidth;
  if (overflow) return getZero(BitWidth);
  // Unlike the signed case, all leading zeros may be used up: 48 at 8 bits has two, so a shift by
  // 2 gives 192 without overflow. An amount of the width or more reports overflow even for zero.
  overflow = amt > countl_zero();
  return shl(amt);
}

namespace {
using OverflowOp = APInt (APInt::*)(const APInt &, bool &) const;
// Says which bound replaces an overflowed result; the two sign-based kinds choose between the
// signed minimum and maximum.
enum class Saturation { UnsignedMax, UnsignedMin, SignOfLhs, SignOfProduct };

/// The result of `op`, or on overflow the extreme value that `kind` picks.
APInt saturate(const APInt &lhs, const APInt &rhs, OverflowOp op, Saturation kind) {
  bool overflow;
  APInt result = (lhs.*op)(rhs, overflow);
  if (!overflow) return result;
  unsigned width = lhs.getBitWidth();
  bool negative = false;
  switch (kind) {
  case Saturation::UnsignedMax: return APInt::getMaxValue(width);
  case Saturation::UnsignedMin: return APInt::getZero(width);
  case Saturation::SignOfLhs: negative = lhs.isNegative(); break;
  case Saturation::SignOfProduct: negative = lhs.isNegative() != rhs.isNegative(); break;
  }
  return negative ? APInt::getSignedMinValue(width) : APInt::getSignedMaxValue(width);
}
} // namespace

// Signed addition overflows only when both operands share a sign, so the left sign tells which
// bound was crossed. For subtraction the signs differ, and the exact result again has the left
// one.
APInt APInt::sadd_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::sadd_ov, Saturation::SignOfLhs); }
APInt APInt::uadd_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::uadd_ov, Saturation::UnsignedMax); }
APInt APInt::ssub_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::ssub_ov, Saturation::SignOfLhs); }
APInt APInt::usub_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::usub_ov, Saturation::UnsignedMin); }
APInt APInt::smul_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::smul_ov, Saturation::SignOfProduct); }
APInt APInt::umul_sat(const APInt &rhs) const { return saturate(*this, rhs, &APInt::umul_ov, Saturation::UnsignedMax); }
APInt APInt::sshl_sat(const APInt &rhs) const {
  // The cast picks the overload that takes an APInt amount, since the name alone is ambiguous with
  // the one taking unsigned.
  return saturate(*this, rhs, static_cast<OverflowOp>(&APInt::sshl_ov), Saturation::SignOfLhs);
}
APInt APInt::ushl_sat(const APInt &rhs) const {
  return saturate(*this, rhs, static_cast<OverflowOp>(&APInt::ushl_ov), Saturation::UnsignedMax);
}

// --- Text ----------------------------------------------------------------------------------------

void APInt::toString(SmallVectorImpl<char> &str, unsigned radix, bool isSigned, bool formatAsCLiteral,
                     bool upperCase) const {
  assert(isSupportedRadix(radix) && "unsupported radix");
  if (!isSupportedRadix(radix)) radix = 10;
  const char *digits = upperCase ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  const char *prefix = "";
  if (formatAsCLiteral) prefix = radix == 2 ? "0b" : radix == 8 ? "0" : radix == 16 ? "0x" : "";

  APInt magnitude(*this);
  if (isSigned && isNegative()) {
    // The signed minimum negates to itself, but its bits are read as unsigned from here on: 8-bit
    // -128 gives magnitude 128.
    magnitude.negate();
    str.push_back('-');
  }
  str.append(prefix, prefix + std::strlen(prefix));
  if (magnitude.isZero()) {
    // An octal literal's "0" prefix already spells zero.
    if (!(formatAsCLiteral && radix == 8)) str.push_back('0');
    return;
  }

  // Digits are pushed lowest first and reversed at the end. Only the part from `start` is
  // reversed, which keeps the sign, the prefix and text already in the buffer in place.
  size_t start = str.size();
  if (radix == 2 || radix == 8 || radix == 16) {
    unsigned bitsPerDigit = radix == 2 ? 1 : radix == 8 ? 3 : 4;
    unsigned active = magnitude.getActiveBits();
    // Radixes that are powers of two read digits straight from the bits. The top digit may be
    // narrower than the others when the width is no multiple of its size.
    for (unsigned pos = 0; pos < active; pos += bitsPerDigit)
      str.push_back(digits[magnitude.extractBitsAsZExtValue(std::min(bitsPerDigit, BitWidth - pos), pos)]);
  } else {
    // Peel off the largest power of the radix below 2^32 at a time.
    Word chunkScale = radix == 10 ? 1000000000u : 2176782336u; // 10^9, 36^6
    unsigned chunkDigits = radix == 10 ? 9 : 6;
    unsigned numWords = magnitude.getNumWords();
    // The division below destroys its input, so it runs on a copy of the words.
    SmallVector<Word, 8> words(magnitude.getRawData(), magnitude.getRawData() + numWords);
    auto isZeroWords = [&] { return std::all_of(words.begin(), words.end(), [](Word w) { return w == 0; }); };
    while (!isZeroWords()) {
      Word chunk = divideByHalfWord(words.data(), chunkScale, numWords);
      bool last = isZeroWords();
      // Chunks below the top one are padded with zeros to full length, while the top one stops at
      // its leading digit. 5000000012 splits into 12, written as nine digits, and then 5.
      for (unsigned i = 0; i < chunkDigits && (!last || chunk != 0); ++i) {
        str.push_back(digits[chunk % radix]);
        chunk /= radix;
      }
    }
  }
  std::reverse(str.begin() + start, str.end());
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  SmallVector<char, 40> buffer;
  toString(buffer, radix, isSigned);
  return std::string(buffer.data(), buffer.size());
}

void APInt::print(raw_ostream &os, bool isSigned) const {
  SmallVector<char, 40> buffer;
  toString(buffer, 10, isSigned);
  os << StringRef(buffer.data(), buffer.size());
}

void APInt::dump() const {
  errs() << "APInt(" << BitWidth << " bits, unsigned " << toString(10, false) << ", signed "
         << toString(10, true) << ")\n";
}

raw_ostream &wrax::operator<<(raw_ostream &os, const APInt &value) {
  value.print(os, /*isSigned=*/true);
  return os;
}

hash_code wrax::hash_value(const APInt &value) {
  const uint64_t *words = value.getRawData();
  // Mixes in the width, so equal numbers of different widths are not tied to the same hash.
  // Hashing whole words gives equal values equal hashes only while the unused top bits are zero.
  return hash_combine(value.getBitWidth(), hash_combine_range(words, words + value.getNumWords()));
}

// --- Free operations -----------------------------------------------------------------------------

APInt APIntOps::GreatestCommonDivisor(APInt a, APInt b) {
  while (!b.isZero()) {
    APInt rest = a.urem(b);
    a = std::move(b);
    b = std::move(rest);
  }
  return a;
}

APInt APIntOps::mulhs(const APInt &a, const APInt &b) {
  unsigned width = a.getBitWidth();
  // Doubling the width makes the product exact, and the upper half is then extracted. The kind of
  // extension matters: the 8-bit pattern 0xff times 1 gives a high half of 0xff here and 0 in
  // mulhu.
  return (a.sext(width * 2) * b.sext(width * 2)).extractBits(width, width);
}

APInt APIntOps::mulhu(const APInt &a, const APInt &b) {
  unsigned width = a.getBitWidth();
  return (a.zext(width * 2) * b.zext(width * 2)).extractBits(width, width);
}

APInt APIntOps::RoundingUDivCeil(const APInt &a, const APInt &b) {
  APInt quotient, remainder;
  APInt::udivrem(a, b, quotient, remainder);
  // The zero test on `b` keeps the all-ones result of a division by zero from wrapping to 0 on the
  // increment. Otherwise 7 / 2 gives 3 remainder 1 and rounds up to 4.
  if (b.isZero() || remainder.isZero()) return quotient;
  return quotient + 1;
}

APInt APIntOps::RoundingSDivFloor(const APInt &a, const APInt &b) {
  APInt quotient, remainder;
  APInt::sdivrem(a, b, quotient, remainder);
  if (b.isZero() || remainder.isZero()) return quotient;
  // Truncation rounded toward zero; step down when the exact quotient is negative.
  if (a.isNegative() != b.isNegative()) return quotient - 1;
  return quotient;
}

APInt APIntOps::RoundingSDivCeil(const APInt &a, const APInt &b) {
  APInt quotient, remainder;
  APInt::sdivrem(a, b, quotient, remainder);
  if (b.isZero() || remainder.isZero()) return quotient;
  // Truncation has already rounded a negative quotient up, so only a positive one needs the step:
  // 7 / 2 goes from 3 to 4, while -7 / 2 stays at -3.
  if (a.isNegative() == b.isNegative()) return quotient + 1;
  return quotient;
}
