/*
 * Reads an operation's data layout and target system specs from its discardable attributes by
 * fixed name.
 */
#include "zuvo/Interfaces/DataLayoutInterfaces.h"

namespace zuvo {

Attribute impl::getDataLayoutSpec(Operation *op) { return op->getDiscardableAttr(kDataLayoutSpecAttrName); }

Attribute impl::getTargetSystemSpec(Operation *op) { return op->getDiscardableAttr(kTargetSystemSpecAttrName); }

} // namespace zuvo
