#ifndef GPU_GPUDIALECT_H
#define GPU_GPUDIALECT_H

// The gpu dialect object: registers the dialect's types and attributes, reads and writes their
// text, and checks the dialect's discardable attributes on any operation.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Dialect.h"

namespace zuvo {
class DialectRegistry;
} // namespace zuvo

namespace zuvo::gpu {

class GPUDialect : public Dialect {
public:
  explicit GPUDialect(ZUVOContext *context);
  ~GPUDialect() override;

  static StringRef getDialectNamespace() { return "gpu"; }

  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  Type parseType(DialectAsmParser &parser) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;

  /// Checks the known launch sizes (dense i32 arrays of three elements) and that a unit
  /// "gpu.container_module" sits on a builtin.module; every other gpu attribute passes.
  LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute) override;

  /// True for an AddressSpaceAttr holding `workgroup` (resp. `constant`); false for null and
  /// for memory spaces of any other class.
  static bool isWorkgroupMemoryAddressSpace(Attribute memorySpace);
  static bool isConstantMemoryAddressSpace(Attribute memorySpace);
  /// The same tests on the memory space of `type`.
  static bool hasWorkgroupMemoryAddressSpace(MemRefType type);
  static bool hasConstantMemoryAddressSpace(MemRefType type);

  /// Whether `op` is a kernel: a gpu.func with its `kernel` property set, or any operation whose
  /// "gpu.kernel" attribute is a unit attribute. False for null.
  static bool isKernel(Operation *op);

  /// The uniqued names of the known launch size attributes.
  StringAttr getKnownBlockSizeAttrName() const { return knownBlockSizeAttrName; }
  StringAttr getKnownGridSizeAttrName() const { return knownGridSizeAttrName; }
  StringAttr getKnownClusterSizeAttrName() const { return knownClusterSizeAttrName; }

private:
  void initialize();

  StringAttr knownBlockSizeAttrName;
  StringAttr knownGridSizeAttrName;
  StringAttr knownClusterSizeAttrName;
};

/// Adds the gpu dialect to `registry`.
void registerGPUDialect(DialectRegistry &registry);

} // namespace zuvo::gpu

#endif // GPU_GPUDIALECT_H
