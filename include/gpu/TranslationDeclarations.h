#ifndef GPU_TRANSLATIONDECLARATIONS_H
#define GPU_TRANSLATIONDECLARATIONS_H

// The types of the translation to WRAX IR and of target serialization that the gpu target and
// offloading interfaces name in their signatures. The library only passes them through (by
// reference), so they are declared here and defined by the libraries that translate and
// serialize.

namespace wrax {
/// A module of WRAX IR.
class Module;
/// The instruction builder of WRAX IR.
class IRBuilderBase;
} // namespace wrax

namespace zuvo::WRAX {
/// The state of one translation of a module to WRAX IR.
class ModuleTranslation;
} // namespace zuvo::WRAX

namespace zuvo::gpu {
/// What a target's serialization produced, handed back to the same target's `createObject`.
class SerializedObject;
} // namespace zuvo::gpu

#endif // GPU_TRANSLATIONDECLARATIONS_H
