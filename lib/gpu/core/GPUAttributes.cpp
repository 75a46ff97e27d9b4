#include "gpu/GPUAttributes.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/Diagnostics.h"

#include <string>
#include <type_traits>

namespace zuvo::gpu {
namespace {

/// "::zuvo::gpu::<Enum>", the enumeration's name as the parse failures spell it.
template <typename EnumT> std::string qualifiedEnumName() {
  return "::zuvo::gpu::" + GPUEnumInfo<EnumT>::name.str();
}

/// Reports the message that names the parameter, at the parser's current position.
template <typename AttrT> Attribute reportParameterFailure(AsmParser &parser) {
  parser.emitError(parser.getCurrentLocation())
      << "failed to parse " << AttrT::parameterOwner << " parameter 'value' which is to be a `"
      << qualifiedEnumName<typename AttrT::ValueType>() << "`";
  return Attribute();
}

/// Reads the value keyword (or a quoted string holding one) of the class `AttrT`.
template <typename AttrT> FailureOr<typename AttrT::ValueType> parseEnumValue(AsmParser &parser) {
  using EnumT = typename AttrT::ValueType;
  if constexpr (std::is_same_v<EnumT, BarrierScope>) {
    return FieldParser<BarrierScope>::parse(parser);
  } else {
    SMLoc keywordLoc = parser.getCurrentLocation();
    std::string keyword;
    if (parser.parseKeywordOrString(&keyword)) return failure();
    std::optional<EnumT> value = symbolizeEnum<EnumT>(StringRef(keyword));
    if (!value) {
      parser.emitError(keywordLoc) << "expected " << qualifiedEnumName<EnumT>() << " to be one of: "
                                   << AttrT::keywordList;
      return failure();
    }
    return *value;
  }
}

/// The body after the mnemonic: `<keyword>` for the bracketed classes, `keyword` for the others.
template <typename AttrT> Attribute parseEnumAttr(AsmParser &parser) {
  ZUVOContext *context = parser.getContext();
  if constexpr (AttrT::isBracketed) {
    if (parser.parseLess()) return Attribute();
  }
  FailureOr<typename AttrT::ValueType> value = parseEnumValue<AttrT>(parser);
  if (failed(value)) return reportParameterFailure<AttrT>(parser);
  if constexpr (AttrT::isBracketed) {
    if (parser.parseGreater()) return Attribute();
  }
  return AttrT::get(context, *value);
}

/// Writes the keyword of the stored value, in angle brackets for the bracketed classes; a value
/// that is no case writes no keyword.
template <typename AttrT> void printEnumAttr(AttrT attr, AsmPrinter &printer) {
  raw_ostream &os = printer.getStream();
  if constexpr (AttrT::isBracketed) os << "<";
  os << stringifyEnum(attr.getValue());
  if constexpr (AttrT::isBracketed) os << ">";
}

} // namespace

#define GPU_ENUM_ATTR(Class, Enum, Mnemonic, Bracketed, ParameterOwner, Keywords, Constraint)                \
  Attribute Class::parse(AsmParser &parser, Type) { return parseEnumAttr<Class>(parser); }                   \
  void Class::print(AsmPrinter &printer) const { printEnumAttr(*this, printer); }
#include "gpu/GPUEnumAttrs.def"

} // namespace zuvo::gpu

namespace zuvo {

FailureOr<gpu::BarrierScope> FieldParser<gpu::BarrierScope>::parse(AsmParser &parser) {
  SMLoc keywordLoc = parser.getCurrentLocation();
  std::string keyword;
  if (parser.parseOptionalKeywordOrString(&keyword)) {
    return parser.emitError(keywordLoc, "expected keyword for barrier execution scope");
  }
  std::optional<gpu::BarrierScope> value = gpu::symbolizeEnum<gpu::BarrierScope>(StringRef(keyword));
  if (!value) {
    return parser.emitError(keywordLoc) << "expected one of [" << gpu::BarrierScopeAttr::keywordList
                                        << "] for barrier execution scope, got: " << keyword;
  }
  return *value;
}

} // namespace zuvo
