#ifndef ZUVO_IR_BUILTINDIALECT_H
#define ZUVO_IR_BUILTINDIALECT_H

#include "zuvo/IR/Dialect.h"

namespace zuvo {

/// The dialect of the framework's own types, attributes and locations (namespace "builtin").
/// Every context loads it when it is made.
class BuiltinDialect : public Dialect {
public:
  explicit BuiltinDialect(ZUVOContext *context);
  ~BuiltinDialect() override;
  static StringRef getDialectNamespace() { return "builtin"; }

private:
  void registerTypes();
  void registerAttributes();
  void registerLocations();
};

} // namespace zuvo

#endif // ZUVO_IR_BUILTINDIALECT_H
