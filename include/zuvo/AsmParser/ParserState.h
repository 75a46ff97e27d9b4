#ifndef ZUVO_ASMPARSER_PARSERSTATE_H
#define ZUVO_ASMPARSER_PARSERSTATE_H

// The state one parse of a source shares between the parser objects: the lexer and the current
// token, the configuration, the aliases, and the positions of lines for diagnostics.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/AsmParser/Lexer.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Types.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace zuvo {

/// Maps positions of one buffer to 1-based lines and columns. The line starts are found in one
/// pass over the buffer; each lookup is a binary search.
class SourceLineTable {
public:
  explicit SourceLineTable(StringRef buffer);
  /// The line and column of `ptr`, a position within the buffer or at its end.
  std::pair<unsigned, unsigned> getLineAndColumn(const char *ptr) const;

private:
  const char *bufferBegin;
  const char *bufferEnd;
  std::vector<size_t> lineStarts;
};

/// Aliases defined at the top level of a source: `#name = ...`, `!name = ...`.
struct ParserSymbolState {
  std::unordered_map<std::string, Attribute> attributeAliases;
  std::unordered_map<std::string, Type> typeAliases;
};

struct ParserState {
  ParserState(StringRef buffer, StringRef bufferName, const ParserConfig &config);

  const ParserConfig &config;
  ZUVOContext *context;
  Lexer lex;
  Token curToken;
  /// Where the last consumed token ended (errors about a missing token point there).
  const char *lastTokenEnd;
  SourceLineTable lines;
  StringAttr bufferName;
  ParserSymbolState symbols;
  /// The dialect whose operations may be named without their prefix, innermost last.
  std::vector<std::string> defaultDialectStack;
  /// Errors reported through the parser so far; a hook that fails without adding one gets a
  /// message of the framework's.
  unsigned numErrorsReported = 0;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_PARSERSTATE_H
