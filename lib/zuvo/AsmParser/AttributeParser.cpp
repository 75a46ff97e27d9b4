// The builtin attributes, numbers, and the dispatch of dialect attributes.

#include "zuvo/AsmParser/AsmParserImpl.h"
#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/ADT/APFloat.h"
#include "wrax/ADT/APInt.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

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
  return NumberBuilder(*this).build(type, token, negative, loc);
}

//===----------------------------------------------------------------------------------------===//
// Dense elements and dense arrays
//===----------------------------------------------------------------------------------------===//

namespace {
/// One literal of a dense list, kept until the element type is known.
struct DenseLiteral {
  Token token;
  bool negative;
  SMLoc loc;
};
} // namespace

Attribute Parser::parseDenseElementsAttr(Type type) {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_dense);
  if (parseToken(Token::less, "expected '<' after 'dense'")) return Attribute();

  // The literal: a scalar (a splat), or nested lists whose shape is recorded per depth.
  SmallVector<DenseLiteral, 16> literals;
  SmallVector<int64_t, 4> shape; // per depth, -1 until a list of that depth has ended
  std::optional<size_t> leafDepth; // the depth of the lists that hold literals
  bool isSplat = false;
  auto parseScalar = [&]() -> ParseResult {
    SMLoc literalLoc = getToken().getLoc();
    bool negative = consumeIf(Token::minus);
    const Token &token = getToken();
    if (token.isNot(Token::integer, Token::floatliteral, Token::kw_true, Token::kw_false))
      return emitWrongTokenError("expected an element literal of a dense attribute");
    literals.push_back({token, negative, literalLoc});
    consumeToken();
    return success();
  };
  // Reads a list at `depth`; every list at one depth must have the same length, and literals
  // must all sit at the same depth.
  auto parseList = [&](auto &self, size_t depth) -> ParseResult {
    SMLoc listLoc = getToken().getLoc();
    auto inconsistent = [&] {
      return emitError(listLoc, "tensor literal is invalid; ranks are not consistent between elements");
    };
    if (depth > 64) return emitError(listLoc, "tensor literal nests too deeply");
    consumeToken(Token::l_square);
    int64_t count = 0;
    bool nestedLists = getToken().is(Token::l_square);
    if (getToken().isNot(Token::r_square)) {
      do {
        if (nestedLists != getToken().is(Token::l_square))
          return emitError("tensor literal is invalid; ranks are not consistent between elements");
        if (nestedLists ? self(self, depth + 1) : parseScalar()) return failure();
        ++count;
      } while (consumeIf(Token::comma));
    }
    if (parseToken(Token::r_square, "expected ',' or ']' in a dense literal")) return failure();
    if (!nestedLists) {
      if (leafDepth && *leafDepth != depth) return inconsistent();
      leafDepth = depth;
    }
    if (shape.size() <= depth) shape.resize(depth + 1, -1);
    if (shape[depth] != -1 && shape[depth] != count) return inconsistent();
    shape[depth] = count;
    return success();
  };
  if (getToken().is(Token::l_square)) {
    if (parseList(parseList, 0)) return Attribute();
  } else if (getToken().isNot(Token::greater)) {
    if (parseScalar()) return Attribute();
    isSplat = true;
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
  if (!isSplat && !literals.empty() && ArrayRef<int64_t>(shape) != shapedType.getShape()) {
    InFlightDiagnostic diag = emitError(loc, "inferred shape of elements literal ([");
    diag << ArrayRef<int64_t>(shape) << "]) does not match type ([" << shapedType.getShape() << "])";
    return diag;
  }
  if (literals.empty() && shapedType.getNumElements() != 0)
    return emitError(loc, "an empty dense literal needs a type without elements");

  SmallVector<Attribute, 16> values;
  values.reserve(literals.size());
  NumberBuilder numbers(*this);
  for (const DenseLiteral &literal : literals) {
    Attribute value = numbers.build(shapedType.getElementType(), literal.token, literal.negative, literal.loc);
    if (!value) return Attribute();
    values.push_back(value);
  }
  return DenseElementsAttr::getChecked([&] { return emitError(loc); }, shapedType, values);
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
