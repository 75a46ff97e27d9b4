#ifndef ZUVO_INTERFACES_SIDEEFFECTINTERFACES_H
#define ZUVO_INTERFACES_SIDEEFFECTINTERFACES_H

// Side effects of operations: what an operation does to memory (allocate, free, read, write),
// on which value and resource, and the queries built on that (dead-code removal, purity).
//
// An operation declares its effects by listing `MemoryEffectOpInterface::Trait` and defining
// `void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects)`, or by listing
// `OpTrait::NoMemoryEffect`, which provides an empty list. An operation with neither the
// interface nor `OpTrait::HasRecursiveMemoryEffects` is assumed to have any effect.

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/Support/TypeID.h"

#include <optional>
#include <variant>

namespace zuvo {
namespace SideEffects {

/// A kind of effect. There is one object per kind (`Kind::get()`); kinds are told apart by
/// their class identifier, so `isa<MemoryEffects::Read>(effect)` works on any effect.
class Effect {
public:
  TypeID getEffectID() const { return effectID; }

  /// The base of a concrete effect kind `DerivedEffect`, deriving from `BaseEffect`.
  template <typename DerivedEffect, typename BaseEffect = Effect> class Base : public BaseEffect {
  public:
    using BaseT = Base;
    /// The one object of this kind.
    static DerivedEffect *get() {
      static DerivedEffect instance;
      return &instance;
    }
    static bool classof(const Effect *effect) { return effect->getEffectID() == TypeID::get<DerivedEffect>(); }

  protected:
    Base() : BaseEffect(TypeID::get<DerivedEffect>()) {}
  };

protected:
  explicit Effect(TypeID effectID) : effectID(effectID) {}

private:
  TypeID effectID;
};

/// Something an effect acts upon (a memory, a device, a stream). There is one object per
/// resource class; two effects on different resources do not interfere.
class Resource {
public:
  TypeID getResourceID() const { return resourceID; }
  StringRef getName() const { return name; }

  template <typename DerivedResource, typename BaseResource = Resource> class Base : public BaseResource {
  public:
    static DerivedResource *get() {
      static DerivedResource instance;
      return &instance;
    }
    static bool classof(const Resource *resource) { return resource->getResourceID() == TypeID::get<DerivedResource>(); }

  protected:
    explicit Base(StringRef name) : BaseResource(TypeID::get<DerivedResource>(), name) {}
  };

protected:
  Resource(TypeID resourceID, StringRef name) : resourceID(resourceID), name(name) {}

private:
  TypeID resourceID;
  StringRef name;
};

/// The resource of effects that name no other: all memory not otherwise told apart.
struct DefaultResource : public Resource::Base<DefaultResource> {
  DefaultResource() : Base("<Default>") {}
};

/// The stack-like memory released when the nearest `AutomaticAllocationScope` ends.
struct AutomaticAllocationScopeResource : public Resource::Base<AutomaticAllocationScopeResource> {
  AutomaticAllocationScopeResource() : Base("AutomaticAllocationScope") {}
};

/// One effect of an operation: its kind, the resource, optionally the value it acts on (an
/// operand, a result or a block argument), the stage at which it happens among the operation's
/// effects (lower stages first), and whether it acts on the whole value (every byte of a
/// buffer) rather than on some part of it.
template <typename EffectT> class EffectInstance {
public:
  EffectInstance(EffectT *effect, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource) {}
  EffectInstance(EffectT *effect, int stage, bool effectOnFullRegion, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), stage(stage), effectOnFullRegion(effectOnFullRegion) {}

  /// An effect on an operand: the value is the operand's current value.
  EffectInstance(EffectT *effect, OpOperand *operand, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(operand) {}
  EffectInstance(EffectT *effect, OpOperand *operand, int stage, bool effectOnFullRegion,
                 Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(operand), stage(stage), effectOnFullRegion(effectOnFullRegion) {}

  /// An effect on a result of the operation.
  EffectInstance(EffectT *effect, OpResult result, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(Value(result)) {}
  EffectInstance(EffectT *effect, OpResult result, int stage, bool effectOnFullRegion,
                 Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(Value(result)), stage(stage),
        effectOnFullRegion(effectOnFullRegion) {}

  /// An effect on any value (a block argument, or a value the caller holds).
  EffectInstance(EffectT *effect, Value value, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(value) {}
  EffectInstance(EffectT *effect, Value value, int stage, bool effectOnFullRegion,
                 Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), target(value), stage(stage), effectOnFullRegion(effectOnFullRegion) {}

  EffectT *getEffect() const { return effect; }
  Resource *getResource() const { return resource; }
  /// The value acted on; null when the effect names none.
  Value getValue() const {
    if (auto *operand = std::get_if<OpOperand *>(&target)) return (*operand)->get();
    return std::get<Value>(target);
  }
  /// The operand acted on, when the effect was made from one.
  OpOperand *getEffectOperand() const {
    auto *operand = std::get_if<OpOperand *>(&target);
    return operand ? *operand : nullptr;
  }
  int getStage() const { return stage; }
  bool getEffectOnFullRegion() const { return effectOnFullRegion; }

private:
  EffectT *effect;
  Resource *resource;
  std::variant<Value, OpOperand *> target = Value();
  int stage = 0;
  bool effectOnFullRegion = false;
};

} // namespace SideEffects

namespace MemoryEffects {

/// The kinds of memory effect.
class Effect : public SideEffects::Effect {
public:
  /// True for the four memory effect kinds.
  static bool classof(const SideEffects::Effect *effect);

protected:
  using SideEffects::Effect::Effect;
};

using EffectInstance = SideEffects::EffectInstance<Effect>;

/// A new object comes to exist in the resource (its value is the allocated object).
struct Allocate : public SideEffects::Effect::Base<Allocate, Effect> {};
/// The object is released.
struct Free : public SideEffects::Effect::Base<Free, Effect> {};
/// Data is read.
struct Read : public SideEffects::Effect::Base<Read, Effect> {};
/// Data is written.
struct Write : public SideEffects::Effect::Base<Write, Effect> {};

} // namespace MemoryEffects

namespace detail {
/// The function table of `MemoryEffectOpInterface`.
struct MemoryEffectOpInterfaceTraits {
  struct Concept {
    void (*getEffects)(const Concept *impl, Operation *op, SmallVectorImpl<MemoryEffects::EffectInstance> &effects);
  };

  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getEffectsImpl} {}
    static void getEffectsImpl(const Concept *, Operation *op, SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
      static_assert(requires(ConcreteOp concrete) { concrete.getEffects(effects); },
                    "an operation listing MemoryEffectOpInterface::Trait defines getEffects "
                    "(or lists OpTrait::NoMemoryEffect instead)");
      cast<ConcreteOp>(op).getEffects(effects);
    }
  };

  /// An external model `M` defines `void getEffects(Operation *, SmallVectorImpl<...> &) const`.
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&getEffectsImpl} {}
    static void getEffectsImpl(const Concept *impl, Operation *op, SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
      static_cast<const ConcreteModel *>(impl)->getEffects(op, effects);
    }
  };
};
} // namespace detail

/// The memory effects of an operation, in the order it reports them.
class MemoryEffectOpInterface : public OpInterface<MemoryEffectOpInterface, detail::MemoryEffectOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
    getImpl()->getEffects(getImpl(), getOperation(), effects);
  }

  /// The effects of kind `EffectT`.
  template <typename EffectT> void getEffectsOfType(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
    SmallVector<MemoryEffects::EffectInstance, 4> all;
    getEffects(all);
    for (const MemoryEffects::EffectInstance &instance : all)
      if (isa<EffectT>(instance.getEffect())) effects.push_back(instance);
  }
  /// The effects acting on `value`.
  void getEffectsOnValue(Value value, SmallVectorImpl<MemoryEffects::EffectInstance> &effects);
  /// The effects acting on `resource`.
  void getEffectsOnResource(SideEffects::Resource *resource, SmallVectorImpl<MemoryEffects::EffectInstance> &effects);

  /// True when some effect is one of `EffectTs`.
  template <typename... EffectTs> bool hasEffect() {
    SmallVector<MemoryEffects::EffectInstance, 4> all;
    getEffects(all);
    for (const MemoryEffects::EffectInstance &instance : all)
      if (isa<EffectTs...>(instance.getEffect())) return true;
    return false;
  }
  /// True when every effect is one of `EffectTs` (also when there are none).
  template <typename... EffectTs> bool onlyHasEffect() {
    SmallVector<MemoryEffects::EffectInstance, 4> all;
    getEffects(all);
    for (const MemoryEffects::EffectInstance &instance : all)
      if (!isa<EffectTs...>(instance.getEffect())) return false;
    return true;
  }
  /// True when the operation reports no effect.
  bool hasNoEffect() {
    SmallVector<MemoryEffects::EffectInstance, 4> all;
    getEffects(all);
    return all.empty();
  }
};

namespace OpTrait {
/// Implements `MemoryEffectOpInterface` with an empty list of effects. List it instead of the
/// interface's own trait.
template <typename ConcreteType> class NoMemoryEffect : public MemoryEffectOpInterface::Trait<ConcreteType> {
public:
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};
} // namespace OpTrait

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

/// The effects of `op` and, when it has `HasRecursiveMemoryEffects`, of every operation nested
/// in it (the operation's own first, then the nested ones in program order). Empty when some
/// operation among them has unknown effects (neither the interface nor the recursive trait).
std::optional<SmallVector<MemoryEffects::EffectInstance>> getEffectsRecursively(Operation *op);

/// True when `op` (and, with `HasRecursiveMemoryEffects`, everything nested in it) provably has
/// no memory effect.
bool isMemoryEffectFree(Operation *op);

/// True when `op` implements `MemoryEffectOpInterface`, has at least one effect on `value`, and
/// every effect on `value` is an `EffectT`.
template <typename EffectT> bool hasSingleEffect(Operation *op, Value value) {
  auto iface = dyn_cast<MemoryEffectOpInterface>(op);
  if (!iface) return false;
  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  iface.getEffects(effects);
  bool found = false;
  for (const MemoryEffects::EffectInstance &instance : effects) {
    if (instance.getValue() != value) continue;
    if (!isa<EffectT>(instance.getEffect())) return false;
    found = true;
  }
  return found;
}

/// True when `op` implements `MemoryEffectOpInterface`, has at least one effect, and every
/// effect is an `EffectT`.
template <typename EffectT> bool hasSingleEffect(Operation *op) {
  auto iface = dyn_cast<MemoryEffectOpInterface>(op);
  if (!iface) return false;
  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  iface.getEffects(effects);
  for (const MemoryEffects::EffectInstance &instance : effects)
    if (!isa<EffectT>(instance.getEffect())) return false;
  return !effects.empty();
}

/// True when `op` declares an effect of one of `EffectTs` (on `value` when it is given). An
/// operation without the interface declares nothing: this answers false for it; use
/// `mightHaveEffect` for the conservative question.
template <typename... EffectTs> bool hasEffect(Operation *op, Value value = nullptr) {
  auto iface = dyn_cast<MemoryEffectOpInterface>(op);
  if (!iface) return false;
  SmallVector<MemoryEffects::EffectInstance, 4> effects;
  iface.getEffects(effects);
  for (const MemoryEffects::EffectInstance &instance : effects)
    if (isa<EffectTs...>(instance.getEffect()) && (!value || instance.getValue() == value)) return true;
  return false;
}

/// True unless `op` (recursively, with `HasRecursiveMemoryEffects`) provably has no effect of
/// one of `EffectTs`: operations of unknown effects might have any.
template <typename... EffectTs> bool mightHaveEffect(Operation *op) {
  std::optional<SmallVector<MemoryEffects::EffectInstance>> effects = getEffectsRecursively(op);
  if (!effects) return true;
  for (const MemoryEffects::EffectInstance &instance : *effects)
    if (isa<EffectTs...>(instance.getEffect())) return true;
  return false;
}

/// True when `op` has no memory effect and is speculatable.
bool isPure(Operation *op);

/// True when `op` could be erased if its results had no uses: it is not a terminator, and its
/// only effects (recursively, with `HasRecursiveMemoryEffects`) are reads and allocations of
/// values it defines itself (its results, or results of operations nested in it).
bool wouldOpBeTriviallyDead(Operation *op);

/// True when no result of `op` is used and `wouldOpBeTriviallyDead(op)`.
bool isOpTriviallyDead(Operation *op);

} // namespace zuvo

#endif // ZUVO_INTERFACES_SIDEEFFECTINTERFACES_H
