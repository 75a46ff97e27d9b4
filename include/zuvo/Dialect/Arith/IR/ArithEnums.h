#ifndef ZUVO_DIALECT_ARITH_IR_ARITHENUMS_H
#define ZUVO_DIALECT_ARITH_IR_ARITHENUMS_H

// The enumerations of the arith dialect: comparison predicates and the flag sets of integer
// overflow and float fast-math, with their keyword spellings.

#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <optional>

namespace zuvo::arith {

/// The predicate of `arith.cmpi`, stored as its number.
enum class CmpIPredicate : uint64_t { eq = 0, ne = 1, slt = 2, sle = 3, sgt = 4, sge = 5, ult = 6, ule = 7, ugt = 8, uge = 9 };

StringRef stringifyCmpIPredicate(CmpIPredicate predicate);
std::optional<CmpIPredicate> symbolizeCmpIPredicate(StringRef keyword);
std::optional<CmpIPredicate> symbolizeCmpIPredicate(uint64_t value);
/// Evaluates `lhs <predicate> rhs` on integers of one width.
bool applyCmpPredicate(CmpIPredicate predicate, const APInt &lhs, const APInt &rhs);

/// Overflow promises of integer arithmetic: with `nsw` (`nuw`) a signed (unsigned) overflow is poison.
enum class IntegerOverflowFlags : uint32_t { none = 0, nsw = 1, nuw = 2 };

/// Float rewrites an operation allows; `fast` is all of them.
enum class FastMathFlags : uint32_t {
  none = 0, reassoc = 1, nnan = 2, ninf = 4, nsz = 8, arcp = 16, contract = 32, afn = 64, fast = 127
};

/// One keyword of a flag set and its bits.
struct FlagKeyword {
  StringRef keyword;
  uint32_t bits;
};

/// The keywords of the two flag sets, the combined ones first so that printing prefers them.
ArrayRef<FlagKeyword> getOverflowFlagKeywords();
ArrayRef<FlagKeyword> getFastMathFlagKeywords();

} // namespace zuvo::arith

#endif // ZUVO_DIALECT_ARITH_IR_ARITHENUMS_H
