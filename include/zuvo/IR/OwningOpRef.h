#ifndef ZUVO_IR_OWNINGOPREF_H
#define ZUVO_IR_OWNINGOPREF_H

#include "zuvo/IR/Operation.h"

#include <utility>

namespace zuvo {

/// Owns a detached top-level operation (`Operation *` or an op class) and erases it when
/// destroyed: what the parser hands back for a whole module.
template <typename OpT> class OwningOpRef {
public:
  OwningOpRef(std::nullptr_t = nullptr) {}
  OwningOpRef(OpT op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) {
    if (this != &other) {
      reset();
      op = other.release();
    }
    return *this;
  }
  OwningOpRef(const OwningOpRef &) = delete;
  OwningOpRef &operator=(const OwningOpRef &) = delete;
  ~OwningOpRef() { reset(); }

  OpT get() const { return op; }
  OpT operator*() const { return op; }
  auto operator->() { return &op; }
  explicit operator bool() const { return static_cast<bool>(op); }

  /// Gives up ownership.
  OpT release() { return std::exchange(op, OpT()); }
  void reset() {
    if (!op) return;
    if constexpr (std::is_pointer_v<OpT>) op->erase();
    else op.getOperation()->erase();
    op = OpT();
  }

private:
  OpT op{};
};

} // namespace zuvo

#endif // ZUVO_IR_OWNINGOPREF_H
