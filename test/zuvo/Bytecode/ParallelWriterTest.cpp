// With threads, the writer writes the bodies of a large module's isolated operations on the pool
// and pieces them together in order: the file must be byte for byte the one written without
// threads, in every version, and a write that fails must report what it reports without threads.

#include "BytecodeTestSupport.h"
#include "ModuleShapes.h"

#include "zuvo/Concurrency/StressSupport.h"

#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/RegionNesting.h"

#include <functional>

namespace zuvo::test_bytecode {
namespace {

class ParallelWriterTest : public ::testing::Test {
protected:
  ParallelWriterTest()
      : registry(makeTestRegistry()), threaded(registry, ZUVOContext::Threading::ENABLED),
        serial(registry, ZUVOContext::Threading::DISABLED), threadedDiagnostics(&threaded),
        serialDiagnostics(&serial) {
    for (ZUVOContext *context : {&threaded, &serial}) {
      context->loadAllAvailableDialects();
      context->allowUnregisteredDialects();
    }
  }

  static OwningOpRef<ModuleOp> parseIn(ZUVOContext &context, const std::string &text) {
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    return parseSourceString(text, config, "input.zuvo");
  }

  /// The bytes written of `op` at `version`, or "failed: " and the errors reported.
  static std::string writeAt(Operation *op, int64_t version, ScopedDiagnosticCapture &diagnostics) {
    diagnostics.clear();
    std::string bytes;
    raw_string_ostream os(bytes);
    if (succeeded(writeBytecodeToFile(op, os, BytecodeWriterConfig().setDesiredBytecodeVersion(version))))
      return bytes;
    std::string failure = "failed:";
    for (const std::string &error : diagnostics.getErrors()) failure += " [" + error + "]";
    diagnostics.clear();
    return failure;
  }

  /// Writes the module of `text`, changed by `change` in each context, at every version with
  /// and without threads, expecting the same bytes (or the same errors); returns the bytes of
  /// the current version.
  std::string expectSameBytes(const std::string &text, const std::function<void(Operation *)> &change = {}) {
    OwningOpRef<ModuleOp> withThreads = parseIn(threaded, text), withoutThreads = parseIn(serial, text);
    EXPECT_TRUE(withThreads.get() && withoutThreads.get());
    if (!withThreads.get() || !withoutThreads.get()) return {};
    if (change) {
      change(withThreads.get().getOperation());
      change(withoutThreads.get().getOperation());
    }
    std::string current;
    for (int64_t version = 5; version <= int64_t(bytecode::kCurrentVersion); ++version) {
      SCOPED_TRACE("version " + std::to_string(version));
      std::string expected = writeAt(withoutThreads.get().getOperation(), version, serialDiagnostics);
      std::string written = writeAt(withThreads.get().getOperation(), version, threadedDiagnostics);
      EXPECT_TRUE(written == expected) << (written.size() < 200 ? written : std::string())
                                       << " != " << (expected.size() < 200 ? expected : std::string());
      current = written;
    }
    return current;
  }

  DialectRegistry registry;
  ZUVOContext threaded, serial;
  ScopedDiagnosticCapture threadedDiagnostics, serialDiagnostics;
};

/// Functions whose block arguments have types of every kind of first use: a few types that
/// recur in every body, a type new to each body, and a type that an operation of the function
/// before makes a result of, so that the file numbers it first in a template.
std::string argumentTypes(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string recurring = "i" + std::to_string(1 + f % 5);
    std::string fresh = "memref<" + std::to_string(f + 1) + "xf32>";
    std::string made = "vector<" + std::to_string(f + 3) + "xi8>";
    std::string madeBefore = "vector<" + std::to_string(f + 2) + "xi8>";
    text += "func.func @f" + std::to_string(f) + "(%a: " + recurring + ", %b: " + fresh + ", %c: " + recurring +
            ") {\n";
    text += "  %v = \"u.make\"() : () -> " + made + "\n";
    text += "  \"u.scope\"() ({\n  ^bb0(%x: " + fresh + ", %y: " + madeBefore + ", %z: index, %w: " + recurring +
            "):\n    \"u.end\"(%x, %y) : (" + fresh + ", " + madeBefore + ") -> ()\n  }) : () -> ()\n";
    text += "  func.return\n}\n";
  }
  return text;
}

/// Functions of which the first `numLarge` are far larger than the rest, each of their
/// operations with an attribute of its own: what the first bodies add to the runs and the
/// tables says little about the rest, which are sized ahead from them. With `largeFirst` false,
/// the large ones come last instead, and the tables outgrow what was made ready for them.
std::string largeFunctionsFirst(int numLarge, int numSmall, bool largeFirst = true) {
  std::string text;
  for (int f = 0; f < numLarge + numSmall; ++f) {
    int ops = (largeFirst ? f < numLarge : f >= numSmall) ? 300 : 2;
    text += "func.func @g" + std::to_string(f) + "(%a: i32) -> i32 {\n";
    std::string last = "%a";
    for (int i = 0; i < ops; ++i) {
      std::string next = "%v" + std::to_string(i);
      text += "  " + next + " = arith.addi " + last + ", %a {u.tag = \"t" + std::to_string(f) + "_" +
              std::to_string(i) + "\"} : i32\n";
      last = next;
    }
    text += "  func.return " + last + " : i32\n}\n";
  }
  return text;
}

/// Functions with operations of the module between them and after the last one, each function
/// starting with an operation of many results whose name is new to the file: what the file's
/// writer writes between and after the bodies, names numbered in them, and long templates
/// met first in them go where they belong.
std::string operationsAroundBodies(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "\"u.between\"() {u.n = " + std::to_string(f) + "} : () -> ()\n";
    text += "func.func @h" + std::to_string(f) + "() {\n";
    text += "  %r:12 = \"u.many" + std::to_string(f % 7) +
            "\"() : () -> (i1, i2, i3, i4, i5, i6, i7, i8, i9, i10, i11, i12)\n";
    text += "  \"u.use\"(%r#11) : (i12) -> ()\n  func.return\n}\n";
  }
  text += "\"u.after\"() : () -> ()\n\"u.after\"() {u.last} : () -> ()\n";
  return text;
}

/// Functions whose names are strings the file may hold already: the name of an attribute of an
/// operation of the module before them, a string attribute of the function before, or nothing
/// yet; some private, their dictionaries holding a second string. Each name goes into the string
/// table once, where it is first met.
std::string namesMetBefore(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string name = "s" + std::to_string(f);
    if (f % 3 == 0) text += "\"u.note\"() {" + name + "} : () -> ()\n";
    text += std::string("func.func ") + (f % 4 == 1 ? "private " : "") + "@" + name + "() {\n";
    text += "  \"u.tag\"() {u.next = \"s" + std::to_string(f + 1) + "\", u.own = \"" + name + "\"} : () -> ()\n";
    text += "  func.return\n}\n";
  }
  return text;
}

/// Functions whose operations take turns among templates that differ in one part each (the
/// name, a result type, the operand count, the attributes, the region count): each operation
/// must be written with its own template, not that of one met just before it.
std::string templatesTakingTurns(int count) {
  const char *const kinds[] = {
      "\"u.a\"(%a) : (i32) -> i32",
      "\"u.b\"(%a) : (i32) -> i32",
      "\"u.a\"(%a) : (i32) -> i64",
      "\"u.a\"(%a, %a) : (i32, i32) -> i32",
      "\"u.a\"(%a) {u.k} : (i32) -> i32",
      "\"u.a\"(%a) ({\n    \"u.end\"() : () -> ()\n  }) : (i32) -> i32",
  };
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "func.func @t" + std::to_string(f) + "(%a: i32) {\n";
    // Each function takes turns among the kinds in a stride of its own.
    for (int i = 0; i < 12; ++i) text += "  %x" + std::to_string(i) + " = " + kinds[(i * (f % 3 + 1)) % 6] + "\n";
    text += "  func.return\n}\n";
  }
  return text;
}

/// Operations of the module with results, used by those after them, between functions and
/// kernel modules that take turns, so that the module's scope holds values and the names of
/// its operations with regions are new to the file in turn; with `shared`, an operation whose
/// region is not isolated, whose values join the module's scope, sits among them.
std::string valuesAroundBodies(int count, bool shared = false) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += "%v" + n + " = \"u.def\"() : () -> i" + std::to_string(1 + f % 9) + "\n";
    if (f) text += "\"u.use\"(%v" + std::to_string(f - 1) + ") : (i" + std::to_string(1 + (f - 1) % 9) + ") -> ()\n";
    if (shared && f == count / 2)
      text += "\"u.region\"() ({\n  %in = \"u.def\"() : () -> i64\n  \"u.use\"(%in, %v0) : (i64, i1) -> ()\n"
              "}) : () -> ()\n";
    if (f % 3 == 2) text += "gpu.module @m" + n + " {\n}\n";
    else text += "func.func @f" + n + "(%a: i32) -> i32 {\n  func.return %a : i32\n}\n";
  }
  return text;
}

/// Functions of which runs have the same properties (the same name and type; the IR need not
/// verify) and others not: each function is written with the properties entry of its own.
std::string functionsOfEqualProperties(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string name = f % 5 == 4 ? "g" + std::to_string(f) : "same" + std::to_string(f / 10);
    std::string type = f % 7 == 6 ? "i64" : "i32";
    text += "func.func @" + name + "(%a: " + type + ") -> " + type + " {\n  func.return %a : " + type + "\n}\n";
  }
  return text;
}

TEST_F(ParallelWriterTest, ModulesWriteTheSameBytesWithAndWithoutThreads) {
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {
      {"many functions", manyFunctions(40, 80)},
      {"many small functions", manyFunctions(600, 3)},
      {"nested isolated operations", isolatedInIsolated(30)},
      {"gpu modules", stress::manyKernelModules(60)},
      {"mixed locations", mixedLocations(60)},
      {"two large functions", manyFunctions(2, 1500)},
      {"block arguments of many types", argumentTypes(400)},
      {"large functions first", largeFunctionsFirst(20, 600)},
      {"large functions last", largeFunctionsFirst(20, 600, /*largeFirst=*/false)},
      {"operations around the bodies", operationsAroundBodies(600)},
      {"names met before", namesMetBefore(1000)},
      {"templates taking turns", templatesTakingTurns(300)},
      {"values of the module around the bodies", valuesAroundBodies(600)},
      {"an operation sharing the module's scope", valuesAroundBodies(600, /*shared=*/true)},
      {"functions of equal properties", functionsOfEqualProperties(600)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = expectSameBytes(c.text);
    // And what was written reads back as what was parsed.
    OwningOpRef<ModuleOp> original = parseIn(serial, c.text);
    ParserConfig config(&serial, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> back = readBytecodeFile(bytes, config, "test.zvb");
    ASSERT_TRUE(back.get());
    std::string printedBack, printedOriginal;
    raw_string_ostream backOs(printedBack), originalOs(printedOriginal);
    back.get().getOperation()->print(backOs, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
    original.get().getOperation()->print(originalOs, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
    EXPECT_TRUE(printedBack == printedOriginal);
  }
}

Operation *findNamed(Operation *root, StringRef name, int skip = 0) {
  Operation *found = nullptr;
  root->walk([&](Operation *op) {
    if (!found && op->getName().getStringRef() == name && skip-- == 0) found = op;
  });
  return found;
}

TEST_F(ParallelWriterTest, AnOperandEscapingItsFunctionIsWrittenAsWithoutThreads) {
  // IR that does not verify: one function uses a value of another, so no function of the file
  // can have a value scope of its own.
  std::string text = "%outside = \"u.def\"() : () -> i32\n" + manyFunctions(30, 100);
  expectSameBytes(text, [](Operation *module) {
    findNamed(module, "arith.addi", 1500)->setOperand(1, findNamed(module, "u.def")->getResult(0));
  });
}

TEST_F(ParallelWriterTest, AFailureInOneBodyIsReportedOnceAsWithoutThreads) {
  // Regions nested deeper than the format allows, in the first function body (the first the
  // file's writer waits for), in one in the middle, in the last one, or between the bodies, in
  // an operation that the file's writer writes itself.
  struct Case {
    const char *where;
    int addition;
    bool beforeFunction;
  };
  const Case cases[] = {{"first body", 5, false},
                        {"middle body", 1700, false},
                        {"last body", 2995, false},
                        {"between bodies", 1500, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    expectSameBytes(manyFunctions(30, 100), [&](Operation *module) {
      ZUVOContext *context = module->getContext();
      OperationName name("u.nest", context);
      auto make = [&] {
        return Operation::create(UnknownLoc::get(context), name, {}, {}, DictionaryAttr(), nullptr, {}, 1u);
      };
      Operation *nest = make(), *current = nest;
      for (unsigned i = 0; i < kMaxRegionNestingDepth + 2; ++i) {
        auto *block = new Block();
        current->getRegion(0).push_back(block);
        Operation *inner = make();
        block->push_back(inner);
        current = inner;
      }
      Operation *anchor = findNamed(module, "arith.addi", c.addition);
      if (c.beforeFunction) anchor = anchor->getParentOp();
      anchor->getBlock()->push_back(nest);
      nest->moveBefore(anchor);
    });
  }
}

} // namespace
} // namespace zuvo::test_bytecode
