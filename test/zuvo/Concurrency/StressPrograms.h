#ifndef ZUVO_TEST_CONCURRENCY_STRESSPROGRAMS_H
#define ZUVO_TEST_CONCURRENCY_STRESSPROGRAMS_H

// The programs the stress tests read from several threads (large enough for their bodies to be
// read on the pool, and using several dialects, so that dialects load while they are read), and
// what the tests compare of what the callers read.

#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/OwningOpRef.h"

#include <string>

namespace zuvo::stress {

/// `module` printed with locations, or "failed" when there is none: what callers compare.
inline std::string printOrFailed(OwningOpRef<ModuleOp> module) {
  if (!module) return "failed";
  std::string printed;
  raw_string_ostream os(printed);
  module->getOperation()->print(os, OpPrintingFlags().enableDebugInfo());
  return printed;
}

/// Enough functions for their bodies to go to the pool, each using a few dialects.
inline std::string manyFunctions(int count) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    std::string n = std::to_string(f);
    text += "func.func @f" + n + "(%a: index, %m: memref<4xf32>) -> index {\n";
    text += "  %0 = arith.addi %a, %a : index\n";
    for (int i = 1; i < 40; ++i)
      text += "  %" + std::to_string(i) + " = arith.muli %" + std::to_string(i - 1) + ", %a : index\n";
    text += "  %v = memref.load %m[%a] : memref<4xf32>\n";
    text += "  %c = math.ctpop %a : index\n";
    text += "  func.return %39 : index\n}\n";
  }
  return text;
}

/// Kernel modules with kernels written in the gpu dialect, and host functions that launch them,
/// in one container module: the kernels' bodies are read on the pool too.
inline std::string manyKernelModules(int count) {
  std::string text = "module attributes {gpu.container_module} {\n";
  for (int k = 0; k < count; ++k) {
    std::string n = std::to_string(k);
    text += "  gpu.module @kernels" + n + " {\n";
    text += "    gpu.func @fill(%buffer: memref<?xf32>, %value: f32) kernel {\n";
    text += "      %c0 = arith.constant 0 : index\n";
    text += "      %n = memref.dim %buffer, %c0 : memref<?xf32>\n";
    text += "      %tid = gpu.thread_id x\n";
    text += "      %inside = arith.cmpi ult, %tid, %n : index\n";
    text += "      cf.cond_br %inside, ^store, ^done\n";
    text += "    ^store:\n";
    text += "      memref.store %value, %buffer[%tid] : memref<?xf32>\n";
    text += "      gpu.barrier\n";
    text += "      cf.br ^done\n";
    text += "    ^done:\n";
    text += "      gpu.return\n";
    text += "    }\n  }\n";
    text += "  func.func @run" + n + "(%buffer: memref<?xf32>, %value: f32) {\n";
    text += "    %c1 = arith.constant 1 : index\n";
    for (int i = 0; i < 20; ++i)
      text += "    %t" + std::to_string(i) + " = gpu.launch_func async @kernels" + n +
              "::@fill blocks in (%c1, %c1, %c1) threads in (%c1, %c1, %c1) args(%buffer : memref<?xf32>, %value : f32)\n";
    text += "    func.return\n  }\n";
  }
  return text + "}\n";
}

} // namespace zuvo::stress

#endif // ZUVO_TEST_CONCURRENCY_STRESSPROGRAMS_H
