#ifndef ZUVO_TEST_SCHEME_SCHEMETESTSUPPORT_H
#define ZUVO_TEST_SCHEME_SCHEMETESTSUPPORT_H

#include "TestOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zuvo::test_scheme {

/// A context with the test dialect loaded, a block to build into (its arguments serve as
/// operand values) and the text of every error reported.
class SchemeTest : public ::testing::Test {
protected:
  SchemeTest();
  ~SchemeTest() override;

  /// A new value of `type` (an argument of the test block).
  Value makeValue(Type type);
  /// Every error reported so far, and clears the record.
  std::vector<std::string> takeErrors();
  /// The one error reported since the last call ("" when none, all of them joined otherwise).
  std::string takeError();
  /// A function that starts an error at the test location.
  function_ref<InFlightDiagnostic()> errorEmitter() { return emitErrorFn; }

  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }
  NamedAttribute named(StringRef text, Attribute value) { return NamedAttribute(name(text), value); }
  DictionaryAttr dict(ArrayRef<NamedAttribute> entries) { return DictionaryAttr::get(&context, entries); }
  DenseI32ArrayAttr i32Array(ArrayRef<int32_t> values) { return DenseI32ArrayAttr::get(&context, values); }
  OperationName opName(StringRef text) { return OperationName(text, &context); }

  ZUVOContext context;
  Location loc;
  std::unique_ptr<Block> block;
  OpBuilder builder;
  Type indexType, i32Type, i64Type, f32Type;

private:
  std::vector<std::string> errors;
  std::unique_ptr<ScopedDiagnosticHandler> handler;
  std::function<InFlightDiagnostic()> emitErrorImpl;
  function_ref<InFlightDiagnostic()> emitErrorFn;
};

/// The text of an attribute as the diagnostics print it.
std::string printed(Attribute attr);

} // namespace zuvo::test_scheme

#endif // ZUVO_TEST_SCHEME_SCHEMETESTSUPPORT_H
