/*
 * Answers the questions that `test.bound` and `test.compare` operations ask about index values and
 * shaped dimensions, by querying the value-bounds constraint set and emitting a remark on the
 * asking operation. One walk over the root handles both kinds: a bound goes to `answerBound`, a
 * comparison through `parseRelation` to `decide`. The queries are static functions of the
 * constraint set, so the answers share no state and do not depend on the order of the walk. An
 * answer that cannot be computed is itself a remark, so the pass succeeds either way.
 */
#include "TestPasses.h"

#include "TestDialect.h"

#include "zuvo/Interfaces/ValueBoundsOpInterface.h"
#include "zuvo/Tools/PassRegistry.h"

#include <optional>

namespace zuvo::test {

namespace {
using Relation = ValueBoundsConstraintSet::ComparisonOperator;

/// The bound kinds and relations as `test.bound` and `test.compare` spell them (their verifiers
/// admit no other spelling).
BoundType parseBoundKind(StringRef text) {
  // Text other than "lb" and "ub" falls through to an exact bound, without an error.
  if (text == "lb") return BoundType::LB;
  if (text == "ub") return BoundType::UB;
  return BoundType::EQ;
}

std::optional<Relation> parseRelation(StringRef text) {
  if (text == "eq") return Relation::EQ;
  if (text == "lt") return Relation::LT;
  if (text == "le") return Relation::LE;
  if (text == "gt") return Relation::GT;
  if (text == "ge") return Relation::GE;
  return std::nullopt;
}

/// The relation that holds exactly when `relation` does not (equality has none).
std::optional<Relation> negate(Relation relation) {
  // Over integers, the negation of `a < b` is `a >= b`, and that of `a <= b` is `a > b`. Equality
  // would need a "not equal" relation, which this mapping does not have.
  switch (relation) {
  case Relation::LT:
    return Relation::GE;
  case Relation::LE:
    return Relation::GT;
  case Relation::GT:
    return Relation::LE;
  case Relation::GE:
    return Relation::LT;
  case Relation::EQ:
    return std::nullopt;
  }
  return std::nullopt;
}

void answerBound(BoundOp bound) {
  Value value = bound.getValue();
  std::optional<uint64_t> dim = bound.getDim();
  // With a dimension the question is about the size of that dimension of a shaped value; without
  // one it is about the value itself.
  ValueBoundsConstraintSet::Variable variable = dim ? ValueBoundsConstraintSet::Variable(value, int64_t(*dim))
                                                    : ValueBoundsConstraintSet::Variable(value);
  FailureOr<int64_t> result = ValueBoundsConstraintSet::computeConstantBound(parseBoundKind(bound.getKind()), variable);
  if (failed(result)) bound.getOperation()->emitRemark() << "bound: none";
  else bound.getOperation()->emitRemark() << "bound: " << *result;
}

/// "holds" when the relation is proven, "fails" when its negation is, "unknown" otherwise.
StringRef decide(Value lhs, Relation relation, Value rhs) {
  if (relation == Relation::EQ) {
    // This has three outcomes: failure means that neither equality nor inequality could be
    // established, which differs from a successful `false`.
    FailureOr<bool> equal = ValueBoundsConstraintSet::areEqual(lhs, rhs);
    if (failed(equal)) return "unknown";
    return *equal ? "holds" : "fails";
  }
  // A false result here only means "not proven", so the negation is tried before answering. With
  // lhs known to be 3 and rhs known to be 5, `ge` is not proven, but its negation `lt` is, giving
  // "fails". The dereference of `negate` holds a value because equality has already returned
  // above.
  if (ValueBoundsConstraintSet::compare(lhs, relation, rhs)) return "holds";
  if (ValueBoundsConstraintSet::compare(lhs, *negate(relation), rhs)) return "fails";
  return "unknown";
}
} // namespace

LogicalResult runTestValueBounds(Operation *root) {
  root->walk([&](Operation *op) {
    if (auto bound = dyn_cast<BoundOp>(op)) {
      answerBound(bound);
      return;
    }
    auto compare = dyn_cast<CompareOp>(op);
    if (!compare) return;
    std::optional<Relation> relation = parseRelation(compare.getRelation());
    if (!relation) return; // not verified: the verifier rejects such a relation
    op->emitRemark() << decide(compare.getLhs(), *relation, compare.getRhs());
  });
  return success();
}

void registerTestPasses() {
  registerPass({"test-int-range-inference", "remark the integer ranges the analysis infers", runTestIntRangeInference});
  registerPass({"test-value-bounds", "answer test.bound and test.compare with remarks", runTestValueBounds});
}

} // namespace zuvo::test
