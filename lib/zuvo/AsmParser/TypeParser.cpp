// The builtin types and the dispatch of dialect types.

#include "zuvo/AsmParser/AsmParserImpl.h"
#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace zuvo {

namespace {

/// The builtin float type spelled `spelling`, or null.
Type getBuiltinFloatType(StringRef spelling, ZUVOContext *context) {
  if (spelling == "bf16") return BFloat16Type::get(context);
  if (spelling == "f16") return Float16Type::get(context);
  if (spelling == "tf32") return FloatTF32Type::get(context);
  if (spelling == "f32") return Float32Type::get(context);
  if (spelling == "f64") return Float64Type::get(context);
  if (spelling == "f80") return Float80Type::get(context);
  if (spelling == "f128") return Float128Type::get(context);
  return Type();
}

/// `iN`, `siN`, `uiN`: the spelling of an integer type, whatever its width.
bool isIntegerTypeSpelling(StringRef spelling) {
  if (!spelling.consume_front("si") && !spelling.consume_front("ui") && !spelling.consume_front("i")) return false;
  return !spelling.empty() && spelling.find_first_not_of("0123456789") == StringRef::npos;
}
} // namespace

//===----------------------------------------------------------------------------------------===//
// Type entry points
//===----------------------------------------------------------------------------------------===//

bool Parser::isTypeStart() const {
  const Token &token = getToken();
  switch (token.getKind()) {
  case Token::l_paren:
  case Token::exclamation_identifier:
  case Token::kw_bf16:
  case Token::kw_f16:
  case Token::kw_f32:
  case Token::kw_f64:
  case Token::kw_index:
  case Token::kw_none:
  case Token::kw_memref:
  case Token::kw_tensor:
  case Token::kw_vector:
  case Token::kw_complex:
  case Token::kw_tuple:
    return true;
  case Token::bare_identifier:
    return isIntegerTypeSpelling(token.getSpelling()) || getBuiltinFloatType(token.getSpelling(), getContext()) ||
           token.getSpelling() == "token";
  default:
    return false;
  }
}

OptionalParseResult Parser::parseOptionalType(Type &type) {
  if (!isTypeStart()) return std::nullopt;
  type = parseType();
  return ParseResult(success(static_cast<bool>(type)));
}

Type Parser::parseType() {
  NestingGuard nesting(*this);
  if (!nesting.ok()) return Type();
  if (getToken().is(Token::l_paren)) return parseFunctionType();
  return parseNonFunctionType();
}

Type Parser::parseNonFunctionType() {
  const Token &token = getToken();
  ZUVOContext *context = getContext();
  switch (token.getKind()) {
  case Token::kw_memref: return parseBracketedBuiltinType(&Parser::parseMemRefType);
  case Token::kw_tensor: return parseBracketedBuiltinType(&Parser::parseTensorType);
  case Token::kw_vector: return parseBracketedBuiltinType(&Parser::parseVectorType);
  case Token::kw_complex: return parseBracketedBuiltinType(&Parser::parseComplexType);
  case Token::kw_tuple: return parseTupleType();
  case Token::kw_index: consumeToken(); return IndexType::get(context);
  case Token::kw_none: consumeToken(); return NoneType::get(context);
  case Token::kw_bf16:
  case Token::kw_f16:
  case Token::kw_f32:
  case Token::kw_f64: {
    Type type = getBuiltinFloatType(token.getSpelling(), context);
    consumeToken();
    return type;
  }
  case Token::bare_identifier: {
    // The integer type read last comes back without a look at its spelling's shape.
    if (state.caches.lastIntegerType && token.getSpelling() == StringRef(state.caches.lastIntegerTypeSpelling)) {
      consumeToken();
      return state.caches.lastIntegerType;
    }
    if (isIntegerTypeSpelling(token.getSpelling())) return parseIntegerType();
    if (Type type = getBuiltinFloatType(token.getSpelling(), context)) {
      consumeToken();
      return type;
    }
    if (token.getSpelling() == "token") {
      consumeToken();
      return TokenType::get(context);
    }
    return emitWrongTokenError("expected non-function type");
  }
  case Token::exclamation_identifier: return parseExtendedType();
  default: return emitWrongTokenError("expected non-function type");
  }
}

namespace {
/// The classes of the bytes of a plain bracketed type's spelling: ASCII letters, digits and `_`
/// (a word byte), and the other bytes it may hold besides its brackets, `?.,: #!$`.
enum PlainTypeByte : unsigned char { kNotPlain, kWordByte, kOtherPlainByte };
constexpr std::array<unsigned char, 256> kPlainTypeBytes = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') table[c] = kWordByte;
  for (char c : std::string_view("?.,: #!$")) table[static_cast<unsigned char>(c)] = kOtherPlainByte;
  return table;
}();

/// Just past the `>` that closes the `<` right after the keyword at `start`, when every byte up
/// to it is plain (see ParserReadCaches::bracketedTypes); null otherwise.
const char *findPlainBracketedTypeEnd(const char *start, const char *end) {
  const char *p = start;
  while (p < end && kPlainTypeBytes[static_cast<unsigned char>(*p)] == kWordByte) ++p;
  if (p == end || *p != '<') return nullptr;
  unsigned depth = 0;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (--depth == 0) return p + 1;
    } else if (kPlainTypeBytes[static_cast<unsigned char>(c)] == kNotPlain) {
      return nullptr;
    }
  }
  return nullptr;
}
} // namespace

namespace {
/// Makes `spelling` with `known` the most recent of `recent`, unless it already is.
void noteRecentType(std::array<std::pair<std::string_view, ParserState::KnownType>, 2> &recent,
                    std::string_view spelling, const ParserState::KnownType &known) {
  if (recent[0].first.data() && recent[0].first == spelling) return;
  recent[1] = recent[0];
  recent[0] = {spelling, known};
}

/// The type of the entry of `recent` whose spelling the bytes at `start` begin with (as
/// `startsWith` tells) and that was read at a depth of nesting not below `nestingDepth`, made the
/// most recent, with the end of those bytes in `end`; null when there is none.
template <typename StartsWith>
Type findRecentType(std::array<std::pair<std::string_view, ParserState::KnownType>, 2> &recent, unsigned nestingDepth,
                    const char *start, const char *&end, StartsWith startsWith) {
  for (size_t i = 0; i < recent.size(); ++i) {
    const auto &[spelling, known] = recent[i];
    if (!spelling.data() || nestingDepth > known.nestingDepth || !startsWith(spelling)) continue;
    Type type = known.type;
    end = start + spelling.size();
    if (i) std::swap(recent[0], recent[1]);
    return type;
  }
  return Type();
}
} // namespace

Type Parser::parseBracketedBuiltinType(Type (Parser::*parse)()) {
  const char *start = getToken().getLoc().getPointer();
  if (state.lex.getCodeCompleteLoc()) return (this->*parse)();
  const char *bufferEnd = state.lex.getBufferEnd();
  // A plain spelling closes its brackets first at its last byte, so bytes that begin with one
  // of the recent spellings end where it ends, and read as its type.
  std::array<std::pair<std::string_view, ParserState::KnownType>, 2> &recent = state.caches.recentBracketedTypes;
  const char *knownEnd;
  if (Type type = findRecentType(recent, state.nestingDepth, start, knownEnd, [&](std::string_view spelling) {
        return size_t(bufferEnd - start) >= spelling.size() && std::memcmp(start, spelling.data(), spelling.size()) == 0;
      })) {
    resetToken(knownEnd);
    return type;
  }
  const char *end = findPlainBracketedTypeEnd(start, bufferEnd);
  if (!end) return (this->*parse)();
  std::string_view spelling(start, size_t(end - start));
  // A type read at some depth of nesting reads alike at any depth not deeper.
  auto known = state.caches.bracketedTypes.find(spelling);
  if (known != state.caches.bracketedTypes.end() && state.nestingDepth <= known->second.nestingDepth) {
    noteRecentType(recent, known->first, known->second);
    resetToken(end);
    return known->second.type;
  }
  unsigned nestingDepth = state.nestingDepth;
  Type type = (this->*parse)();
  // Only a type whose parse ended where the bytes say it does is found by its spelling again.
  if (type && state.lastTokenEnd == end) {
    ParserState::KnownType entry{type, nestingDepth};
    state.caches.bracketedTypes.insert_or_assign(spelling, entry);
    noteRecentType(recent, spelling, entry);
  }
  return type;
}

Type Parser::parseIntegerType() {
  // The spelling points into the source, which outlives the token.
  StringRef spelling = getToken().getSpelling();
  if (state.caches.lastIntegerType && spelling == StringRef(state.caches.lastIntegerTypeSpelling)) {
    consumeToken();
    return state.caches.lastIntegerType;
  }
  Type type = parseUncachedIntegerType();
  if (type) {
    state.caches.lastIntegerTypeSpelling = spelling.str();
    state.caches.lastIntegerType = type;
  }
  return type;
}

Type Parser::parseUncachedIntegerType() {
  const Token &token = getToken();
  SMLoc loc = token.getLoc();
  std::optional<unsigned> width = token.getIntTypeBitwidth();
  if (!width) return emitError(loc, "integer bitwidth is too large");
  IntegerType::SignednessSemantics signedness = IntegerType::Signless;
  if (std::optional<bool> isSigned = token.getIntTypeSignedness())
    signedness = *isSigned ? IntegerType::Signed : IntegerType::Unsigned;
  if (*width > IntegerType::kMaxWidth) {
    InFlightDiagnostic diag = emitError(loc, "integer bitwidth is limited to ");
    diag << IntegerType::kMaxWidth << " bits";
    return diag;
  }
  consumeToken();
  return IntegerType::getChecked([&] { return emitError(loc); }, getContext(), *width, signedness);
}

namespace {
/// Whether `spelling` is that of a function type of builtin types on one line: words, blanks
/// and `?.,:<>()-` alone, so that the same bytes read again give the same type.
bool isPlainFunctionTypeSpelling(std::string_view spelling) {
  for (char c : spelling)
    if (kPlainTypeBytes[static_cast<unsigned char>(c)] != kWordByte && !std::strchr(" ?.,:<>()-", c)) return false;
  return !spelling.empty();
}

/// Whether the bytes at `start` begin with the plain function type `spelling` and end it there:
/// when the spelling ends in a word, the word must end with it.
bool startsWithFunctionType(const char *start, const char *bufferEnd, std::string_view spelling) {
  if (size_t(bufferEnd - start) < spelling.size() || std::memcmp(start, spelling.data(), spelling.size()) != 0)
    return false;
  const char *end = start + spelling.size();
  // The bytes a bare word goes on with.
  auto isWordByte = [](char c) {
    return kPlainTypeBytes[static_cast<unsigned char>(c)] == kWordByte || c == '$' || c == '.';
  };
  return end == bufferEnd || !isWordByte(spelling.back()) || !isWordByte(*end);
}
} // namespace

Type Parser::parseFunctionType() {
  const char *start = getToken().getLoc().getPointer();
  const char *bufferEnd = state.lex.getBufferEnd();
  bool reusable = !state.lex.getCodeCompleteLoc();
  // Sources repeat a few function types (the generic form writes one for every operation), and
  // each costs a parse and a trip through the context's uniquer: one of the last read comes back
  // from its bytes.
  std::array<std::pair<std::string_view, ParserState::KnownType>, 2> &recent = state.caches.recentFunctionTypes;
  const char *knownEnd;
  if (reusable)
    if (Type type = findRecentType(recent, state.nestingDepth, start, knownEnd, [&](std::string_view spelling) {
          return startsWithFunctionType(start, bufferEnd, spelling);
        })) {
      resetToken(knownEnd);
      return type;
    }
  unsigned nestingDepth = state.nestingDepth;
  SmallVector<Type, 4> inputs, results;
  if (parseTypeListParens(inputs) || parseToken(Token::arrow, "expected '->' in function type") ||
      parseFunctionResultTypes(results))
    return Type();
  Type type = FunctionType::get(getContext(), inputs, results);
  std::string_view spelling(start, size_t(state.lastTokenEnd - start));
  if (reusable && type && isPlainFunctionTypeSpelling(spelling))
    noteRecentType(recent, spelling, ParserState::KnownType{type, nestingDepth});
  return type;
}

ParseResult Parser::parseFunctionResultTypes(SmallVectorImpl<Type> &elements) {
  if (getToken().is(Token::l_paren)) return parseTypeListParens(elements);
  Type type = parseNonFunctionType();
  if (!type) return failure();
  elements.push_back(type);
  return success();
}

ParseResult Parser::parseTypeListParens(SmallVectorImpl<Type> &elements) {
  if (parseToken(Token::l_paren, "expected '('")) return failure();
  if (consumeIf(Token::r_paren)) return success();
  if (parseTypeListNoParens(elements)) return failure();
  return parseToken(Token::r_paren, "expected ')'");
}

ParseResult Parser::parseTypeListNoParens(SmallVectorImpl<Type> &elements) {
  return parseCommaSeparatedList([&]() -> ParseResult {
    Type type = parseType();
    if (!type) return failure();
    elements.push_back(type);
    return success();
  });
}

//===----------------------------------------------------------------------------------------===//
// Dimension lists
//===----------------------------------------------------------------------------------------===//

ParseResult Parser::parseXInDimensionList() {
  const Token &token = getToken();
  StringRef spelling = token.getSpelling();
  if (!token.isKeyword() || !spelling.starts_with('x')) return emitWrongTokenError("expected 'x' in dimension list");
  // `x16xf16` holds the next dimension; take the `x` off its front.
  if (spelling.size() == 1) consumeToken();
  else resetToken(spelling.data() + 1);
  return success();
}

ParseResult Parser::parseDimensionListRanked(SmallVectorImpl<int64_t> &dimensions, bool allowDynamic,
                                             bool withTrailingX, SmallVectorImpl<bool> *scalable) {
  auto isDimensionStart = [&] {
    const Token &token = getToken();
    return token.is(Token::integer) || token.is(Token::question) || (scalable && token.is(Token::l_square));
  };
  auto parseDimension = [&]() -> ParseResult {
    bool isScalable = scalable && consumeIf(Token::l_square);
    const Token &token = getToken();
    if (token.is(Token::question)) {
      if (!allowDynamic) return emitError("expected static shape");
      if (isScalable) return emitError("scalable dimensions must be static");
      consumeToken();
      dimensions.push_back(ShapedType::kDynamic);
    } else if (token.is(Token::integer)) {
      StringRef spelling = token.getSpelling();
      if (spelling.size() > 1 && spelling[1] == 'x') {
        // `0x10xf32` lexes as the hexadecimal `0x10`: it is the dimension 0 and the rest.
        dimensions.push_back(0);
        resetToken(spelling.data() + 1);
      } else {
        std::optional<uint64_t> value = token.getUnsignedIntegerValue();
        if (!value || *value > uint64_t(std::numeric_limits<int64_t>::max()))
          return emitError("invalid dimension");
        dimensions.push_back(static_cast<int64_t>(*value));
        consumeToken();
      }
    } else {
      return emitWrongTokenError("expected a dimension (an integer or '?')");
    }
    if (scalable) scalable->push_back(isScalable);
    if (isScalable) return parseToken(Token::r_square, "expected ']' after a scalable dimension");
    return success();
  };

  while (isDimensionStart()) {
    if (parseDimension()) return failure();
    if (withTrailingX) {
      if (parseXInDimensionList()) return failure();
      continue;
    }
    // Without a trailing `x`, an `x` continues the list only when a dimension follows it.
    const Token &token = getToken();
    if (!token.isKeyword() || !token.getSpelling().starts_with('x')) break;
    if (parseXInDimensionList()) return failure();
    if (!isDimensionStart()) return emitWrongTokenError("expected a dimension (an integer or '?')");
  }
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Shaped and compound builtin types
//===----------------------------------------------------------------------------------------===//

Type Parser::parseElementTypeAndClose(StringRef what) {
  Type elementType = parseType();
  if (!elementType) return Type();
  if (getToken().is(Token::greater)) {
    consumeToken();
    return elementType;
  }
  InFlightDiagnostic diag = emitWrongTokenError("expected '>' in ");
  diag << what << " type";
  return diag;
}

Type Parser::parseVectorType() {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_vector);
  SmallVector<int64_t, 4> shape;
  SmallVector<bool, 4> scalable;
  if (parseToken(Token::less, "expected '<' in vector type") ||
      parseDimensionListRanked(shape, /*allowDynamic=*/false, /*withTrailingX=*/true, &scalable))
    return Type();
  Type elementType = parseElementTypeAndClose("vector");
  if (!elementType) return Type();
  bool anyScalable = std::find(scalable.begin(), scalable.end(), true) != scalable.end();
  return VectorType::getChecked([&] { return emitError(loc); }, shape, elementType,
                                anyScalable ? ArrayRef<bool>(scalable) : ArrayRef<bool>());
}

Type Parser::parseTensorType() {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_tensor);
  if (parseToken(Token::less, "expected '<' in tensor type")) return Type();
  if (consumeIf(Token::star)) {
    if (parseXInDimensionList()) return Type();
    Type elementType = parseElementTypeAndClose("tensor");
    return elementType ? UnrankedTensorType::get(elementType) : Type();
  }
  SmallVector<int64_t, 4> shape;
  if (parseDimensionListRanked(shape)) return Type();
  Type elementType = parseType();
  if (!elementType) return Type();
  Attribute encoding;
  if (consumeIf(Token::comma)) {
    encoding = parseAttribute();
    if (!encoding) return Type();
  }
  if (parseToken(Token::greater, "expected '>' in tensor type")) return Type();
  return RankedTensorType::getChecked([&] { return emitError(loc); }, shape, elementType, encoding);
}

Type Parser::parseMemRefType() {
  SMLoc loc = getToken().getLoc();
  consumeToken(Token::kw_memref);
  if (parseToken(Token::less, "expected '<' in memref type")) return Type();
  bool ranked = !consumeIf(Token::star);
  SmallVector<int64_t, 4> shape;
  if (ranked ? parseDimensionListRanked(shape) : parseXInDimensionList()) return Type();
  Type elementType = parseType();
  if (!elementType) return Type();

  // Then a layout (ranked only) and a memory space, in that order, both optional.
  MemRefLayoutAttrInterface layout;
  Attribute memorySpace;
  while (consumeIf(Token::comma)) {
    SMLoc attrLoc = getToken().getLoc();
    Attribute attr = parseAttribute();
    if (!attr) return Type();
    if (auto layoutAttr = dyn_cast<MemRefLayoutAttrInterface>(attr); layoutAttr && ranked && !memorySpace) {
      if (layout) return emitError(attrLoc, "multiple layouts in memref type");
      layout = layoutAttr;
      continue;
    }
    if (memorySpace) return emitError(attrLoc, "multiple memory spaces in memref type");
    memorySpace = attr;
  }
  if (parseToken(Token::greater, "expected '>' in memref type")) return Type();
  if (!ranked) return UnrankedMemRefType::get(elementType, memorySpace);
  return MemRefType::getChecked([&] { return emitError(loc); }, shape, elementType, layout, memorySpace);
}

Type Parser::parseComplexType() {
  consumeToken(Token::kw_complex);
  if (parseToken(Token::less, "expected '<' in complex type")) return Type();
  SMLoc elementLoc = getToken().getLoc();
  Type elementType = parseElementTypeAndClose("complex");
  if (!elementType) return Type();
  if (!elementType.isIntOrFloat()) return emitError(elementLoc, "invalid element type for complex");
  return ComplexType::get(elementType);
}

Type Parser::parseTupleType() {
  consumeToken(Token::kw_tuple);
  if (parseToken(Token::less, "expected '<' in tuple type")) return Type();
  SmallVector<Type, 4> types;
  if (consumeIf(Token::greater)) return TupleType::get(getContext(), types);
  if (parseTypeListNoParens(types) || parseToken(Token::greater, "expected '>' in tuple type")) return Type();
  return TupleType::get(getContext(), types);
}

//===----------------------------------------------------------------------------------------===//
// Dialect types and aliases
//===----------------------------------------------------------------------------------------===//

Type Parser::parseExtendedType() {
  const Token &token = getToken();
  StringRef spelling = token.getSpelling();
  SMLoc nameLoc = token.getLoc();
  StringRef identifier = spelling.drop_front();

  auto alias = state.symbols.typeAliases.find(identifier.str());
  if (alias != state.symbols.typeAliases.end()) {
    consumeToken();
    return alias->second;
  }
  size_t dot = identifier.find('.');
  if (dot != StringRef::npos)
    return parseDialectType(identifier.substr(0, dot), spelling.data() + 1 + dot + 1, /*prettyForm=*/true, nameLoc,
                            spelling);
  consumeToken();
  if (getToken().isNot(Token::less)) {
    InFlightDiagnostic diag = emitError(nameLoc, "undefined symbol alias id '");
    diag << identifier << "'";
    return diag;
  }
  return parseDialectType(identifier, nullptr, /*prettyForm=*/false, nameLoc, spelling);
}

Type Parser::parseDialectType(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                              StringRef spellingStart) {
  Type type;
  if (parseDialectBody(dialectName, bodyStart, prettyForm, nameLoc, spellingStart, "type",
                       [&](const Dialect &dialect, DialectAsmParser &parser) {
                         type = dialect.parseType(parser);
                         return static_cast<bool>(type);
                       }))
    return Type();
  return type;
}

} // namespace zuvo
