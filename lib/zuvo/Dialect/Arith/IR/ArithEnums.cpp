/*
 * Maps integer comparison predicates between enum value, number and keyword, evaluates them on
 * constants, and lists the flag keywords of overflow and fast-math sets. One name table serves
 * both directions, so a predicate's number is its position there. The folds and the syntax of the
 * arith operations build on these functions.
 */
#include "zuvo/Dialect/Arith/IR/ArithEnums.h"

namespace zuvo::arith {

namespace {
// The order must follow the enumerators' values, because the index is cast to the enum and back:
// `slt` is 2.
constexpr StringRef kPredicateNames[] = {"eq", "ne", "slt", "sle", "sgt", "sge", "ult", "ule", "ugt", "uge"};
} // namespace

StringRef stringifyCmpIPredicate(CmpIPredicate predicate) {
  auto index = static_cast<uint64_t>(predicate);
  return index < std::size(kPredicateNames) ? kPredicateNames[index] : StringRef();
}

std::optional<CmpIPredicate> symbolizeCmpIPredicate(StringRef keyword) {
  for (uint64_t index = 0; index < std::size(kPredicateNames); ++index)
    if (kPredicateNames[index] == keyword) return CmpIPredicate(index);
  return std::nullopt;
}

std::optional<CmpIPredicate> symbolizeCmpIPredicate(uint64_t value) {
  if (value >= std::size(kPredicateNames)) return std::nullopt;
  return CmpIPredicate(value);
}

bool applyCmpPredicate(CmpIPredicate predicate, const APInt &lhs, const APInt &rhs) {
  switch (predicate) {
  case CmpIPredicate::eq: return lhs == rhs;
  case CmpIPredicate::ne: return lhs != rhs;
  case CmpIPredicate::slt: return lhs.slt(rhs);
  case CmpIPredicate::sle: return lhs.sle(rhs);
  case CmpIPredicate::sgt: return lhs.sgt(rhs);
  case CmpIPredicate::sge: return lhs.sge(rhs);
  case CmpIPredicate::ult: return lhs.ult(rhs);
  case CmpIPredicate::ule: return lhs.ule(rhs);
  case CmpIPredicate::ugt: return lhs.ugt(rhs);
  case CmpIPredicate::uge: return lhs.uge(rhs);
  }
  return false;
}

ArrayRef<FlagKeyword> getOverflowFlagKeywords() {
  static const FlagKeyword keywords[] = {{"nsw", 1}, {"nuw", 2}};
  return keywords;
}

ArrayRef<FlagKeyword> getFastMathFlagKeywords() {
  // `fast` covers all the others, 1+2+4+8+16+32+64 = 127. It must stay first: the printer goes in
  // this order and clears the bits of each keyword it prints.
  static const FlagKeyword keywords[] = {{"fast", 127}, {"reassoc", 1}, {"nnan", 2}, {"ninf", 4},
                                         {"nsz", 8},    {"arcp", 16},   {"contract", 32}, {"afn", 64}};
  return keywords;
}

} // namespace zuvo::arith
