#ifndef GPU_GPUATTRIBUTES_H
#define GPU_GPUATTRIBUTES_H

// The enumeration attributes of the gpu dialect: one uniqued value of an enumeration of
// GPUEnums.h per attribute. Each class is described once in GPUEnumAttrs.def and offers
//   static Class get(ZUVOContext *, Enum)  any value, also one that is no case
//   Enum getValue() const
//   static Attribute parse(AsmParser &, Type)   the text after the mnemonic; null after a diagnostic
//   void print(AsmPrinter &) const              the text after the mnemonic
// plus the constants `name` ("gpu." and the mnemonic), `mnemonic`, `isBracketed` and
// `constraintText`.

#include "gpu/GPUEnums.h"

#include "zuvo/IR/AttributeSupport.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/OpImplementation.h"

namespace zuvo {
class AsmPrinter;
} // namespace zuvo

namespace zuvo::gpu {
namespace detail {

/// The storage of an enumeration attribute: the value alone, which is also the uniquing key.
template <typename EnumT> struct GPUEnumAttrStorage : public AttributeStorage {
  using KeyTy = EnumT;
  explicit GPUEnumAttrStorage(EnumT value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(static_cast<uint64_t>(key)); }
  static GPUEnumAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<GPUEnumAttrStorage>()) GPUEnumAttrStorage(key);
  }
  EnumT value;
};

#define GPU_ENUM_ATTR(Class, Enum, Mnemonic, Bracketed, ParameterOwner, Keywords, Constraint)                \
  using Class##Storage = GPUEnumAttrStorage<Enum>;
#include "gpu/GPUEnumAttrs.def"

} // namespace detail

#define GPU_ENUM_ATTR(Class, Enum, Mnemonic, Bracketed, ParameterOwner, Keywords, Constraint)                \
  class Class : public Attribute::AttrBase<Class, Attribute, detail::Class##Storage> {                        \
  public:                                                                                                     \
    using Base::Base;                                                                                         \
    using ValueType = Enum;                                                                                   \
    static constexpr StringRef name = "gpu." Mnemonic;                                                        \
    static constexpr StringRef mnemonic = Mnemonic;                                                           \
    static constexpr bool isBracketed = Bracketed;                                                            \
    static constexpr StringRef parameterOwner = ParameterOwner;                                               \
    static constexpr StringRef keywordList = Keywords;                                                        \
    static constexpr StringRef constraintText = Constraint;                                                   \
    static Class get(ZUVOContext *context, Enum value) { return Base::get(context, value); }                 \
    Enum getValue() const { return getImpl()->value; }                                                        \
    static Attribute parse(AsmParser &parser, Type type);                                                     \
    void print(AsmPrinter &printer) const;                                                                    \
  };
#include "gpu/GPUEnumAttrs.def"

/// How operation checkers describe an array whose elements are all address-space attributes.
inline constexpr StringRef addressSpaceArrayConstraintText = "GPU Address Space array";

} // namespace zuvo::gpu

namespace zuvo {
/// Reads a barrier scope keyword (or quoted string) with its own two messages.
template <> struct FieldParser<gpu::BarrierScope> {
  static FailureOr<gpu::BarrierScope> parse(AsmParser &parser);
};
} // namespace zuvo

#endif // GPU_GPUATTRIBUTES_H
