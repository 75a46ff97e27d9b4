#include "TestPasses.h"

#include "TestDialect.h"

#include "zuvo/Interfaces/ValueBoundsOpInterface.h"
#include "zuvo/Tools/PassRegistry.h"

#include <optional>

namespace zuvo::test {

namespace {
std::optional<ValueBoundsConstraintSet::ComparisonOperator> parseComparison(StringRef text) {
  using Cmp = ValueBoundsConstraintSet::ComparisonOperator;
  if (text == "LT") return Cmp::LT;
  if (text == "LE") return Cmp::LE;
  if (text == "EQ") return Cmp::EQ;
  if (text == "GT") return Cmp::GT;
  if (text == "GE") return Cmp::GE;
  return std::nullopt;
}

BoundType parseBoundType(StringRef text) {
  if (text == "LB") return BoundType::LB;
  if (text == "UB") return BoundType::UB;
  return BoundType::EQ;
}
} // namespace

LogicalResult runTestValueBounds(Operation *root) {
  root->walk([&](Operation *op) {
    if (auto reify = dyn_cast<ReifyBoundOp>(op)) {
      Value value = op->getOperand(0);
      std::optional<uint64_t> dim = reify.getDim();
      ValueBoundsConstraintSet::Variable variable =
          dim ? ValueBoundsConstraintSet::Variable(value, int64_t(*dim)) : ValueBoundsConstraintSet::Variable(value);
      FailureOr<int64_t> bound = ValueBoundsConstraintSet::computeConstantBound(parseBoundType(reify.getType()), variable);
      if (failed(bound)) {
        op->emitError() << "could not reify bound";
        return;
      }
      op->emitRemark() << "bound: " << *bound;
      return;
    }
    if (auto compare = dyn_cast<CompareOp>(op)) {
      std::optional<ValueBoundsConstraintSet::ComparisonOperator> cmp = parseComparison(compare.getCmp());
      if (!cmp) {
        op->emitError() << "unknown comparison '" << compare.getCmp() << "'";
        return;
      }
      bool holds = ValueBoundsConstraintSet::compare(op->getOperand(0), *cmp, op->getOperand(1));
      op->emitRemark() << (holds ? "true" : "false");
    }
  });
  // Unanswered queries are reported as errors; the pass itself always completes.
  return success();
}

void registerTestPasses() {
  registerPass({"test-int-range-inference", "remark the integer ranges the analysis infers", runTestIntRangeInference});
  registerPass({"test-value-bounds", "answer test.reify_bound and test.compare with remarks", runTestValueBounds});
}

} // namespace zuvo::test
