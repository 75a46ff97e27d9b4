#ifndef ZUVO_TEST_IR_PARALLELTESTPROGRAMS_H
#define ZUVO_TEST_IR_PARALLELTESTPROGRAMS_H

// Programs and lookups shared by the tests that compare work on the thread pool with the same
// work on one thread.

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/SymbolTable.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

namespace zuvo::test_parallel {

/// The body of examples/launches.zuvo (a kernel module and a host function launching its kernels
/// by symbol) `copies` times in one container module, each copy's symbols renamed after it;
/// `edit(copy, body)` may change a copy first.
inline std::string gpuCopies(unsigned copies, const std::function<void(unsigned, std::string &)> &edit = {}) {
  std::ifstream file(ZUVO_SOURCE_DIR "/examples/launches.zuvo");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string header = "module @app attributes {gpu.container_module} {";
  size_t start = text.find(header);
  if (start == std::string::npos) return "";
  start += header.size();
  std::string body = text.substr(start, text.rfind('}') - start);
  const std::regex symbols("@(kernels|run)\\b");
  std::string program = header;
  for (unsigned copy = 0; copy < copies; ++copy) {
    std::string copied = std::regex_replace(body, symbols, "$&" + std::to_string(copy));
    if (edit) edit(copy, copied);
    program += copied;
  }
  return program + "}\n";
}

/// A context of every dialect (and unregistered ones) that runs with or without threads, and
/// `program` parsed in it without verifying it, changed by `edit`; `module` is null when the
/// program does not parse.
struct ParsedProgram {
  ParsedProgram(ZUVOContext::Threading threading, const std::string &program,
                const std::function<void(ModuleOp)> &edit = {})
      : registry(makeRegistry()), context(registry, threading) {
    context.allowUnregisteredDialects();
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = parseSourceString(program, config, "program");
    if (module && edit) edit(module.get());
  }
  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerAllDialects(registry);
    return registry;
  }

  DialectRegistry registry;
  ZUVOContext context;
  OwningOpRef<ModuleOp> module;
};

/// The first operation named `name` inside symbol `symbol` of `module`.
inline Operation *findIn(ModuleOp module, StringRef symbol, StringRef name) {
  Operation *scope = SymbolTable::lookupSymbolIn(module.getOperation(), symbol);
  Operation *found = nullptr;
  if (scope)
    scope->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
  return found;
}

} // namespace zuvo::test_parallel

#endif // ZUVO_TEST_IR_PARALLELTESTPROGRAMS_H
