#ifndef ZUVO_INTERFACES_CONTROLFLOWINTERFACES_H
#define ZUVO_INTERFACES_CONTROLFLOWINTERFACES_H

// Control flow between blocks (`BranchOpInterface`) and between an operation and its regions
// (`RegionBranchOpInterface`, `RegionBranchTerminatorOpInterface`), so that analyses can follow
// values along the edges, and the framework's checks of what flows along each edge.

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

class RegionBranchTerminatorOpInterface;

//===----------------------------------------------------------------------===//
// Branches between blocks
//===----------------------------------------------------------------------===//

/// The values a branch passes to one successor block: first `producedOperandCount` values that
/// the branch operation itself produces when it executes (not operands of it), then the
/// forwarded operands, one per remaining block argument.
class SuccessorOperands {
public:
  explicit SuccessorOperands(MutableOperandRange forwardedOperands)
      : producedOperandCount(0), forwardedOperands(forwardedOperands) {}
  SuccessorOperands(unsigned producedOperandCount, MutableOperandRange forwardedOperands)
      : producedOperandCount(producedOperandCount), forwardedOperands(forwardedOperands) {}

  /// The number of values the successor receives.
  unsigned size() const { return producedOperandCount + forwardedOperands.size(); }
  bool empty() const { return size() == 0; }
  unsigned getProducedOperandCount() const { return producedOperandCount; }
  /// True when value `index` is produced by the branch rather than forwarded.
  bool isOperandProduced(unsigned index) const { return index < producedOperandCount; }
  /// The forwarded value of position `index` (counting produced values), null for a produced one.
  Value operator[](unsigned index) const {
    return isOperandProduced(index) ? Value() : forwardedOperands[index - producedOperandCount].get();
  }
  /// The operand number in the branch of position `index`, which must be forwarded.
  unsigned getOperandIndex(unsigned index) const {
    return forwardedOperands.getStart() + (index - producedOperandCount);
  }
  OperandRange getForwardedOperands() const { return forwardedOperands.getAsOperandRange(); }
  const MutableOperandRange &getMutableForwardedOperands() const { return forwardedOperands; }

  void append(ValueRange values) { forwardedOperands.append(values); }
  void erase(unsigned subStart, unsigned subLength = 1) {
    forwardedOperands.erase(subStart - producedOperandCount, subLength);
  }

private:
  unsigned producedOperandCount;
  MutableOperandRange forwardedOperands;
};

namespace detail {
/// The block-argument checks of a branch: each successor receives exactly as many values as it
/// has arguments, each forwarded value of the argument's type.
LogicalResult verifyBranchSuccessorOperands(Operation *op, unsigned successorIndex, const SuccessorOperands &operands);

struct BranchOpInterfaceTraits {
  struct Concept {
    SuccessorOperands (*getSuccessorOperands)(const Concept *impl, Operation *op, unsigned index);
    Block *(*getSuccessorForOperands)(const Concept *impl, Operation *op, ArrayRef<Attribute> operands);
    bool (*areTypesCompatible)(const Concept *impl, Operation *op, Type lhs, Type rhs);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getSuccessorOperandsImpl, &getSuccessorForOperandsImpl, &areTypesCompatibleImpl} {}
    static SuccessorOperands getSuccessorOperandsImpl(const Concept *, Operation *op, unsigned index) {
      return cast<ConcreteOp>(op).getSuccessorOperands(index);
    }
    static Block *getSuccessorForOperandsImpl(const Concept *, Operation *op, ArrayRef<Attribute> operands) {
      if constexpr (requires(ConcreteOp c) { c.getSuccessorForOperands(operands); })
        return cast<ConcreteOp>(op).getSuccessorForOperands(operands);
      else return (void)op, (void)operands, nullptr;
    }
    static bool areTypesCompatibleImpl(const Concept *, Operation *op, Type lhs, Type rhs) {
      if constexpr (requires(ConcreteOp c) { c.areTypesCompatible(lhs, rhs); })
        return cast<ConcreteOp>(op).areTypesCompatible(lhs, rhs);
      else return (void)op, lhs == rhs;
    }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&getSuccessorOperandsImpl, &getSuccessorForOperandsImpl, &areTypesCompatibleImpl} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static SuccessorOperands getSuccessorOperandsImpl(const Concept *impl, Operation *op, unsigned index) {
      return self(impl)->getSuccessorOperands(op, index);
    }
    static Block *getSuccessorForOperandsImpl(const Concept *impl, Operation *op, ArrayRef<Attribute> operands) {
      if constexpr (requires { self(impl)->getSuccessorForOperands(op, operands); })
        return self(impl)->getSuccessorForOperands(op, operands);
      else return (void)impl, (void)op, (void)operands, nullptr;
    }
    static bool areTypesCompatibleImpl(const Concept *impl, Operation *op, Type lhs, Type rhs) {
      if constexpr (requires { self(impl)->areTypesCompatible(op, lhs, rhs); })
        return self(impl)->areTypesCompatible(op, lhs, rhs);
      else return (void)impl, (void)op, lhs == rhs;
    }
  };
  template <typename ConcreteOp> struct Trait {
    /// Checks the values passed to every successor.
    static LogicalResult verifyTrait(Operation *op) {
      for (unsigned index = 0, count = op->getNumSuccessors(); index < count; ++index)
        if (failed(verifyBranchSuccessorOperands(op, index, cast<ConcreteOp>(op).getSuccessorOperands(index))))
          return failure();
      return success();
    }
  };
};
} // namespace detail

/// A terminator that branches to successor blocks, passing values to their arguments.
class BranchOpInterface : public OpInterface<BranchOpInterface, detail::BranchOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  /// The values passed to successor `index`.
  SuccessorOperands getSuccessorOperands(unsigned index) {
    return getImpl()->getSuccessorOperands(getImpl(), getOperation(), index);
  }
  /// The successor taken for the given constant operands (null where unknown), if it is known.
  Block *getSuccessorForOperands(ArrayRef<Attribute> operands) {
    return getImpl()->getSuccessorForOperands(getImpl(), getOperation(), operands);
  }
  /// Whether a value of type `lhs` may be passed to a block argument of type `rhs` (equality
  /// unless the operation says otherwise).
  bool areTypesCompatible(Type lhs, Type rhs) { return getImpl()->areTypesCompatible(getImpl(), getOperation(), lhs, rhs); }
};

//===----------------------------------------------------------------------===//
// Branches between an operation and its regions
//===----------------------------------------------------------------------===//

/// Where control is when it branches: at the parent operation (before entering any region) or
/// at the end of one of its regions (at a terminator).
class RegionBranchPoint {
public:
  /// The parent operation itself.
  static RegionBranchPoint parent() { return RegionBranchPoint(); }
  /// The end of `region`.
  RegionBranchPoint(Region *region) : region(region) {}
  RegionBranchPoint(Region &region) : region(&region) {}
  /// The terminator `terminator`, at the end of its region.
  RegionBranchPoint(RegionBranchTerminatorOpInterface terminator);

  bool isParent() const { return region == nullptr; }
  /// The region, null for the parent.
  Region *getRegionOrNull() const { return region; }
  /// The terminator, when the point was made from one.
  Operation *getTerminatorOrNull() const { return terminator; }

  friend bool operator==(RegionBranchPoint a, RegionBranchPoint b) { return a.region == b.region; }

private:
  RegionBranchPoint() = default;
  Region *region = nullptr;
  Operation *terminator = nullptr;
};

/// Where control may go: one of the regions (entering its entry block, whose arguments receive
/// the values) or back to the parent operation (whose results receive them).
class RegionSuccessor {
public:
  /// A region; its inputs are the arguments of its entry block (none when it is empty).
  RegionSuccessor(Region *region) : region(region), inputs(region->getArguments()) {}
  /// A region with explicit inputs.
  RegionSuccessor(Region *region, ValueRange inputs) : region(region), inputs(inputs) {}
  /// The parent operation, whose `results` (or a part of them) receive the values.
  RegionSuccessor(ValueRange results = {}) : region(nullptr), inputs(results) {}
  static RegionSuccessor parent(ValueRange results) { return RegionSuccessor(results); }

  /// The region, null for the parent.
  Region *getSuccessor() const { return region; }
  bool isParent() const { return region == nullptr; }
  /// The values that receive what flows along the edge.
  ValueRange getSuccessorInputs() const { return inputs; }

private:
  Region *region;
  ValueRange inputs;
};

namespace detail {
/// The checks of every edge of a region-branch operation: for the edges from the parent and
/// from each region terminator implementing `RegionBranchTerminatorOpInterface`, the number of
/// values passed must equal the number of successor inputs, then each pair of types must be
/// compatible (`areTypesCompatible(source, input)`).
LogicalResult verifyTypesAlongControlFlowEdges(Operation *op);

/// The operands a terminator passes to `successor` when it implements the terminator
/// interface; empty otherwise.
OperandRange getRegionBranchSuccessorOperands(Operation *terminator, RegionSuccessor successor);

struct RegionBranchOpInterfaceTraits {
  struct Concept {
    void (*getSuccessorRegions)(const Concept *impl, Operation *op, RegionBranchPoint point,
                                SmallVectorImpl<RegionSuccessor> &regions);
    OperandRange (*getEntrySuccessorOperands)(const Concept *impl, Operation *op, RegionSuccessor successor);
    ValueRange (*getSuccessorInputs)(const Concept *impl, Operation *op, RegionSuccessor successor);
    bool (*areTypesCompatible)(const Concept *impl, Operation *op, Type lhs, Type rhs);
  };

  static OperandRange noOperands(Operation *op) { return op->getOperands().slice(0, 0); }

  template <typename ConcreteOp> struct Model : Concept {
    Model()
        : Concept{&getSuccessorRegionsImpl, &getEntrySuccessorOperandsImpl, &getSuccessorInputsImpl,
                  &areTypesCompatibleImpl} {}
    static void getSuccessorRegionsImpl(const Concept *, Operation *op, RegionBranchPoint point,
                                        SmallVectorImpl<RegionSuccessor> &regions) {
      cast<ConcreteOp>(op).getSuccessorRegions(point, regions);
    }
    static OperandRange getEntrySuccessorOperandsImpl(const Concept *, Operation *op, RegionSuccessor successor) {
      if constexpr (requires(ConcreteOp c) { c.getEntrySuccessorOperands(successor); })
        return cast<ConcreteOp>(op).getEntrySuccessorOperands(successor);
      else return (void)successor, noOperands(op);
    }
    static ValueRange getSuccessorInputsImpl(const Concept *, Operation *op, RegionSuccessor successor) {
      if constexpr (requires(ConcreteOp c) { c.getSuccessorInputs(successor); })
        return cast<ConcreteOp>(op).getSuccessorInputs(successor);
      else return (void)op, successor.getSuccessorInputs();
    }
    static bool areTypesCompatibleImpl(const Concept *, Operation *op, Type lhs, Type rhs) {
      if constexpr (requires(ConcreteOp c) { c.areTypesCompatible(lhs, rhs); })
        return cast<ConcreteOp>(op).areTypesCompatible(lhs, rhs);
      else return (void)op, lhs == rhs;
    }
  };

  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel()
        : Concept{&getSuccessorRegionsImpl, &getEntrySuccessorOperandsImpl, &getSuccessorInputsImpl,
                  &areTypesCompatibleImpl} {}
    static const ConcreteModel *self(const Concept *impl) { return static_cast<const ConcreteModel *>(impl); }
    static void getSuccessorRegionsImpl(const Concept *impl, Operation *op, RegionBranchPoint point,
                                        SmallVectorImpl<RegionSuccessor> &regions) {
      self(impl)->getSuccessorRegions(op, point, regions);
    }
    static OperandRange getEntrySuccessorOperandsImpl(const Concept *impl, Operation *op, RegionSuccessor successor) {
      if constexpr (requires { self(impl)->getEntrySuccessorOperands(op, successor); })
        return self(impl)->getEntrySuccessorOperands(op, successor);
      else return (void)impl, (void)successor, noOperands(op);
    }
    static ValueRange getSuccessorInputsImpl(const Concept *impl, Operation *op, RegionSuccessor successor) {
      if constexpr (requires { self(impl)->getSuccessorInputs(op, successor); })
        return self(impl)->getSuccessorInputs(op, successor);
      else return (void)impl, (void)op, successor.getSuccessorInputs();
    }
    static bool areTypesCompatibleImpl(const Concept *impl, Operation *op, Type lhs, Type rhs) {
      if constexpr (requires { self(impl)->areTypesCompatible(op, lhs, rhs); })
        return self(impl)->areTypesCompatible(op, lhs, rhs);
      else return (void)impl, (void)op, lhs == rhs;
    }
  };

  template <typename ConcreteOp> struct Trait {
    /// The edge checks run in the region phase, after the nested operations have verified.
    static LogicalResult verifyRegionTrait(Operation *op) { return verifyTypesAlongControlFlowEdges(op); }
  };
};
} // namespace detail

/// An operation whose regions are entered and left along edges it describes.
class RegionBranchOpInterface : public OpInterface<RegionBranchOpInterface, detail::RegionBranchOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// The successors of `point`: from the parent, the regions that may be entered first (or the
  /// parent itself when no region need run); from a region, where control may go next.
  void getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
    getImpl()->getSuccessorRegions(getImpl(), getOperation(), point, regions);
  }
  /// The operands of the parent passed to `successor` when control enters it from the parent
  /// (none unless the operation says otherwise).
  OperandRange getEntrySuccessorOperands(RegionSuccessor successor) {
    return getImpl()->getEntrySuccessorOperands(getImpl(), getOperation(), successor);
  }
  /// The values of `successor` that receive what flows along an edge to it (by default the
  /// successor's own inputs).
  ValueRange getSuccessorInputs(RegionSuccessor successor) {
    return getImpl()->getSuccessorInputs(getImpl(), getOperation(), successor);
  }
  /// Whether a value of type `lhs` may flow into an input of type `rhs` (equality unless the
  /// operation says otherwise). It may report why not.
  bool areTypesCompatible(Type lhs, Type rhs) { return getImpl()->areTypesCompatible(getImpl(), getOperation(), lhs, rhs); }

  /// The successors when entering from the parent.
  void getEntrySuccessorRegions(SmallVectorImpl<RegionSuccessor> &regions) {
    getSuccessorRegions(RegionBranchPoint::parent(), regions);
  }
};

namespace detail {
struct RegionBranchTerminatorOpInterfaceTraits {
  struct Concept {
    MutableOperandRange (*getMutableSuccessorOperands)(const Concept *impl, Operation *op, RegionSuccessor successor);
  };
  template <typename ConcreteOp> struct Model : Concept {
    Model() : Concept{&getMutableSuccessorOperandsImpl} {}
    static MutableOperandRange getMutableSuccessorOperandsImpl(const Concept *, Operation *op, RegionSuccessor successor) {
      // A terminator that does not say otherwise passes all its operands.
      if constexpr (requires(ConcreteOp c) { c.getMutableSuccessorOperands(successor); })
        return cast<ConcreteOp>(op).getMutableSuccessorOperands(successor);
      else return (void)successor, MutableOperandRange(op);
    }
  };
  template <typename ConcreteModel> struct FallbackModel : Concept {
    FallbackModel() : Concept{&getMutableSuccessorOperandsImpl} {}
    static MutableOperandRange getMutableSuccessorOperandsImpl(const Concept *impl, Operation *op, RegionSuccessor successor) {
      if constexpr (requires(const ConcreteModel *m) { m->getMutableSuccessorOperands(op, successor); })
        return static_cast<const ConcreteModel *>(impl)->getMutableSuccessorOperands(op, successor);
      else return (void)impl, (void)successor, MutableOperandRange(op);
    }
  };
};
} // namespace detail

/// A terminator that ends a region of a `RegionBranchOpInterface` operation and passes values to
/// the successors of its region.
class RegionBranchTerminatorOpInterface
    : public OpInterface<RegionBranchTerminatorOpInterface, detail::RegionBranchTerminatorOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// The operands passed to `successor` (by default all operands), writable.
  MutableOperandRange getMutableSuccessorOperands(RegionSuccessor successor) {
    return getImpl()->getMutableSuccessorOperands(getImpl(), getOperation(), successor);
  }
  OperandRange getSuccessorOperands(RegionSuccessor successor) {
    return getMutableSuccessorOperands(successor).getAsOperandRange();
  }
  /// The successors of this terminator's region, as the parent operation reports them (none
  /// when the parent does not implement `RegionBranchOpInterface`).
  void getSuccessorRegions(SmallVectorImpl<RegionSuccessor> &regions);
};

inline RegionBranchPoint::RegionBranchPoint(RegionBranchTerminatorOpInterface terminator)
    : region(terminator->getParentRegion()), terminator(terminator.getOperation()) {}

} // namespace zuvo

#endif // ZUVO_INTERFACES_CONTROLFLOWINTERFACES_H
