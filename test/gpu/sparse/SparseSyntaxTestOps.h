#ifndef GPU_TEST_SPARSE_SPARSESYNTAXTESTOPS_H
#define GPU_TEST_SPARSE_SPARSESYNTAXTESTOPS_H

// The "test_sparse" dialect: an operation whose text is made of the sparse operations' custom
// directives, declared in SparseSyntaxTestOps.ops.py.

#include "gpu/GPUAsyncOpInterface.h"

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpImplementation.h"

#include "test_sparse/SparseSyntaxTestOps.h.inc"

namespace zuvo::gpu::sparsesyntaxtest {

class SparseSyntaxTestDialect : public Dialect {
public:
  explicit SparseSyntaxTestDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "test_sparse"; }
};

} // namespace zuvo::gpu::sparsesyntaxtest

#endif // GPU_TEST_SPARSE_SPARSESYNTAXTESTOPS_H
