#ifndef ZUVO_TEST_ASMPARSER_LEXEREXERCISE_H
#define ZUVO_TEST_ASMPARSER_LEXEREXERCISE_H

// Lexes arbitrary bytes to the end and checks the lexer's promises on every token: it ends
// (eof after at most one token per byte), each token lies inside the buffer and starts where
// the previous one ended or after white space and comments (an error token may start inside
// the text it rejects, at the offending escape of a string), only eof and code_complete are
// empty, an error token and only an error token carries a message, and a string token's value
// escaped again lexes back to the same value. Every value helper is called on every token, so
// a sanitizer sees them read. Shared by the unit tests' random-input loop and the fuzzer.

#include "zuvo/AsmParser/Lexer.h"

#include "wrax/ADT/function_ref.h"
#include "wrax/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace zuvo::test {

class LexerExerciser {
public:
  /// `onViolation` is told of each broken promise.
  LexerExerciser(wrax::StringRef buffer, wrax::function_ref<void(wrax::StringRef)> onViolation)
      : buffer(buffer), onViolation(onViolation) {}

  void run() {
    Lexer lexer(buffer);
    const char *previousEnd = buffer.begin();
    for (size_t count = 0;; ++count) {
      if (count > buffer.size()) return onViolation("more tokens than bytes: lexing does not end");
      Token tok = lexer.lexToken();
      checkToken(tok, previousEnd);
      if (tok.is(Token::eof)) {
        if (tok.getLoc().getPointer() != buffer.end()) onViolation("eof before the end");
        return;
      }
      previousEnd = tok.getEndLoc().getPointer();
    }
  }

private:
  void checkToken(const Token &tok, const char *previousEnd) {
    const char *start = tok.getLoc().getPointer(), *end = tok.getEndLoc().getPointer();
    if (start < previousEnd || end > buffer.end()) return onViolation("token outside the buffer");
    if (!tok.is(Token::error) &&
        !isSkippable(wrax::StringRef(previousEnd, size_t(start - previousEnd))))
      onViolation("bytes between tokens that are neither white space nor a comment");
    if (tok.getSpelling().empty() != tok.isAny(Token::eof, Token::code_complete))
      onViolation("empty spelling on a token that is not a marker");
    if (tok.getErrorMessage().empty() == tok.is(Token::error))
      onViolation("error message present exactly when the token is no error");

    (void)tok.getUnsignedIntegerValue();
    (void)tok.getFloatingPointValue();
    (void)tok.getSymbolReference();
    (void)tok.getHashIdentifierNumber();
    (void)tok.getIntTypeSignedness();
    if (tok.is(Token::integer)) {
      std::optional<bool> fits = integerFitsInDouble(tok.getSpelling());
      if (fits && *fits != tok.getFloatingPointValue().has_value())
        onViolation("an integer's floating-point value is present exactly when it fits a double");
    }
    if (tok.is(Token::string)) checkStringRoundTrip(tok.getStringValue());
  }

  /// Escaping a decoded string and lexing it again must give the same bytes.
  void checkStringRoundTrip(const std::string &value) {
    std::string quoted = "\"";
    wrax::raw_string_ostream os(quoted);
    os.write_escaped(value);
    os << '"';
    Lexer relexer(quoted);
    Token again = relexer.lexToken();
    if (!again.is(Token::string) || again.getSpelling().size() != quoted.size() ||
        again.getStringValue() != value)
      onViolation("an escaped string value does not lex back to itself");
  }

  /// Whether an integer spelling lies within the range of double, judged by its significant
  /// digits: the largest finite double has 309 decimal and 256 hex digits, so fewer always fit
  /// and more never do. At exactly those lengths the value may round past the largest finite
  /// double, so either answer keeps the contract and none is given.
  static std::optional<bool> integerFitsInDouble(wrax::StringRef spelling) {
    bool hex = spelling.consume_front("0x");
    size_t digits = spelling.ltrim("0").size();
    size_t longest = hex ? 256 : 309;
    if (digits == longest) return std::nullopt;
    return digits < longest;
  }

  /// White space and `//` comments, each comment running to a newline or the end.
  static bool isSkippable(wrax::StringRef gap) {
    for (size_t i = 0; i < gap.size(); ++i) {
      char c = gap[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (c != '/' || i + 1 == gap.size() || gap[i + 1] != '/') return false;
      size_t newline = gap.find('\n', i);
      if (newline == wrax::StringRef::npos) return true;
      i = newline;
    }
    return true;
  }

  wrax::StringRef buffer;
  wrax::function_ref<void(wrax::StringRef)> onViolation;
};

} // namespace zuvo::test

#endif // ZUVO_TEST_ASMPARSER_LEXEREXERCISE_H
