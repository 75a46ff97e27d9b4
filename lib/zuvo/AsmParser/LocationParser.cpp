// Source locations: `loc(...)` in the forms the printer writes.

#include "zuvo/AsmParser/Parser.h"

namespace zuvo {

// Expects the current token to be `loc`, which callers check first. A ParseResult tests true on
// failure, so the `||` chain stops at the first part that fails; `location` may already be set
// when only the `)` is missing.
ParseResult Parser::parseLocation(LocationAttr &location) {
  consumeToken(Token::kw_loc);
  if (parseToken(Token::l_paren, "expected '(' in location") || parseLocationInstance(location) ||
      parseToken(Token::r_paren, "expected ')' in location"))
    return failure();
  return success();
}

// A missing specifier is a success that leaves `location` as the caller had it. It is also
// untouched when a specifier is present but fails to parse, since the result goes through `parsed`
// first.
ParseResult Parser::parseOptionalLocationSpecifier(std::optional<Location> &location) {
  if (getToken().isNot(Token::kw_loc)) return success();
  LocationAttr parsed;
  if (parseLocation(parsed)) return failure();
  location = Location(parsed);
  return success();
}

// Parses what stands between the parentheses of `loc(...)`. Nested locations recurse here
// directly, so they are written without their own `loc`, as in `callsite("f" at "a.c":3:7)`. Each
// level takes a NestingGuard, and input that nests too deeply fails instead of recursing on.
ParseResult Parser::parseLocationInstance(LocationAttr &location) {
  NestingGuard nesting(*this);
  if (!nesting.ok()) return failure();
  ZUVOContext *context = getContext();
  const Token &token = getToken();

  // An alias of a location attribute.
  if (token.is(Token::hash_identifier)) {
    // Taken before the alias is parsed, so that the error below points at the alias and not at
    // what follows it.
    SMLoc loc = token.getLoc();
    Attribute attr = parseExtendedAttr(Type());
    if (!attr) return failure();
    location = dyn_cast<LocationAttr>(attr);
    if (!location) return emitError(loc, "expected location attribute, but got ") << attr;
    return success();
  }

  if (token.isKeyword("unknown")) {
    consumeToken();
    location = UnknownLoc::get(context);
    return success();
  }

  // `callsite(callee at caller)`.
  if (token.is(Token::kw_callsite)) {
    consumeToken();
    LocationAttr callee, caller;
    if (parseToken(Token::l_paren, "expected '(' in callsite location") || parseLocationInstance(callee) ||
        parseToken(Token::kw_at, "expected 'at' in callsite location") || parseLocationInstance(caller) ||
        parseToken(Token::r_paren, "expected ')' in callsite location"))
      return failure();
    location = CallSiteLoc::get(Location(callee), Location(caller));
    return success();
  }

  // `fused<metadata>[a, b]`.
  if (token.is(Token::kw_fused)) {
    consumeToken();
    Attribute metadata;
    // Without `<`, `metadata` stays null and is passed on like that.
    if (consumeIf(Token::less)) {
      metadata = parseAttribute();
      if (!metadata || parseToken(Token::greater, "expected '>' after fused location metadata")) return failure();
    }
    SmallVector<Location, 4> locations;
    if (parseToken(Token::l_square, "expected '[' in fused location") ||
        parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
          LocationAttr element;
          if (parseLocationInstance(element)) return failure();
          locations.push_back(Location(element));
          return success();
        }))
      return failure();
    location = FusedLoc::get(context, locations, metadata);
    return success();
  }

  if (token.isNot(Token::string)) return emitWrongTokenError("expected location instance");
  // The text is read before the token is consumed; the token after it then picks the form: `:` a
  // file position, `(` a name with a child, anything else a plain name.
  std::string text = token.getStringValue();
  consumeToken();

  // `"file":line:col`.
  if (consumeIf(Token::colon)) {
    auto parseNumber = [&](unsigned &value, StringRef what) -> ParseResult {
      std::optional<uint64_t> parsed = getToken().getUnsignedIntegerValue();
      // The range check comes before the narrowing cast: with a 32-bit `unsigned`, 4294967296 is
      // refused rather than wrapped to 0.
      if (getToken().isNot(Token::integer) || !parsed || *parsed > std::numeric_limits<unsigned>::max()) {
        InFlightDiagnostic diag = emitWrongTokenError("expected ");
        diag << what << " number in file location";
        return diag;
      }
      value = unsigned(*parsed);
      consumeToken();
      return success();
    };
    unsigned line = 0, column = 0;
    if (parseNumber(line, "line") || parseToken(Token::colon, "expected ':' in file location") ||
        parseNumber(column, "column"))
      return failure();
    location = FileLineColLoc::get(context, text, line, column);
    return success();
  }

  // `"name"` or `"name"(child)`.
  StringAttr name = StringAttr::get(context, text);
  if (consumeIf(Token::l_paren)) {
    LocationAttr child;
    if (parseLocationInstance(child) || parseToken(Token::r_paren, "expected ')' after a named location's child"))
      return failure();
    location = NameLoc::get(name, Location(child));
    return success();
  }
  // The token after the name is left for the caller, such as the `at` of a callsite.
  location = NameLoc::get(name);
  return success();
}

} // namespace zuvo
