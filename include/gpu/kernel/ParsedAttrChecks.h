#ifndef GPU_KERNEL_PARSEDATTRCHECKS_H
#define GPU_KERNEL_PARSEDATTRCHECKS_H

// The attribute dictionary of a hand-written syntax, tested as the operation would test its
// inherent attributes: an inherent attribute written in the dictionary must pass its checker.

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/OperationSupport.h"

namespace zuvo::gpu {

/// Reads the optional attribute dictionary (with the keyword `attributes` when `withKeyword`)
/// into `result.attributes` and runs `OpT::verifyInherentAttrs` on it; a failure is reported
/// where the dictionary began, behind "'<op name>' op ".
template <typename OpT> ParseResult parseCheckedAttrDict(OpAsmParser &parser, OperationState &result, bool withKeyword) {
  SMLoc dictionaryLoc = parser.getCurrentLocation();
  if (withKeyword ? parser.parseOptionalAttrDictWithKeyword(result.attributes)
                  : parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(dictionaryLoc) << "'" << result.name.getStringRef() << "' op ";
  });
}

} // namespace zuvo::gpu

#endif // GPU_KERNEL_PARSEDATTRCHECKS_H
