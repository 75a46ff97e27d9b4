/*
 * Forwards each query on a device mapping or masking attribute to the entry of the same name in
 * its implementation object, passing that object and the attribute itself first. The two masking
 * calls that create values also hand on the builder and the physical id unchanged.
 */
#include "zuvo/Interfaces/DeviceMappingInterface.h"

namespace zuvo {

int64_t DeviceMappingAttrInterface::getMappingId() const { return getImpl()->getMappingId(getImpl(), *this); }
bool DeviceMappingAttrInterface::isLinearMapping() const { return getImpl()->isLinearMapping(getImpl(), *this); }
int64_t DeviceMappingAttrInterface::getRelativeIndex() const {
  return getImpl()->getRelativeIndex(getImpl(), *this);
}

Value DeviceMaskingAttrInterface::createLogicalLinearMappingId(OpBuilder &builder, Value physicalLinearId) const {
  return getImpl()->createLogicalLinearMappingId(getImpl(), *this, builder, physicalLinearId);
}
Value DeviceMaskingAttrInterface::createIsActiveIdPredicate(OpBuilder &builder, Value physicalLinearId) const {
  return getImpl()->createIsActiveIdPredicate(getImpl(), *this, builder, physicalLinearId);
}
int64_t DeviceMaskingAttrInterface::getMaxNumPhysicalIds() const {
  return getImpl()->getMaxNumPhysicalIds(getImpl(), *this);
}

} // namespace zuvo
