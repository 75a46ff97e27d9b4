#ifndef ZUVO_IR_OPIMPLEMENTATION_H
#define ZUVO_IR_OPIMPLEMENTATION_H

// The interfaces that custom syntax is written against. Dialect attribute and type parsers get an
// `AsmParser` (a `DialectAsmParser`), operation parsers an `OpAsmParser`. The concrete parsers
// live in the textual-IR reader (lib/zuvo/AsmParser); this header only declares what they offer.

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zuvo {
class Block;
class Region;
class Value;

namespace detail {
/// The text ", expected NAME" part of a kind error, for classes with a registered name.
template <typename T> StringRef registeredClassName() {
  if constexpr (requires { T::name; }) return StringRef(T::name);
  else return StringRef();
}
} // namespace detail

/// What every custom parser can read: tokens, punctuation, keywords, numbers, strings, types,
/// attributes and comma-separated lists, each in a required form (which reports its own message
/// and fails) and an optional form (which consumes nothing and reports nothing when what it looks
/// for is not there).
class AsmParser {
public:
  /// The brackets around a list.
  enum class Delimiter {
    None,
    Paren,
    Square,
    LessGreater,
    Braces,
    OptionalParen,
    OptionalSquare,
    OptionalLessGreater,
    OptionalBraces,
  };

  /// The punctuation tokens the parsers read, each with a required and an optional form below.
  enum class Punctuation {
    Arrow,
    Colon,
    Comma,
    Ellipsis,
    Equal,
    Greater,
    LBrace,
    LParen,
    LSquare,
    Less,
    Minus,
    Plus,
    Question,
    RBrace,
    RParen,
    RSquare,
    Star,
    VerticalBar,
  };

  virtual ~AsmParser() = default;

  virtual ZUVOContext *getContext() const = 0;
  Builder getBuilder() const { return Builder(getContext()); }

  // ---- Positions and diagnostics ---------------------------------------------------------------

  /// The position of the next token.
  virtual SMLoc getCurrentLocation() = 0;
  /// The position of the name of what is being parsed: the operation name, or the attribute or
  /// type name (`#ns.name`, `!ns.name`).
  virtual SMLoc getNameLoc() const = 0;
  /// `loc` as a `file:line:col` location.
  virtual Location getEncodedSourceLoc(SMLoc loc) = 0;
  /// Starts an error at `loc`.
  virtual InFlightDiagnostic emitError(SMLoc loc, StringRef message = {}) = 0;

  // ---- Punctuation -----------------------------------------------------------------------------

  /// Reads the punctuation, or reports "expected '<spelling>'" and fails.
  virtual ParseResult parsePunctuation(Punctuation punctuation) = 0;
  /// Reads the punctuation when it is next; fails silently otherwise.
  virtual ParseResult parseOptionalPunctuation(Punctuation punctuation) = 0;

#define ZUVO_ASM_PUNCTUATION(NAME)                                                                            \
  ParseResult parse##NAME() { return parsePunctuation(Punctuation::NAME); }                                  \
  ParseResult parseOptional##NAME() { return parseOptionalPunctuation(Punctuation::NAME); }
  ZUVO_ASM_PUNCTUATION(Arrow)
  ZUVO_ASM_PUNCTUATION(Colon)
  ZUVO_ASM_PUNCTUATION(Comma)
  ZUVO_ASM_PUNCTUATION(Ellipsis)
  ZUVO_ASM_PUNCTUATION(Equal)
  ZUVO_ASM_PUNCTUATION(Greater)
  ZUVO_ASM_PUNCTUATION(LBrace)
  ZUVO_ASM_PUNCTUATION(LParen)
  ZUVO_ASM_PUNCTUATION(LSquare)
  ZUVO_ASM_PUNCTUATION(Less)
  ZUVO_ASM_PUNCTUATION(Minus)
  ZUVO_ASM_PUNCTUATION(Plus)
  ZUVO_ASM_PUNCTUATION(Question)
  ZUVO_ASM_PUNCTUATION(RBrace)
  ZUVO_ASM_PUNCTUATION(RParen)
  ZUVO_ASM_PUNCTUATION(RSquare)
  ZUVO_ASM_PUNCTUATION(Star)
  ZUVO_ASM_PUNCTUATION(VerticalBar)
#undef ZUVO_ASM_PUNCTUATION

  /// True when the next token is `}`, without consuming it (for `{}` bodies).
  virtual bool isNextRBrace() = 0;

  // ---- Keywords and strings --------------------------------------------------------------------

  /// Reads the keyword `keyword`; otherwise reports "expected '<keyword>'" followed by `message`.
  ParseResult parseKeyword(StringRef keyword, StringRef message = {}) {
    SMLoc loc = getCurrentLocation();
    if (parseOptionalKeyword(keyword)) {
      InFlightDiagnostic diag = emitError(loc, "expected '");
      diag << keyword << "'" << message;
      return diag;
    }
    return success();
  }
  /// Reads any keyword (a bare identifier, dots included); otherwise "expected valid keyword".
  ParseResult parseKeyword(StringRef *keyword) {
    SMLoc loc = getCurrentLocation();
    if (parseOptionalKeyword(keyword)) return emitError(loc, "expected valid keyword");
    return success();
  }
  /// Reads the keyword `keyword` when it is next.
  virtual ParseResult parseOptionalKeyword(StringRef keyword) = 0;
  /// Reads any keyword when one is next. Under code completion it succeeds with an empty keyword.
  virtual ParseResult parseOptionalKeyword(StringRef *keyword) = 0;
  /// Reads a keyword when one of `allowedValues` is next.
  virtual ParseResult parseOptionalKeyword(StringRef *keyword, ArrayRef<StringRef> allowedValues) = 0;
  /// A keyword or a quoted string; otherwise "expected valid keyword or string".
  ParseResult parseKeywordOrString(std::string *result) {
    SMLoc loc = getCurrentLocation();
    if (parseOptionalKeywordOrString(result)) return emitError(loc, "expected valid keyword or string");
    return success();
  }
  virtual ParseResult parseOptionalKeywordOrString(std::string *result) = 0;

  /// A quoted string, decoded; otherwise "expected string".
  ParseResult parseString(std::string *string) {
    SMLoc loc = getCurrentLocation();
    if (parseOptionalString(string)) return emitError(loc, "expected string");
    return success();
  }
  virtual ParseResult parseOptionalString(std::string *string) = 0;

  /// `@name` or `@"any name"`.
  ParseResult parseSymbolName(StringAttr &result) {
    SMLoc loc = getCurrentLocation();
    if (parseOptionalSymbolName(result)) return emitError(loc, "expected valid '@'-identifier for symbol name");
    return success();
  }
  ParseResult parseSymbolName(StringAttr &result, StringRef attrName, NamedAttrList &attrs) {
    if (parseSymbolName(result)) return failure();
    attrs.append(attrName, result);
    return success();
  }
  virtual ParseResult parseOptionalSymbolName(StringAttr &result) = 0;
  ParseResult parseOptionalSymbolName(StringAttr &result, StringRef attrName, NamedAttrList &attrs) {
    if (parseOptionalSymbolName(result)) return failure();
    attrs.append(attrName, result);
    return success();
  }

  // ---- Numbers ---------------------------------------------------------------------------------

  /// An integer, optionally negative, that must fit `IntT`. "expected integer value" when there is
  /// none, "integer value too large" when it does not fit.
  template <typename IntT> ParseResult parseInteger(IntT &result) {
    SMLoc loc = getCurrentLocation();
    OptionalParseResult parsed = parseOptionalInteger(result);
    if (!parsed.has_value()) return emitError(loc, "expected integer value");
    return *parsed;
  }
  template <typename IntT> OptionalParseResult parseOptionalInteger(IntT &result) {
    static_assert(std::is_integral_v<IntT> && !std::is_same_v<IntT, bool>, "an integer type is needed");
    SMLoc loc = getCurrentLocation();
    bool negative = false;
    uint64_t magnitude = 0;
    OptionalParseResult parsed = parseOptionalIntegerMagnitude(negative, magnitude);
    if (!parsed.has_value() || failed(*parsed)) return parsed;
    bool fits;
    if constexpr (std::is_signed_v<IntT>) {
      uint64_t limit = negative ? uint64_t(std::numeric_limits<IntT>::max()) + 1 : uint64_t(std::numeric_limits<IntT>::max());
      fits = magnitude <= limit;
      // Two's complement negation in the unsigned type, which also covers the most negative value.
      using UnsignedT = std::make_unsigned_t<IntT>;
      if (fits) result = static_cast<IntT>(static_cast<UnsignedT>(negative ? uint64_t(0) - magnitude : magnitude));
    } else {
      fits = (!negative || magnitude == 0) && magnitude <= uint64_t(std::numeric_limits<IntT>::max());
      if (fits) result = static_cast<IntT>(magnitude);
    }
    if (!fits) return ParseResult(emitError(loc, "integer value too large"));
    return ParseResult(success());
  }
  /// An optional `-` and an integer literal of at most 64 bits, as sign and magnitude (a wider
  /// literal is reported as "integer value too large").
  virtual OptionalParseResult parseOptionalIntegerMagnitude(bool &negative, uint64_t &magnitude) = 0;
  /// A float or integer literal, optionally negative, as the nearest double.
  virtual ParseResult parseFloat(double &result) = 0;

  // ---- Dimensions ------------------------------------------------------------------------------

  /// `4x?x8x` (with `withTrailingX`, as before an element type) or `4x?x8`; `?` is
  /// `ShapedType::kDynamic` and allowed only with `allowDynamic`.
  virtual ParseResult parseDimensionList(SmallVectorImpl<int64_t> &dimensions, bool allowDynamic = true,
                                         bool withTrailingX = true) = 0;

  // ---- Types -----------------------------------------------------------------------------------

  virtual ParseResult parseType(Type &result) = 0;
  virtual OptionalParseResult parseOptionalType(Type &result) = 0;
  /// A type of class `TypeT`; another kind reports "invalid kind of type specified: expected
  /// <registered name>, but found <type>".
  template <typename TypeT> ParseResult parseType(TypeT &result) {
    SMLoc loc = getCurrentLocation();
    Type type;
    if (parseType(type)) return failure();
    return checkTypeKind(loc, type, result);
  }
  ParseResult parseColonType(Type &result) { return failure(parseColon() || parseType(result)); }
  template <typename TypeT> ParseResult parseColonType(TypeT &result) {
    return failure(parseColon() || parseType(result));
  }
  /// A comma-separated list of at least one type.
  ParseResult parseTypeList(SmallVectorImpl<Type> &result) {
    return parseCommaSeparatedList([&]() -> ParseResult {
      Type type;
      if (parseType(type)) return failure();
      result.push_back(type);
      return success();
    });
  }
  ParseResult parseColonTypeList(SmallVectorImpl<Type> &result) {
    return failure(parseColon() || parseTypeList(result));
  }
  /// The list after a `:` when one is next.
  ParseResult parseOptionalColonTypeList(SmallVectorImpl<Type> &result) {
    if (parseOptionalColon()) return success();
    return parseTypeList(result);
  }
  /// `keyword` followed by a type.
  ParseResult parseKeywordType(StringRef keyword, Type &result) {
    return failure(parseKeyword(keyword) || parseType(result));
  }
  /// `-> type` or `-> (type, ...)`, possibly `-> ()`.
  virtual ParseResult parseArrowTypeList(SmallVectorImpl<Type> &result) = 0;
  /// The arrow list when an arrow is next.
  ParseResult parseOptionalArrowTypeList(SmallVectorImpl<Type> &result) {
    if (!isNextArrow()) return success();
    return parseArrowTypeList(result);
  }
  /// `(inputs) -> results`, the results in the arrow-list form.
  ParseResult parseFunctionalType(SmallVectorImpl<Type> &inputs, SmallVectorImpl<Type> &results) {
    if (parseCommaSeparatedList(Delimiter::Paren, [&]() -> ParseResult {
          Type type;
          if (parseType(type)) return failure();
          inputs.push_back(type);
          return success();
        }))
      return failure();
    return parseArrowTypeList(results);
  }
  /// `!...` is read as a full type; anything else by `parseBody`.
  ParseResult parseCustomTypeWithFallback(Type &result, function_ref<ParseResult(Type &)> parseBody) {
    if (isNextFullType()) return parseType(result);
    return parseBody(result);
  }
  /// `!...` is read as a full type of class `TypeT`; anything else by `TypeT::parse(*this)`.
  template <typename TypeT> ParseResult parseCustomTypeWithFallback(TypeT &result) {
    SMLoc loc = getCurrentLocation();
    if (isNextFullType()) {
      Type type;
      if (parseType(type)) return failure();
      return checkTypeKind(loc, type, result);
    }
    Type parsed = TypeT::parse(*this);
    if (!parsed) return failure();
    return checkTypeKind(loc, parsed, result);
  }

  // ---- Attributes ------------------------------------------------------------------------------

  /// Any attribute. With `type`, a bare number takes that type and no `: type` suffix is read;
  /// `none` constrains nothing (a number keeps its default type, i64 or f64). A bare type reads
  /// as a TypeAttr.
  virtual ParseResult parseAttribute(Attribute &result, Type type = {}) = 0;
  /// An attribute of class `AttrT`; another kind reports "invalid kind of attribute specified".
  template <typename AttrT> ParseResult parseAttribute(AttrT &result, Type type = {}) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseAttribute(attr, type)) return failure();
    return checkAttrKind(loc, attr, result);
  }
  ParseResult parseAttribute(Attribute &result, StringRef attrName, NamedAttrList &attrs) {
    return parseAttribute(result, Type(), attrName, attrs);
  }
  ParseResult parseAttribute(Attribute &result, Type type, StringRef attrName, NamedAttrList &attrs) {
    if (parseAttribute(result, type)) return failure();
    attrs.append(attrName, result);
    return success();
  }
  template <typename AttrT> ParseResult parseAttribute(AttrT &result, StringRef attrName, NamedAttrList &attrs) {
    return parseAttribute(result, Type(), attrName, attrs);
  }
  template <typename AttrT>
  ParseResult parseAttribute(AttrT &result, Type type, StringRef attrName, NamedAttrList &attrs) {
    if (parseAttribute(result, type)) return failure();
    attrs.append(attrName, result);
    return success();
  }

  /// An attribute when one can start here; absent otherwise.
  virtual OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = {}) = 0;
  /// Kind-restricted optional forms: present only when the next token starts that kind (`[`, a
  /// string, `@`); present but malformed fails.
  virtual OptionalParseResult parseOptionalAttribute(ArrayAttr &result, Type type = {}) = 0;
  virtual OptionalParseResult parseOptionalAttribute(StringAttr &result, Type type = {}) = 0;
  virtual OptionalParseResult parseOptionalAttribute(SymbolRefAttr &result, Type type = {}) = 0;
  template <typename AttrT> OptionalParseResult parseOptionalAttribute(AttrT &result, Type type = {}) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    OptionalParseResult parsed = parseOptionalAttribute(attr, type);
    if (!parsed.has_value() || failed(*parsed)) return parsed;
    return OptionalParseResult(checkAttrKind(loc, attr, result));
  }
  template <typename AttrT>
  OptionalParseResult parseOptionalAttribute(AttrT &result, StringRef attrName, NamedAttrList &attrs) {
    OptionalParseResult parsed = parseOptionalAttribute(result);
    if (parsed.has_value() && succeeded(*parsed)) attrs.append(attrName, result);
    return parsed;
  }

  /// `#...` (a full attribute or an alias) is read generically; anything else by `parseBody`.
  ParseResult parseCustomAttributeWithFallback(Attribute &result, Type type,
                                               function_ref<ParseResult(Attribute &, Type)> parseBody) {
    if (isNextFullAttribute()) return parseAttribute(result, type);
    return parseBody(result, type);
  }
  /// `#...` (a full attribute or an alias) is read generically and must be of class `AttrT`;
  /// anything else by `AttrT::parse(*this, type)`. A null result fails.
  template <typename AttrT> ParseResult parseCustomAttributeWithFallback(AttrT &result, Type type = {}) {
    SMLoc loc = getCurrentLocation();
    if (isNextFullAttribute()) {
      Attribute attr;
      if (parseAttribute(attr, type)) return failure();
      return checkAttrKind(loc, attr, result);
    }
    Attribute parsed = AttrT::parse(*this, type);
    if (!parsed) return failure();
    return checkAttrKind(loc, parsed, result);
  }
  template <typename AttrT>
  ParseResult parseCustomAttributeWithFallback(AttrT &result, Type type, StringRef attrName, NamedAttrList &attrs) {
    if (parseCustomAttributeWithFallback(result, type)) return failure();
    attrs.append(attrName, result);
    return success();
  }

  /// An attribute dictionary `{a = 1, b}` when a `{` is next; entries are appended to `result`.
  virtual ParseResult parseOptionalAttrDict(NamedAttrList &result) = 0;
  /// The same, introduced by the keyword `attributes`.
  virtual ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) = 0;

  /// The body of an affine map: `(d0)[s0] -> (d0 + s0)`.
  virtual ParseResult parseAffineMap(AffineMap &map) = 0;

  /// `loc(...)` when it is next; `result` is left alone otherwise.
  virtual ParseResult parseOptionalLocationSpecifier(std::optional<Location> &result) = 0;

  // ---- Lists -----------------------------------------------------------------------------------

  /// Elements separated by commas, within `delimiter`. A delimited list may be empty; an optional
  /// delimiter that is absent gives an empty list; a list without delimiter has at least one
  /// element. `contextMessage` is appended to the list's own errors (" in argument list").
  virtual ParseResult parseCommaSeparatedList(Delimiter delimiter, function_ref<ParseResult()> parseElement,
                                              StringRef contextMessage = {}) = 0;
  ParseResult parseCommaSeparatedList(function_ref<ParseResult()> parseElement) {
    return parseCommaSeparatedList(Delimiter::None, parseElement);
  }

  // ---- Code completion ---------------------------------------------------------------------------
  // Offer what may come next when the parser runs for completion; no-ops otherwise.

  virtual void codeCompleteExpectedTokens(ArrayRef<StringRef> tokens) { (void)tokens; }
  virtual ParseResult codeCompleteOptionalTokens(ArrayRef<StringRef> tokens) {
    (void)tokens;
    return failure();
  }

protected:
  /// Whether the next token starts a full type (`!...`) or a full attribute (`#...`), for the
  /// fallback parsers; and whether an arrow is next.
  virtual bool isNextFullType() = 0;
  virtual bool isNextFullAttribute() = 0;
  virtual bool isNextArrow() = 0;

private:
  template <typename TypeT> ParseResult checkTypeKind(SMLoc loc, Type type, TypeT &result) {
    if constexpr (std::is_same_v<TypeT, Type>) {
      result = type;
      return success();
    } else {
      result = dyn_cast<TypeT>(type);
      if (result) return success();
      InFlightDiagnostic diag = emitError(loc, "invalid kind of type specified");
      StringRef name = detail::registeredClassName<TypeT>();
      if (!name.empty()) diag << ": expected " << name << ", but found " << type;
      return diag;
    }
  }
  template <typename AttrT> ParseResult checkAttrKind(SMLoc loc, Attribute attr, AttrT &result) {
    if constexpr (std::is_same_v<AttrT, Attribute>) {
      result = attr;
      return success();
    } else {
      result = dyn_cast<AttrT>(attr);
      if (result) return success();
      return emitError(loc, "invalid kind of attribute specified");
    }
  }
};

/// The parser dialect attribute and type hooks receive, positioned at the mnemonic.
class DialectAsmParser : public AsmParser {
public:
  /// The whole text of the attribute or type being parsed, sigil and namespace included.
  virtual StringRef getFullSymbolSpec() const = 0;
};

/// The parser operation parse hooks receive.
class OpAsmParser : public AsmParser {
public:
  /// An operand named but not yet bound to a value: `%name` or `%name#number`.
  struct UnresolvedOperand {
    SMLoc location;
    /// The name with its `%`, without the result number.
    StringRef name;
    unsigned number = 0;
  };

  /// A region argument being declared: `%name: type {attrs} loc(...)`.
  struct Argument {
    UnresolvedOperand ssaName;
    Type type;
    DictionaryAttr attrs;
    std::optional<Location> sourceLoc;
  };

  /// The number of result names bound before `=`, counting groups (`%a:2, %b` binds 3).
  virtual size_t getNumResults() const = 0;

  // ---- Operands --------------------------------------------------------------------------------

  /// `%name` or, with `allowResultNumber`, `%name#number`.
  virtual ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber = true) = 0;
  /// An operand when a `%` name is next.
  virtual OptionalParseResult parseOptionalOperand(UnresolvedOperand &result, bool allowResultNumber = true) = 0;
  /// Operands within `delimiter` (with None: as many as follow, possibly none). With
  /// `requiredOperandCount` >= 0 the count must match.
  virtual ParseResult parseOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                                       Delimiter delimiter = Delimiter::None, bool allowResultNumber = true,
                                       int requiredOperandCount = -1) = 0;
  ParseResult parseOperandList(SmallVectorImpl<UnresolvedOperand> &result, int requiredOperandCount,
                               Delimiter delimiter = Delimiter::None) {
    return parseOperandList(result, delimiter, true, requiredOperandCount);
  }

  /// Binds `operand` to its value, which must have type `type`, and appends it to `result`.
  virtual ParseResult resolveOperand(const UnresolvedOperand &operand, Type type, SmallVectorImpl<Value> &result) = 0;
  /// Every operand with the one type `type`.
  template <typename Operands = ArrayRef<UnresolvedOperand>>
  ParseResult resolveOperands(Operands &&operands, Type type, SmallVectorImpl<Value> &result) {
    for (const UnresolvedOperand &operand : operands)
      if (resolveOperand(operand, type, result)) return failure();
    return success();
  }
  /// Operands and types pairwise; a count mismatch reports "number of operands and types do not
  /// match: got N operands and M types" at `loc`.
  template <typename Operands = ArrayRef<UnresolvedOperand>, typename Types = ArrayRef<Type>>
  ParseResult resolveOperands(Operands &&operands, Types &&types, SMLoc loc, SmallVectorImpl<Value> &result) {
    size_t operandCount = static_cast<size_t>(std::distance(std::begin(operands), std::end(operands)));
    size_t typeCount = static_cast<size_t>(std::distance(std::begin(types), std::end(types)));
    if (operandCount != typeCount) {
      InFlightDiagnostic diag = emitError(loc, "number of operands and types do not match: got ");
      diag << operandCount << " operands and " << typeCount << " types";
      return diag;
    }
    auto typeIt = std::begin(types);
    for (const UnresolvedOperand &operand : operands) {
      if (resolveOperand(operand, *typeIt, result)) return failure();
      ++typeIt;
    }
    return success();
  }
  ParseResult resolveOperands(ArrayRef<UnresolvedOperand> operands, ArrayRef<Type> types, SMLoc loc,
                              SmallVectorImpl<Value> &result) {
    return resolveOperands<ArrayRef<UnresolvedOperand>, ArrayRef<Type>>(std::move(operands), std::move(types), loc,
                                                                        result);
  }
  ParseResult resolveOperands(ArrayRef<UnresolvedOperand> operands, TypeRange types, SMLoc loc,
                              SmallVectorImpl<Value> &result) {
    SmallVector<Type, 4> typeList(types.begin(), types.end());
    return resolveOperands(operands, ArrayRef<Type>(typeList), loc, result);
  }

  // ---- Region arguments ------------------------------------------------------------------------

  /// `%name`, then with `allowType` `: type`, with `allowAttrs` an optional dictionary, and an
  /// optional `loc(...)`.
  virtual ParseResult parseArgument(Argument &result, bool allowType = false, bool allowAttrs = false) = 0;
  virtual OptionalParseResult parseOptionalArgument(Argument &result, bool allowType = false,
                                                    bool allowAttrs = false) = 0;
  /// Arguments within `delimiter`, appended to `result`.
  virtual ParseResult parseArgumentList(SmallVectorImpl<Argument> &result, Delimiter delimiter = Delimiter::None,
                                        bool allowType = false, bool allowAttrs = false) = 0;

  // ---- Regions and successors ------------------------------------------------------------------

  /// `{ ... }` into `region`; `{}` gives a region without blocks. `arguments` become the entry
  /// block's arguments, in a new name scope; a name already visible outside is an error unless
  /// `enableNameShadowing`.
  virtual ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments = {},
                                  bool enableNameShadowing = false) = 0;
  /// A region when a `{` is next.
  virtual OptionalParseResult parseOptionalRegion(Region &region, ArrayRef<Argument> arguments = {},
                                                  bool enableNameShadowing = false) = 0;

  /// `^name`: a block of the region being parsed, possibly defined later.
  virtual ParseResult parseSuccessor(Block *&dest) = 0;
  virtual OptionalParseResult parseOptionalSuccessor(Block *&dest) = 0;
  /// `^name` then an optional `(%a, %b : T, U)` list of its operands.
  virtual ParseResult parseSuccessorAndUseList(Block *&dest, SmallVectorImpl<Value> &operands) = 0;
};

//===----------------------------------------------------------------------------------------===//
// FieldParser
//===----------------------------------------------------------------------------------------===//

/// Reads one parameter of an attribute or type: `FieldParser<T>::parse(parser)` gives a
/// `FailureOr<T>`. Dialects specialise it for their own parameter classes (enums).
template <typename T, typename = T> struct FieldParser;

/// Integers.
template <typename IntT>
struct FieldParser<IntT, std::enable_if_t<std::is_integral_v<IntT> && !std::is_same_v<IntT, bool>, IntT>> {
  static FailureOr<IntT> parse(AsmParser &parser) {
    IntT value = 0;
    if (parser.parseInteger(value)) return failure();
    return value;
  }
};

/// Strings, as a keyword or a quoted string.
template <> struct FieldParser<std::string> {
  static FailureOr<std::string> parse(AsmParser &parser) {
    std::string value;
    if (parser.parseKeywordOrString(&value)) return failure();
    return value;
  }
};

/// Types of a class.
template <typename TypeT> struct FieldParser<TypeT, std::enable_if_t<std::is_base_of_v<Type, TypeT>, TypeT>> {
  static FailureOr<TypeT> parse(AsmParser &parser) {
    TypeT value;
    if (parser.parseType(value)) return failure();
    return value;
  }
};

/// Attributes of a class.
template <typename AttrT>
struct FieldParser<AttrT, std::enable_if_t<std::is_base_of_v<Attribute, AttrT>, AttrT>> {
  static FailureOr<AttrT> parse(AsmParser &parser) {
    AttrT value;
    if (parser.parseAttribute(value)) return failure();
    return value;
  }
};

/// Affine maps.
template <> struct FieldParser<AffineMap> {
  static FailureOr<AffineMap> parse(AsmParser &parser) {
    AffineMap map;
    if (parser.parseAffineMap(map)) return failure();
    return map;
  }
};

/// An optional integer, attribute or type: empty when none is there.
template <typename T> struct FieldParser<std::optional<T>> {
  static FailureOr<std::optional<T>> parse(AsmParser &parser) {
    T value{};
    OptionalParseResult parsed;
    if constexpr (std::is_integral_v<T>) {
      parsed = parser.parseOptionalInteger(value);
    } else if constexpr (std::is_base_of_v<Attribute, T>) {
      parsed = parser.parseOptionalAttribute(value);
    } else {
      static_assert(std::is_base_of_v<Type, T>, "optional fields are integers, attributes or types");
      Type type;
      parsed = parser.parseOptionalType(type);
      if (parsed.has_value() && succeeded(*parsed)) {
        value = dyn_cast<T>(type);
        if (!value) return ParseResult(parser.emitError(parser.getCurrentLocation(), "invalid kind of type specified"));
      }
    }
    if (!parsed.has_value()) return std::optional<T>();
    if (failed(*parsed)) return failure();
    return std::optional<T>(value);
  }
};

/// Comma-separated lists of at least one element.
template <typename ContainerT>
struct FieldParser<ContainerT, std::enable_if_t<requires(ContainerT c) {
                                 typename ContainerT::value_type;
                                 c.push_back(std::declval<typename ContainerT::value_type>());
                               } && !std::is_same_v<ContainerT, std::string>, ContainerT>> {
  using ElementT = typename ContainerT::value_type;
  static FailureOr<ContainerT> parse(AsmParser &parser) {
    ContainerT elements;
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          FailureOr<ElementT> element = FieldParser<ElementT>::parse(parser);
          if (failed(element)) return failure();
          elements.push_back(std::move(*element));
          return success();
        }))
      return failure();
    return elements;
  }
};

} // namespace zuvo

#endif // ZUVO_IR_OPIMPLEMENTATION_H
