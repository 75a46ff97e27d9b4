/*
 * Turns calls from custom parse hooks into steps of one shared `Parser`. The template holds only a
 * reference to that reader and no position of its own, so whatever a hook consumes here is
 * consumed for the surrounding parse too. Required constructs report an error when absent, while
 * the optional ones that test the token here leave it in place for the caller to try something
 * else. Code completion runs through the same calls: offers reach the configured receiver only
 * while the reader stands on the completion token. `CustomDialectAsmParser` adds a view of the
 * source text covered so far.
 */
#ifndef ZUVO_ASMPARSER_ASMPARSERIMPL_H
#define ZUVO_ASMPARSER_ASMPARSERIMPL_H

// The implementation of the `AsmParser` methods over the reader, shared by the parser handed to
// dialect attribute/type hooks and the one handed to operation parse hooks.

#include "zuvo/AsmParser/Parser.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo {

namespace detail {
/// The token kind of a punctuation. Custom syntaxes ask for one at almost every token, so the
/// answer is inline.
inline Token::Kind getPunctuationToken(AsmParser::Punctuation punctuation) {
  using P = AsmParser::Punctuation;
  // There is no default case, so a compiler that checks enum switches can point out an enumerator
  // added without a token.
  switch (punctuation) {
  case P::Arrow: return Token::arrow;
  case P::Colon: return Token::colon;
  case P::Comma: return Token::comma;
  case P::Ellipsis: return Token::ellipsis;
  case P::Equal: return Token::equal;
  case P::Greater: return Token::greater;
  case P::LBrace: return Token::l_brace;
  case P::LParen: return Token::l_paren;
  case P::LSquare: return Token::l_square;
  case P::Less: return Token::less;
  case P::Minus: return Token::minus;
  case P::Plus: return Token::plus;
  case P::Question: return Token::question;
  case P::RBrace: return Token::r_brace;
  case P::RParen: return Token::r_paren;
  case P::RSquare: return Token::r_square;
  case P::Star: return Token::star;
  case P::VerticalBar: return Token::vertical_bar;
  }
  // Reached only for a value that none of the cases names.
  return Token::error;
}
} // namespace detail

// `BaseT` is the interface to implement, which must derive from `AsmParser`; being a template
// parameter, it lets one set of overrides serve several hook interfaces.
template <typename BaseT> class AsmParserImpl : public BaseT {
public:
  // `parser` is borrowed and must outlive this object.
  AsmParserImpl(SMLoc nameLoc, Parser &parser) : nameLoc(nameLoc), parser(parser) {}

  using AsmParser::parseAttribute;
  using AsmParser::parseKeyword;
  using AsmParser::parseOptionalAttribute;
  using AsmParser::parseType;

  ZUVOContext *getContext() const override { return parser.getContext(); }
  SMLoc getCurrentLocation() override { return parser.getToken().getLoc(); }
  SMLoc getNameLoc() const override { return nameLoc; }
  Location getEncodedSourceLoc(SMLoc loc) override { return parser.getEncodedSourceLocation(loc); }
  InFlightDiagnostic emitError(SMLoc loc, StringRef message = {}) override { return parser.emitError(loc, message); }

  // On a mismatch the expected spelling is appended to the diagnostic while it is still in flight,
  // and returning it converts to failure. A missing comma thus ends its message with "expected
  // ','".
  ParseResult parsePunctuation(AsmParser::Punctuation punctuation) override {
    Token::Kind kind = detail::getPunctuationToken(punctuation);
    if (parser.consumeIf(kind)) return success();
    InFlightDiagnostic diag = parser.emitWrongTokenError("expected '");
    diag << Token::getTokenSpelling(kind) << "'";
    return diag;
  }
  ParseResult parseOptionalPunctuation(AsmParser::Punctuation punctuation) override {
    return success(parser.consumeIf(detail::getPunctuationToken(punctuation)));
  }
  bool isNextRBrace() override { return parser.getToken().is(Token::r_brace); }

  ParseResult parseOptionalKeyword(StringRef keyword) override {
    if (!parser.getToken().isKeyword(keyword)) return failure();
    parser.consumeToken();
    return success();
  }
  // At the completion position this succeeds with an empty keyword and consumes nothing, so the
  // caller carries on to the point where it offers its tokens. Callers must therefore accept an
  // empty keyword after success.
  ParseResult parseOptionalKeyword(StringRef *keyword) override {
    if (parser.getToken().isCodeCompletion()) {
      *keyword = StringRef();
      return success();
    }
    return parser.parseOptionalKeyword(keyword);
  }
  ParseResult parseOptionalKeyword(StringRef *keyword, ArrayRef<StringRef> allowedValues) override {
    if (!parser.getToken().isKeyword()) return failure();
    // Taken before `consumeToken`, which moves the reader on to the next token.
    StringRef spelling = parser.getTokenSpelling();
    for (StringRef allowed : allowedValues) {
      if (allowed != spelling) continue;
      *keyword = spelling;
      parser.consumeToken();
      return success();
    }
    return failure();
  }
  // `result` must not be null, since the keyword path writes through it unchecked.
  ParseResult parseOptionalKeywordOrString(std::string *result) override {
    StringRef keyword;
    // Asks the reader directly rather than the override above, so a completion token is not taken
    // for an empty keyword.
    if (succeeded(parser.parseOptionalKeyword(&keyword))) {
      *result = keyword.str();
      return success();
    }
    return parseOptionalString(result);
  }
  ParseResult parseOptionalString(std::string *string) override {
    if (parser.getToken().isNot(Token::string)) return failure();
    // A null `string` drops the value, but the token is still consumed.
    if (string) *string = parser.getToken().getStringValue();
    parser.consumeToken();
    return success();
  }
  ParseResult parseOptionalSymbolName(StringAttr &result) override {
    if (parser.getToken().isNot(Token::at_identifier)) return failure();
    result = StringAttr::get(getContext(), parser.getToken().getSymbolReference());
    parser.consumeToken();
    return success();
  }

  // Sign and magnitude stay apart, so 64 bits can hold 18446744073709551615 as well as the
  // magnitude of -9223372036854775808. Fitting the pair into a narrower type is left to the
  // caller.
  OptionalParseResult parseOptionalIntegerMagnitude(bool &negative, uint64_t &magnitude) override {
    return parser.parseOptionalIntegerMagnitude(negative, magnitude);
  }
  ParseResult parseFloat(double &result) override { return parser.parseFloat(result); }

  ParseResult parseDimensionList(SmallVectorImpl<int64_t> &dimensions, bool allowDynamic = true,
                                 bool withTrailingX = true) override {
    return parser.parseDimensionListRanked(dimensions, allowDynamic, withTrailingX);
  }

  ParseResult parseType(Type &result) override {
    // A null type is the reader's sign of failure, so `result` is overwritten even then.
    result = parser.parseType();
    return success(static_cast<bool>(result));
  }
  OptionalParseResult parseOptionalType(Type &result) override { return parser.parseOptionalType(result); }
  ParseResult parseArrowTypeList(SmallVectorImpl<Type> &result) override {
    if (parsePunctuation(AsmParser::Punctuation::Arrow)) return failure();
    return parser.parseFunctionResultTypes(result);
  }

  ParseResult parseAttribute(Attribute &result, Type type = {}) override {
    result = parser.parseAttribute(type);
    return success(static_cast<bool>(result));
  }
  OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = {}) override {
    return parser.parseOptionalAttribute(result, type);
  }
  OptionalParseResult parseOptionalAttribute(ArrayAttr &result, Type type = {}) override {
    // The token kind passed here decides whether the attribute counts as present: `[` for an
    // array, and likewise a string or an `@` name in the overloads below.
    return parseOptionalAttributeOfKind(Token::l_square, result, type);
  }
  OptionalParseResult parseOptionalAttribute(StringAttr &result, Type type = {}) override {
    return parseOptionalAttributeOfKind(Token::string, result, type);
  }
  OptionalParseResult parseOptionalAttribute(SymbolRefAttr &result, Type type = {}) override {
    return parseOptionalAttributeOfKind(Token::at_identifier, result, type);
  }

  ParseResult parseOptionalAttrDict(NamedAttrList &result) override {
    // A missing dictionary counts as success and leaves `result` untouched, so the caller cannot
    // tell it from an empty one by the return value.
    if (parser.getToken().isNot(Token::l_brace)) return success();
    return parser.parseAttributeDict(result);
  }
  ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) override {
    if (!parser.getToken().isKeyword("attributes")) return success();
    parser.consumeToken();
    // Once the keyword is consumed the dictionary is no longer optional, so `{` is not tested
    // first.
    return parser.parseAttributeDict(result);
  }
  ParseResult parseAffineMap(AffineMap &map) override { return parser.parseAffineMapBody(map); }
  ParseResult parseOptionalLocationSpecifier(std::optional<Location> &result) override {
    return parser.parseOptionalLocationSpecifier(result);
  }

  ParseResult parseCommaSeparatedList(AsmParser::Delimiter delimiter, function_ref<ParseResult()> parseElement,
                                      StringRef contextMessage = {}) override {
    return parser.parseCommaSeparatedList(delimiter, parseElement, contextMessage);
  }
  using AsmParser::parseCommaSeparatedList;

protected:
  bool isNextFullType() override { return parser.getToken().is(Token::exclamation_identifier); }
  bool isNextFullAttribute() override { return parser.getToken().is(Token::hash_identifier); }
  bool isNextArrow() override { return parser.getToken().is(Token::arrow); }

  // Code completion: the offers reach the configuration's receiver when the parse stands at the
  // completion position.
  void codeCompleteExpectedTokens(ArrayRef<StringRef> tokens) override { offerCompletion(tokens, false); }
  // Offering consumes nothing, so the failure tells the caller that the optional construct was not
  // read.
  ParseResult codeCompleteOptionalTokens(ArrayRef<StringRef> tokens) override {
    offerCompletion(tokens, true);
    return failure();
  }
  void offerCompletion(ArrayRef<StringRef> tokens, bool optional) {
    AsmParserCodeCompleteContext *complete = parser.getState().config.getCodeCompleteContext();
    // The receiver is null in an ordinary parse, where offers are simply dropped.
    if (complete && parser.getToken().isCodeCompletion()) complete->completeExpectedTokens(tokens, optional);
  }

  // Has three outcomes: no value when the token does not match and nothing was consumed, failure
  // when the attribute is malformed or of another kind, and success with `result` set. Only the
  // first lets the caller try an alternative.
  template <typename AttrT>
  OptionalParseResult parseOptionalAttributeOfKind(Token::Kind kind, AttrT &result, Type type) {
    if (parser.getToken().isNot(kind)) return std::nullopt;
    // Saved before parsing so that a kind mismatch is reported at the attribute's start, not after
    // it.
    SMLoc loc = getCurrentLocation();
    Attribute attr = parser.parseAttribute(type);
    if (!attr) return ParseResult(failure());
    result = dyn_cast<AttrT>(attr);
    if (!result) return ParseResult(emitError(loc, "invalid kind of attribute specified"));
    return ParseResult(success());
  }

  SMLoc nameLoc;
  Parser &parser;
};

/// The parser handed to dialect attribute and type hooks, positioned at the mnemonic.
class CustomDialectAsmParser final : public AsmParserImpl<DialectAsmParser> {
public:
  CustomDialectAsmParser(SMLoc nameLoc, Parser &parser, const char *specStart)
      : AsmParserImpl<DialectAsmParser>(nameLoc, parser), specStart(specStart) {}

  // Spans from `specStart` to the start of the current token, so it grows as the hook consumes
  // tokens and includes any whitespace before that token. With `specStart` at offset 10 and the
  // token at offset 17, it holds 7 bytes.
  StringRef getFullSymbolSpec() const override {
    const char *end = parser.getToken().getLoc().getPointer();
    // Without the comparison, a token before `specStart` would give a negative difference that
    // wraps to a huge `size_t`.
    return StringRef(specStart, end > specStart ? size_t(end - specStart) : 0);
  }

private:
  // Points into the source text, which must stay alive as long as the views returned above.
  const char *specStart;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_ASMPARSERIMPL_H
