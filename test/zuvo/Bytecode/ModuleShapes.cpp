/*
 * Builds IR text in nested loops, with numbers taken from the loop counters, so the same arguments
 * give the same text. Many bodies are chains in which an operation uses the result before it and
 * the end of the body names the last one, so those need a length of at least 1. `functions` also
 * supplies the bodies that other generators nest, while `withIR` works on written bytes instead of
 * text.
 */
#include "ModuleShapes.h"

namespace zuvo::test_bytecode {

// Names start again at @f0 on each call, so the results of two calls can only be joined in
// separate symbol scopes.
std::string functions(int count, int length, const std::string &indent) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += indent + "func.func @f" + n + "(%a: i32, %b: i32) -> i32 {\n";
    text += indent + "  %v0 = arith.addi %a, %b : i32\n";
    // The pattern repeats after six operations: i = 3 gives `%v3 = arith.muli %v2, %a`, and i = 4
    // gives `%v4 = arith.addi %v3, %b`.
    for (int i = 1; i < length; ++i)
      text += indent + "  %v" + std::to_string(i) + " = arith." + (i % 3 ? "addi" : "muli") + " %v" +
              std::to_string(i - 1) + ", %" + (i % 2 ? "a" : "b") + " : i32\n";
    // Functions 3, 7, 11 and so on get a constant that nothing uses, which makes their bodies one
    // operation longer than the others.
    if (f % 4 == 3) text += indent + "  %c = arith.constant " + n + " : i32\n";
    text += indent + "  func.return %v" + std::to_string(length - 1) + " : i32\n" + indent + "}\n";
  }
  return text;
}

std::string forwardReferences(int count, int length) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    // Control enters, jumps over ^use to ^define and then comes back, so the definitions dominate
    // the use although the text has them after it.
    text += "func.func @g" + std::to_string(f) + "(%a: i32) -> i32 {\n  cf.br ^define\n^use:\n";
    text += "  %u = arith.addi %late" + std::to_string(length - 1) + ", %a : i32\n  func.return %u : i32\n";
    text += "^define:\n  %late0 = arith.addi %a, %a : i32\n";
    for (int i = 1; i < length; ++i)
      text += "  %late" + std::to_string(i) + " = arith.addi %late" + std::to_string(i - 1) + ", %a : i32\n";
    text += "  cf.br ^use\n}\n";
  }
  return text;
}

std::string kernelModules(int count, int length) {
  std::string text = "module attributes {gpu.container_module} {\n";
  for (int k = 0; k < count; ++k) {
    std::string n = std::to_string(k);
    text += "  gpu.module @kernels" + n + " {\n";
    for (int g = 0; g < 2; ++g) {
      text += "    gpu.func @fill" + std::to_string(g) + "(%buffer: memref<?xf32>, %value: f32) kernel {\n";
      text += "      %tid = gpu.thread_id x\n";
      for (int i = 0; i < length; ++i) text += "      memref.store %value, %buffer[%tid] : memref<?xf32>\n";
      text += "      gpu.return\n    }\n";
    }
    text += "  }\n  func.func @run" + n + "(%buffer: memref<?xf32>, %value: f32) {\n";
    text += "    %c1 = arith.constant 1 : index\n";
    // Kernel names repeat in each GPU module, so the launch must go through @kernels and its
    // number. @fill1 is never launched.
    text += "    gpu.launch_func @kernels" + n + "::@fill0 blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) "
            "args(%buffer : memref<?xf32>, %value : f32)\n";
    text += "    func.return\n  }\n";
  }
  return text + "}\n";
}

std::string smallPiecesInOneModule(int count, bool withValues) {
  std::string text = "module @outer {\n";
  for (int m = 0; m < count; ++m) {
    std::string n = std::to_string(m);
    text += "  module @m" + n + " {\n" + functions(2, 3, "    ") + "  }\n";
    text += "  func.func @h" + n + "(%a: i32) -> i32 {\n    %0 = arith.addi %a, %a : i32\n    func.return %0 : i32\n  }\n";
    if (m % 5 == 0) text += "  module @empty" + n + " {\n  }\n";
    if (!withValues) continue;
    if (m % 7 == 3) text += "  %v" + n + " = arith.constant " + n + " : i32\n";
    // Uses the value defined two rounds before: m = 5 reads %v3 and m = 12 reads %v10. Both
    // remainders must move together, or the operand would be undefined.
    if (m % 7 == 5) text += "  %w" + n + " = arith.addi %v" + std::to_string(m - 2) + ", %v" + std::to_string(m - 2) + " : i32\n";
  }
  return text + "}\n";
}

// The same functions appear in a module, in a module within the body of @outer, and at the top
// level, so a count of 4 gives 12 of them.
std::string nestedIsolated(int count, int length) {
  std::string text = "module {\n" + functions(count, length, "  ") + "}\n";
  text += "func.func @outer(%x: i32) -> i32 {\n  \"builtin.module\"() ({\n" + functions(count, length, "    ") +
          "  }) : () -> ()\n  %y = arith.addi %x, %x : i32\n  func.return %y : i32\n}\n";
  return text + functions(count, length);
}

std::string varyingColumns(int count, int length) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "func.func @c" + std::to_string(f) + "(%a: i32, %b: i32) -> i32 {\n  %v0 = arith.addi %a, %b : i32\n";
    // Indents range from 2 to 91 spaces. With f = 0 they grow by 7, from 9 at i = 1 to 86 at i =
    // 12, then fall back to 3 at i = 13.
    for (int i = 1; i < length; ++i)
      text += std::string(size_t(2 + (i * 7 + f) % 90), ' ') + "%v" + std::to_string(i) + " = arith.addi %v" +
              std::to_string(i - 1) + ", %b : i32\n";
    text += "  func.return %v" + std::to_string(length - 1) + " : i32\n}\n";
  }
  return text;
}

// ParallelReadTest asserts that each of these gives an IR section of at least 16384 bytes, so
// smaller counts can make it fail.
std::vector<ShapeCase> largeShapeCases() {
  return {
      {"functions", functions(16, 500)},
      {"forward references", forwardReferences(12, 500)},
      {"gpu modules", kernelModules(8, 300)},
      {"nested isolated operations", nestedIsolated(4, 500)},
      {"operations on varying columns", varyingColumns(16, 300)},
      {"many small functions", functions(1500, 3)},
      {"small pieces in one module", smallPiecesInOneModule(400)},
  };
}

// `change` may resize the section as well as overwrite it. When `bytes` does not parse, `change`
// is not called and the result is empty.
std::string withIR(const std::string &bytes, const std::function<void(std::vector<uint8_t> &)> &change) {
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  if (!view) return std::string();
  change(view->ir);
  return view->serialize();
}

/// `count` functions of `ops` additions each, with a constant, a discardable attribute and
/// a branch to a second block.
std::string manyFunctions(int count, int ops) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += "func.func @f" + n + "(%a: i32, %b: i32) -> i32 {\n";
    text += "  %c = arith.constant " + std::to_string(f % 7) + " : i32\n";
    text += "  %0 = arith.addi %a, %c : i32\n";
    // Tags run 1, 2, 0 and repeat, while %0 has none, so additions with and without the attribute
    // both occur.
    for (int i = 1; i < ops; ++i)
      text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b {u.tag = " +
              std::to_string(i % 3) + "} : i32\n";
    text += "  cf.br ^done(%" + std::to_string(ops - 1) + " : i32)\n";
    text += "^done(%r: i32):\n  func.return %r : i32\n}\n";
  }
  return text;
}

/// Isolated operations inside isolated operations: modules of functions, functions holding
/// regions of unregistered operations, and operations of many results, whose templates are not
/// shared.
std::string isolatedInIsolated(int count) {
  std::string text;
  for (int m = 0; m < count; ++m) {
    std::string n = std::to_string(m);
    text += "module @m" + n + " {\n";
    for (int f = 0; f < 3; ++f) {
      text += "  func.func @g" + std::to_string(f) + "(%a: index) -> index {\n";
      // Ten results, of which only the last is used, from inside the region below. That works
      // because an unregistered operation is not isolated from the values above it.
      text += "    %r:10 = \"u.many\"() : () -> (i32, i32, i32, i32, i32, i32, i32, i32, i32, i32)\n";
      text += "    %x = \"u.region\"(%a) ({\n    ^bb0(%i: index):\n";
      for (int i = 0; i < 30; ++i) text += "      %y" + std::to_string(i) + " = arith.addi %i, %a : index\n";
      text += "      \"u.yield\"(%r#9) : (i32) -> ()\n    }) : (index) -> index\n";
      text += "    func.return %x : index\n  }\n";
    }
    text += "}\n";
    text += "\"u.top\"() : () -> ()\n";
  }
  return text;
}

/// Locations of every kind, in every place: functions without a file location (so that a body
/// continues from the location before it), bodies changing files, block arguments with
/// locations, and locations written as attributes.
std::string mixedLocations(int count) {
  const char *funcLocs[] = {"loc(unknown)", "loc(\"named\")", "loc(\"a.zuvo\":1:1)", "loc(\"b.zuvo\":9:2)"};
  // The first operation picks by f % 7 and the function by f % 4, so 28 functions pair every entry
  // here with every one of `funcLocs`.
  const char *opLocs[] = {"loc(\"a.zuvo\":3:4)", "loc(\"b.zuvo\":5:6)", "loc(\"a.zuvo\":3:9)", "loc(unknown)",
                          "loc(fused[\"c.zuvo\":1:2, \"d\"])", "loc(callsite(\"callee\" at \"e.zuvo\":7:8))",
                          "loc(\"f" /* a file met first in a later body */ "\")"};
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    // Bodies often start in the file where the one before ended.
    text += "func.func @h" + n + "(%a: i32 loc(\"" + std::string(f % 2 ? "args" : "a") + ".zuvo\":" +
            std::to_string(f + 1) + ":1), %b: i32 loc(unknown)) -> i32 {\n";
    text += "  %0 = arith.addi %a, %b : i32 " + std::string(opLocs[f % 7]) + "\n";
    for (int i = 1; i < 60; ++i) {
      // With f = 1, i = 4 sums to 5 and takes the callsite location, while i = 5 gives
      // `file1.zuvo` at 6:2. Each body meets at least eleven multiples of five, enough to reach
      // all seven entries.
      std::string loc = (i + f) % 5 == 0 ? opLocs[(i + f) % 7]
                                          : "loc(\"file" + std::to_string(f % 4) + ".zuvo\":" +
                                                std::to_string(i + f) + ":" + std::to_string(i % 3) + ")";
      text += "  %" + std::to_string(i) + " = arith.addi %" + std::to_string(i - 1) + ", %b : i32 " + loc + "\n";
    }
    // %59 is the last value of the loop above, so its bound of 60 and this name must change
    // together.
    text += "  func.return %59 : i32 " +
            (f % 3 == 0 ? std::string("loc(unknown)") : "loc(\"a.zuvo\":" + std::to_string(f) + ":2)") + "\n";
    text += "} " + std::string(funcLocs[f % 4]) + "\n";
  }
  return text;
}

} // namespace zuvo::test_bytecode
