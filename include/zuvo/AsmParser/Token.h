#ifndef ZUVO_ASMPARSER_TOKEN_H
#define ZUVO_ASMPARSER_TOKEN_H

#include "wrax/ADT/StringRef.h"
#include "wrax/Support/SMLoc.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zuvo {

/// One token of the textual IR: its kind and its spelling, a view into the lexed buffer. The
/// spelling of an identifier includes its sigil (`%`, `@`, `#`, `!`, `^`), that of a string its
/// quotes and escapes; the value helpers below decode them. An error token also carries the
/// lexer's message, a string with static storage.
class Token {
public:
  enum Kind {
#define TOK_ANY(NAME) NAME,
#include "zuvo/AsmParser/TokenKinds.def"
  };
  static constexpr unsigned numKinds = 0
#define TOK_ANY(NAME) +1
#include "zuvo/AsmParser/TokenKinds.def"
      ;

  Token(Kind kind, wrax::StringRef spelling, const char *errorMessage = nullptr)
      : kind(kind), spelling(spelling), errorMessage(errorMessage) {}

  Kind getKind() const { return kind; }
  wrax::StringRef getSpelling() const { return spelling; }

  bool is(Kind k) const { return kind == k; }
  template <typename... Kinds> bool isAny(Kind k, Kinds... others) const {
    return is(k) || (is(others) || ...);
  }
  template <typename... Kinds> bool isNot(Kind k, Kinds... others) const {
    return !isAny(k, others...);
  }

  /// True for a bare word: a bare_identifier or one of the kw_ kinds. Dialect parsers reading "a
  /// keyword" should test this, not bare_identifier alone, since `index` or `f32` are kw_ kinds.
  bool isKeyword() const { return kind == bare_identifier || isReservedKeyword(); }
  /// True for the kw_ kinds alone.
  bool isReservedKeyword() const { return kReservedKeywordKinds[kind]; }
  /// True for a bare word spelled exactly `word`, whatever its kind.
  bool isKeyword(wrax::StringRef word) const { return isKeyword() && spelling == word; }
  bool isCodeCompletion() const { return kind == code_complete; }

  /// The position of the first byte of the spelling.
  wrax::SMLoc getLoc() const { return wrax::SMLoc::getFromPointer(spelling.begin()); }
  /// The position just past the last byte of the spelling.
  wrax::SMLoc getEndLoc() const { return wrax::SMLoc::getFromPointer(spelling.end()); }
  wrax::SMRange getLocRange() const { return {getLoc(), getEndLoc()}; }

  /// For an error token: what went wrong, to be reported at getLoc(). Empty otherwise.
  wrax::StringRef getErrorMessage() const {
    return errorMessage ? wrax::StringRef(errorMessage) : wrax::StringRef();
  }

  //===--------------------------------------------------------------------===//
  // Values
  //===--------------------------------------------------------------------===//

  /// The value of an integer token, decimal or `0x` hexadecimal. Empty when the value does not
  /// fit in 64 bits or the token is no integer. Wider literals are read from the spelling.
  std::optional<uint64_t> getUnsignedIntegerValue() const;
  /// The value of a float or integer token as the nearest double. Empty when the token is
  /// neither or the value lies out of the range of double. An exact reading of a float of any
  /// format is made from the spelling.
  std::optional<double> getFloatingPointValue() const;
  /// The bytes of a string token with its quotes dropped and its escapes decoded: `\"`, `\\`,
  /// `\n`, `\t` and `\XX` (two hex digits, any byte). Empty for other kinds.
  std::string getStringValue() const;
  /// The name of an at_identifier without the `@`; a quoted name is unquoted and decoded as a
  /// string. Empty for other kinds.
  std::string getSymbolReference() const;
  /// For a hash_identifier made of digits alone (`#1`, the result number of `%a#1`): its value.
  /// Empty otherwise or when it does not fit.
  std::optional<unsigned> getHashIdentifierNumber() const;
  /// The width of an integer type keyword: `i32` -> 32, `si8` -> 8, `ui64` -> 64. Empty when the
  /// token is no such keyword or the width overflows.
  std::optional<unsigned> getIntTypeBitwidth() const;
  /// The signedness of an integer type keyword: true for `si`, false for `ui`, empty for the
  /// signless `i` (and for anything that is no integer type keyword).
  std::optional<bool> getIntTypeSignedness() const;

  //===--------------------------------------------------------------------===//
  // Kinds
  //===--------------------------------------------------------------------===//

  /// The fixed spelling of a punctuation or keyword kind (`->`, `memref`); null for the kinds
  /// whose spelling varies.
  static const char *getTokenSpelling(Kind kind);
  /// The name of a kind, as listed (`bare_identifier`, `arrow`, `kw_memref`).
  static const char *getTokenName(Kind kind);

private:
  /// Whether each kind is a kw_ kind. The parser asks for every operation name and keyword, so
  /// the answer is inline.
  static constexpr bool kReservedKeywordKinds[] = {
#define TOK_ANY(NAME) false,
#define TOK_KEYWORD(SPELLING) true,
#include "zuvo/AsmParser/TokenKinds.def"
  };

  Kind kind;
  wrax::StringRef spelling;
  const char *errorMessage;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_TOKEN_H
