/*
 * Sets up and tears down the state that the scheme tests share. A diagnostic handler collects the
 * text of each error, and the take functions hand the collected texts out and clear them.
 * Arguments of the test block serve as operands.
 */
#include "SchemeTestSupport.h"

#include "zuvo/IR/Location.h"

namespace zuvo::test_scheme {

SchemeTest::SchemeTest()
    : loc(UnknownLoc::get(&context)), block(std::make_unique<Block>()), builder(&context) {
  context.getOrLoadDialect<TestSchemeDialect>();
  handler = std::make_unique<ScopedDiagnosticHandler>(&context, [this](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error) errors.push_back(diag.str());
    return success();
  });
  emitErrorImpl = [this]() { return emitError(loc); };
  // `function_ref` only refers to its target, so the callable lives in a member beside it.
  emitErrorFn = emitErrorImpl;
  builder.setInsertionPointToEnd(block.get());
  indexType = IndexType::get(&context);
  i32Type = IntegerType::get(&context, 32);
  i64Type = IntegerType::get(&context, 64);
  f32Type = Float32Type::get(&context);
}

SchemeTest::~SchemeTest() {
  // Operations in the block may use its arguments or each other's results, so these uses are
  // dropped before anything is destroyed.
  block->dropAllReferences();
  block.reset();
}

Value SchemeTest::makeValue(Type type) { return block->addArgument(type, loc); }

std::vector<std::string> SchemeTest::takeErrors() {
  std::vector<std::string> taken;
  taken.swap(errors);
  return taken;
}

std::string SchemeTest::takeError() {
  std::vector<std::string> taken = takeErrors();
  std::string joined;
  for (const std::string &text : taken) joined += (joined.empty() ? "" : " | ") + text;
  return joined;
}

std::string printed(Attribute attr) {
  std::string text;
  raw_string_ostream os(text);
  attr.print(os);
  return os.str();
}

} // namespace zuvo::test_scheme
