#include "zuvo/IR/DialectInterface.h"

#include "zuvo/IR/Dialect.h"

namespace zuvo {

DialectInterface::~DialectInterface() = default;

ZUVOContext *DialectInterface::getContext() const { return dialect->getContext(); }

} // namespace zuvo
