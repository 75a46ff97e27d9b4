#include "zuvo/Interfaces/SideEffectInterfaces.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Interfaces/SpeculationInterfaces.h"

namespace zuvo {

bool MemoryEffects::Effect::classof(const SideEffects::Effect *effect) {
  return isa<Allocate, Free, Read, Write>(effect);
}

void MemoryEffectOpInterface::getEffectsOnValue(Value value, SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  SmallVector<MemoryEffects::EffectInstance, 4> all;
  getEffects(all);
  for (const MemoryEffects::EffectInstance &instance : all)
    if (instance.getValue() == value) effects.push_back(instance);
}

void MemoryEffectOpInterface::getEffectsOnResource(SideEffects::Resource *resource,
                                                   SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  SmallVector<MemoryEffects::EffectInstance, 4> all;
  getEffects(all);
  for (const MemoryEffects::EffectInstance &instance : all)
    if (instance.getResource()->getResourceID() == resource->getResourceID()) effects.push_back(instance);
}

namespace {
/// Appends the effects of `op` and, for a recursive operation, of everything nested in it, in
/// program order; false when some effects are unknown.
bool collectEffects(Operation *op, SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  bool recursive = op->hasTrait<OpTrait::HasRecursiveMemoryEffects>();
  if (auto iface = dyn_cast<MemoryEffectOpInterface>(op)) iface.getEffects(effects);
  else if (!recursive) return false;
  if (!recursive) return true;
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (!collectEffects(&nested, effects)) return false;
  return true;
}

/// True when `value` is a result of `op` or of an operation nested in it.
bool isDefinedWithin(Value value, Operation *op) {
  Operation *definer = value.getDefiningOp();
  return definer && op->isAncestor(definer);
}

/// Whether erasing `root` could not be observed through the effects of `op` (`root` itself or
/// an operation nested in it) and, for a recursive operation, of everything nested in it: each
/// effect reads, or allocates a value defined within `root`. False at the first effect that is
/// not such, or when some effects are unknown; `effects` is room for one operation's effects.
bool hasOnlyUnobservableEffects(Operation *op, Operation *root, SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
  // Whether the operation is recursive is asked only once its own effects are all unobservable:
  // most that have effects write.
  auto iface = dyn_cast<MemoryEffectOpInterface>(op);
  if (iface) {
    effects.clear();
    iface.getEffects(effects);
    for (const MemoryEffects::EffectInstance &instance : effects) {
      // Reading has no effect others can observe; allocating an object nobody can reach (the
      // operation's results are unused) neither.
      if (isa<MemoryEffects::Read>(instance.getEffect())) continue;
      if (isa<MemoryEffects::Allocate>(instance.getEffect()) && instance.getValue() &&
          isDefinedWithin(instance.getValue(), root))
        continue;
      return false;
    }
  }
  if (!op->hasTrait<OpTrait::HasRecursiveMemoryEffects>()) return bool(iface);
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        if (!hasOnlyUnobservableEffects(&nested, root, effects)) return false;
  return true;
}
} // namespace

std::optional<SmallVector<MemoryEffects::EffectInstance>> getEffectsRecursively(Operation *op) {
  SmallVector<MemoryEffects::EffectInstance> effects;
  if (!collectEffects(op, effects)) return std::nullopt;
  return effects;
}

bool isMemoryEffectFree(Operation *op) {
  std::optional<SmallVector<MemoryEffects::EffectInstance>> effects = getEffectsRecursively(op);
  return effects && effects->empty();
}

bool isPure(Operation *op) { return isSpeculatable(op) && isMemoryEffectFree(op); }

bool wouldOpBeTriviallyDead(Operation *op) {
  if (op->mightHaveTrait<OpTrait::IsTerminator>()) return false;
  // The walk stops at the first effect that tells: most operations that hold others write.
  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  return hasOnlyUnobservableEffects(op, op, effects);
}

bool isOpTriviallyDead(Operation *op) { return op->use_empty() && wouldOpBeTriviallyDead(op); }

} // namespace zuvo
