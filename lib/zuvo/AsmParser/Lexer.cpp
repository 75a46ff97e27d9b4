#include "zuvo/AsmParser/Lexer.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

using namespace zuvo;
using wrax::StringRef;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBareIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '.'; }
bool isSuffixChar(char c) { return isBareIdentifierChar(c) || c == '-'; }

/// The kind of a bare word: its kw_ kind when it is listed as a keyword.
Token::Kind classifyBareWord(StringRef word) {
  static const std::unordered_map<std::string_view, Token::Kind> keywords = {
#define TOK_KEYWORD(SPELLING) {#SPELLING, Token::kw_##SPELLING},
#include "zuvo/AsmParser/TokenKinds.def"
  };
  auto it = keywords.find(word.view());
  return it == keywords.end() ? Token::bare_identifier : it->second;
}

const char *missingNameMessage(Token::Kind kind) {
  switch (kind) {
  case Token::at_identifier:
    return "expected a symbol name or a quoted string after '@'";
  case Token::hash_identifier:
    return "expected an attribute name after '#'";
  case Token::percent_identifier:
    return "expected a value name after '%'";
  case Token::caret_identifier:
    return "expected a block name after '^'";
  default:
    return "expected a type name after '!'";
  }
}

} // namespace

Lexer::Lexer(StringRef buffer, const char *codeCompletePos)
    : bufferBegin(buffer.begin()), bufferEnd(buffer.end()), curPtr(bufferBegin),
      codeCompletePos(nullptr) {
  // A position outside the buffer could never be reached; ignore it rather than compare
  // unrelated pointers on every token.
  if (codeCompletePos && std::less_equal<>()(bufferBegin, codeCompletePos) &&
      std::less_equal<>()(codeCompletePos, bufferEnd))
    this->codeCompletePos = codeCompletePos;
}

void Lexer::resetPointer(const char *ptr) {
  if (std::less<>()(ptr, bufferBegin))
    curPtr = bufferBegin;
  else if (std::less<>()(bufferEnd, ptr))
    curPtr = bufferEnd;
  else
    curPtr = ptr;
}

Token Lexer::lexToken() {
  while (true) {
    const char *tokStart = curPtr;
    if (codeCompletePos && curPtr == codeCompletePos)
      return formToken(Token::code_complete, tokStart);
    if (atEnd()) return formToken(Token::eof, tokStart);

    char c = *curPtr++;
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      // Indentation and line breaks come in runs: skip the run in one tight loop rather than
      // one trip through the token switch per character.
      while (!atEnd() && curPtr != codeCompletePos &&
             (*curPtr == ' ' || *curPtr == '\n' || *curPtr == '\t' || *curPtr == '\r'))
        ++curPtr;
      continue;

    case '"':
      return lexString(tokStart, Token::string);
    case '@':
      if (peek() == '"') {
        ++curPtr;
        return lexString(tokStart, Token::at_identifier);
      }
      return lexSigilIdentifier(tokStart, Token::at_identifier);
    case '#':
      if (peek() == '-' && peek(1) == '}') {
        curPtr += 2;
        return formToken(Token::file_metadata_end, tokStart);
      }
      return lexSigilIdentifier(tokStart, Token::hash_identifier);
    case '%':
      return lexSigilIdentifier(tokStart, Token::percent_identifier);
    case '^':
      return lexSigilIdentifier(tokStart, Token::caret_identifier);
    case '!':
      return lexSigilIdentifier(tokStart, Token::exclamation_identifier);

    case '-':
      if (peek() == '>') {
        ++curPtr;
        return formToken(Token::arrow, tokStart);
      }
      return formToken(Token::minus, tokStart);
    case ':':
      if (peek() == ':') {
        ++curPtr;
        return formToken(Token::colon_colon, tokStart);
      }
      return formToken(Token::colon, tokStart);
    case '{':
      if (peek() == '-' && peek(1) == '#') {
        curPtr += 2;
        return formToken(Token::file_metadata_begin, tokStart);
      }
      return formToken(Token::l_brace, tokStart);
    case '.':
      if (peek() == '.' && peek(1) == '.') {
        curPtr += 2;
        return formToken(Token::ellipsis, tokStart);
      }
      return emitError(tokStart, "expected three consecutive dots for an ellipsis");
    case '/':
      if (peek() == '/') {
        skipComment();
        continue;
      }
      return emitError(tokStart, "unexpected character");

    case ',': return formToken(Token::comma, tokStart);
    case '=': return formToken(Token::equal, tokStart);
    case '>': return formToken(Token::greater, tokStart);
    case '(': return formToken(Token::l_paren, tokStart);
    case '[': return formToken(Token::l_square, tokStart);
    case '<': return formToken(Token::less, tokStart);
    case '+': return formToken(Token::plus, tokStart);
    case '?': return formToken(Token::question, tokStart);
    case '}': return formToken(Token::r_brace, tokStart);
    case ')': return formToken(Token::r_paren, tokStart);
    case ']': return formToken(Token::r_square, tokStart);
    case '*': return formToken(Token::star, tokStart);
    case '|': return formToken(Token::vertical_bar, tokStart);

    default:
      if (isLetter(c) || c == '_') return lexBareIdentifierOrKeyword(tokStart);
      if (isDigit(c)) return lexNumber(tokStart);
      return emitError(tokStart, "unexpected character");
    }
  }
}

void Lexer::skipComment() {
  // Stop at the newline itself, so that a completion position there is still seen.
  const void *newline = std::memchr(curPtr, '\n', size_t(bufferEnd - curPtr));
  curPtr = newline ? static_cast<const char *>(newline) : bufferEnd;
}

Token Lexer::lexBareIdentifierOrKeyword(const char *tokStart) {
  while (!atEnd() && isBareIdentifierChar(*curPtr)) ++curPtr;
  StringRef word(tokStart, size_t(curPtr - tokStart));
  return Token(classifyBareWord(word), word);
}

Token Lexer::lexSigilIdentifier(const char *tokStart, Token::Kind kind) {
  if (isDigit(peek())) {
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
    return formToken(kind, tokStart);
  }
  // A `-` directly followed by `>` is an arrow, not part of the name.
  while (!atEnd() && isSuffixChar(*curPtr) && !(*curPtr == '-' && peek(1) == '>')) ++curPtr;
  if (curPtr == tokStart + 1) return emitError(tokStart, missingNameMessage(kind));
  return formToken(kind, tokStart);
}

Token Lexer::lexNumber(const char *tokStart) {
  if (*tokStart == '0' && peek() == 'x' && isHexDigit(peek(1))) {
    curPtr += 2;
    while (!atEnd() && isHexDigit(*curPtr)) ++curPtr;
    return formToken(Token::integer, tokStart);
  }
  while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  if (peek() != '.') return formToken(Token::integer, tokStart);

  ++curPtr;
  while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  if ((peek() == 'e' || peek() == 'E') &&
      (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
    curPtr += isDigit(peek(1)) ? 1 : 2;
    while (!atEnd() && isDigit(*curPtr)) ++curPtr;
  }
  return formToken(Token::floatliteral, tokStart);
}

Token Lexer::lexString(const char *tokStart, Token::Kind kind) {
  while (true) {
    if (atEnd()) return emitError(tokStart, "unterminated string literal");
    switch (*curPtr) {
    case '"':
      ++curPtr;
      return formToken(kind, tokStart);
    case '\n':
      // Resume at the newline, so that the next line lexes on its own.
      return emitError(tokStart, "string literal not terminated before the end of the line");
    case '\\': {
      char next = peek(1);
      if (next == '"' || next == '\\' || next == 'n' || next == 't') {
        curPtr += 2;
        continue;
      }
      if (isHexDigit(next) && isHexDigit(peek(2))) {
        curPtr += 3;
        continue;
      }
      // Report at the escape, then skip the rest of the literal so that lexing resumes after
      // it rather than inside it.
      const char *escapeStart = curPtr++;
      while (!atEnd() && *curPtr != '\n') {
        char c = *curPtr++;
        if (c == '"') break;
        if (c == '\\' && !atEnd() && *curPtr != '\n') ++curPtr;
      }
      return emitError(escapeStart, "invalid escape sequence in string literal");
    }
    default:
      ++curPtr;
    }
  }
}
