#include "ModuleShapes.h"

namespace zuvo::test_bytecode {

std::string functions(int count, int length, const std::string &indent) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += indent + "func.func @f" + n + "(%a: i32, %b: i32) -> i32 {\n";
    text += indent + "  %v0 = arith.addi %a, %b : i32\n";
    for (int i = 1; i < length; ++i)
      text += indent + "  %v" + std::to_string(i) + " = arith." + (i % 3 ? "addi" : "muli") + " %v" +
              std::to_string(i - 1) + ", %" + (i % 2 ? "a" : "b") + " : i32\n";
    if (f % 4 == 3) text += indent + "  %c = arith.constant " + n + " : i32\n";
    text += indent + "  func.return %v" + std::to_string(length - 1) + " : i32\n" + indent + "}\n";
  }
  return text;
}

std::string forwardReferences(int count, int length) {
  std::string text;
  for (int f = 0; f < count; ++f) {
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
    text += "    gpu.launch_func @kernels" + n + "::@fill0 blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) "
            "args(%buffer : memref<?xf32>, %value : f32)\n";
    text += "    func.return\n  }\n";
  }
  return text + "}\n";
}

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
    for (int i = 1; i < length; ++i)
      text += std::string(size_t(2 + (i * 7 + f) % 90), ' ') + "%v" + std::to_string(i) + " = arith.addi %v" +
              std::to_string(i - 1) + ", %b : i32\n";
    text += "  func.return %v" + std::to_string(length - 1) + " : i32\n}\n";
  }
  return text;
}

std::vector<ShapeCase> largeShapeCases() {
  return {
      {"functions", functions(16, 500)},
      {"forward references", forwardReferences(12, 500)},
      {"gpu modules", kernelModules(8, 300)},
      {"nested isolated operations", nestedIsolated(4, 500)},
      {"operations on varying columns", varyingColumns(16, 300)},
      {"many small functions", functions(1500, 3)},
  };
}

std::string withIR(const std::string &bytes, const std::function<void(std::vector<uint8_t> &)> &change) {
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  if (!view) return std::string();
  change(view->ir);
  return view->serialize();
}

} // namespace zuvo::test_bytecode
