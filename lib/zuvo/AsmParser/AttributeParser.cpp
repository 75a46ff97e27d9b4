// The builtin attributes, numbers, and the dispatch of dialect attributes.

#include "zuvo/AsmParser/AsmParserImpl.h"
#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/ADT/APFloat.h"
#include "wrax/ADT/APInt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zuvo {

namespace {

} // namespace

//===----------------------------------------------------------------------------------------===//
// Entry points
//===----------------------------------------------------------------------------------------===//

bool Parser::isAttributeStart() const {
  switch (getToken().getKind()) {
  case Token::kw_affine_map:
  case Token::kw_array:
  case Token::kw_dense:
  case Token::kw_strided:
  case Token::kw_loc:
  case Token::kw_unit:
  case Token::kw_true:
  case Token::kw_false:
  case Token::l_square:
  case Token::l_brace:
  case Token::at_identifier:
  case Token::string:
  case Token::hash_identifier:
  case Token::integer:
  case Token::floatliteral:
  case Token::minus:
    return true;
  default:
    break;
  }
  // A bare type is an attribute too.
  return isTypeStart();
}

OptionalParseResult Parser::parseOptionalAttribute(Attribute &attribute, Type type) {
  if (!isAttributeStart()) return std::nullopt;
  attribute = parseAttribute(type);
  return ParseResult(success(static_cast<bool>(attribute)));
}

Attribute Parser::parseAttribute(Type type) {
  NestingGuard nesting(*this);
  if (!nesting.ok()) return Attribute();
  ZUVOContext *context = getContext();
  const Token &token = getToken();
  switch (token.getKind()) {
  case Token::kw_affine_map: return parseAffineMapAttr();
  case Token::kw_array: return parseDenseArrayAttr();
  case Token::kw_dense: return parseDenseElementsAttr(type);
  case Token::kw_strided: return parseStridedLayoutAttr();
  case Token::kw_loc: {
    LocationAttr location;
    if (parseLocation(location)) return Attribute();
    return location;
  }
  case Token::kw_unit: consumeToken(); return UnitAttr::get(context);
  case Token::kw_true:
  case Token::kw_false: {
    bool value = token.is(Token::kw_true);
    consumeToken();
    return BoolAttr::get(context, value);
  }
  case Token::l_square: {
    consumeToken();
    SmallVector<Attribute, 4> elements;
    if (parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
          Attribute element = parseAttribute();
          if (!element) return failure();
          elements.push_back(element);
          return success();
        }))
      return Attribute();
    return ArrayAttr::get(context, elements);
  }
  case Token::l_brace: {
    NamedAttrList entries;
    if (parseAttributeDict(entries)) return Attribute();
    return entries.getDictionary(context);
  }
  case Token::at_identifier: return parseSymbolRefAttr();
  case Token::string: {
    std::string value = token.getStringValue();
    consumeToken();
    if (!type && consumeIf(Token::colon)) {
      type = parseType();
      if (!type) return Attribute();
    }
    if (type) return StringAttr::get(value, type);
    return StringAttr::get(context, value);
  }
  case Token::hash_identifier: return parseExtendedAttr(type);
  case Token::integer:
  case Token::floatliteral:
  case Token::minus: {
    SMLoc loc = token.getLoc();
    bool negative = consumeIf(Token::minus);
    return parseNumberAttr(type, negative, loc);
  }
  default: {
    Type typeValue;
    OptionalParseResult parsedType = parseOptionalType(typeValue);
    if (parsedType.has_value()) return failed(*parsedType) ? Attribute() : Attribute(TypeAttr::get(typeValue));
    return emitWrongTokenError("expected attribute value");
  }
  }
}

ParseResult Parser::parseAttributeDict(NamedAttrList &attributes) {
  std::unordered_set<std::string> seen;
  for (const NamedAttribute &entry : attributes) seen.insert(entry.getName().str());
  if (parseToken(Token::l_brace, "expected '{' in attribute dictionary")) return failure();
  return parseCommaSeparatedListUntil(Token::r_brace, [&]() -> ParseResult {
    const Token &token = getToken();
    SMLoc nameLoc = token.getLoc();
    std::string name;
    if (token.is(Token::string)) name = token.getStringValue();
    else if (token.isKeyword()) name = token.getSpelling().str();
    else return emitWrongTokenError("expected attribute name");
    if (name.empty()) return emitError(nameLoc, "expected valid attribute name");
    consumeToken();
    if (!seen.insert(name).second) {
      InFlightDiagnostic diag = emitError(nameLoc, "duplicate key '");
      diag << name << "' in dictionary attribute";
      return diag;
    }
    if (!consumeIf(Token::equal)) {
      attributes.append(name, UnitAttr::get(getContext()));
      return success();
    }
    Attribute value = parseAttribute();
    if (!value) return failure();
    attributes.append(name, value);
    return success();
  });
}

Attribute Parser::parseSymbolRefAttr() {
  ZUVOContext *context = getContext();
  std::string root = getToken().getSymbolReference();
  consumeToken(Token::at_identifier);
  SmallVector<FlatSymbolRefAttr, 2> nested;
  while (getToken().is(Token::colon_colon)) {
    consumeToken();
    if (getToken().isNot(Token::at_identifier))
      return emitWrongTokenError("expected nested symbol reference identifier");
    nested.push_back(FlatSymbolRefAttr::get(context, getToken().getSymbolReference()));
    consumeToken();
  }
  if (nested.empty()) return FlatSymbolRefAttr::get(context, root);
  return SymbolRefAttr::get(context, root, nested);
}

Type Parser::parseOptionalColonTypeOr(Type defaultType) {
  if (!consumeIf(Token::colon)) return defaultType;
  return parseType();
}

//===----------------------------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------------------------===//

namespace {
/// Makes the integer or float attribute of `type` from one literal token: an integer, a float or
/// `true`/`false`, optionally negated. Reports at `loc`.
/// `digits` with a leading minus when `negative`. Appended piece by piece: prepending to a
/// temporary string trips a false overlap warning of some compilers at high optimisation.
std::string withSign(bool negative, StringRef digits) {
  std::string text;
  text.reserve(digits.size() + 1);
  if (negative) text += '-';
  text.append(digits.data(), digits.size());
  return text;
}

class NumberBuilder {
public:
  explicit NumberBuilder(Parser &parser) : parser(parser) {}

  Attribute build(Type type, const Token &token, bool negative, SMLoc loc) {
    if (token.is(Token::kw_true) || token.is(Token::kw_false)) {
      if (!type.isSignlessInteger(1) || negative)
        return parser.emitError(loc, "expected i1 type for a 'true' or 'false' value");
      return BoolAttr::get(type.getContext(), token.is(Token::kw_true));
    }
    if (isa<FloatType>(type)) return buildFloat(type, token, negative, loc);
    if (token.is(Token::floatliteral)) return parser.emitError(loc, "floating point value not valid for specified type");
    return buildInteger(type, token, negative, loc);
  }

private:
  Attribute buildFloat(Type type, const Token &token, bool negative, SMLoc loc) {
    const wrax::fltSemantics &semantics = getFloatSemantics(type);
    StringRef spelling = token.getSpelling();
    if (token.is(Token::integer) && spelling.starts_with("0x")) {
      // A hexadecimal integer is the bit pattern of the value.
      if (negative) return parser.emitError(loc, "hexadecimal float literal should not have a leading minus");
      unsigned width = APFloat::getSizeInBits(semantics);
      if (width != type.getIntOrFloatBitWidth())
        return parser.emitError(loc, "hexadecimal float literals of this type are not supported");
      std::optional<APInt> bits = APInt::fromString(width, spelling.drop_front(2), 16);
      if (!bits || bits->getActiveBits() > width)
        return parser.emitError(loc, "hexadecimal float constant out of range for type");
      return FloatAttr::get(type, APFloat(semantics, *bits));
    }
    std::string text = withSign(negative, spelling);
    std::optional<APFloat> value = APFloat::fromString(semantics, text);
    if (!value) return parser.emitError(loc, "invalid floating point literal");
    return FloatAttr::get(type, *value);
  }

  Attribute buildInteger(Type type, const Token &token, bool negative, SMLoc loc) {
    if (!type.isIntOrIndex()) return parser.emitError(loc, "integer literal not valid for specified type");
    if (negative && type.isUnsignedInteger())
      return parser.emitError(loc, "negative integer literal not valid for unsigned integer type");
    unsigned width = type.isIndex() ? IndexType::kInternalStorageBitWidth : type.getIntOrFloatBitWidth();
    // Read one bit wider than the type, then check the range of the type's signedness: signed
    // and index values in [-2^(w-1), 2^(w-1)), unsigned ones in [0, 2^w), signless either.
    StringRef digits = token.getSpelling();
    if (std::optional<uint64_t> bits = smallDecimalBits(type, width, digits, negative))
      return IntegerAttr::get(type, APInt(width, *bits));
    bool hex = digits.consume_front("0x");
    std::string text = withSign(negative, digits);
    std::optional<APInt> value = APInt::fromString(width + 1, text, hex ? 16 : 10);
    bool fits = false;
    if (value) {
      if (type.isSignedInteger() || type.isIndex()) fits = value->isSignedIntN(width);
      else if (type.isUnsignedInteger()) fits = value->isIntN(width);
      else fits = negative ? value->isSignedIntN(width) : value->isIntN(width);
    }
    if (!fits) return parser.emitError(loc, "integer constant out of range for attribute");
    return IntegerAttr::get(type, value->trunc(width));
  }

  /// The bits of a decimal literal of up to 18 digits for a type of 1 to 64 bits when it is in
  /// the type's range (as `buildInteger` decides it): most literals are such, and need no wide
  /// integer read from a copy of their text. Empty otherwise.
  static std::optional<uint64_t> smallDecimalBits(Type type, unsigned width, StringRef digits, bool negative) {
    if (width == 0 || width > 64 || digits.empty() || digits.size() > 18) return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      magnitude = magnitude * 10 + uint64_t(c - '0');
    }
    uint64_t half = uint64_t(1) << (width - 1);
    uint64_t full = half - 1 + half;
    bool isSigned = type.isSignedInteger() || type.isIndex();
    if (negative ? magnitude > half : magnitude > (isSigned ? half - 1 : full)) return std::nullopt;
    uint64_t bits = negative ? uint64_t(0) - magnitude : magnitude;
    return width < 64 ? bits & full : bits;
  }

  Parser &parser;
};
} // namespace

Attribute Parser::parseNumberAttr(Type type, bool negative, SMLoc loc) {
  Token token = getToken();
  if (token.isNot(Token::integer, Token::floatliteral)) return emitWrongTokenError("expected a number after '-'");
  consumeToken();
  // Without a type (and with `none`, which constrains no number) the literal takes the default
  // type, i64 or f64; only without any type may a ` : type` suffix follow.
  if (!type || isa<NoneType>(type)) {
    Type defaultType = token.is(Token::floatliteral) ? Type(builder.getF64Type()) : Type(builder.getI64Type());
    type = type ? defaultType : parseOptionalColonTypeOr(defaultType);
    if (!type) return Attribute();
  }
  // The same spelling, sign and type build the same attribute; only a build that failed
  // reports anything, and those are not kept.
  std::string_view spelling = token.getSpelling().view();
  std::array<ParserState::KnownNumber, 4> &recent = state.caches.recentNumbers;
  for (const ParserState::KnownNumber &known : recent)
    if (known.attr && known.type == type && known.negative == negative && known.spelling == spelling) return known.attr;
  Attribute attr = NumberBuilder(*this).build(type, token, negative, loc);
  if (attr) {
    std::move_backward(recent.begin(), recent.end() - 1, recent.end());
    recent.front() = {spelling, negative, type, attr};
  }
  return attr;
}

//===----------------------------------------------------------------------------------------===//
// Dense elements and dense arrays
//===----------------------------------------------------------------------------------------===//

namespace {
/// Packs the literals of a dense list as elements of one type (see DenseElementsAttr). Decimal
/// integers of up to 64 bits and decimal f32/f64 literals are converted directly; anything else,
/// and every literal that is out of range, goes through NumberBuilder, which gives the same bits
/// and reports the same errors as for a scalar literal.
class DenseLiteralPacker {
public:
  DenseLiteralPacker(Parser &parser, Type elementType)
      : numbers(parser), elementType(elementType), bytes(DenseElementsAttr::getElementStorageBytes(elementType)),
        width(DenseElementsAttr::getElementBitWidth(elementType)) {
    if (elementType.isIntOrIndex() && width <= 64) {
      kind = elementType.isSignlessInteger(1) ? Kind::Bool : Kind::Integer;
      // The largest magnitudes that fit: signed and index values lie in [-2^(w-1), 2^(w-1)),
      // unsigned ones in [0, 2^w), signless ones in either.
      uint64_t half = uint64_t(1) << (width - 1);
      uint64_t full = half - 1 + half;
      bool isSigned = elementType.isSignedInteger() || elementType.isIndex();
      maxPositive = isSigned ? half - 1 : full;
      maxNegative = elementType.isUnsignedInteger() ? 0 : half;
      allowNegative = !elementType.isUnsignedInteger();
    } else if (isa<FloatType>(elementType)) {
      const wrax::fltSemantics &semantics = getFloatSemantics(elementType);
      if (&semantics == &APFloat::IEEEdouble()) kind = Kind::F64;
      else if (&semantics == &APFloat::IEEEsingle()) kind = Kind::F32;
    }
  }

  size_t getElementBytes() const { return bytes; }

  /// Packs the decimal integer whose digits start at `begin` at `data`, for an integer element
  /// type, when it fits and is not the start of a longer number; moves `end` past it on success.
  bool packDecimal(const char *begin, const char *&end, bool negative, char *data) const {
    if (kind != Kind::Integer && kind != Kind::Bool) return false;
    uint64_t magnitude = 0;
    const char *p = begin;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) magnitude = magnitude * 10 + uint64_t(*p - '0');
    // Up to 19 decimal digits cannot overflow 64 bits. A `.` or `x` after the digits makes a
    // float or hexadecimal literal.
    size_t digits = size_t(p - begin);
    if (digits == 0 || digits > 19 || (p != end && (*p == '.' || *p == 'x'))) return false;
    if (negative ? !allowNegative || magnitude > maxNegative : magnitude > maxPositive) return false;
    uint64_t bits = negative ? uint64_t(0) - magnitude : magnitude;
    if (width < 64) bits &= (uint64_t(1) << width) - 1;
    DenseElementsAttr::writeElementWord(data, bytes, bits);
    end = p;
    return true;
  }

  /// Packs `token` (negated when `negative`; errors reported at `loc`) at `data`.
  ParseResult pack(const Token &token, bool negative, SMLoc loc, char *data) {
    if (packDirectly(token, negative, data)) return success();
    Attribute value = numbers.build(elementType, token, negative, loc);
    if (!value) return failure();
    if (auto integer = dyn_cast<IntegerAttr>(value)) DenseElementsAttr::writeElementBits(data, bytes, integer.getValue());
    else if (auto real = dyn_cast<FloatAttr>(value))
      DenseElementsAttr::writeElementBits(data, bytes, real.getValue().bitcastToAPInt());
    return success();
  }

private:
  enum class Kind { Other, Bool, Integer, F32, F64 };

  /// True when the literal took the direct path.
  bool packDirectly(const Token &token, bool negative, char *data) const {
    StringRef spelling = token.getSpelling();
    switch (kind) {
    case Kind::Other: return false;
    case Kind::Bool:
      if (token.is(Token::kw_true) || token.is(Token::kw_false)) {
        if (negative) return false;
        *data = token.is(Token::kw_true) ? 1 : 0;
        return true;
      }
      [[fallthrough]];
    case Kind::Integer: {
      if (token.isNot(Token::integer)) return false;
      const char *end = spelling.end();
      return packDecimal(spelling.begin(), end, negative, data) && end == spelling.end();
    }
    case Kind::F32: return packFloat<float>(token, negative, data);
    case Kind::F64: return packFloat<double>(token, negative, data);
    }
    return false;
  }

  /// A decimal literal read as the nearest FloatT. Results that are not normal (but for a zero
  /// written as one) take the general path, which handles every rounding at the limits.
  template <typename FloatT> static bool packFloat(const Token &token, bool negative, char *data) {
    StringRef spelling = token.getSpelling();
    if (token.isNot(Token::floatliteral, Token::integer) || spelling.starts_with("0x")) return false;
    FloatT value;
    auto [end, ec] = std::from_chars(spelling.begin(), spelling.end(), value);
    if (ec != std::errc() || end != spelling.end()) return false;
    if (!std::isnormal(value)) {
      if (value != 0) return false;
      StringRef mantissa = spelling.substr(0, spelling.find_first_of("eE"));
      if (mantissa.find_first_of("123456789") != StringRef::npos) return false;
    }
    if (negative) value = -value;
    std::memcpy(data, &value, sizeof(value));
    return true;
  }

  NumberBuilder numbers;
  Type elementType;
  size_t bytes;
  unsigned width;
  Kind kind = Kind::Other;
  uint64_t maxPositive = 0, maxNegative = 0;
  bool allowNegative = false;
};

/// The tokens of a dense literal as the parser reads them; errors are reported.
class ParserDenseTokens {
public:
  explicit ParserDenseTokens(Parser &parser) : parser(parser) {}
  const Token &get() const { return parser.getToken(); }
  void next() { parser.consumeToken(); }
  ParseResult error(SMLoc loc, StringRef message) { return parser.emitError(loc, message); }
  ParseResult error(StringRef message) { return parser.emitError(message); }
  ParseResult wrongToken(StringRef message) { return parser.emitWrongTokenError(message); }

private:
  Parser &parser;
};

/// The tokens of a dense literal read straight from the buffer, for the usual spelling of
/// literals: whitespace, brackets, commas, minus signs, numbers and `true`/`false`, split as the
/// lexer splits them. Anything else (a comment, say) is an error token, and errors are not
/// reported: the caller then reads the literal again through the parser, which reports them.
class FastDenseTokens {
public:
  FastDenseTokens(const char *begin, const char *end) : cur(begin), end(end), token(Token::error, StringRef()) {
    next();
  }
  const Token &get() const { return token; }
  void next() {
    const char *p = cur;
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    const char *start = p;
    if (p == end) return form(Token::error, start, p);
    switch (*p++) {
    case '[': return form(Token::l_square, start, p);
    case ']': return form(Token::r_square, start, p);
    case ',': return form(Token::comma, start, p);
    case '>': return form(Token::greater, start, p);
    case '-': return form(p != end && *p == '>' ? Token::error : Token::minus, start, p);
    case 't': return formKeyword("rue", Token::kw_true, start, p);
    case 'f': return formKeyword("alse", Token::kw_false, start, p);
    default: break;
    }
    if (!isDigit(*start)) return form(Token::error, start, p);
    // The lexer's numbers: `0x` and hexadecimal digits, or decimal digits with an optional
    // fraction and, after a fraction, an optional exponent.
    auto at = [&](size_t offset) { return size_t(end - p) > offset ? p[offset] : '\0'; };
    if (*start == '0' && at(0) == 'x' && isHexDigit(at(1))) {
      p += 2;
      while (p != end && isHexDigit(*p)) ++p;
      return form(Token::integer, start, p);
    }
    while (p != end && isDigit(*p)) ++p;
    if (at(0) != '.') return form(Token::integer, start, p);
    ++p;
    while (p != end && isDigit(*p)) ++p;
    if ((at(0) == 'e' || at(0) == 'E') && (isDigit(at(1)) || ((at(1) == '-' || at(1) == '+') && isDigit(at(2))))) {
      p += isDigit(at(1)) ? 1 : 2;
      while (p != end && isDigit(*p)) ++p;
    }
    return form(Token::floatliteral, start, p);
  }
  ParseResult error(SMLoc, StringRef) { return failure(); }
  ParseResult error(StringRef) { return failure(); }
  ParseResult wrongToken(StringRef) { return failure(); }

private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  static bool isIdentifierChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c == '.';
  }
  /// Makes [start, tokenEnd) the current token and moves past it.
  void form(Token::Kind kind, const char *start, const char *tokenEnd) {
    token = Token(kind, StringRef(start, size_t(tokenEnd - start)));
    cur = tokenEnd;
  }
  /// The keyword whose first letter is at `start`, when `rest` follows and no identifier
  /// character after it.
  void formKeyword(StringRef rest, Token::Kind kind, const char *start, const char *p) {
    if (size_t(end - p) < rest.size() || StringRef(p, rest.size()) != rest) return form(Token::error, start, p);
    p += rest.size();
    form(p != end && isIdentifierChar(*p) ? Token::error : kind, start, p);
  }

  const char *cur, *end;
  Token token;
};

/// What the first reading of a dense literal finds.
struct DenseLiteralStructure {
  size_t numLiterals = 0;
  SmallVector<int64_t, 4> shape; // per depth, -1 until a list of that depth has ended
  std::optional<size_t> leafDepth; // the depth of the lists that hold literals
  bool isSplat = false;
};

/// Reads the literal of `dense<...>` up to its closing `>` (not consumed): a scalar, which is a
/// splat, or nested lists whose shape is recorded per depth; every list at one depth must have
/// the same length, and literals must all sit at the same depth.
template <typename Tokens> ParseResult readDenseLiteralStructure(Tokens &tokens, DenseLiteralStructure &result) {
  auto parseScalar = [&]() -> ParseResult {
    if (tokens.get().is(Token::minus)) tokens.next();
    if (tokens.get().isNot(Token::integer, Token::floatliteral, Token::kw_true, Token::kw_false))
      return tokens.wrongToken("expected an element literal of a dense attribute");
    ++result.numLiterals;
    tokens.next();
    return success();
  };
  auto parseList = [&](auto &self, size_t depth) -> ParseResult {
    SMLoc listLoc = tokens.get().getLoc();
    auto inconsistent = [&] {
      return tokens.error(listLoc, "tensor literal is invalid; ranks are not consistent between elements");
    };
    if (depth > 64) return tokens.error(listLoc, "tensor literal nests too deeply");
    tokens.next();
    int64_t count = 0;
    bool nestedLists = tokens.get().is(Token::l_square);
    if (tokens.get().isNot(Token::r_square)) {
      do {
        if (nestedLists != tokens.get().is(Token::l_square))
          return tokens.error("tensor literal is invalid; ranks are not consistent between elements");
        if (nestedLists ? self(self, depth + 1) : parseScalar()) return failure();
        ++count;
        if (tokens.get().isNot(Token::comma)) break;
        tokens.next();
      } while (true);
    }
    if (tokens.get().isNot(Token::r_square)) return tokens.wrongToken("expected ',' or ']' in a dense literal");
    tokens.next();
    if (!nestedLists) {
      if (result.leafDepth && *result.leafDepth != depth) return inconsistent();
      result.leafDepth = depth;
    }
    if (result.shape.size() <= depth) result.shape.resize(depth + 1, -1);
    if (result.shape[depth] != -1 && result.shape[depth] != count) return inconsistent();
    result.shape[depth] = count;
    return success();
  };
  if (tokens.get().is(Token::l_square)) return parseList(parseList, 0);
  if (tokens.get().is(Token::greater)) return success();
  result.isSplat = true;
  return parseScalar();
}

/// The second reading of a plainly spelled literal (one FastDenseTokens reads) from `begin`:
/// packs its `numLiterals` literals in order at `raw`. Decimal integers go straight from the
/// characters into the elements; other literals go through their token.
ParseResult packPlainDenseLiterals(const char *begin, const char *end, DenseLiteralPacker &packer,
                                   size_t numLiterals, char *raw) {
  size_t bytes = packer.getElementBytes();
  bool negative = false;
  const char *p = begin, *literalStart = begin;
  // The first reading found every literal before the end of the buffer.
  for (size_t index = 0; index < numLiterals;) {
    char c = *p;
    if (c == ' ' || c == ',' || c == '[' || c == ']' || c == '\n' || c == '\t' || c == '\r') {
      ++p;
      continue;
    }
    if (c == '-') {
      negative = true;
      literalStart = p++;
      continue;
    }
    if (!negative) literalStart = p;
    char *element = raw + index * bytes;
    const char *literalEnd = end;
    if (packer.packDecimal(p, literalEnd, negative, element)) {
      p = literalEnd;
    } else {
      FastDenseTokens tokens(p, end);
      if (failed(packer.pack(tokens.get(), negative, SMLoc::getFromPointer(literalStart), element))) return failure();
      p = tokens.get().getSpelling().end();
    }
    negative = false;
    ++index;
  }
  return success();
}

/// The second reading of a literal whose structure was read: packs its `numLiterals` literals
/// in order at `raw`.
template <typename Tokens>
ParseResult packDenseLiterals(Tokens &tokens, DenseLiteralPacker &packer, size_t numLiterals, char *raw) {
  size_t bytes = packer.getElementBytes();
  bool negative = false;
  SMLoc literalLoc;
  for (size_t index = 0; index < numLiterals; tokens.next()) {
    const Token &token = tokens.get();
    if (token.is(Token::minus)) {
      negative = true;
      literalLoc = token.getLoc();
    } else if (token.isAny(Token::integer, Token::floatliteral, Token::kw_true, Token::kw_false)) {
      if (!negative) literalLoc = token.getLoc();
      if (failed(packer.pack(token, negative, literalLoc, raw + index * bytes))) return failure();
      negative = false;
      ++index;
    }
  }
  return success();
}
} // namespace

Attribute Parser::parseDenseElementsAttr(Type type) {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_dense);
  if (parseToken(Token::less, "expected '<' after 'dense'")) return Attribute();

  // The literal is read twice: first for its structure, then, once the type is known, for its
  // values, which go straight into the packed elements. Both readings go straight through the
  // buffer when the literal is spelled plainly; else (and to report an error) through the
  // parser.
  const char *literalStart = getToken().getLoc().getPointer();
  DenseLiteralStructure structure;
  bool fast = !state.lex.getCodeCompleteLoc();
  if (fast) {
    FastDenseTokens tokens(literalStart, state.lex.getBufferEnd());
    fast = succeeded(readDenseLiteralStructure(tokens, structure)) && tokens.get().is(Token::greater);
    if (fast) resetToken(tokens.get().getLoc().getPointer());
    else structure = DenseLiteralStructure();
  }
  if (!fast) {
    ParserDenseTokens tokens(*this);
    if (readDenseLiteralStructure(tokens, structure)) return Attribute();
  }
  if (parseToken(Token::greater, "expected '>' to close a dense literal")) return Attribute();

  SMLoc typeLoc = getToken().getLoc();
  if (!type) {
    if (parseToken(Token::colon, "expected ':' and a shaped type after a dense literal")) return Attribute();
    typeLoc = getToken().getLoc();
    type = parseType();
    if (!type) return Attribute();
  }
  auto shapedType = dyn_cast<ShapedType>(type);
  if (!shapedType || !shapedType.hasStaticShape() || !isa<VectorType, RankedTensorType>(type))
    return emitError(typeLoc, "elements literal type must be a statically shaped vector or tensor type");
  ArrayRef<int64_t> shape = structure.shape;
  if (!structure.isSplat && structure.numLiterals != 0 && shape != shapedType.getShape()) {
    InFlightDiagnostic diag = emitError(loc, "inferred shape of elements literal ([");
    diag << shape << "]) does not match type ([" << shapedType.getShape() << "])";
    return diag;
  }
  if (structure.numLiterals == 0 && shapedType.getNumElements() != 0)
    return emitError(loc, "an empty dense literal needs a type without elements");

  DenseLiteralPacker packer(*this, shapedType.getElementType());
  std::vector<char> raw(structure.numLiterals * packer.getElementBytes());
  if (fast) {
    if (packPlainDenseLiterals(literalStart, state.lex.getBufferEnd(), packer, structure.numLiterals, raw.data()))
      return Attribute();
  } else {
    // Back to the literal through the parser, then on from where the type ended.
    Token resumeToken = state.curToken;
    const char *resumeLexer = state.lex.getCurrentPointer(), *resumeLastTokenEnd = state.lastTokenEnd;
    resetToken(literalStart);
    ParserDenseTokens tokens(*this);
    ParseResult packed = packDenseLiterals(tokens, packer, structure.numLiterals, raw.data());
    state.curToken = resumeToken;
    state.lex.resetPointer(resumeLexer);
    state.lastTokenEnd = resumeLastTokenEnd;
    if (failed(packed)) return Attribute();
  }
  return DenseElementsAttr::getCheckedFromRawBuffer([&] { return emitError(loc); }, shapedType, raw);
}

Attribute Parser::parseDenseArrayAttr() {
  consumeToken(Token::kw_array);
  if (parseToken(Token::less, "expected '<' after 'array'")) return Attribute();
  SMLoc typeLoc = getToken().getLoc();
  Type elementType = parseType();
  if (!elementType) return Attribute();
  unsigned byteWidth = 0;
  if (elementType.isSignlessInteger(1) || elementType.isSignlessInteger(8)) byteWidth = 1;
  else if (elementType.isSignlessInteger(16)) byteWidth = 2;
  else if (elementType.isSignlessInteger(32) || elementType.isF32()) byteWidth = 4;
  else if (elementType.isSignlessInteger(64) || elementType.isF64()) byteWidth = 8;
  if (!byteWidth) return emitError(typeLoc, "expected integer or float type for a dense array, got ") << elementType;

  std::vector<char> raw;
  int64_t size = 0;
  if (consumeIf(Token::colon)) {
    NumberBuilder numbers(*this);
    if (parseCommaSeparatedList([&]() -> ParseResult {
          SMLoc literalLoc = getToken().getLoc();
          bool negative = consumeIf(Token::minus);
          Token token = getToken();
          if (token.isNot(Token::integer, Token::floatliteral, Token::kw_true, Token::kw_false))
            return emitWrongTokenError("expected an element of a dense array");
          consumeToken();
          Attribute value = numbers.build(elementType, token, negative, literalLoc);
          if (!value) return failure();
          char bytes[8] = {};
          if (auto intAttr = dyn_cast<IntegerAttr>(value)) {
            int64_t v = intAttr.getInt();
            if (byteWidth == 1) {
              int8_t narrow = static_cast<int8_t>(elementType.isSignlessInteger(1) ? (v != 0) : v);
              std::memcpy(bytes, &narrow, 1);
            } else if (byteWidth == 2) {
              int16_t narrow = static_cast<int16_t>(v);
              std::memcpy(bytes, &narrow, 2);
            } else if (byteWidth == 4) {
              int32_t narrow = static_cast<int32_t>(v);
              std::memcpy(bytes, &narrow, 4);
            } else {
              std::memcpy(bytes, &v, 8);
            }
          } else {
            double v = cast<FloatAttr>(value).getValueAsDouble();
            if (byteWidth == 4) {
              float narrow = static_cast<float>(v);
              std::memcpy(bytes, &narrow, 4);
            } else {
              std::memcpy(bytes, &v, 8);
            }
          }
          raw.insert(raw.end(), bytes, bytes + byteWidth);
          ++size;
          return success();
        }))
      return Attribute();
  }
  if (parseToken(Token::greater, "expected '>' to close a dense array")) return Attribute();
  return DenseArrayAttr::get(getContext(), elementType, size, ArrayRef<char>(raw.data(), raw.size()));
}

//===----------------------------------------------------------------------------------------===//
// Layouts
//===----------------------------------------------------------------------------------------===//

Attribute Parser::parseStridedLayoutAttr() {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_strided);
  auto parseValue = [&](int64_t &value) -> ParseResult {
    if (consumeIf(Token::question)) {
      value = ShapedType::kDynamic;
      return success();
    }
    SMLoc valueLoc = getToken().getLoc();
    bool negative = false;
    uint64_t magnitude = 0;
    OptionalParseResult parsed = parseOptionalIntegerMagnitude(negative, magnitude);
    if (!parsed.has_value()) return emitWrongTokenError("expected an integer or '?'");
    if (failed(*parsed)) return failure();
    if (magnitude > uint64_t(INT64_MAX)) return emitError(valueLoc, "integer value too large");
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return success();
  };
  SmallVector<int64_t, 4> strides;
  int64_t offset = 0;
  if (parseToken(Token::less, "expected '<' after 'strided'") ||
      parseToken(Token::l_square, "expected '[' to start the strides") ||
      parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
        int64_t stride;
        if (parseValue(stride)) return failure();
        strides.push_back(stride);
        return success();
      }))
    return Attribute();
  if (consumeIf(Token::comma)) {
    if (parseToken(Token::kw_offset, "expected 'offset' after comma") ||
        parseToken(Token::colon, "expected ':' after 'offset'") || parseValue(offset))
      return Attribute();
  }
  if (parseToken(Token::greater, "expected '>' to close a strided layout")) return Attribute();
  if (failed(StridedLayoutAttr::verify([&] { return emitError(loc); }, offset, strides))) return Attribute();
  return StridedLayoutAttr::get(getContext(), offset, strides);
}

Attribute Parser::parseAffineMapAttr() {
  consumeToken(Token::kw_affine_map);
  AffineMap map;
  if (parseToken(Token::less, "expected '<' after 'affine_map'") || parseAffineMapBody(map) ||
      parseToken(Token::greater, "expected '>' to close an affine map"))
    return Attribute();
  return AffineMapAttr::get(map);
}

//===----------------------------------------------------------------------------------------===//
// Dialect attributes and aliases
//===----------------------------------------------------------------------------------------===//

Attribute Parser::parseExtendedAttr(Type type) {
  const Token &token = getToken();
  StringRef spelling = token.getSpelling();
  SMLoc nameLoc = token.getLoc();
  StringRef identifier = spelling.drop_front();

  auto alias = state.symbols.attributeAliases.find(identifier.str());
  if (alias != state.symbols.attributeAliases.end()) {
    consumeToken();
    return alias->second;
  }
  size_t dot = identifier.find('.');
  if (dot != StringRef::npos)
    return parseDialectAttr(identifier.substr(0, dot), spelling.data() + 1 + dot + 1, /*prettyForm=*/true, nameLoc,
                            spelling, type);
  consumeToken();
  if (getToken().isNot(Token::less)) {
    InFlightDiagnostic diag = emitError(nameLoc, "undefined symbol alias id '");
    diag << identifier << "'";
    return diag;
  }
  return parseDialectAttr(identifier, nullptr, /*prettyForm=*/false, nameLoc, spelling, type);
}

Attribute Parser::parseDialectAttr(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                                   StringRef spellingStart, Type type) {
  Attribute attr;
  if (parseDialectBody(dialectName, bodyStart, prettyForm, nameLoc, spellingStart, "attribute",
                       [&](const Dialect &dialect, DialectAsmParser &parser) {
                         attr = dialect.parseAttribute(parser, type);
                         return static_cast<bool>(attr);
                       }))
    return Attribute();
  return attr;
}

} // namespace zuvo
