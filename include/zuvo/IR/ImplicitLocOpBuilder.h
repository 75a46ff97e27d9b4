#ifndef ZUVO_IR_IMPLICITLOCOPBUILDER_H
#define ZUVO_IR_IMPLICITLOCOPBUILDER_H

#include "zuvo/IR/Builders.h"

namespace zuvo {

/// An `OpBuilder` that carries a location and uses it for everything it creates.
class ImplicitLocOpBuilder : public OpBuilder {
public:
  ImplicitLocOpBuilder(Location loc, ZUVOContext *context, Listener *listener = nullptr)
      : OpBuilder(context, listener), loc(loc) {}
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder) : OpBuilder(builder), loc(loc) {}
  ImplicitLocOpBuilder(Location loc, Operation *op, Listener *listener = nullptr) : OpBuilder(op, listener), loc(loc) {}
  /// The context comes from the location, so the block may be in a detached region.
  ImplicitLocOpBuilder(Location loc, Block *block, Block::iterator point, Listener *listener = nullptr)
      : OpBuilder(loc.getContext(), listener), loc(loc) {
    setInsertionPoint(block, point);
  }

  static ImplicitLocOpBuilder atBlockBegin(Location loc, Block *block, Listener *listener = nullptr) {
    return ImplicitLocOpBuilder(loc, block, block->begin(), listener);
  }
  static ImplicitLocOpBuilder atBlockEnd(Location loc, Block *block, Listener *listener = nullptr) {
    return ImplicitLocOpBuilder(loc, block, block->end(), listener);
  }

  Location getLoc() const { return loc; }
  void setLoc(Location newLoc) { loc = newLoc; }

  using OpBuilder::create;
  /// Builds an `OpT` at the builder's location.
  template <typename OpT, typename... Args> OpT create(Args &&...args) {
    return OpBuilder::create<OpT>(loc, std::forward<Args>(args)...);
  }

  InFlightDiagnostic emitError(StringRef message = "");
  InFlightDiagnostic emitWarning(StringRef message = "");
  InFlightDiagnostic emitRemark(StringRef message = "");

private:
  Location loc;
};

} // namespace zuvo

#endif // ZUVO_IR_IMPLICITLOCOPBUILDER_H
