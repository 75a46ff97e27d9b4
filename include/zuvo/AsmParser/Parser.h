#ifndef ZUVO_ASMPARSER_PARSER_H
#define ZUVO_ASMPARSER_PARSER_H

// The recursive-descent reader of the textual IR below the level of operations: tokens, lists,
// types, attributes, locations and affine maps. The operation parser derives from it; the
// custom-syntax parsers forward to it.

#include "zuvo/AsmParser/ParserState.h"
#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OpImplementation.h"

#include <optional>
#include <string>

namespace zuvo {
class Dialect;

class Parser {
public:
  using Delimiter = AsmParser::Delimiter;

  explicit Parser(ParserState &state) : state(state), builder(state.context) {}

  /// Deeper nesting than this (attributes in attributes, types in types, parenthesised
  /// expressions) is refused, so that no input can exhaust the stack. Regions have their own
  /// limit, kMaxRegionNestingDepth.
  static constexpr unsigned kMaxNesting = 256;
  /// Counts one level of nesting for its lifetime.
  class NestingGuard {
  public:
    explicit NestingGuard(Parser &parser);
    ~NestingGuard() { --parser.state.nestingDepth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    /// False, after an error was reported, when the input nests too deeply.
    bool ok() const { return allowed; }

  private:
    Parser &parser;
    bool allowed;
  };

  ParserState &getState() const { return state; }
  ZUVOContext *getContext() const { return state.context; }
  Builder &getBuilder() { return builder; }

  // ---- Diagnostics -----------------------------------------------------------------------------

  /// `loc` as a `file:line:col` location of the source.
  FileLineColLoc getEncodedSourceLocation(SMLoc loc);
  /// The 1-based line and column of `loc` in the source ({0, 0} outside it).
  std::pair<unsigned, unsigned> getLineAndColumn(SMLoc loc);
  InFlightDiagnostic emitError(StringRef message = {}) { return emitError(state.curToken.getLoc(), message); }
  InFlightDiagnostic emitError(SMLoc loc, StringRef message = {});
  /// An error about the current token; at the end of the previous token when the current one
  /// is on a later line (so that "expected ')'" points where it is missing). An error token
  /// reports the lexer's message instead.
  InFlightDiagnostic emitWrongTokenError(StringRef message);

  // ---- Tokens ----------------------------------------------------------------------------------

  const Token &getToken() const { return state.curToken; }
  StringRef getTokenSpelling() const { return state.curToken.getSpelling(); }
  void consumeToken() {
    state.lastTokenEnd = state.curToken.getEndLoc().getPointer();
    state.curToken = state.lex.lexToken();
  }
  void consumeToken(Token::Kind kind) {
    assert(state.curToken.is(kind) && "consumed an unexpected token");
    (void)kind;
    consumeToken();
  }
  bool consumeIf(Token::Kind kind) {
    if (state.curToken.isNot(kind)) return false;
    consumeToken();
    return true;
  }
  /// Consumes a token of `kind`, or reports `message` and fails.
  ParseResult parseToken(Token::Kind kind, StringRef message) {
    if (consumeIf(kind)) return success();
    return emitWrongTokenError(message);
  }
  /// Makes the next token start at `ptr` (re-lexing from there).
  void resetToken(const char *ptr) {
    state.lastTokenEnd = ptr;
    state.lex.resetPointer(ptr);
    state.curToken = state.lex.lexToken();
  }

  /// Reads a keyword (a bare identifier or a reserved word) into `keyword`.
  ParseResult parseOptionalKeyword(StringRef *keyword);

  // ---- Lists -----------------------------------------------------------------------------------

  ParseResult parseCommaSeparatedList(Delimiter delimiter, function_ref<ParseResult()> parseElement,
                                      StringRef contextMessage = {});
  ParseResult parseCommaSeparatedList(function_ref<ParseResult()> parseElement) {
    return parseCommaSeparatedList(Delimiter::None, parseElement);
  }
  /// Elements up to `rightToken`, which is consumed. With `allowEmpty`, the list may be empty.
  ParseResult parseCommaSeparatedListUntil(Token::Kind rightToken, function_ref<ParseResult()> parseElement,
                                           bool allowEmpty = true);

  // ---- Numbers ---------------------------------------------------------------------------------

  /// An optional `-` and an integer literal of at most 64 bits.
  OptionalParseResult parseOptionalIntegerMagnitude(bool &negative, uint64_t &magnitude);
  /// A float or integer literal, optionally negative, as the nearest double.
  ParseResult parseFloat(double &result);

  // ---- Types -----------------------------------------------------------------------------------

  Type parseType();
  /// True when the current token can begin a type.
  bool isTypeStart() const;
  OptionalParseResult parseOptionalType(Type &type);
  /// A type that is not a function type.
  Type parseNonFunctionType();
  /// `(types) -> results`.
  Type parseFunctionType();
  /// What follows `->`: a single type or a parenthesised list.
  ParseResult parseFunctionResultTypes(SmallVectorImpl<Type> &elements);
  /// `(type, ...)`, possibly empty.
  ParseResult parseTypeListParens(SmallVectorImpl<Type> &elements);
  ParseResult parseTypeListNoParens(SmallVectorImpl<Type> &elements);
  /// `4x?x8x` before an element type, or `4x?x8` (see AsmParser::parseDimensionList). With
  /// `scalable`, `[4]` marks a scalable dimension.
  ParseResult parseDimensionListRanked(SmallVectorImpl<int64_t> &dimensions, bool allowDynamic = true,
                                       bool withTrailingX = true, SmallVectorImpl<bool> *scalable = nullptr);
  /// Consumes the `x` at the front of the current token (a bare word starting with `x`).
  ParseResult parseXInDimensionList();
  /// `!alias`, `!ns.name<...>`, `!ns<...>`.
  Type parseExtendedType();

  // ---- Attributes ------------------------------------------------------------------------------

  Attribute parseAttribute(Type type = {});
  OptionalParseResult parseOptionalAttribute(Attribute &attribute, Type type = {});
  /// True when the current token can begin an attribute.
  bool isAttributeStart() const;
  /// `{a = 1, b, "c d" = 2}` into `attributes`; duplicate names are an error.
  ParseResult parseAttributeDict(NamedAttrList &attributes);
  /// `#alias`, `#ns.name<...>`, `#ns<...>`.
  Attribute parseExtendedAttr(Type type);
  /// The symbol reference whose first `@` token is current.
  Attribute parseSymbolRefAttr();

  // ---- Locations -------------------------------------------------------------------------------

  /// `loc(...)`, with the `loc` keyword current.
  ParseResult parseLocation(LocationAttr &location);
  /// The body inside `loc(...)`.
  ParseResult parseLocationInstance(LocationAttr &location);
  /// `loc(...)` when it is next.
  ParseResult parseOptionalLocationSpecifier(std::optional<Location> &location);

  // ---- Affine maps -----------------------------------------------------------------------------

  /// `(d0, d1)[s0] -> (d0 + s0, d1)`.
  ParseResult parseAffineMapBody(AffineMap &map);

protected:
  /// Whether dialects that are not registered are accepted.
  bool allowsUnregisteredDialects() const;

  ParserState &state;
  Builder builder;

private:
  /// A memref, tensor, vector or complex type through `parse`, or the one read before for the
  /// same plain spelling (see ParserState::bracketedTypes).
  Type parseBracketedBuiltinType(Type (Parser::*parse)());
  Type parseMemRefType();
  Type parseTensorType();
  Type parseVectorType();
  Type parseComplexType();
  Type parseTupleType();
  Type parseIntegerType();
  /// `parseIntegerType` without the cache of the last integer type.
  Type parseUncachedIntegerType();
  /// Reads the element type and the closing `>` of a shaped type, with the `x` consumed.
  Type parseElementTypeAndClose(StringRef what);

  Attribute parseNumberAttr(Type type, bool negative, SMLoc loc);
  Attribute parseDenseElementsAttr(Type type);
  Attribute parseDenseArrayAttr();
  Attribute parseStridedLayoutAttr();
  Attribute parseAffineMapAttr();
  /// The optional ` : type` after a literal; `defaultType` when there is none.
  Type parseOptionalColonTypeOr(Type defaultType);

  /// Hands the body of `#ns...`/`!ns...` of `kind` ("attribute", "type") to the dialect through
  /// `runHook`, which returns whether it produced a result; checks the closing `>` of the angle
  /// form.
  ParseResult parseDialectBody(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                               StringRef spellingStart, StringRef kind,
                               function_ref<bool(const Dialect &, DialectAsmParser &)> runHook);
  /// The attribute and type forms of it.
  Attribute parseDialectAttr(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                             StringRef spellingStart, Type type);
  Type parseDialectType(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                        StringRef spellingStart);
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_PARSER_H
