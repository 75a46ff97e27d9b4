#ifndef GPU_TEST_SPARSE_SPARSETESTSUPPORT_H
#define GPU_TEST_SPARSE_SPARSETESTSUPPORT_H

// Shared pieces of the sparse operation tests: the kernel tests' context and helpers, and a
// function whose arguments are one value of each kind that the sparse operations take.

#include "gpu/kernel/KernelTestSupport.h"
#include "gpu/sparse/SparseOps.h"

#include "zuvo/IR/Builders.h"

#include <string>

namespace zuvo::gpu::sparsetest {

/// The arguments of the test function, by name: two dependency tokens and a spare token, one
/// handle of each kind, an index value, a memref and an i32 value.
inline constexpr const char *kArguments =
    "%t0: !gpu.async.token, %t1: !gpu.async.token, %t2: !gpu.async.token, %sp: !gpu.sparse.spmat_handle, "
    "%dn: !gpu.sparse.dntensor_handle, %desc: !gpu.sparse.spgemmop_handle, %i: index, %m: memref<?xf64>, %n: i32";

/// The kernel tests' context, parsing, verification and printing, with the test function.
class SparseTest : public kerneltest::KernelTest {
protected:
  /// Parses `body` as the body of the test function, without verifying it; null (with the
  /// errors in `errors`) on failure.
  OwningOpRef<ModuleOp> parseBody(const std::string &body) {
    return parse("func.func @f(" + std::string(kArguments) + ") {\n" + body + "\n  func.return\n}\n");
  }

  /// The first operation named `name` in `module`.
  static Operation *find(ModuleOp module, StringRef name) {
    Operation *found = nullptr;
    module.getOperation()->walk([&](Operation *op) {
      if (!found && op->getName().getStringRef() == name) found = op;
    });
    return found;
  }

  std::string firstError() const { return errors.empty() ? std::string() : errors.front(); }
};

} // namespace zuvo::gpu::sparsetest

#endif // GPU_TEST_SPARSE_SPARSETESTSUPPORT_H
