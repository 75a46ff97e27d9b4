#ifndef ZUVO_ASMPARSER_LEXER_H
#define ZUVO_ASMPARSER_LEXER_H

#include "zuvo/AsmParser/Token.h"

namespace zuvo {
class SkimIndex;

/// Splits a buffer of textual IR into tokens, one lexToken() call at a time. It reads only the
/// bytes of the buffer it was given (never past its end, whatever follows), and every input
/// yields tokens: what it cannot read becomes an error token carrying a message, after which
/// lexing resumes behind the offending text.
///
/// The rules:
/// - White space (space, tab, newline, carriage return) and comments (`//` to the end of the
///   line) separate tokens and are skipped.
/// - A bare identifier is a letter or `_`, then letters, digits, `_`, `$` and `.`: `i32`,
///   `gpu.async.token`. A `-` ends it, so `d0-d1` and `i32->i32` split as expected. A bare word
///   listed as a keyword in TokenKinds.def gets its kw_ kind.
/// - A sigil identifier is `@`, `#`, `%`, `^` or `!` followed by a suffix: either digits alone
///   (`%0`, `#1`) or a letter or one of `$ . _ -` followed by letters, digits and `$ . _ -`
///   (`%arg0`, `^bb0`, `!gpu.async.token`, `#gpu.address_space`). A digit suffix ends at the
///   first non-digit; a `-` that starts an arrow ends a name (`%a->` is `%a` and `->`). `@`
///   also takes a quoted string (`@"any name"`).
/// - Result numbers: `%a#1` lexes as the percent_identifier `%a` and the hash_identifier `#1`
///   (read with Token::getHashIdentifierNumber); a parser that wants the two written together
///   compares the first token's end with the second's start.
/// - `::` is one colon_colon token (symbol references `@a::@b`); `:` alone is colon.
/// - `{-#` and `#-}` are the file metadata brackets; `...` is an ellipsis, a `.` elsewhere is
///   an error.
/// - Numbers carry no sign (`-` is its own token). An integer is decimal digits, or `0x`
///   followed by at least one hex digit. A float is digits, `.`, optional digits and an
///   optional exponent (`e` or `E`, optional sign, digits): `1.5`, `2.`, `1.0e-5`. Without the
///   dot, `1e5` is the integer `1` then the identifier `e5`.
/// - Strings are double-quoted on one line, with the escapes `\"`, `\\`, `\n`, `\t` and `\XX`
///   (two hex digits); any other byte stands for itself.
///
/// Dimension lists (`16x16xf16`, `4x?xf32`, `?x4xi32`, `2x[4]xf32`) come out as the parser's
/// dimension-list reader needs them: `16x16xf16` lexes as the integer `16` and the identifier
/// `x16xf16`. The reader takes a dimension (an integer or `?`), then, when the next token is a
/// bare word starting with `x`, consumes that `x` alone by resetPointer(token start + 1) and
/// lexes again: `16`, then `x16xf16` -> `16`, then `xf16` -> `f16`. One irregularity remains:
/// a dimension 0 followed by `x` and a hex digit (`0x10xf32`) lexes as the hex integer `0x10`,
/// so the reader treats an integer spelled with `0x` as the dimension 0 and resets to its
/// second byte, which starts the bare word `x10xf32`. A lone `0x` or `0x` with no hex digit
/// after it (`0xg`) lexes as the integer `0` followed by an identifier.
///
/// Code completion: when given a completion position, the lexer returns a code_complete token
/// (empty spelling) in place of the token that would start exactly there. Like eof, it is
/// returned again on every further call until the pointer is reset.
class Lexer {
public:
  /// Lexes `buffer`. `codeCompletePos`, when given, must point into the buffer or at its end.
  explicit Lexer(wrax::StringRef buffer, const char *codeCompletePos = nullptr);

  /// Lexes the next token and moves past it.
  Token lexToken();

  /// Makes the next lexToken() start at `ptr`, a position within the buffer or its end (a
  /// position outside is clamped to the nearer end). The parser re-lexes with it, for instance
  /// to take the `x` off the front of `x16xf16` or to enter the body of `!gpu.mma_matrix<...>`.
  void resetPointer(const char *ptr);

  wrax::StringRef getBuffer() const { return {bufferBegin, size_t(bufferEnd - bufferBegin)}; }
  const char *getBufferBegin() const { return bufferBegin; }
  const char *getBufferEnd() const { return bufferEnd; }
  /// Where the next token will start to be looked for.
  const char *getCurrentPointer() const { return curPtr; }
  /// The code completion position, or null.
  const char *getCodeCompleteLoc() const { return codeCompletePos; }

  /// Just past the `}` that closes the `{` at `open`, found from the bytes alone: strings and
  /// comments are stepped over, nothing else is lexed. Null when the braces do not balance
  /// before the end of the buffer or a string breaks off first. `onlyBlanks` tells whether
  /// nothing but blanks and comments stands between the braces; `lineBreaks`, when given, gets
  /// the number of line breaks between them.
  const char *findClosingBrace(const char *open, bool &onlyBlanks, size_t *lineBreaks = nullptr) const;
  /// Where the operation that starts at `start` ends, guessed from the bytes alone: at the first
  /// line break outside brackets after which the next line that is not blank or a comment starts
  /// no further right than the operation, or before a `}` that closes what holds it, or at the
  /// end of the buffer. Points at that next line's first byte (or the `}`). Null when brackets do
  /// not balance, a string breaks off first, or the end is not within `maxBytes`. The guess is
  /// for splitting work only: whoever uses it checks that the operation's parse ends there.
  /// `firstBraces`, when given and still empty, gets the first braces outside brackets, as
  /// findClosingBrace finds them; `lineBreaks`, when given, the number of line breaks before the
  /// end.
  struct BraceSpan {
    const char *open = nullptr;
    const char *end = nullptr;
    bool onlyBlanks = false;
    size_t lineBreaks = 0;
  };
  const char *findOperationEnd(const char *start, size_t maxBytes = SIZE_MAX, BraceSpan *firstBraces = nullptr,
                               size_t *lineBreaks = nullptr) const;
  /// Lets findClosingBrace and findOperationEnd take the bytes they stop at from `index` (which
  /// must outlive its use, and index the bytes of this buffer) where it covers them; null: read
  /// the bytes. The results are the same either way.
  void setSkimIndex(const SkimIndex *index) {
    skimIndex = index;
    skimHint = 0;
  }

private:
  Token formToken(Token::Kind kind, const char *tokStart) const {
    return Token(kind, wrax::StringRef(tokStart, size_t(curPtr - tokStart)));
  }
  /// An error token spanning [tokStart, curPtr).
  Token emitError(const char *tokStart, const char *message) const {
    return Token(Token::error, wrax::StringRef(tokStart, size_t(curPtr - tokStart)), message);
  }

  bool atEnd() const { return curPtr == bufferEnd; }
  /// The byte at `curPtr + offset`, or 0 past the end of the buffer.
  char peek(size_t offset = 0) const {
    return size_t(bufferEnd - curPtr) > offset ? curPtr[offset] : '\0';
  }

  /// The first position from `p` on whose byte is not of the character class `cls` (a mask
  /// of Lexer.cpp's classes), or the end. A local pointer, so that the loop keeps it in a
  /// register rather than in the object, which the bytes read might alias.
  const char *skipWhile(const char *p, unsigned cls) const;
  void skipComment();
  Token lexBareIdentifierOrKeyword(const char *tokStart);
  Token lexSigilIdentifier(const char *tokStart, Token::Kind kind);
  Token lexNumber(const char *tokStart);
  /// Lexes a string whose opening quote is at curPtr - 1; `tokStart` is where the token began
  /// (the quote, or the `@` of a quoted symbol name).
  Token lexString(const char *tokStart, Token::Kind kind);

  const char *bufferBegin;
  const char *bufferEnd;
  const char *curPtr;
  const char *codeCompletePos;
  const SkimIndex *skimIndex = nullptr;
  /// The stop of the index the last skim started at: skims move forward, and the next one looks
  /// for its stop from there.
  mutable size_t skimHint = 0;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_LEXER_H
