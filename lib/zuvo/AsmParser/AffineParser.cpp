// Affine maps: `(d0, d1)[s0] -> (d0 + s0 * 2, d1 floordiv 4)`.

#include "zuvo/AsmParser/Parser.h"

#include <unordered_map>

namespace zuvo {

namespace {
/// A null expression, once the diagnostic explaining why has been built.
AffineExpr fail(InFlightDiagnostic &&diag) {
  (void)diag;
  // Null is the failure signal through the whole descent: each parse method tests for it and hands
  // it up without a second diagnostic.
  return AffineExpr();
}

/// Reads the results of one map with its dimension and symbol names bound. Precedence, loosest
/// first: `+ -`, then `* floordiv ceildiv mod`, then unary `-`; all left associative.
class AffineExprReader {
public:
  explicit AffineExprReader(Parser &parser) : parser(parser) {}

  // Dimensions and symbols go into the same table, so `(d0)[d0]` is rejected as a redefinition.
  // Names must be bound before any result is parsed, because `parsePrimary` resolves an identifier
  // only by looking it up here.
  ParseResult bindName(unsigned position, bool isSymbol) {
    const Token &token = parser.getToken();
    if (!token.isKeyword())
      return parser.emitWrongTokenError(isSymbol ? "expected a symbol name" : "expected a dimension name");
    ZUVOContext *context = parser.getContext();
    AffineExpr expr = isSymbol ? getAffineSymbolExpr(position, context) : getAffineDimExpr(position, context);
    if (!names.emplace(token.getSpelling().str(), expr).second)
      return parser.emitError("redefinition of identifier '") << token.getSpelling() << "'";
    parser.consumeToken();
    return success();
  }

  // Folding into `lhs` as it goes makes the operators left associative: `d0 - d1 + 2` becomes `(d0
  // - d1) + 2`. A null operand makes `lhs` null, which ends the loop and is returned.
  AffineExpr parseExpr() {
    AffineExpr lhs = parseTerm();
    while (lhs) {
      if (parser.consumeIf(Token::plus)) {
        AffineExpr rhs = parseTerm();
        lhs = rhs ? lhs + rhs : AffineExpr();
      } else if (parser.consumeIf(Token::minus)) {
        AffineExpr rhs = parseTerm();
        lhs = rhs ? lhs - rhs : AffineExpr();
      } else {
        break;
      }
    }
    return lhs;
  }

private:
  AffineExpr parseTerm() {
    AffineExpr lhs = parseUnary();
    while (lhs) {
      const Token &token = parser.getToken();
      // The kind and location are copied out before `consumeToken`, since `token` may refer to the
      // parser's current token.
      Token::Kind kind = token.getKind();
      if (kind != Token::star && kind != Token::kw_floordiv && kind != Token::kw_ceildiv && kind != Token::kw_mod)
        break;
      SMLoc opLoc = token.getLoc();
      parser.consumeToken();
      AffineExpr rhs = parseUnary();
      if (!rhs) return AffineExpr();
      // Products and divisions need a constant on one side (the right one for divisions).
      bool rhsConstant = isa<AffineConstantExpr>(rhs);
      if (kind == Token::star) {
        // One suitable side is enough, whichever it is: `d0 * s0` and `2 * d0` pass, `d0 * d1`
        // does not.
        if (!lhs.isSymbolicOrConstant() && !rhs.isSymbolicOrConstant())
          return fail(parser.emitError(opLoc, "non-affine expression: at least one of the multiply operands has to be "
                                         "either a constant or symbolic"));
        lhs = lhs * rhs;
        continue;
      }
      if (!rhs.isSymbolicOrConstant())
        return fail(parser.emitError(opLoc, "non-affine expression: right operand of floordiv, ceildiv and mod has to "
                                       "be either a constant or symbolic"));
      // Only a constant divisor can be checked here: `d0 mod 0` and `d0 mod -2` are rejected,
      // while the sign of a symbolic one such as `s0` is not known yet.
      if (rhsConstant && cast<AffineConstantExpr>(rhs).getValue() <= 0)
        return fail(parser.emitError(opLoc, "the right operand of floordiv, ceildiv and mod must be positive"));
      lhs = kind == Token::kw_floordiv ? lhs.floorDiv(rhs) : kind == Token::kw_ceildiv ? lhs.ceilDiv(rhs) : lhs % rhs;
    }
    return lhs;
  }

  AffineExpr parseUnary() {
    // Nested parentheses and repeated minus signs both recurse through this method, so a guard
    // here counts either kind of nesting.
    Parser::NestingGuard nesting(parser);
    if (!nesting.ok()) return AffineExpr();
    if (parser.consumeIf(Token::minus)) {
      // `-5` is the constant; `-e` is `e * -1`.
      if (parser.getToken().is(Token::integer)) {
        std::optional<uint64_t> value = parser.getToken().getUnsignedIntegerValue();
        // The bound is one higher than for a positive literal, so that `-9223372036854775808`, the
        // least `int64_t`, can be written.
        if (!value || *value > (uint64_t(1) << 63)) return fail(parser.emitError("constant too large for index"));
        parser.consumeToken();
        // Negates in unsigned arithmetic: 5 becomes 2^64 - 5, which converts to -5, and 2^63 maps
        // to itself and converts to the least value, where a signed negation would overflow.
        return getAffineConstantExpr(static_cast<int64_t>(~*value + 1), parser.getContext());
      }
      AffineExpr operand = parseUnary();
      return operand ? -operand : AffineExpr();
    }
    return parsePrimary();
  }

  AffineExpr parsePrimary() {
    const Token &token = parser.getToken();
    if (token.is(Token::l_paren)) {
      parser.consumeToken();
      // Parentheses start again at the loosest precedence, so `(d0 + 1) * 2` multiplies the whole
      // sum.
      AffineExpr inner = parseExpr();
      if (!inner || parser.parseToken(Token::r_paren, "expected ')' in affine expression")) return AffineExpr();
      return inner;
    }
    if (token.is(Token::integer)) {
      std::optional<uint64_t> value = token.getUnsignedIntegerValue();
      if (!value || *value > uint64_t(INT64_MAX)) return fail(parser.emitError("constant too large for index"));
      parser.consumeToken();
      return getAffineConstantExpr(static_cast<int64_t>(*value), parser.getContext());
    }
    if (token.isKeyword()) {
      auto it = names.find(token.getSpelling().str());
      if (it == names.end()) return fail(parser.emitError("use of undeclared identifier '") << token.getSpelling() << "'");
      parser.consumeToken();
      return it->second;
    }
    return fail(parser.emitWrongTokenError("expected affine expression"));
  }

  Parser &parser;
  // Belongs to one reader, and `parseAffineMapBody` makes a new one per call, so names do not
  // carry over between maps.
  std::unordered_map<std::string, AffineExpr> names;
};
} // namespace

// `map` is assigned only once everything has parsed; on failure it keeps its former value.
ParseResult Parser::parseAffineMapBody(AffineMap &map) {
  AffineExprReader reader(*this);
  unsigned numDims = 0, numSymbols = 0;
  // The post-increment gives the first name position 0 and leaves `numDims` equal to the number of
  // names: 2 after `(d0, d1)`.
  if (parseToken(Token::l_paren, "expected '(' at the start of the dimension list") ||
      parseCommaSeparatedListUntil(Token::r_paren, [&] { return reader.bindName(numDims++, false); }))
    return failure();
  // The symbol list is optional: without a `[`, `numSymbols` stays 0.
  if (consumeIf(Token::l_square) &&
      parseCommaSeparatedListUntil(Token::r_square, [&] { return reader.bindName(numSymbols++, true); }))
    return failure();
  if (parseToken(Token::arrow, "expected '->' in affine map") ||
      parseToken(Token::l_paren, "expected '(' at the start of the affine map results"))
    return failure();
  SmallVector<AffineExpr, 4> results;
  if (parseCommaSeparatedListUntil(Token::r_paren, [&]() -> ParseResult {
        AffineExpr expr = reader.parseExpr();
        if (!expr) return failure();
        results.push_back(expr);
        return success();
      }))
    return failure();
  // The counts come from the lists, not from use: `(d0, d1) -> (d0)` still has two dimensions.
  map = AffineMap::get(numDims, numSymbols, results, getContext());
  return success();
}

} // namespace zuvo
