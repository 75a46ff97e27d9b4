/*
 * Tests the text syntax, verification and uniquing of the object and select-object attributes,
 * then sends them through a whole module as text and as bytecode. Most tests are tables: a row's
 * text goes through the parse helpers of the base fixture, and either the attribute is printed and
 * parsed again or the reported error is compared. Attributes built directly in C++ cover what text
 * does not reach, such as null targets, unchecked construction and a format value that is no enum
 * case.
 */
#include "GPUCoreTestSupport.h"
#include "TargetTestDialect.h"

#include "gpu/GPUObjectAttrs.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Bytecode/BytecodeReader.h"
#include "zuvo/Bytecode/BytecodeWriter.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;
using namespace zuvo::gpu::coretest;
using namespace zuvo::gpu::targettest;

namespace {

class ObjectAttrsTest : public GPUCoreTest {
protected:
  // The dialect must be loaded into the inherited context before a test attribute is parsed or
  // built there, since loading is what registers those attributes.
  ObjectAttrsTest() { context.getOrLoadDialect<TargetTestDialect>(); }

  StringAttr bytes(StringRef text) { return StringAttr::get(&context, text); }
  // Supplies the diagnostic that getChecked fills in. It is reported once the in-flight object
  // goes away, so a ScopedDiagnosticCapture has to be in place before the call for the message to
  // be collected.
  InFlightDiagnostic emit() { return emitError(UnknownLoc::get(&context)); }
  std::string textOf(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return os.str();
  }
};

using Messages = std::vector<std::string>;

// Checks two things per row: the printed form is the canonical one, and that form parses back to
// the same uniqued attribute. Fatbin is the default format, so `fatbin = ` is accepted on input
// but dropped on output.
TEST_F(ObjectAttrsTest, ObjectSyntaxRoundTrips) {
  struct Row {
    const char *text;
    const char *expected; // null: prints as written
    CompilationTarget format;
  };
  // Empty groups are kept: `properties = {}` and `kernels = <>` are printed back, while a row
  // without them prints neither. Kernel entries are ordered by name, so a table written as b, a
  // comes back as a, b.
  const Row rows[] = {
      {"#gpu.object<#targettest.full, \"BLOB\">", nullptr, CompilationTarget::Fatbin},
      {"#gpu.object<#targettest.full, fatbin = \"BLOB\">", "#gpu.object<#targettest.full, \"BLOB\">",
       CompilationTarget::Fatbin},
      {"#gpu.object<#targettest.plain, offload = \"BLOB\">", nullptr, CompilationTarget::Offload},
      {"#gpu.object<#targettest.plain, assembly = \"BLOB\">", nullptr, CompilationTarget::Assembly},
      {"#gpu.object<#targettest.plain, bin = \"BLOB\">", nullptr, CompilationTarget::Bin},
      {"#gpu.object<#targettest.promised, \"\">", nullptr, CompilationTarget::Fatbin},
      {"#gpu.object<#targettest.full, properties = {O = 3 : i32}, \"BLOB\">", nullptr, CompilationTarget::Fatbin},
      {"#gpu.object<#targettest.full, kernels = <[#gpu.kernel_metadata<\"k\", () -> ()>]>, bin = \"BLOB\">", nullptr,
       CompilationTarget::Bin},
      // The table in its full form, out of order, is read by the generic parser and printed short.
      {"#gpu.object<#targettest.full, kernels = #gpu.kernel_table<[<\"b\", () -> ()>, <\"a\", () -> ()>]>, \"x\">",
       "#gpu.object<#targettest.full, kernels = <[#gpu.kernel_metadata<\"a\", () -> ()>, "
       "#gpu.kernel_metadata<\"b\", () -> ()>]>, \"x\">",
       CompilationTarget::Fatbin},
      {"#gpu.object<#targettest.full, properties = {}, kernels = <>, assembly = \"x\">", nullptr,
       CompilationTarget::Assembly},
      // Any byte is kept, and printed escaped.
      {"#gpu.object<#targettest.full, \"\\00\\01\\FF\\22\\\\\">",
       "#gpu.object<#targettest.full, \"\\00\\01\\FF\\\"\\\\\">", CompilationTarget::Fatbin},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    ParseOutcome outcome;
    // A failed parse gives a null attribute, which this cast lets through, so the assertion below
    // can report the parser's first error.
    auto object = dyn_cast_if_present<ObjectAttr>(parseAttr(row.text, &outcome));
    ASSERT_TRUE(object) << (outcome.errors.empty() ? "" : outcome.errors.front());
    EXPECT_EQ(object.getFormat(), row.format);
    std::string text = printed(Attribute(object));
    EXPECT_EQ(text, row.expected ? row.expected : row.text);
    EXPECT_EQ(parseAttr(text), object);
  }
  auto binary = cast<ObjectAttr>(parseAttr("#gpu.object<#targettest.full, \"\\00\\01\\FF\">"));
  // The length is spelled out because the payload starts with a zero byte: a StringRef made from
  // the bare literal would measure it as a C string and come out empty.
  EXPECT_EQ(binary.getObject().getValue(), StringRef("\0\1\xff", 3));
  EXPECT_EQ(binary.getTarget(), FullTargetAttr::get(&context));
  // Groups left out of the text are null attributes, not empty ones, so callers have to test them
  // before use.
  EXPECT_FALSE(binary.getProperties());
  EXPECT_FALSE(binary.getKernels());
}

// The format keyword is matched by exact case, so BIN fails just as the unknown elf does. The rows
// expecting notATarget hold a well-formed attribute that the verifier then refuses, while a
// missing target or a parameter of the wrong kind fails earlier, with a message naming that
// parameter.
TEST_F(ObjectAttrsTest, ObjectSyntaxErrors) {
  const std::string notATarget = "the target attribute must implement or promise the `gpu::TargetAttrInterface`";
  struct Row {
    const char *text;
    std::string lastError;
  };
  const Row rows[] = {
      {"#gpu.object<#targettest.full, BIN = \"x\">", "expected keyword for GPU object format"},
      {"#gpu.object<#targettest.full, elf = \"x\">", "expected keyword for GPU object format"},
      {"#gpu.object<#targettest.full, bin \"x\">", "expected an equal sign"},
      // The groups come in one order: after the kernels, `properties` is read as a format.
      {"#gpu.object<#targettest.full, kernels = <>, properties = {}, \"x\">",
       "expected keyword for GPU object format"},
      {"#gpu.object<1, \"x\">", notATarget},
      {"#gpu.object<\"target\", \"x\">", notATarget},
      {"#gpu.object<#targettest.other, \"x\">", notATarget},
      {"#gpu.object<#targettest.handler, \"x\">", notATarget},
      {"#gpu.object<, \"x\">", "failed to parse GPU_ObjectAttr parameter 'target' which is to be a `Attribute`"},
      {"#gpu.object<#targettest.full, properties = [1], \"x\">",
       "failed to parse GPU_ObjectAttr parameter 'properties' which is to be a `DictionaryAttr`"},
      {"#gpu.object<#targettest.full, kernels = {}, \"x\">",
       "failed to parse GPU_ObjectAttr parameter 'kernels' which is to be a `KernelTableAttr`"},
      {"#gpu.object<#targettest.full, kernels = #gpu<dim x>, \"x\">",
       "failed to parse GPU_ObjectAttr parameter 'kernels' which is to be a `KernelTableAttr`"},
      {"#gpu.object<#targettest.full, 7>",
       "failed to parse GPU_ObjectAttr parameter 'object' which is to be a `StringAttr`"},
      {"#gpu.object<#targettest.full, bin = 7>",
       "failed to parse GPU_ObjectAttr parameter 'object' which is to be a `StringAttr`"},
  };
  for (const Row &row : rows) EXPECT_EQ(lastParseError(row.text), row.lastError) << row.text;
  // Punctuation is the framework's to report.
  for (const char *text : {"#gpu.object<#targettest.full \"x\">", "#gpu.object<#targettest.full, \"x\"",
                           "#gpu.object #targettest.full, \"x\">"}) {
    ParseOutcome outcome;
    // The wording is left open here; the text must be refused and at least one error reported.
    EXPECT_FALSE(parseAttr(text, &outcome)) << text;
    EXPECT_FALSE(outcome.errors.empty()) << text;
  }
}

// Columns count from 1. In `#gpu.object<1, "x">` the name takes up columns 1 to 11, which puts the
// less-than sign at 12; in the longer texts the target fills 13 to 28, and after a comma and a
// blank the keyword starts at 31. A missing equal sign is reported at the keyword too, not where
// the sign was expected.
TEST_F(ObjectAttrsTest, ErrorPositions) {
  struct Row {
    const char *text;
    const char *column;
  };
  const Row rows[] = {
      // Verification: the less-than sign.
      {"#gpu.object<1, \"x\">", ":12"},
      // The format: where the keyword starts.
      {"#gpu.object<#targettest.full, BIN = \"x\">", ":31"},
      {"#gpu.object<#targettest.full, bin \"x\">", ":31"},
      {"#gpu.select_object<-1>", ":19"},
  };
  for (const Row &row : rows) {
    ParseOutcome outcome;
    parseAttr(row.text, &outcome);
    ASSERT_FALSE(outcome.locations.empty()) << row.text;
    // Only the column is searched for in the location text, so the buffer name and the rest of its
    // layout do not matter.
    EXPECT_NE(outcome.locations.back().find(row.column), std::string::npos)
        << row.text << " reported at " << outcome.locations.back();
  }
}

// Runs both getChecked forms on the same target and expects the same outcome. A refused target
// gives null and one diagnostic from each form, which is why the error is expected twice. The form
// without a context must also cope with a null target, where the matching unchecked form stops the
// process.
TEST_F(ObjectAttrsTest, CheckedObjectsNeedATarget) {
  ScopedDiagnosticCapture capture(&context);
  auto emitFn = [&] { return emit(); };
  struct Row {
    const char *label;
    Attribute target;
    const char *error;
  };
  const Row rows[] = {
      {"full", FullTargetAttr::get(&context), nullptr},
      {"plain", PlainTargetAttr::get(&context), nullptr},
      {"promised", PromisedTargetAttr::get(&context), nullptr},
      {"null", Attribute(), "the target attribute cannot be null"},
      {"string", bytes("target"),
       "the target attribute must implement or promise the `gpu::TargetAttrInterface`"},
      {"handler", HandlerAttr::get(&context),
       "the target attribute must implement or promise the `gpu::TargetAttrInterface`"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    // The capture lives across the whole loop, so without this the errors of earlier rows would be
    // counted against the current one.
    capture.clear();
    ObjectAttr withContext =
        ObjectAttr::getChecked(emitFn, &context, row.target, CompilationTarget::Bin, bytes("x"), {}, {});
    ObjectAttr fromTarget = ObjectAttr::getChecked(emitFn, row.target, CompilationTarget::Bin, bytes("x"), {}, {});
    EXPECT_EQ(static_cast<bool>(withContext), row.error == nullptr);
    // Uniquing makes this hold for accepted targets; for refused ones both sides are null.
    EXPECT_EQ(withContext, fromTarget);
    if (row.error) EXPECT_EQ(capture.getErrors(), (Messages{row.error, row.error}));
    else EXPECT_TRUE(capture.empty());
  }
  // The unchecked form takes any target, as long as there is one to take the context from.
  EXPECT_TRUE(ObjectAttr::get(bytes("target"), CompilationTarget::Bin, bytes("x"), {}, {}));
  // With the context passed in, nothing has to be read from the target, so even a null one goes
  // through.
  EXPECT_TRUE(ObjectAttr::get(&context, Attribute(), CompilationTarget::Bin, bytes("x"), {}, {}));
}

TEST_F(ObjectAttrsTest, UncheckedObjectWithoutTargetOrContextStops) {
  // The threadsafe style runs the dying statement in a newly started copy of the test program
  // instead of a bare fork, so threads of this process cannot leave a lock held in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ObjectAttr::get(Attribute(), CompilationTarget::Bin, StringAttr(), {}, {}),
               "ObjectAttr::get: the target attribute is null");
}

// Each variant changes exactly one parameter of the reference object, so a variant that compares
// equal points at the parameter left out of the uniquing key. The last one swaps an empty kernel
// table for a null one, and those two must stay distinct as well.
TEST_F(ObjectAttrsTest, ObjectsAreUniquedOnAllFiveParameters) {
  Attribute target = FullTargetAttr::get(&context);
  DictionaryAttr properties = DictionaryAttr::get(&context, {NamedAttribute(bytes("O"), bytes("3"))});
  KernelTableAttr kernels = KernelTableAttr::get(&context, {});
  ObjectAttr object = ObjectAttr::get(target, CompilationTarget::Bin, bytes("x"), properties, kernels);
  EXPECT_EQ(object, ObjectAttr::get(&context, target, CompilationTarget::Bin, bytes("x"), properties, kernels));
  EXPECT_EQ(object.getTarget(), target);
  EXPECT_EQ(object.getFormat(), CompilationTarget::Bin);
  EXPECT_EQ(object.getObject(), bytes("x"));
  EXPECT_EQ(object.getProperties(), properties);
  EXPECT_EQ(object.getKernels(), kernels);

  const ObjectAttr variants[] = {
      ObjectAttr::get(PlainTargetAttr::get(&context), CompilationTarget::Bin, bytes("x"), properties, kernels),
      ObjectAttr::get(target, CompilationTarget::Fatbin, bytes("x"), properties, kernels),
      ObjectAttr::get(target, CompilationTarget::Bin, bytes("y"), properties, kernels),
      ObjectAttr::get(target, CompilationTarget::Bin, bytes("x"), {}, kernels),
      ObjectAttr::get(target, CompilationTarget::Bin, bytes("x"), properties, {}),
  };
  for (ObjectAttr variant : variants) EXPECT_NE(variant, object) << printed(Attribute(variant));
}

// 9 is no CompilationTarget case. The number is printed in the keyword's place so that the parser
// refuses the text; if the format were simply left out, the text would read back as the default,
// Fatbin, and the change would go unnoticed.
TEST_F(ObjectAttrsTest, AFormatThatIsNoCaseDoesNotReadBackAsAnother) {
  auto object = ObjectAttr::get(FullTargetAttr::get(&context), static_cast<CompilationTarget>(9), bytes("x"), {}, {});
  std::string text = printed(Attribute(object));
  EXPECT_EQ(text, "#gpu.object<#targettest.full, 9 = \"x\">");
  EXPECT_FALSE(parseAttr(text));
}

TEST_F(ObjectAttrsTest, SelectObjectSyntaxAndChecks) {
  struct Row {
    const char *text;
    const char *expected; // null: prints as written; empty: fails with `error`
    const char *error;
  };
  // 255 : ui8 has its top bit set and so reads as -1. 18446744073709551615 is 2^64 - 1, whose low
  // 64 bits also read as -1, even when the type is i128. 18446744073709551621 is 2^64 + 5 and
  // would be cut down to index 5. The two 39-digit values are -2^127 and 2^127: their low 64 bits
  // are all zero, so a check of those bits alone would take either for index 0.
  const Row rows[] = {
      {"#gpu.select_object", nullptr, nullptr},
      {"#gpu.select_object<0 : i64>", nullptr, nullptr},
      {"#gpu.select_object<1>", "#gpu.select_object<1 : i64>", nullptr},
      {"#gpu.select_object<127 : ui8>", nullptr, nullptr},
      {"#gpu.select_object<3 : index>", nullptr, nullptr},
      {"#gpu.select_object<9223372036854775807 : i64>", nullptr, nullptr},
      {"#gpu.select_object<9223372036854775807 : i128>", nullptr, nullptr},
      // The index as the selector reads it (a signed 64-bit number) must not be negative ...
      {"#gpu.select_object<255 : ui8>", "", "the object index must be positive"},
      {"#gpu.select_object<18446744073709551615 : ui64>", "", "the object index must be positive"},
      {"#gpu.select_object<18446744073709551615 : i128>", "", "the object index must be positive"},
      {"#gpu.select_object<-170141183460469231731687303715884105728 : i128>", "", "the object index must be positive"},
      // ... and must be the whole value: the low 64 bits of a wider one name another object.
      {"#gpu.select_object<18446744073709551621 : i128>", "",
       "the object index must fit in a signed 64-bit integer"},
      {"#gpu.select_object<170141183460469231731687303715884105728 : ui128>", "",
       "the object index must fit in a signed 64-bit integer"},
      {"#gpu.select_object<-1>", "", "the object index must be positive"},
      {"#gpu.select_object<-1 : si8>", "", "the object index must be positive"},
      {"#gpu.select_object<#targettest.full>", nullptr, nullptr},
      {"#gpu.select_object<#targettest.promised>", nullptr, nullptr},
      {"#gpu.select_object<#targettest.other>", "", "the target attribute must be a GPU Target attribute"},
      {"#gpu.select_object<\"name\">", "", "the target attribute must be a GPU Target attribute"},
      {"#gpu.select_object<>", "",
       "failed to parse GPU_SelectObjectAttr parameter 'target' which is to be a `Attribute`"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    // A null `expected` has to be ruled out before its first character is read; null marks a row
    // that prints unchanged, not one that fails.
    if (row.expected && !*row.expected) {
      EXPECT_EQ(lastParseError(row.text), row.error);
      continue;
    }
    ParseOutcome outcome;
    Attribute attr = parseAttr(row.text, &outcome);
    ASSERT_TRUE(isa_and_present<SelectObjectAttr>(attr)) << (outcome.errors.empty() ? "" : outcome.errors.front());
    std::string text = printed(attr);
    EXPECT_EQ(text, row.expected ? row.expected : row.text);
    EXPECT_EQ(parseAttr(text), attr);
  }
  // The bare form stores a null target and not an index of 0, which keeps it apart from
  // `#gpu.select_object<0 : i64>`, a form that prints with its index.
  auto byDefault = cast<SelectObjectAttr>(parseAttr("#gpu.select_object"));
  EXPECT_FALSE(byDefault.getTarget());
  EXPECT_EQ(byDefault, SelectObjectAttr::get(&context, Attribute()));
  auto byTarget = cast<SelectObjectAttr>(parseAttr("#gpu.select_object<#targettest.full>"));
  EXPECT_EQ(byTarget.getTarget(), FullTargetAttr::get(&context));
}

TEST_F(ObjectAttrsTest, SelectObjectIsTheOffloadingHandler) {
  // The helper and the trait query have to agree. An object attribute merely carries a binary, so
  // it must not count as a handler.
  EXPECT_TRUE(isOffloadingHandler(SelectObjectAttr::get(&context, Attribute())));
  EXPECT_TRUE(SelectObjectAttr::get(&context, Attribute()).hasTrait<OffloadingTranslationAttrTrait>());
  EXPECT_FALSE(isOffloadingHandler(ObjectAttr::get(FullTargetAttr::get(&context), CompilationTarget::Bin,
                                                   bytes("x"), {}, {})));

  ScopedDiagnosticCapture capture(&context);
  auto emitFn = [&] { return emit(); };
  EXPECT_TRUE(SelectObjectAttr::getChecked(emitFn, &context, Attribute()));
  EXPECT_FALSE(SelectObjectAttr::getChecked(emitFn, &context, bytes("x")));
  EXPECT_TRUE(SelectObjectAttr::get(&context, bytes("x"))) << "the unchecked form takes anything";
  // Exactly one message is expected: the null target passes the checked form, the string fails it,
  // and the unchecked call reports nothing.
  EXPECT_EQ(capture.getErrors(), Messages{"the target attribute must be a GPU Target attribute"});
}

// The first printout of the parsed module is the reference, not the source text, so the source
// need not be in canonical form. Text and bytecode copies are then compared with that printout and
// with the first module's attributes.
TEST_F(ObjectAttrsTest, AttributesRoundTripThroughTextAndBytecode) {
  const char *source = R"(module attributes {
  binary_objects = [#gpu.object<#targettest.full, properties = {O = 3 : i32}, kernels = <[#gpu.kernel_metadata<"a", (i32) -> (), arg_attrs = [{}], metadata = {regs = 8 : i32}>, #gpu.kernel_metadata<"b", () -> ()>]>, bin = "\00\FFbytes">, #gpu.object<#targettest.promised, "">],
  handler = #gpu.select_object,
  kernels = #gpu.kernel_table<[#gpu.kernel_metadata<"k", () -> ()>]>,
  metadata = #gpu.kernel_metadata<"k", () -> (), metadata = {x}>,
  select_index = #gpu.select_object<2 : i64>,
  select_target = #gpu.select_object<#targettest.plain>
} {
})";
  // One config, and so one context, serves all the parsing and reading below. That is what allows
  // attribute dictionaries of different modules to be compared directly.
  ParserConfig config(&context);
  OwningOpRef<ModuleOp> module = parseSourceString(source, config);
  ASSERT_TRUE(module);
  std::string text = textOf(module->getOperation());

  OwningOpRef<ModuleOp> reparsed = parseSourceString(text, config);
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(textOf(reparsed->getOperation()), text);
  // Equal text alone would not show a detail that the printer leaves out, so the attributes
  // themselves are compared too.
  EXPECT_EQ(reparsed->getOperation()->getAttrDictionary(), module->getOperation()->getAttrDictionary());

  // The same module is written once per bytecode version, each time into a fresh buffer. Writing
  // is asserted first, since reading back a partial buffer would only hide the real failure.
  for (int64_t version : {5, 6}) {
    SCOPED_TRACE("bytecode version " + std::to_string(version));
    std::string buffer;
    raw_string_ostream os(buffer);
    ASSERT_TRUE(succeeded(writeBytecodeToFile(module->getOperation(), os,
                                              BytecodeWriterConfig().setDesiredBytecodeVersion(version))));
    // The reader takes its input from the string, so the stream must have handed over its last
    // bytes.
    os.flush();
    OwningOpRef<ModuleOp> read = readBytecodeFile(buffer, config);
    ASSERT_TRUE(read);
    EXPECT_EQ(textOf(read->getOperation()), text);
    EXPECT_EQ(read->getOperation()->getAttrDictionary(), module->getOperation()->getAttrDictionary());
  }
}

} // namespace
