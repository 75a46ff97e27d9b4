#ifndef ZUVO_IR_SYMBOLUSEROLES_H
#define ZUVO_IR_SYMBOLUSEROLES_H

// What the check of a symbol table's symbol uses asks of each operation it meets: whether the
// operation uses symbols (through its class's hook, or through the user interface of an external
// model), and whether it is a symbol table itself, which checks the uses inside it. The answer
// depends on the operation's name only, so it is kept per name: most operations use no symbols.

#include "zuvo/IR/PerNameTable.h"
#include "zuvo/Support/WRAX.h"

namespace zuvo {

class Operation;
class SymbolTableCollection;

class SymbolUseRoles {
public:
  struct Role {
    bool hook = false, interface = false, table = false;
    bool usesSymbols() const { return hook || interface; }
  };

  const Role &of(Operation *op);
  /// The role of the name of `op`, asked anew (for walkers that keep it with other facts).
  static Role compute(Operation &op);
  /// Checks the symbol uses of `op`, whose role is `role`, looking symbols up in `tables`.
  static LogicalResult verifyUses(Operation *op, const Role &role, SymbolTableCollection &tables);

private:
  PerNameTable<Role> roles;
};

} // namespace zuvo

#endif // ZUVO_IR_SYMBOLUSEROLES_H
