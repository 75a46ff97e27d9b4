/*
 * Sets up the state for parsing one source buffer and supplies the pieces that grammar code builds
 * on: diagnostics, comma-separated lists, numbers and dialect-defined bodies. The Parser methods
 * work through a shared ParserState, reading and advancing its current token, line cursor and
 * error count. Failures go out through emitError, often by way of emitWrongTokenError, and
 * positions become lines and columns through the cursor. A second ParserState can be built from a
 * parent to parse a stretch of the same buffer that was put aside earlier.
 */
#include "zuvo/AsmParser/Parser.h"

#include "zuvo/AsmParser/AsmParserImpl.h"
#include "zuvo/AsmParser/OperationParser.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>
#include <cstring>

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// ParserState
//===----------------------------------------------------------------------------------------===//

namespace {
/// The position in buffer `bufferId` at which `config` asks for completion, or null.
const char *codeCompletePosition(const wrax::SourceMgr &sourceMgr, unsigned bufferId, const ParserConfig &config) {
  AsmParserCodeCompleteContext *complete = config.getCodeCompleteContext();
  StringRef buffer = sourceMgr.getMemoryBuffer(bufferId)->getBuffer();
  // An offset equal to the buffer size is accepted, so completion can be asked for at the very end
  // of the text.
  if (!complete || complete->getCodeCompleteOffset() > buffer.size()) return nullptr;
  return buffer.data() + complete->getCodeCompleteOffset();
}

/// About how many operations `bytes` of text hold: a line of straight-line code is some
/// thirty bytes.
size_t expectedOperations(size_t bytes) { return bytes / 32 + 1; }
} // namespace

// Members are initialised in declaration order, so `lex` has to be declared ahead of `curToken`,
// `lastTokenEnd` and `arena`, which all read from it. The first token is already lexed when the
// constructor returns. The arena's size hint grows with the text: 6400 bytes give 6400 / 32 + 1 =
// 201 operations.
ParserState::ParserState(const wrax::SourceMgr &sourceMgr, unsigned bufferId, const ParserConfig &config)
    : sourceMgr(sourceMgr), bufferId(bufferId), config(config), context(config.getContext()),
      lex(sourceMgr.getMemoryBuffer(bufferId)->getBuffer(), codeCompletePosition(sourceMgr, bufferId, config)),
      curToken(lex.lexToken()),
      lastTokenEnd(lex.getBufferBegin()),
      bufferName(StringAttr::get(config.getContext(), sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier())),
      symbols(ownSymbols), arena(expectedOperations(lex.getBuffer().size())) {
  // Bottom entry of the stack. The constructor for deferred text pushes nothing, because it takes
  // over the stack saved with that text.
  defaultDialectStack.push_back("builtin");
}

// Resumes at `text.begin` with the nesting depths, dialect stack and line cursor saved there. The
// lexer is given the parent's whole buffer, not just the deferred slice, so positions still yield
// lines and columns of the full source. `text.end` only sizes the arena and does not stop the
// lexer; whoever parses must stop at the right token.
ParserState::ParserState(const ParserState &parent, const DeferredText &text, ReadCaches *sharedCaches)
    : sourceMgr(parent.sourceMgr), bufferId(parent.bufferId), config(parent.config), context(parent.context),
      lex(parent.lex.getBuffer()), curToken(Token(Token::eof, StringRef())), lastTokenEnd(text.begin),
      bufferName(parent.bufferName), symbols(parent.symbols), defaultDialectStack(text.defaultDialectStack),
      nestingDepth(text.nestingDepth), regionDepth(text.regionDepth), lineCursor(text.lineCursor),
      sharedCaches(sharedCaches), arena(expectedOperations(size_t(text.end - text.begin))) {
  // Borrows the caches by swapping, so until the destructor runs `*sharedCaches` holds this
  // state's own fresh ones. Two live states must therefore not be given the same `sharedCaches`.
  if (sharedCaches) std::swap(caches, *sharedCaches);
  // The eof token from the initialiser list is a placeholder. The lexer has to be moved before
  // lexing, or the first token would come from the start of the buffer.
  lex.resetPointer(text.begin);
  curToken = lex.lexToken();
}

ParserState::~ParserState() {
  // Hands the caches back with whatever this state added, so the next borrower profits.
  // `sharedCaches` has to outlive this state.
  if (sharedCaches) std::swap(caches, *sharedCaches);
}

//===----------------------------------------------------------------------------------------===//
// Diagnostics
//===----------------------------------------------------------------------------------------===//

std::pair<unsigned, unsigned> Parser::getLineAndColumn(SMLoc loc) {
  // Keeps a cursor that moves forward with the queries, so a run of increasing positions scans
  // each byte for line breaks only once. Positions before the cursor's line are answered without
  // moving it.
  StringRef buffer = state.lex.getBuffer();
  const char *position = loc.getPointer();
  // Pointers into different buffers have no built-in order; std::less_equal gives a total one.
  std::less_equal<const char *> notAfter;
  ParserState::LineCursor &cursor = state.lineCursor;
  // An invalid location, or one outside this buffer, goes to the source manager, since the offset
  // arithmetic below only holds inside the buffer. The position just past the last byte still
  // counts as inside.
  if (!loc.isValid() || !notAfter(buffer.data(), position) || !notAfter(position, buffer.data() + buffer.size()))
    return state.sourceMgr.getLineAndColumn(loc, state.bufferId);
  size_t offset = size_t(position - buffer.data());
  if (offset < cursor.lineStart) {
    // On the line the cursor stood on before, or between it and the cursor's line, when those
    // are near: count the line breaks from there, leaving the cursor where it is. Else search
    // the table of line starts.
    constexpr size_t kMaxEarlierBytes = 4096;
    // The subtraction cannot wrap, because the earlier line never starts after the cursor's line.
    if (offset < cursor.earlierLineStart || cursor.lineStart - cursor.earlierLineStart > kMaxEarlierBytes)
      return state.sourceMgr.getLineAndColumn(loc, state.bufferId);
    unsigned line = cursor.earlierLine;
    const char *lineStart = buffer.data() + cursor.earlierLineStart;
    while (const void *found = std::memchr(lineStart, '\n', size_t(position - lineStart))) {
      ++line;
      lineStart = static_cast<const char *>(found) + 1;
    }
    return {line, unsigned(position - lineStart + 1)};
  }
  // An offset between the start of the cursor's line and the cursor itself skips this block: the
  // line is already known and only the column differs.
  if (offset > cursor.offset) {
    const char *from = buffer.data() + cursor.offset;
    // The search stops short of `position`, so a location on a line break belongs to the line
    // which that break ends.
    if (const void *found = std::memchr(from, '\n', size_t(position - from))) {
      // Saved once, before the loop, so the earlier line is the one the cursor leaves and not the
      // last of several it crosses.
      cursor.earlierLine = cursor.line;
      cursor.earlierLineStart = cursor.lineStart;
      do {
        const char *lineBreak = static_cast<const char *>(found);
        ++cursor.line;
        cursor.lineStart = size_t(lineBreak - buffer.data()) + 1;
        from = lineBreak + 1;
      } while ((found = std::memchr(from, '\n', size_t(position - from))));
    }
    cursor.offset = offset;
  }
  return {cursor.line, unsigned(offset - cursor.lineStart + 1)};
}

FileLineColLoc Parser::getEncodedSourceLocation(SMLoc loc) {
  auto [line, column] = getLineAndColumn(loc);
  return FileLineColLoc::get(state.bufferName, line, column);
}

InFlightDiagnostic Parser::emitError(SMLoc loc, StringRef message) {
  // Counted even when the lexer's message replaces the caller's. parseDialectBody compares this
  // count to learn whether a hook has reported anything.
  ++state.numErrorsReported;
  FileLineColLoc location = getEncodedSourceLocation(loc);
  // An error token carries the lexer's own message, the better diagnosis: report it, and hand
  // back a diagnostic that swallows what the caller appends.
  if (state.curToken.is(Token::error) && loc == state.curToken.getLoc()) {
    zuvo::emitError(location) << state.curToken.getErrorMessage();
    return InFlightDiagnostic(nullptr, Diagnostic(location, DiagnosticSeverity::Error));
  }
  InFlightDiagnostic diag = zuvo::emitError(location);
  if (!message.empty()) diag << message;
  return diag;
}

InFlightDiagnostic Parser::emitWrongTokenError(StringRef message) {
  SMLoc loc = state.curToken.getLoc();
  // When the offending token starts a later line, the missing piece belongs after the previous
  // token: point there.
  const char *previous = state.lastTokenEnd;
  const char *current = loc.getPointer();
  // An error token keeps its own location, because emitError recognises it by comparing locations
  // before it substitutes the lexer's message.
  if (state.curToken.isNot(Token::error) && previous && std::less<>()(previous, current) &&
      std::memchr(previous, '\n', size_t(current - previous)))
    loc = SMLoc::getFromPointer(previous);
  return emitError(loc, message);
}

//===----------------------------------------------------------------------------------------===//
// Tokens and lists
//===----------------------------------------------------------------------------------------===//

ParseResult Parser::parseOptionalKeyword(StringRef *keyword) {
  if (!state.curToken.isKeyword()) return failure();
  *keyword = getTokenSpelling();
  consumeToken();
  return success();
}

ParseResult Parser::parseCommaSeparatedList(Delimiter delimiter, function_ref<ParseResult()> parseElement,
                                            StringRef contextMessage) {
  auto parseList = [&](Token::Kind left, Token::Kind right, bool optional) -> ParseResult {
    if (state.curToken.isNot(left)) {
      // A missing optional list succeeds without calling `parseElement`, so the result alone does
      // not tell it from an empty pair of brackets.
      if (optional) return success();
      InFlightDiagnostic diag = emitWrongTokenError("expected '");
      diag << Token::getTokenSpelling(left) << "'" << contextMessage;
      return diag;
    }
    consumeToken();
    // Accepts an empty list. After a comma this check is not repeated, so in `(a,)` `parseElement`
    // is called on the `)` and decides whether that is an error.
    if (consumeIf(right)) return success();
    do {
      if (parseElement()) return failure();
    } while (consumeIf(Token::comma));
    if (consumeIf(right)) return success();
    InFlightDiagnostic diag = emitWrongTokenError("expected ',' or '");
    diag << Token::getTokenSpelling(right) << "'" << contextMessage;
    return diag;
  };
  switch (delimiter) {
  case Delimiter::None:
    // Without brackets nothing marks an empty list, so at least one element is required.
    do {
      if (parseElement()) return failure();
    } while (consumeIf(Token::comma));
    return success();
  case Delimiter::Paren: return parseList(Token::l_paren, Token::r_paren, false);
  case Delimiter::Square: return parseList(Token::l_square, Token::r_square, false);
  case Delimiter::LessGreater: return parseList(Token::less, Token::greater, false);
  case Delimiter::Braces: return parseList(Token::l_brace, Token::r_brace, false);
  case Delimiter::OptionalParen: return parseList(Token::l_paren, Token::r_paren, true);
  case Delimiter::OptionalSquare: return parseList(Token::l_square, Token::r_square, true);
  case Delimiter::OptionalLessGreater: return parseList(Token::less, Token::greater, true);
  case Delimiter::OptionalBraces: return parseList(Token::l_brace, Token::r_brace, true);
  }
  return failure();
}

ParseResult Parser::parseCommaSeparatedListUntil(Token::Kind rightToken, function_ref<ParseResult()> parseElement,
                                                 bool allowEmpty) {
  // Expects the opening token to be consumed already, and consumes `rightToken` itself on success.
  if (state.curToken.is(rightToken)) {
    if (!allowEmpty) return emitWrongTokenError("expected list element");
    consumeToken();
    return success();
  }
  do {
    if (parseElement()) return failure();
  } while (consumeIf(Token::comma));
  if (consumeIf(rightToken)) return success();
  InFlightDiagnostic diag = emitWrongTokenError("expected ',' or '");
  diag << Token::getTokenSpelling(rightToken) << "'";
  return diag;
}

//===----------------------------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------------------------===//

OptionalParseResult Parser::parseOptionalIntegerMagnitude(bool &negative, uint64_t &magnitude) {
  const Token &token = state.curToken;
  // No value means that no integer starts here and nothing was consumed. Once a minus or an
  // integer is seen, the outcome is a definite success or failure.
  if (token.isNot(Token::integer, Token::minus)) return std::nullopt;
  SMLoc loc = token.getLoc();
  negative = consumeIf(Token::minus);
  if (state.curToken.isNot(Token::integer)) return ParseResult(emitError("expected integer value"));
  std::optional<uint64_t> value = state.curToken.getUnsignedIntegerValue();
  // Sign and magnitude stay separate, so `-5` yields `negative` = true and `magnitude` = 5. Only
  // the 64-bit magnitude is checked here; the caller has to check that the signed value fits its
  // type. The error points at the sign if there is one.
  if (!value) return ParseResult(emitError(loc, "integer value too large"));
  magnitude = *value;
  consumeToken();
  return ParseResult(success());
}

ParseResult Parser::parseFloat(double &result) {
  bool negative = consumeIf(Token::minus);
  std::optional<double> value = state.curToken.getFloatingPointValue();
  if (state.curToken.isNot(Token::floatliteral, Token::integer) || !value)
    return emitWrongTokenError("expected floating point literal");
  // An integer token is accepted too, so `-3` gives -3.0. The sign is applied to the
  // floating-point value, which keeps `-0.0` negative.
  result = negative ? -*value : *value;
  consumeToken();
  return success();
}

ParseResult Parser::parseDialectBody(StringRef dialectName, const char *bodyStart, bool prettyForm, SMLoc nameLoc,
                                     StringRef spellingStart, StringRef kind,
                                     function_ref<bool(const Dialect &, DialectAsmParser &)> runHook) {
  Dialect *dialect = getContext()->getOrLoadDialect(dialectName);
  if (!dialect) {
    InFlightDiagnostic diag = emitError(nameLoc);
    diag << kind << " of unknown dialect '" << dialectName << "'";
    return diag;
  }
  // The hook starts at the mnemonic: re-lex from just behind `#ns.`, or read past `<`.
  if (prettyForm) resetToken(bodyStart);
  else consumeToken(Token::less);

  // Taken before the hook runs, so that errors reported earlier in the parse do not pass for the
  // hook's own.
  unsigned errorsBefore = state.numErrorsReported;
  CustomDialectAsmParser customParser(nameLoc, *this, spellingStart.data());
  if (!runHook(*dialect, customParser)) {
    // Never a silent failure: a hook that reported nothing gets a message here.
    if (state.numErrorsReported == errorsBefore) {
      InFlightDiagnostic diag = emitError(nameLoc, "failed to parse ");
      diag << (kind == "type" ? "a " : "an ") << kind << " of dialect '" << dialectName << "'";
    }
    return failure();
  }
  // Only the form in angle brackets has a closing token to check; a pretty body ends where the
  // hook stopped reading.
  if (prettyForm) return success();
  InFlightDiagnostic diag;
  if (consumeIf(Token::greater)) return success();
  diag = emitWrongTokenError("expected '>' after the body of a dialect ");
  diag << kind;
  return diag;
}

Parser::NestingGuard::NestingGuard(Parser &parser) : parser(parser) {
  // The depth is raised even when the limit is exceeded. Exactly `kMaxNesting` levels are allowed,
  // and the next one is reported. A constructor cannot return failure, so the caller must test
  // `allowed` before it recurses.
  allowed = ++parser.state.nestingDepth <= kMaxNesting;
  if (!allowed) (void)parser.emitError("the input nests too deeply");
}

bool Parser::allowsUnregisteredDialects() const {
  // Either the parser configuration or the context can grant this; neither can veto the other.
  return state.config.allowsUnregisteredDialects() || state.context->allowsUnregisteredDialects();
}

} // namespace zuvo
