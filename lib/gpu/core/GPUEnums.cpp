#include "gpu/GPUEnums.h"

namespace zuvo::gpu {

// Every function is the generic table lookup instantiated for its enumeration.
#define GPU_ENUM(Name, Underlying)                                                                 \
  wrax::StringRef stringify##Name(Name value) { return detail::GPUEnumTables<Name>::stringify(value); } \
  std::optional<Name> symbolize##Name(wrax::StringRef keyword) {                                   \
    return detail::GPUEnumTables<Name>::symbolize(keyword);                                        \
  }                                                                                                \
  std::optional<Name> symbolize##Name(Underlying value) {                                          \
    return detail::GPUEnumTables<Name>::symbolize(value);                                          \
  }
#include "gpu/GPUEnums.def"

} // namespace zuvo::gpu
