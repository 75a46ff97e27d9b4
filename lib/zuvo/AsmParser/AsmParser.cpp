#include "zuvo/AsmParser/AsmParser.h"

#include "zuvo/AsmParser/OperationParser.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <fstream>
#include <sstream>

namespace zuvo {

namespace {
/// Parses `source` into the fresh block `parsed`. Nothing is verified.
LogicalResult parseInto(StringRef source, Block &parsed, const ParserConfig &config, StringRef sourceName) {
  ParserState state(source, sourceName, config);
  OperationParser parser(state);
  return parser.parseTopLevel(&parsed);
}

/// Moves every operation of `from` to the end of `to`.
void moveOperations(Block &from, Block &to) {
  while (!from.empty()) {
    Operation *op = &from.front();
    op->remove();
    to.push_back(op);
  }
}

std::optional<std::string> readFile(StringRef path, ZUVOContext *context) {
  std::ifstream file(path.str(), std::ios::binary);
  if (!file) {
    emitError(UnknownLoc::get(context)) << "could not open input file '" << path << "'";
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}
} // namespace

LogicalResult parseSourceString(StringRef source, Block *block, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(parseInto(source, parsed, config, sourceName))) return failure();
  if (config.shouldVerifyAfterParse())
    for (Operation &op : parsed)
      if (failed(verify(&op))) return failure();
  moveOperations(parsed, *block);
  return success();
}

LogicalResult parseSourceFile(StringRef path, Block *block, const ParserConfig &config) {
  std::optional<std::string> contents = readFile(path, config.getContext());
  if (!contents) return failure();
  return parseSourceString(*contents, block, config, path);
}

OwningOpRef<ModuleOp> parseSourceString(StringRef source, const ParserConfig &config, StringRef sourceName) {
  Block parsed;
  if (failed(parseInto(source, parsed, config, sourceName))) return nullptr;

  // A single top-level module is the result itself; anything else is wrapped in a new one.
  ModuleOp module;
  if (!parsed.empty() && &parsed.front() == &parsed.back() && isa<ModuleOp>(&parsed.front())) {
    module = cast<ModuleOp>(&parsed.front());
    module->remove();
  } else {
    module = ModuleOp::create(FileLineColLoc::get(config.getContext(), sourceName, 0, 0));
    moveOperations(parsed, *module.getBody());
  }
  OwningOpRef<ModuleOp> owned(module);
  if (config.shouldVerifyAfterParse() && failed(verify(module))) return nullptr;
  return owned;
}

OwningOpRef<ModuleOp> parseSourceFile(StringRef path, const ParserConfig &config) {
  std::optional<std::string> contents = readFile(path, config.getContext());
  if (!contents) return nullptr;
  return parseSourceString(*contents, config, path);
}

namespace {
/// Runs `parse` over `text` alone and checks that it reads all of it (or reports how much it
/// read through `numRead`).
template <typename T>
T parseSymbol(StringRef text, ZUVOContext *context, size_t *numRead, function_ref<T(Parser &)> parse) {
  ParserConfig config(context, /*verifyAfterParse=*/false);
  ParserState state(text, "<string>", config);
  Parser parser(state);
  T result = parse(parser);
  if (!result) return T();
  if (numRead) {
    *numRead = size_t(state.lastTokenEnd - text.begin());
    return result;
  }
  if (parser.getToken().isNot(Token::eof)) {
    (void)parser.emitError("unexpected text after the end of the value");
    return T();
  }
  return result;
}
} // namespace

Attribute parseAttribute(StringRef text, ZUVOContext *context, Type type, size_t *numRead) {
  return parseSymbol<Attribute>(text, context, numRead, [&](Parser &parser) { return parser.parseAttribute(type); });
}

Type parseType(StringRef text, ZUVOContext *context, size_t *numRead) {
  return parseSymbol<Type>(text, context, numRead, [](Parser &parser) { return parser.parseType(); });
}

} // namespace zuvo
