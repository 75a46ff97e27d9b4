// The driver: reads IR, verifies it, runs the requested passes and writes it back.

#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/Bytecode/Encoding.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/Tools/InitAllDialects.h"
#include "zuvo/Tools/OptMain.h"
#include "zuvo/Tools/PassRegistry.h"
#include "wrax/Support/HeapGrowth.h"

#ifdef ZUVO_WITH_TEST_DIALECT
#include "TestDialect.h"
#include "TestPasses.h"
#endif
#ifdef ZUVO_WITH_REWRITE_TEST_DIALECT
#include "RewriteTestDialect.h"
#endif

namespace {
zuvo::BytecodeWriterConfig getWriterConfig(std::optional<int64_t> version) {
  zuvo::BytecodeWriterConfig config("zuvo-opt");
  if (version) config.setDesiredBytecodeVersion(*version);
  return config;
}

/// The bytecode library's writer of a module a window of operations at a time.
class WindowWriter final : public zuvo::BytecodeWindowWriter {
public:
  WindowWriter(zuvo::Operation *module, std::optional<int64_t> version) : writer(module, getWriterConfig(version)) {}
  zuvo::LogicalResult append(zuvo::ArrayRef<zuvo::Operation *> ops) override { return writer.append(ops); }
  zuvo::LogicalResult finish(zuvo::raw_ostream &os) override { return writer.finish(os); }

private:
  zuvo::BytecodeStreamWriter writer;
};

/// The driver reads and writes bytecode through the bytecode library.
zuvo::BytecodeSupport getBytecodeSupport() {
  zuvo::BytecodeSupport support;
  support.isBytecode = [](zuvo::StringRef buffer) { return zuvo::isBytecode(buffer); };
  support.read = [](zuvo::StringRef buffer, zuvo::Block *block, const zuvo::ParserConfig &config,
                    zuvo::StringRef bufferName) {
    // The driver verifies the module it makes of the operations.
    zuvo::ParserConfig unverified = config;
    unverified.setVerifyAfterParse(false);
    return zuvo::readBytecodeFile(buffer, block, unverified, bufferName);
  };
  support.readLazily = [](zuvo::StringRef buffer, const zuvo::ParserConfig &config, zuvo::StringRef bufferName) {
    std::shared_ptr<zuvo::LazyBytecodeModule> lazy = zuvo::LazyBytecodeModule::read(
        buffer, config, bufferName, zuvo::UnknownLoc::get(config.getContext()));
    if (!lazy) return zuvo::LazilyReadModule();
    return zuvo::LazilyReadModule{lazy->getModule().getOperation(),
                                  [lazy](zuvo::ArrayRef<zuvo::Operation *> ops) { return lazy->readBodies(ops); }};
  };
  support.write = [](zuvo::Operation *root, zuvo::raw_ostream &os, std::optional<int64_t> version) {
    return zuvo::writeBytecodeToFile(root, os, getWriterConfig(version));
  };
  support.startWindowedWrite = [](zuvo::Operation *module, std::optional<int64_t> version) {
    return std::unique_ptr<zuvo::BytecodeWindowWriter>(std::make_unique<WindowWriter>(module, version));
  };
  support.oldestVersion = int64_t(zuvo::bytecode::kMinSupportedVersion);
  support.currentVersion = int64_t(zuvo::bytecode::kCurrentVersion);
  return support;
}
} // namespace

int main(int argc, char **argv) {
  // The driver builds and reads IR on the thread pool: its heaps grow in large steps.
  wrax::growHeapsInLargeSteps();
  zuvo::setBytecodeSupport(getBytecodeSupport());
  zuvo::DialectRegistry registry;
  zuvo::registerAllDialects(registry);
  zuvo::registerAllPasses();
#ifdef ZUVO_WITH_TEST_DIALECT
  // Only test builds know the test dialect and its passes.
  zuvo::test::registerTestDialect(registry);
  zuvo::test::registerTestPasses();
#endif
#ifdef ZUVO_WITH_REWRITE_TEST_DIALECT
  zuvo::testrewrite::registerRewriteTestDialect(registry);
#endif
  return zuvo::optMain(argc, argv, registry);
}
