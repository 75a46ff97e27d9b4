#include "gpu/kernel/KernelOpChecks.h"

#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/BuiltinAttributes.h"

namespace zuvo::gpu {
namespace {

LogicalResult check(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError, bool accepted,
                    StringRef constraintText) {
  if (!attr || accepted) return success();
  return emitError() << "attribute '" << name << "' failed to satisfy constraint: " << constraintText;
}

bool isTargetArray(Attribute attr) {
  auto array = dyn_cast<ArrayAttr>(attr);
  return array && !array.empty() && all_of(array.getValue(), implementsOrPromisesTargetAttrInterface);
}

} // namespace

LogicalResult attrConstraintTargetArray(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError) {
  return check(attr, name, emitError, isTargetArray(attr), "array of GPU target attributes with at least 1 elements");
}

LogicalResult attrConstraintOffloadingTranslationTrait(Attribute attr, StringRef name,
                                                       function_ref<InFlightDiagnostic()> emitError) {
  return check(attr, name, emitError, isOffloadingHandler(attr),
               "any attribute with the `OffloadingTranslationAttrTrait` trait.");
}

} // namespace zuvo::gpu
