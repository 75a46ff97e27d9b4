/*
 * Attribute constraints for the kernel operations. Each public function computes a yes-or-no
 * verdict on one attribute and hands it to a shared helper, which turns a refusal into a
 * diagnostic naming the attribute and the constraint. No state is kept between calls.
 */
#include "gpu/kernel/KernelOpChecks.h"

#include "gpu/GPUObjectAttrs.h"
#include "gpu/GPUTargetInterfaces.h"

#include "zuvo/IR/BuiltinAttributes.h"

namespace zuvo::gpu {
namespace {

// `accepted` is worked out by the caller before the call, and `emitError` runs only on a refusal,
// so an accepted attribute starts no diagnostic.
LogicalResult check(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError, bool accepted,
                    StringRef constraintText) {
  if (!attr || accepted) return success();
  return emitError() << "attribute '" << name << "' failed to satisfy constraint: " << constraintText;
}

bool isTargetArray(Attribute attr) {
  auto array = dyn_cast<ArrayAttr>(attr);
  // The emptiness test is needed because `all_of` over no elements is true.
  return array && !array.empty() && all_of(array.getValue(), implementsOrPromisesTargetAttrInterface);
}

bool isObjectArray(Attribute attr) {
  auto array = dyn_cast<ArrayAttr>(attr);
  // A null element makes the array fail instead of reaching a cast.
  return array && !array.empty() &&
         all_of(array.getValue(), [](Attribute element) { return isa_and_nonnull<ObjectAttr>(element); });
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

LogicalResult attrConstraintObjectArray(Attribute attr, StringRef name, function_ref<InFlightDiagnostic()> emitError) {
  return check(attr, name, emitError, isObjectArray(attr),
               "an array of GPU object attributes with at least 1 elements");
}

} // namespace zuvo::gpu
