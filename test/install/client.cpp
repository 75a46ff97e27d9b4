// A client of the gpu dialect: makes a context, loads the dialect, parses a module holding a
// kernel module and prints it back. Exits 0 only when the module parses, verifies and prints.

#include "gpu/GPUDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/ZUVOContext.h"

#include "wrax/Support/raw_ostream.h"

#include <cstdio>
#include <string>

int main() {
  zuvo::ZUVOContext context;
  context.getOrLoadDialect<zuvo::gpu::GPUDialect>();
  const char *source = R"(module attributes {gpu.container_module} {
  gpu.module @kernels {
    gpu.func @kernel() kernel {
      gpu.return
    }
  }
}
)";
  zuvo::ParserConfig config(&context);
  zuvo::OwningOpRef<zuvo::ModuleOp> module = zuvo::parseSourceString(source, config, "client");
  if (!module) {
    std::fprintf(stderr, "the module did not parse\n");
    return 1;
  }
  std::string printed;
  wrax::raw_string_ostream os(printed);
  module->getOperation()->print(os);
  os.flush();
  std::fputs(printed.c_str(), stdout);
  std::fputc('\n', stdout);
  return printed.find("gpu.func @kernel() kernel") == std::string::npos ? 1 : 0;
}
