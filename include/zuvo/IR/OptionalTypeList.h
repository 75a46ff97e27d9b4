#ifndef ZUVO_IR_OPTIONALTYPELIST_H
#define ZUVO_IR_OPTIONALTYPELIST_H

// A comma-separated type list that may be empty, for forms that print an empty list as nothing,
// such as `: into f32`. `AsmParser::parseTypeList` keeps requiring one type, so that a form
// whose list must not be empty still reports a missing type.

#include "zuvo/IR/OpImplementation.h"

namespace zuvo {

/// Reads `type (, type)*` into `result`, or nothing when the next token cannot start a type.
/// Once a first type is read, every comma must be followed by a type.
inline ParseResult parseOptionalTypeList(AsmParser &parser, SmallVectorImpl<Type> &result) {
  Type type;
  OptionalParseResult first = parser.parseOptionalType(type);
  if (!first.has_value()) return success();
  if (failed(*first)) return failure();
  result.push_back(type);
  while (succeeded(parser.parseOptionalComma())) {
    if (parser.parseType(type)) return failure();
    result.push_back(type);
  }
  return success();
}

} // namespace zuvo

#endif // ZUVO_IR_OPTIONALTYPELIST_H
