// Bytecode written with the function bodies on the shared pool while other threads write the
// same module, or modules of their own, in the same context: every caller gets exactly the bytes
// a context without threads writes, however the pool's workers interleave the callers' bodies.

#include "StressSupport.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/InitAllDialects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::stress;

namespace {

std::string parseAndWrite(ZUVOContext &context, const std::string &text) {
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(text, config, "stress");
  if (!module) return "failed";
  std::string bytes;
  raw_string_ostream os(bytes);
  if (failed(writeBytecodeToFile(module.get().getOperation(), os))) return "failed";
  return bytes;
}

TEST(ParallelBytecodeWriteStressTest, CallersSharingThePoolWriteWhatOneThreadWrites) {
  expectEveryCallerGetsWhatOneThreadGets(parseAndWrite, [](ZUVOContext &context, const std::string &text) {
    // Half the callers write one module parsed for them all, the others a module each that
    // they parse.
    ParserConfig config(&context);
    auto shared = std::make_shared<OwningOpRef<ModuleOp>>(parseSourceString(text, config, "stress"));
    return [&context, &text, shared](unsigned c) -> std::string {
      if (c % 2) return parseAndWrite(context, text);
      std::string bytes;
      raw_string_ostream os(bytes);
      if (!shared->get() || failed(writeBytecodeToFile(shared->get().getOperation(), os))) return "failed";
      return bytes;
    };
  });
}

} // namespace
