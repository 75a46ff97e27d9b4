#ifndef GPU_GPUDEVICEMAPPINGATTRS_H
#define GPU_GPUDEVICEMAPPINGATTRS_H

// The attributes that tell how loops are distributed over the processors of a device:
//  - five mapping attributes, each naming one `MappingId` at one level of the processor
//    hierarchy: `block<x>`, `warpgroup<y>`, `warp<z>`, `thread<linear_dim_3>`, `lane<x>`;
//  - `memory_space<workgroup>`, an address space as a mapping target;
//  - `mask<13>`, the set of active physical ids (bit i set: id i is active);
//  - `loop_dim_map<processor = block_x, map = ..., bound = ...>`, one parallel-loop dimension
//    mapped to a processor with two affine maps that are only stored.
// None has a verifier: `get` accepts every value of the parameter types. Each class has
// `static Attribute parse(AsmParser &, Type)` (the text after the mnemonic; null after a
// diagnostic) and `void print(AsmPrinter &) const`, called by the dialect's attribute dispatch.

#include "gpu/GPUAttributes.h"
#include "gpu/GPUEnums.h"

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/Interfaces/DeviceMappingInterface.h"

#include <cstdint>

namespace zuvo {
class AsmParser;
class AsmPrinter;
class OpBuilder;
} // namespace zuvo

namespace zuvo::gpu {
namespace detail {

struct ParallelLoopDimMappingAttrStorage;

/// The shared part of the attributes that hold one enumeration value and implement
/// DeviceMappingAttrInterface. `ConcreteT` provides `name`, `mnemonic`, `className` and
/// `parameterName` (the last two name the parameter in parse failures).
template <typename ConcreteT, typename EnumT>
class GPUEnumMappingAttrBase : public Attribute::AttrBase<ConcreteT, Attribute, GPUEnumAttrStorage<EnumT>,
                                                          DeviceMappingAttrInterface::Trait> {
  using AttrBaseT =
      Attribute::AttrBase<ConcreteT, Attribute, GPUEnumAttrStorage<EnumT>, DeviceMappingAttrInterface::Trait>;

public:
  using AttrBaseT::AttrBaseT;
  using ValueType = EnumT;

  static ConcreteT get(ZUVOContext *context, EnumT value) { return AttrBaseT::get(context, value); }
  EnumT getValue() const { return this->getImpl()->value; }

  /// The stored value as a number.
  int64_t getMappingId() const { return static_cast<int64_t>(getValue()); }

  /// `<keyword>`, the keyword also accepted as a quoted string.
  static Attribute parse(AsmParser &parser, Type type);
  /// `<keyword>`; a value that is no case writes no keyword.
  void print(AsmPrinter &printer) const;
};

} // namespace detail

/// The five mapping attributes: class, mnemonic (also the parameter name) and accessor.
#define GPU_MAPPING_ID_ATTRS(X)                                                                              \
  X(GPUBlockMappingAttr, "block", getBlock)                                                                  \
  X(GPUWarpgroupMappingAttr, "warpgroup", getWarpgroup)                                                      \
  X(GPUWarpMappingAttr, "warp", getWarp)                                                                     \
  X(GPUThreadMappingAttr, "thread", getThread)                                                               \
  X(GPULaneMappingAttr, "lane", getLane)

/// x, y and z give themselves as relative index; linear_dim_k is linear and gives k.
#define GPU_DECLARE_MAPPING_ID_ATTR(Class, Mnemonic, Accessor)                                              \
  class Class : public detail::GPUEnumMappingAttrBase<Class, MappingId> {                                    \
  public:                                                                                                    \
    using GPUEnumMappingAttrBase::GPUEnumMappingAttrBase;                                                    \
    static constexpr StringRef name = "gpu." Mnemonic;                                                       \
    static constexpr StringRef mnemonic = Mnemonic;                                                          \
    static constexpr StringRef className = #Class;                                                           \
    static constexpr StringRef parameterName = Mnemonic;                                                     \
    MappingId Accessor() const { return getValue(); }                                                        \
    bool isLinearMapping() const { return isLinearMappingId(getValue()); }                                   \
    int64_t getRelativeIndex() const { return getRelativeMappingIndex(getValue()); }                         \
  };

/// True for linear_dim_0 to linear_dim_9: the id, read as a signed number, is 3 or more.
bool isLinearMappingId(MappingId id);
/// The id itself for x, y, z; the id minus 3 for the linear dimensions.
int64_t getRelativeMappingIndex(MappingId id);

GPU_MAPPING_ID_ATTRS(GPU_DECLARE_MAPPING_ID_ATTR)
#undef GPU_DECLARE_MAPPING_ID_ATTR

/// An address space as the target of a mapping. Only `getMappingId` (the address space's
/// number) is answered: the other two interface methods have no meaning here and stop the
/// process with a message that names the method.
class GPUMemorySpaceMappingAttr : public detail::GPUEnumMappingAttrBase<GPUMemorySpaceMappingAttr, AddressSpace> {
public:
  using GPUEnumMappingAttrBase::GPUEnumMappingAttrBase;
  static constexpr StringRef name = "gpu.memory_space";
  static constexpr StringRef mnemonic = "memory_space";
  static constexpr StringRef className = "GPUMemorySpaceMappingAttr";
  static constexpr StringRef parameterName = "address_space";

  AddressSpace getAddressSpace() const { return getValue(); }
  [[noreturn]] bool isLinearMapping() const;
  [[noreturn]] int64_t getRelativeIndex() const;
};

/// The active physical ids as the set bits of a 64-bit mask: `mask<13>`.
class GPUMappingMaskAttr : public Attribute::AttrBase<GPUMappingMaskAttr, Attribute, detail::GPUEnumAttrStorage<uint64_t>,
                                                      DeviceMaskingAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.mask";
  static constexpr StringRef mnemonic = "mask";

  static GPUMappingMaskAttr get(ZUVOContext *context, uint64_t mask) { return Base::get(context, mask); }
  uint64_t getMask() const { return getImpl()->value; }

  /// The number of set mask bits below bit `physicalLinearId` (an i64 value): the id's position
  /// among the active ids. Built as arith operations and a math.ctpop (the math dialect is
  /// loaded into the builder's context when it is not yet).
  Value createLogicalLinearMappingId(OpBuilder &builder, Value physicalLinearId) const;
  /// Whether bit `physicalLinearId` (an i64 value) of the mask is set, as an i1 value.
  Value createIsActiveIdPredicate(OpBuilder &builder, Value physicalLinearId) const;
  /// 64, the number of bits of the mask.
  int64_t getMaxNumPhysicalIds() const { return 64; }

  /// `<decimal mask>`.
  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

/// One parallel-loop dimension mapped to a processor, with a map and a bound that the library
/// only stores: `loop_dim_map<processor = thread_x, map = (d0) -> (d0), bound = (d0) -> (d0)>`.
class ParallelLoopDimMappingAttr
    : public Attribute::AttrBase<ParallelLoopDimMappingAttr, Attribute, detail::ParallelLoopDimMappingAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "gpu.loop_dim_map";
  static constexpr StringRef mnemonic = "loop_dim_map";

  static ParallelLoopDimMappingAttr get(ZUVOContext *context, Processor processor, AffineMap map, AffineMap bound);
  Processor getProcessor() const;
  AffineMap getMap() const;
  AffineMap getBound() const;

  /// The three parameters by name, in any order, each exactly once.
  static Attribute parse(AsmParser &parser, Type type);
  void print(AsmPrinter &printer) const;
};

} // namespace zuvo::gpu

#endif // GPU_GPUDEVICEMAPPINGATTRS_H
