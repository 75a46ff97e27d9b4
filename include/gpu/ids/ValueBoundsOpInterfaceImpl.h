#ifndef GPU_IDS_VALUEBOUNDSOPINTERFACEIMPL_H
#define GPU_IDS_VALUEBOUNDSOPINTERFACEIMPL_H

namespace zuvo {
class DialectRegistry;
} // namespace zuvo

namespace zuvo::gpu {

/// Adds to `registry` an extension that, once the "gpu" dialect is loaded, attaches the
/// value-bounds models the dialect promises: the thirteen identifier and size queries are
/// bounded by their own integer ranges, the configuration arguments of a `gpu.launch` body by
/// the launch's size operands, and the result of `gpu.subgroup_broadcast` equals its source.
/// Adding it twice to one registry has no further effect.
void registerValueBoundsOpInterfaceExternalModels(DialectRegistry &registry);

} // namespace zuvo::gpu

#endif // GPU_IDS_VALUEBOUNDSOPINTERFACEIMPL_H
