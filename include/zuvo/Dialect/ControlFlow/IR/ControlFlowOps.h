#ifndef ZUVO_DIALECT_CONTROLFLOW_IR_CONTROLFLOWOPS_H
#define ZUVO_DIALECT_CONTROLFLOW_IR_CONTROLFLOWOPS_H

// The cf dialect: `cf.br` and `cf.cond_br`, branches between the blocks of a region that pass
// values to the arguments of their successors.

#include "zuvo/IR/Dialect.h"
#include "zuvo/Interfaces/ControlFlowInterfaces.h"

#include "zuvo/Dialect/ControlFlow/IR/ControlFlowOps.h.inc"

namespace zuvo {
class DialectRegistry;

namespace cf {

class ControlFlowDialect : public Dialect {
public:
  explicit ControlFlowDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "cf"; }
};

/// Adds the cf dialect to `registry`.
void registerControlFlowDialect(DialectRegistry &registry);

} // namespace cf
} // namespace zuvo

#endif // ZUVO_DIALECT_CONTROLFLOW_IR_CONTROLFLOWOPS_H
