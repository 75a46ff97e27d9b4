/*
 * Tests an attribute for the target interface and the offloading translation trait, with null
 * answering false.
 */
#include "gpu/GPUTargetInterfaces.h"

namespace zuvo::gpu {

bool implementsOrPromisesTargetAttrInterface(Attribute attr) {
  return attr && attr.hasPromiseOrImplementsInterface<TargetAttrInterface>();
}

bool isOffloadingHandler(Attribute attr) { return attr && attr.hasTrait<OffloadingTranslationAttrTrait>(); }

} // namespace zuvo::gpu
