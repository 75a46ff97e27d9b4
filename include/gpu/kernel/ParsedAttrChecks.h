#ifndef GPU_KERNEL_PARSEDATTRCHECKS_H
#define GPU_KERNEL_PARSEDATTRCHECKS_H

// The attribute dictionary of a hand-written syntax, tested as the operation would test its
// inherent attributes: an inherent attribute written in the dictionary must pass its checker.

#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/OperationSupport.h"

namespace zuvo::gpu {

/// Reads the optional attribute dictionary (with the keyword `attributes` when `withKeyword`)
/// into `result.attributes` and runs `OpT::verifyInherentAttrs` on it; a failure is reported
/// where the dictionary began, behind "'<op name>' op ". The dictionary may not name any of
/// `givenBySyntax`, the attributes that the operation's syntax sets outside it: one of the two
/// values would silently be dropped.
/// Only the entries the dictionary adds are checked: what the syntax put into the list before
/// it was built of the right kinds, and the dictionary may not repeat a name already there.
template <typename OpT>
ParseResult parseCheckedAttrDict(OpAsmParser &parser, OperationState &result, bool withKeyword,
                                 ArrayRef<StringRef> givenBySyntax = {}) {
  SMLoc dictionaryLoc = parser.getCurrentLocation();
  size_t before = result.attributes.size();
  if (withKeyword ? parser.parseOptionalAttrDictWithKeyword(result.attributes)
                  : parser.parseOptionalAttrDict(result.attributes))
    return failure();
  if (result.attributes.size() == before) return success();
  auto emitError = [&] { return parser.emitError(dictionaryLoc) << "'" << result.name.getStringRef() << "' op "; };
  NamedAttrList written(result.attributes.getAttrs().drop_front(before));
  if (failed(OpT::verifyInherentAttrs(result.name, written, emitError))) return failure();
  for (StringRef name : givenBySyntax)
    if (result.attributes.get(name))
      return emitError() << "attribute '" << name << "' is given both by the syntax and in the attribute dictionary";
  return success();
}

} // namespace zuvo::gpu

#endif // GPU_KERNEL_PARSEDATTRCHECKS_H
