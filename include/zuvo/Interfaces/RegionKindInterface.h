#ifndef ZUVO_INTERFACES_REGIONKINDINTERFACE_H
#define ZUVO_INTERFACES_REGIONKINDINTERFACE_H

// What the regions of an operation mean: control-flow graphs of blocks whose values obey SSA
// dominance, or graphs where operations may use values defined after them. The interface is
// header-only so that the verifier can ask it without depending on the interfaces library.

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

enum class RegionKind {
  /// A control-flow graph: operations run in order, values must dominate their uses.
  SSACFG,
  /// A graph region: no order of execution, uses need not follow definitions.
  Graph,
};

namespace detail {
struct RegionKindInterfaceTraits {
  struct Concept {
    RegionKind (*getRegionKind)(unsigned index);
    bool (*hasSSADominance)(unsigned index);
  };
  /// The class defines `static RegionKind getRegionKind(unsigned index)`; without it every
  /// region is a graph region (the common reason to implement the interface).
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&kind, &dominance} {}
    static RegionKind kind(unsigned index) {
      if constexpr (requires { ConcreteOp::getRegionKind(index); }) return ConcreteOp::getRegionKind(index);
      else return (void)index, RegionKind::Graph;
    }
    static bool dominance(unsigned index) { return kind(index) == RegionKind::SSACFG; }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&kind, &dominance} {}
    static RegionKind kind(unsigned index) { return ConcreteModel::getRegionKind(index); }
    static bool dominance(unsigned index) { return kind(index) == RegionKind::SSACFG; }
  };
};
} // namespace detail

class RegionKindInterface : public OpInterface<RegionKindInterface, detail::RegionKindInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  RegionKind getRegionKind(unsigned index) { return getImpl()->getRegionKind(index); }
  bool hasSSADominance(unsigned index) { return getImpl()->hasSSADominance(index); }
};

/// False when `region` is known to be a graph region: its parent has `HasOnlyGraphRegion`, or
/// implements `RegionKindInterface` and says so. Regions of unregistered operations and of
/// operations that say nothing keep SSA dominance.
inline bool mayHaveSSADominance(Region &region) {
  Operation *parent = region.getParentOp();
  if (!parent) return true;
  if (parent->hasTrait<OpTrait::HasOnlyGraphRegion>()) return false;
  if (auto iface = dyn_cast<RegionKindInterface>(parent)) return iface.hasSSADominance(region.getRegionNumber());
  return true;
}

/// True when `region` may be a graph region: its parent is unregistered or says so.
inline bool mayBeGraphRegion(Region &region) {
  Operation *parent = region.getParentOp();
  if (!parent) return false;
  if (!parent->isRegistered()) return true;
  return !mayHaveSSADominance(region);
}

} // namespace zuvo

#endif // ZUVO_INTERFACES_REGIONKINDINTERFACE_H
