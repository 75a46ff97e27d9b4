#ifndef ZUVO_IR_OPDEFINITION_H
#define ZUVO_IR_OPDEFINITION_H

// The base classes of operation classes: `OpState` (the handle), `Op<ConcreteType, Traits...>`
// (the CRTP base that derives registration, trait queries, verification order and the interface
// map from the trait list), the traits in `OpTrait`, `OpInterface`, and the hook table `Model`
// that registration builds from an operation class's static protocol.

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpFoldResult.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationName.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Support/InterfaceSupport.h"

#include <concepts>
#include <type_traits>

namespace zuvo {

class OpAsmParser;
class OpAsmPrinter;
class RewritePatternSet;
class ShapedType;
class SymbolTableCollection;

/// A handle on an operation: the common base of all operation classes. It holds the
/// `Operation*` only; copying the handle copies the pointer.
class OpState {
public:
  explicit operator bool() const { return state != nullptr; }
  Operation *getOperation() const { return state; }
  operator Operation *() const { return state; }
  Operation *operator->() const { return state; }

  ZUVOContext *getContext() const { return state->getContext(); }
  Location getLoc() const { return state->getLoc(); }
  Attribute getAttr(StringRef name) const { return state->getAttr(name); }
  void setAttr(StringRef name, Attribute value) { state->setAttr(name, value); }
  void erase() { state->erase(); }

  InFlightDiagnostic emitOpError(StringRef message = "") { return state->emitOpError(message); }
  InFlightDiagnostic emitError(StringRef message = "") { return state->emitError(message); }
  InFlightDiagnostic emitWarning(StringRef message = "") { return state->emitWarning(message); }
  InFlightDiagnostic emitRemark(StringRef message = "") { return state->emitRemark(message); }

  template <WalkOrder Order = WalkOrder::PostOrder, typename Fn> auto walk(Fn &&callback) {
    return state->walk<Order>(std::forward<Fn>(callback));
  }

  void print(raw_ostream &os) const { state->print(os); }
  void dump() const { state->dump(); }
  const void *getAsOpaquePointer() const { return state; }

  friend bool operator==(OpState a, OpState b) { return a.state == b.state; }

  // Defaults of the hooks an operation class may declare itself (name hiding picks the class's).
  LogicalResult verifyInvariantsImpl() { return success(); }
  LogicalResult verify() { return success(); }
  LogicalResult verifyRegions() { return success(); }
  using Properties = EmptyProperties;

protected:
  explicit OpState(Operation *state) : state(state) {}

private:
  Operation *state;
};

/// The fold adaptor of an operation class that declares none: the constant values of the
/// operands (null where unknown) and the operation.
class GenericFoldAdaptor {
public:
  GenericFoldAdaptor(ArrayRef<Attribute> operands, Operation *op) : operands(operands), op(op) {}
  ArrayRef<Attribute> getOperands() const { return operands; }
  Attribute getOperand(unsigned index) const { return index < operands.size() ? operands[index] : Attribute(); }
  DictionaryAttr getAttributes() const { return op->getDiscardableAttrDictionary(); }
  Operation *getOperation() const { return op; }

private:
  ArrayRef<Attribute> operands;
  Operation *op;
};

namespace OpTrait {

/// The base of every trait: `ConcreteType` is the operation class, `TraitType` the trait
/// template itself.
template <typename ConcreteType, template <typename> class TraitType>
class TraitBase {
protected:
  Operation *getOperation() const { return static_cast<const ConcreteType *>(this)->getOperation(); }
};

namespace impl {
LogicalResult verifyZeroOperands(Operation *op);
LogicalResult verifyOneOperand(Operation *op);
LogicalResult verifyNOperands(Operation *op, unsigned count);
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count);
LogicalResult verifyZeroResults(Operation *op);
LogicalResult verifyOneResult(Operation *op);
LogicalResult verifyNResults(Operation *op, unsigned count);
LogicalResult verifyAtLeastNResults(Operation *op, unsigned count);
LogicalResult verifyZeroRegions(Operation *op);
LogicalResult verifyOneRegion(Operation *op);
LogicalResult verifyNRegions(Operation *op, unsigned count);
LogicalResult verifyAtLeastNRegions(Operation *op, unsigned count);
LogicalResult verifyZeroSuccessors(Operation *op);
LogicalResult verifyOneSuccessor(Operation *op);
LogicalResult verifyNSuccessors(Operation *op, unsigned count);
LogicalResult verifyAtLeastNSuccessors(Operation *op, unsigned count);
/// The segment-size array `sizeAttrName` (inherent first, then discardable) must be a dense i32
/// array with non-negative entries that add up to the operand count.
LogicalResult verifyOperandSizeAttr(Operation *op, StringRef sizeAttrName);
LogicalResult verifyResultSizeAttr(Operation *op, StringRef sizeAttrName);
/// The same checks on segment sizes the operation keeps in its properties (the array that its
/// inherent attribute `sizeAttrName` stands for), without building that attribute.
LogicalResult verifyOperandSizes(Operation *op, StringRef sizeAttrName, ArrayRef<int32_t> sizes);
LogicalResult verifyResultSizes(Operation *op, StringRef sizeAttrName, ArrayRef<int32_t> sizes);
LogicalResult verifyIsTerminator(Operation *op);
LogicalResult verifyNoRegionArguments(Operation *op);
LogicalResult verifyOneBlockRegions(Operation *op);
LogicalResult verifyIsIsolatedFromAbove(Operation *op);
LogicalResult verifySameOperandsAndResultType(Operation *op);
LogicalResult verifyElementwise(Operation *op);
LogicalResult verifySymbolTable(Operation *op);
LogicalResult verifyParentOneOf(Operation *op, ArrayRef<StringRef> parentNames, bool parentMatches);
LogicalResult verifySingleBlockImplicitTerminator(Operation *op, StringRef terminatorName, TypeID terminatorID);
/// Adds `buildTerminator`'s terminator to every region's single block that lacks one (creating
/// the block when the region is empty).
void ensureRegionTerminator(Region &region, Builder &builder, Location loc,
                            function_ref<Operation *(OpBuilder &, Location)> buildTerminator, TypeID terminatorID);
} // namespace impl

// Counts of operands, results, regions and successors: the count is compared inline, and only a
// mismatch goes to the reporting check.

template <typename ConcreteType> class ZeroOperands : public TraitBase<ConcreteType, ZeroOperands> {
public:
  static LogicalResult verifyTrait(Operation *op) { return op->getNumOperands() == 0 ? success() : impl::verifyZeroOperands(op); }
};
template <typename ConcreteType> class OneOperand : public TraitBase<ConcreteType, OneOperand> {
public:
  Value getOperand() const { return this->getOperation()->getOperand(0); }
  void setOperand(Value value) { this->getOperation()->setOperand(0, value); }
  static LogicalResult verifyTrait(Operation *op) { return op->getNumOperands() == 1 ? success() : impl::verifyOneOperand(op); }
};
template <unsigned N> class NOperands {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NOperands<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumOperands() == N ? success() : impl::verifyNOperands(op, N); }
  };
};
template <unsigned N> class AtLeastNOperands {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, AtLeastNOperands<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumOperands() >= N ? success() : impl::verifyAtLeastNOperands(op, N); }
  };
};
template <typename ConcreteType> class VariadicOperands : public TraitBase<ConcreteType, VariadicOperands> {};

template <typename ConcreteType> class ZeroResults : public TraitBase<ConcreteType, ZeroResults> {
public:
  static LogicalResult verifyTrait(Operation *op) { return op->getNumResults() == 0 ? success() : impl::verifyZeroResults(op); }
};
/// One result. The typed accessors `getType` and `getResult` come from `OneTypedResult`.
template <typename ConcreteType> class OneResult : public TraitBase<ConcreteType, OneResult> {
public:
  operator Value() const { return this->getOperation()->getResult(0); }
  void replaceAllUsesWith(Value value) { this->getOperation()->getResult(0).replaceAllUsesWith(value); }
  static LogicalResult verifyTrait(Operation *op) { return op->getNumResults() == 1 ? success() : impl::verifyOneResult(op); }
};
/// Gives the single result a typed `getType()`.
template <typename ResultType> class OneTypedResult {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, OneTypedResult<ResultType>::Impl> {
  public:
    Value getResult() const { return this->getOperation()->getResult(0); }
    ResultType getType() const {
      Type type = this->getOperation()->getResult(0).getType();
      if constexpr (std::is_same_v<ResultType, Type>) return type;
      else return dyn_cast<ResultType>(type);
    }
  };
};
template <unsigned N> class NResults {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NResults<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumResults() == N ? success() : impl::verifyNResults(op, N); }
  };
};
template <unsigned N> class AtLeastNResults {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, AtLeastNResults<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumResults() >= N ? success() : impl::verifyAtLeastNResults(op, N); }
  };
};
template <typename ConcreteType> class VariadicResults : public TraitBase<ConcreteType, VariadicResults> {};

template <typename ConcreteType> class ZeroRegions : public TraitBase<ConcreteType, ZeroRegions> {
public:
  static LogicalResult verifyTrait(Operation *op) { return op->getNumRegions() == 0 ? success() : impl::verifyZeroRegions(op); }
};
template <typename ConcreteType> class OneRegion : public TraitBase<ConcreteType, OneRegion> {
public:
  Region &getRegion() const { return this->getOperation()->getRegion(0); }
  static LogicalResult verifyTrait(Operation *op) { return op->getNumRegions() == 1 ? success() : impl::verifyOneRegion(op); }
};
template <unsigned N> class NRegions {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NRegions<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumRegions() == N ? success() : impl::verifyNRegions(op, N); }
  };
};
template <unsigned N> class AtLeastNRegions {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, AtLeastNRegions<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumRegions() >= N ? success() : impl::verifyAtLeastNRegions(op, N); }
  };
};
template <typename ConcreteType> class VariadicRegions : public TraitBase<ConcreteType, VariadicRegions> {};

template <typename ConcreteType> class ZeroSuccessors : public TraitBase<ConcreteType, ZeroSuccessors> {
public:
  static LogicalResult verifyTrait(Operation *op) { return op->getNumSuccessors() == 0 ? success() : impl::verifyZeroSuccessors(op); }
};
template <typename ConcreteType> class OneSuccessor : public TraitBase<ConcreteType, OneSuccessor> {
public:
  Block *getSuccessor() const { return this->getOperation()->getSuccessor(0); }
  static LogicalResult verifyTrait(Operation *op) { return op->getNumSuccessors() == 1 ? success() : impl::verifyOneSuccessor(op); }
};
template <unsigned N> class NSuccessors {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, NSuccessors<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumSuccessors() == N ? success() : impl::verifyNSuccessors(op, N); }
  };
};
template <unsigned N> class AtLeastNSuccessors {
public:
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, AtLeastNSuccessors<N>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) { return op->getNumSuccessors() >= N ? success() : impl::verifyAtLeastNSuccessors(op, N); }
  };
};
template <typename ConcreteType> class VariadicSuccessors : public TraitBase<ConcreteType, VariadicSuccessors> {};

// Segment sizes.

/// Operand groups sized by the inherent array "operandSegmentSizes".
template <typename ConcreteType> class AttrSizedOperandSegments : public TraitBase<ConcreteType, AttrSizedOperandSegments> {
public:
  static StringRef getOperandSegmentSizeAttr() { return "operandSegmentSizes"; }
  static LogicalResult verifyTrait(Operation *op) {
    if constexpr (requires(const ConcreteType &concrete) { concrete.getProperties().operandSegmentSizes; })
      return impl::verifyOperandSizes(op, getOperandSegmentSizeAttr(), ConcreteType(op).getProperties().operandSegmentSizes);
    else
      return impl::verifyOperandSizeAttr(op, getOperandSegmentSizeAttr());
  }
};
/// Result groups sized by the inherent array "resultSegmentSizes".
template <typename ConcreteType> class AttrSizedResultSegments : public TraitBase<ConcreteType, AttrSizedResultSegments> {
public:
  static StringRef getResultSegmentSizeAttr() { return "resultSegmentSizes"; }
  static LogicalResult verifyTrait(Operation *op) {
    if constexpr (requires(const ConcreteType &concrete) { concrete.getProperties().resultSegmentSizes; })
      return impl::verifyResultSizes(op, getResultSegmentSizeAttr(), ConcreteType(op).getProperties().resultSegmentSizes);
    else
      return impl::verifyResultSizeAttr(op, getResultSegmentSizeAttr());
  }
};

// Structure.

/// The immediate parent must be one of `ParentOpTypes`.
template <typename... ParentOpTypes> struct HasParent {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, HasParent<ParentOpTypes...>::Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      Operation *parent = op->getParentOp();
      bool matches = parent && (isa<ParentOpTypes>(parent) || ...);
      static const StringRef names[] = {ParentOpTypes::getOperationName()...};
      return impl::verifyParentOneOf(op, names, matches);
    }
    /// The parent, as the single parent class when there is one.
    auto getParentOp() const {
      if constexpr (sizeof...(ParentOpTypes) == 1) return cast<ParentOpTypes...>(this->getOperation()->getParentOp());
      else return this->getOperation()->getParentOp();
    }
  };
};
template <typename... ParentOpTypes> using ParentOneOf = HasParent<ParentOpTypes...>;

/// The operation ends its block.
template <typename ConcreteType> class IsTerminator : public TraitBase<ConcreteType, IsTerminator> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyIsTerminator(op); }
};
/// The blocks of the operation's regions need no terminator.
template <typename ConcreteType> class NoTerminator : public TraitBase<ConcreteType, NoTerminator> {};
/// A terminator that returns its operands to the parent.
template <typename ConcreteType> class ReturnLike : public TraitBase<ConcreteType, ReturnLike> {};

/// Every region holds at most one block.
template <typename ConcreteType> class SingleBlock : public TraitBase<ConcreteType, SingleBlock> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyOneBlockRegions(op); }
  Block *getBody(unsigned regionIndex = 0) const {
    Region &region = this->getOperation()->getRegion(regionIndex);
    return region.empty() ? nullptr : &region.front();
  }
  Region &getBodyRegion(unsigned regionIndex = 0) const { return this->getOperation()->getRegion(regionIndex); }
  /// Inserts `op` at the end of the body (before its terminator, if any).
  void push_back(Operation *op) const { insert(getBody()->end(), op); }
  void insert(Block::iterator position, Operation *op) const {
    Block *body = getBody();
    if (position == body->end() && body->mightHaveTerminator() && !ConcreteType::template hasTrait<NoTerminator>())
      position = body->getOperations().iteratorAt(&body->back());
    body->getOperations().insert(position, op);
  }
};

/// Every region holds one block that ends in a `TerminatorOpType`, which builders and parsers
/// add when it is missing (`ensureTerminator`).
template <typename TerminatorOpType> struct SingleBlockImplicitTerminator {
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, SingleBlockImplicitTerminator<TerminatorOpType>::Impl> {
  public:
    using ImplicitTerminatorOpT = TerminatorOpType;
    static LogicalResult verifyTrait(Operation *op) { return impl::verifyOneBlockRegions(op); }
    static LogicalResult verifyRegionTrait(Operation *op) {
      return impl::verifySingleBlockImplicitTerminator(op, TerminatorOpType::getOperationName(), TypeID::get<TerminatorOpType>());
    }
    static Operation *buildTerminator(OpBuilder &builder, Location loc) {
      OperationState state(loc, TerminatorOpType::getOperationName());
      TerminatorOpType::build(builder, state);
      return Operation::create(state);
    }
    static void ensureTerminator(Region &region, Builder &builder, Location loc) {
      impl::ensureRegionTerminator(region, builder, loc, buildTerminator, TypeID::get<TerminatorOpType>());
    }
    Block *getBody(unsigned regionIndex = 0) const {
      Region &region = this->getOperation()->getRegion(regionIndex);
      return region.empty() ? nullptr : &region.front();
    }
  };
};

/// The regions' entry blocks take no arguments.
template <typename ConcreteType> class NoRegionArguments : public TraitBase<ConcreteType, NoRegionArguments> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyNoRegionArguments(op); }
};
/// No operation inside may use a value defined outside the operation.
template <typename ConcreteType> class IsIsolatedFromAbove : public TraitBase<ConcreteType, IsIsolatedFromAbove> {
public:
  static LogicalResult verifyRegionTrait(Operation *op) { return impl::verifyIsIsolatedFromAbove(op); }
};
/// The operation's single-block region is a symbol table: symbol names are unique in it, and the
/// symbol uses of the operations inside are checked with the table.
template <typename ConcreteType> class SymbolTable : public TraitBase<ConcreteType, SymbolTable> {
public:
  static LogicalResult verifyRegionTrait(Operation *op) { return impl::verifySymbolTable(op); }
};

// Markers and type relations.

template <typename ConcreteType> class ConstantLike : public TraitBase<ConcreteType, ConstantLike> {};
template <typename ConcreteType> class AffineScope : public TraitBase<ConcreteType, AffineScope> {};
template <typename ConcreteType> class AutomaticAllocationScope : public TraitBase<ConcreteType, AutomaticAllocationScope> {};
template <typename ConcreteType> class HasRecursiveMemoryEffects : public TraitBase<ConcreteType, HasRecursiveMemoryEffects> {};
/// Commutative: folding moves constant operands behind the others (the canonical order).
template <typename ConcreteType> class IsCommutative : public TraitBase<ConcreteType, IsCommutative> {};
template <typename ConcreteType> class IsIdempotent : public TraitBase<ConcreteType, IsIdempotent> {};
template <typename ConcreteType> class IsInvolution : public TraitBase<ConcreteType, IsInvolution> {};
template <typename ConcreteType> class Scalarizable : public TraitBase<ConcreteType, Scalarizable> {};
template <typename ConcreteType> class Vectorizable : public TraitBase<ConcreteType, Vectorizable> {};
template <typename ConcreteType> class Tensorizable : public TraitBase<ConcreteType, Tensorizable> {};
template <typename ConcreteType> class HasOnlyGraphRegion : public TraitBase<ConcreteType, HasOnlyGraphRegion> {};
template <typename ConcreteType> class SameOperandsAndResultType : public TraitBase<ConcreteType, SameOperandsAndResultType> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifySameOperandsAndResultType(op); }
};
/// If an operand or result is a vector or tensor, every non-scalar operand and result has the
/// same shape and kind.
template <typename ConcreteType> class Elementwise : public TraitBase<ConcreteType, Elementwise> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyElementwise(op); }
};

/// Runs the class's generated invariant checks (`verifyInvariantsImpl`) at its place in the
/// trait list.
template <typename ConcreteType> class OpInvariants : public TraitBase<ConcreteType, OpInvariants> {
public:
  static LogicalResult verifyTrait(Operation *op) { return cast<ConcreteType>(op).verifyInvariantsImpl(); }
};

} // namespace OpTrait

namespace detail {
template <typename TraitT>
concept HasTraitVerifier = requires(Operation *op) {
  { TraitT::verifyTrait(op) } -> std::same_as<LogicalResult>;
};
template <typename TraitT>
concept HasRegionTraitVerifier = requires(Operation *op) {
  { TraitT::verifyRegionTrait(op) } -> std::same_as<LogicalResult>;
};
template <typename TraitT> LogicalResult verifyTraitIfAny(Operation *op) {
  if constexpr (HasTraitVerifier<TraitT>) return TraitT::verifyTrait(op);
  else return success();
}
template <typename TraitT> LogicalResult verifyRegionTraitIfAny(Operation *op) {
  if constexpr (HasRegionTraitVerifier<TraitT>) return TraitT::verifyRegionTrait(op);
  else return success();
}
/// Prints an operation without a custom form through the printer that the textual printer
/// installs; does nothing until one is installed.
void printOperationWithoutCustomForm(Operation *op, OpAsmPrinter &printer);
using GenericOpPrinterFn = void (*)(Operation *, OpAsmPrinter &);
void setGenericOpPrinter(GenericOpPrinterFn printer);
/// The fold of a commutative operation that its own fold left alone: its constant operands
/// (those with an attribute in `constants`) move behind the others, keeping their order, so
/// that folders and patterns find constants on the right. Succeeds, with the operation updated
/// in place, only when the order changed.
LogicalResult foldCommutativeOperands(Operation *op, ArrayRef<Attribute> constants);
} // namespace detail

/// The base of operation classes: `Op<FooOp, OpTrait::ZeroOperands, OpTrait::OneResult, ...>`.
/// The traits are given in declaration order, which is the order of their verifiers; interface
/// traits (`SomeOpInterface::Trait`) among them make up the class's interface map.
template <typename ConcreteType, template <typename T> class... Traits>
class Op : public OpState, public Traits<ConcreteType>... {
public:
  using ConcreteOpType = ConcreteType;
  using FoldAdaptor = GenericFoldAdaptor;

  Op() : OpState(nullptr) {}
  Op(std::nullptr_t) : OpState(nullptr) {}
  explicit Op(Operation *state) : OpState(state) {}

  Operation *getOperation() const { return OpState::getOperation(); }

  /// True for an operation of this class (by class identity when registered, by name
  /// otherwise).
  static bool classof(Operation *op) {
    if (std::optional<RegisteredOperationName> info = op->getRegisteredInfo())
      return info->getTypeID() == TypeID::get<ConcreteType>();
    if constexpr (requires { ConcreteType::getOperationName(); })
      return op->getName().getStringRef() == ConcreteType::getOperationName();
    else
      return false;
  }
  static bool classof(const OpState *state) { return state && classof(state->getOperation()); }
  static ConcreteType getFromOpaquePointer(const void *pointer) {
    return ConcreteType(static_cast<Operation *>(const_cast<void *>(pointer)));
  }

  /// Compile-time trait test.
  template <template <typename> class Trait> static constexpr bool hasTrait() {
    return (std::is_same_v<Trait<ConcreteType>, Traits<ConcreteType>> || ...);
  }
  /// Run-time trait test by trait identifier.
  static bool hasTrait(TypeID traitID) { return ((traitID == TypeID::get<Traits>()) || ...); }

  /// The interfaces the trait list implements.
  static detail::InterfaceMap getInterfaceMap() { return detail::InterfaceMap::template get<Traits<ConcreteType>...>(); }

  /// Attaches external models of interfaces to the registered operation of this class. Stops
  /// the process when the operation is not registered with the context.
  template <typename... Models> static void attachInterface(ZUVOContext &context) {
    RegisteredOperationName::attachInterface<Models...>(ConcreteType::getOperationName(), &context);
  }
  template <typename... Models> static void attachInterface(ZUVOContext *context) { attachInterface<Models...>(*context); }

  /// The properties record of the operation.
  template <typename OpT = ConcreteType> auto &getProperties() const {
    using PropertiesT = typename OpT::Properties;
    if constexpr (std::is_same_v<PropertiesT, EmptyProperties>) {
      static EmptyProperties empty;
      return empty;
    } else {
      return *getOperation()->getPropertiesStorage().template as<PropertiesT *>();
    }
  }

  /// The generated checks then the class's `verify`, as one call.
  LogicalResult verifyInvariants() {
    ConcreteType self(getOperation());
    if (failed(self.verifyInvariantsImpl())) return failure();
    return self.verify();
  }

  /// The hook-table verification: the traits in order (OpInvariants standing for
  /// `verifyInvariantsImpl`), then the class's `verify`.
  static LogicalResult verifyOpInvariants(Operation *op) {
    if (failed(verifyTraits(op))) return failure();
    return cast<ConcreteType>(op).verify();
  }
  /// The region phase: the traits' region checks in order, then the class's `verifyRegions`.
  static LogicalResult verifyOpRegionInvariants(Operation *op) {
    LogicalResult result = success();
    ((result = succeeded(result) ? detail::verifyRegionTraitIfAny<Traits<ConcreteType>>(op) : result), ...);
    if (failed(result)) return failure();
    return cast<ConcreteType>(op).verifyRegions();
  }

private:
  static LogicalResult verifyTraits(Operation *op) {
    LogicalResult result = success();
    ((result = succeeded(result) ? detail::verifyTraitIfAny<Traits<ConcreteType>>(op) : result), ...);
    return result;
  }
};

/// The base of operation interfaces: `class FooOpInterface : public OpInterface<FooOpInterface,
/// detail::FooOpInterfaceTraits>`. A cast succeeds when the operation's class implements the
/// interface (in its trait list or through an attached external model); a promise alone does
/// not count.
template <typename ConcreteType, typename Traits>
class OpInterface : public detail::Interface<ConcreteType, Operation *, Traits, Op<ConcreteType>, OpTrait::TraitBase> {
public:
  using Base = OpInterface;
  using InterfaceBase = detail::Interface<ConcreteType, Operation *, Traits, Op<ConcreteType>, OpTrait::TraitBase>;
  using InterfaceBase::InterfaceBase;
  OpInterface(OpState op) : InterfaceBase(op.getOperation()) {}

  static typename Traits::Concept *getInterfaceFor(Operation *op) {
    OperationName name = op->getName();
    if (std::optional<RegisteredOperationName> info = name.getRegisteredInfo()) {
      if (auto *found = info->template getInterface<ConcreteType>()) return found;
      return static_cast<typename Traits::Concept *>(
          info->getDialect().getRegisteredInterfaceForOp(ConcreteType::getInterfaceID(), name));
    }
    if (Dialect *dialect = name.getDialect())
      return static_cast<typename Traits::Concept *>(dialect->getRegisteredInterfaceForOp(ConcreteType::getInterfaceID(), name));
    return nullptr;
  }
  static bool classof(Operation *op) { return getInterfaceFor(op) != nullptr; }
  static bool classof(const OpState *state) { return state && classof(state->getOperation()); }
  /// True for an operation whose class implements the interface or whose dialect promised it.
  static bool hasPromiseOrImplementsInterface(Operation *op) {
    return op->getName().hasPromiseOrImplementsInterface(ConcreteType::getInterfaceID());
  }

  Operation *getOperation() const { return OpState::getOperation(); }
};

//===----------------------------------------------------------------------===//
// The hook table of an operation class
//===----------------------------------------------------------------------===//

namespace opgen {
// The property hooks of records that describe themselves with a `schema()` (OpGenSupport.h,
// where they are defined). `names` are the operation's registered inherent attribute names: the
// fields' in storage order, then the operand segment sizes'; a shorter list leaves the missing
// names to be looked up by text.
template <typename Record>
void populateInherentAttrs(ArrayRef<StringAttr> names, Operation *op, const Record &record, NamedAttrList &attrs,
                           function_ref<bool(StringRef)> wanted);
template <typename Record> Attribute getPropertiesAsAttr(ArrayRef<StringAttr> names, Operation *op, const Record &record);
template <typename Record>
LogicalResult setPropertiesFromAttr(ArrayRef<StringAttr> names, Record &record, Attribute attr,
                                    function_ref<InFlightDiagnostic()> emitError);
} // namespace opgen

namespace detail {
template <typename OpT> constexpr bool hasEmptyProperties() {
  return std::is_same_v<typename OpT::Properties, EmptyProperties>;
}
/// True when the class declares its own `print(OpAsmPrinter&)` (not the handle's stream print).
template <typename OpT>
concept HasCustomPrint = requires { static_cast<void (OpT::*)(OpAsmPrinter &)>(&OpT::print); } ||
                         requires { static_cast<void (OpT::*)(OpAsmPrinter &) const>(&OpT::print); };
} // namespace detail

/// Builds the hook table of `ConcreteOp` from its static protocol. Hooks the class does not
/// declare get neutral defaults; a class whose `Properties` is `EmptyProperties` has no record
/// and refuses property conversion through this table ("this operation has empty properties").
template <typename ConcreteOp>
class RegisteredOperationName::Model final : public OperationName::Impl {
  using Properties = typename ConcreteOp::Properties;
  static constexpr bool kEmpty = detail::hasEmptyProperties<ConcreteOp>();
  static_assert(kEmpty || alignof(Properties) <= 8, "properties records are stored with 8-byte alignment");

  static Properties &props(OpaqueProperties storage) { return *storage.as<Properties *>(); }

  /// Whether the class declares a fold of its own.
  static constexpr bool kHasOwnFold =
      requires(ConcreteOp o, typename ConcreteOp::FoldAdaptor a, SmallVectorImpl<OpFoldResult> &r) {
        { o.fold(a, r) } -> std::same_as<LogicalResult>;
      } || requires(ConcreteOp o, typename ConcreteOp::FoldAdaptor a) {
        { o.fold(a) } -> std::convertible_to<OpFoldResult>;
      };

  /// The class's own fold, when it declares one.
  static LogicalResult foldOwn(Operation *op, ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results) {
    using Adaptor = typename ConcreteOp::FoldAdaptor;
    ConcreteOp concrete = cast<ConcreteOp>(op);
    if constexpr (requires(ConcreteOp o, Adaptor a, SmallVectorImpl<OpFoldResult> &r) {
                    { o.fold(a, r) } -> std::same_as<LogicalResult>;
                  }) {
      return concrete.fold(Adaptor(operands, concrete), results);
    } else if constexpr (requires(ConcreteOp o, Adaptor a) {
                           { o.fold(a) } -> std::convertible_to<OpFoldResult>;
                         }) {
      OpFoldResult folded = concrete.fold(Adaptor(operands, concrete));
      if (!folded) return failure();
      // Folding to the operation's own result means it was updated in place.
      if (!(op->getNumResults() == 1 && folded.template is<Value>() && folded.template get<Value>() == op->getResult(0)))
        results.push_back(folded);
      return success();
    } else {
      (void)concrete, (void)operands, (void)results;
      return failure();
    }
  }

public:
  explicit Model(Dialect *dialect)
      : Impl(StringAttr::get(dialect->getContext(), ConcreteOp::getOperationName()), dialect, TypeID::get<ConcreteOp>(),
             ConcreteOp::getInterfaceMap()) {}

  LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results) final {
    if (succeeded(foldOwn(op, operands, results))) return success();
    if constexpr (ConcreteOp::template hasTrait<OpTrait::IsCommutative>())
      return detail::foldCommutativeOperands(op, operands);
    else return failure();
  }
  bool mayFold() final { return kHasOwnFold || ConcreteOp::template hasTrait<OpTrait::IsCommutative>(); }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, ZUVOContext *context) final {
    if constexpr (requires { ConcreteOp::getCanonicalizationPatterns(patterns, context); })
      ConcreteOp::getCanonicalizationPatterns(patterns, context);
  }
  bool hasTrait(TypeID traitID) final { return ConcreteOp::hasTrait(traitID); }
  OperationName::ParseAssemblyFn getParseAssemblyFn() final {
    if constexpr (requires { ParseAssemblyFn(&ConcreteOp::parse); }) return &ConcreteOp::parse;
    else return nullptr;
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef defaultDialect) final {
    (void)defaultDialect;
    if constexpr (detail::HasCustomPrint<ConcreteOp>) cast<ConcreteOp>(op).print(printer);
    else detail::printOperationWithoutCustomForm(op, printer);
  }
  bool hasCustomAssemblyFormat() final { return detail::HasCustomPrint<ConcreteOp>; }
  /// A class whose custom form cannot write every state it verifies declares
  /// `bool canPrintCustomForm()`, false for such a state.
  bool canPrintCustomForm(Operation *op) final {
    if constexpr (requires(ConcreteOp o) { { o.canPrintCustomForm() } -> std::same_as<bool>; })
      return cast<ConcreteOp>(op).canPrintCustomForm();
    else return (void)op, true;
  }
  void getAsmResultNames(Operation *op, function_ref<void(Value, StringRef)> setName) final {
    if constexpr (requires(ConcreteOp o) { o.getAsmResultNames(setName); }) cast<ConcreteOp>(op).getAsmResultNames(setName);
    else (void)op, (void)setName;
  }
  LogicalResult verifyInvariants(Operation *op) final { return ConcreteOp::verifyOpInvariants(op); }
  LogicalResult verifyRegionInvariants(Operation *op) final { return ConcreteOp::verifyOpRegionInvariants(op); }
  LogicalResult verifySymbolUses(Operation *op, SymbolTableCollection &symbolTable) final {
    if constexpr (requires(ConcreteOp o) { { o.verifySymbolUses(symbolTable) } -> std::same_as<LogicalResult>; })
      return cast<ConcreteOp>(op).verifySymbolUses(symbolTable);
    else return (void)op, (void)symbolTable, success();
  }
  bool hasSymbolUses() final {
    return requires(ConcreteOp o, SymbolTableCollection &table) { o.verifySymbolUses(table); };
  }

  std::optional<Attribute> getInherentAttr(Operation *op, StringRef attrName) final {
    if constexpr (!kEmpty && requires { ConcreteOp::getInherentAttr(op->getContext(), std::declval<const Properties &>(), attrName); })
      return ConcreteOp::getInherentAttr(op->getContext(), props(op->getPropertiesStorage()), attrName);
    else return (void)op, (void)attrName, std::nullopt;
  }
  void setInherentAttr(Operation *op, StringAttr attrName, Attribute value) final {
    if constexpr (!kEmpty && requires { ConcreteOp::setInherentAttr(std::declval<Properties &>(), attrName.getValue(), value); })
      ConcreteOp::setInherentAttr(props(op->getPropertiesStorage()), attrName.getValue(), value);
    else (void)op, (void)attrName, (void)value;
  }
  void populateInherentAttrs(Operation *op, NamedAttrList &attrs, function_ref<bool(StringRef)> wanted) final {
    if constexpr (!kEmpty && requires { Properties::schema(); }) {
      // The schema's hooks take the names registered with the class instead of looking each up.
      opgen::populateInherentAttrs(getAttributeNames(), op, props(op->getPropertiesStorage()), attrs, wanted);
    } else if constexpr (!kEmpty && requires { ConcreteOp::populateInherentAttrs(op->getContext(), std::declval<const Properties &>(), attrs); }) {
      if (!wanted) return ConcreteOp::populateInherentAttrs(op->getContext(), props(op->getPropertiesStorage()), attrs);
      NamedAttrList all;
      ConcreteOp::populateInherentAttrs(op->getContext(), props(op->getPropertiesStorage()), all);
      for (const NamedAttribute &attr : all)
        if (wanted(attr.getName().getValue())) attrs.append(attr);
    } else {
      (void)op, (void)attrs, (void)wanted;
    }
  }
  LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attributes,
                                    function_ref<InFlightDiagnostic()> emitError) final {
    if constexpr (requires { ConcreteOp::verifyInherentAttrs(opName, attributes, emitError); })
      return ConcreteOp::verifyInherentAttrs(opName, attributes, emitError);
    else return (void)opName, (void)attributes, (void)emitError, success();
  }

  int getOpPropertyByteSize() final {
    if constexpr (kEmpty) return 0;
    else return int(sizeof(Properties));
  }
  void initProperties(OperationName opName, OpaqueProperties storage, OpaqueProperties init) final {
    if constexpr (!kEmpty) {
      if (init) new (storage.get()) Properties(props(init));
      else new (storage.get()) Properties();
      populateDefaultProperties(opName, storage);
    } else {
      (void)opName, (void)storage, (void)init;
    }
  }
  void deleteProperties(OpaqueProperties storage) final {
    if constexpr (!kEmpty) props(storage).~Properties();
    else (void)storage;
  }
  void populateDefaultProperties(OperationName opName, OpaqueProperties storage) final {
    if constexpr (!kEmpty && requires { ConcreteOp::populateDefaultProperties(opName, std::declval<Properties &>()); })
      ConcreteOp::populateDefaultProperties(opName, props(storage));
    else (void)opName, (void)storage;
  }
  LogicalResult setPropertiesFromAttr(OperationName opName, OpaqueProperties storage, Attribute attr,
                                      function_ref<InFlightDiagnostic()> emitError) final {
    (void)opName;
    if constexpr (kEmpty) {
      (void)storage, (void)attr;
      if (emitError) emitError() << "this operation has empty properties";
      return failure();
    } else if constexpr (requires { Properties::schema(); }) {
      return opgen::setPropertiesFromAttr(getAttributeNames(), props(storage), attr, emitError);
    } else if constexpr (requires { ConcreteOp::setPropertiesFromAttr(std::declval<Properties &>(), attr, emitError); }) {
      return ConcreteOp::setPropertiesFromAttr(props(storage), attr, emitError);
    } else {
      (void)storage, (void)attr, (void)emitError;
      return failure();
    }
  }
  Attribute getPropertiesAsAttr(Operation *op) final {
    if constexpr (!kEmpty && requires { Properties::schema(); })
      return opgen::getPropertiesAsAttr(getAttributeNames(), op, props(op->getPropertiesStorage()));
    else if constexpr (!kEmpty && requires { ConcreteOp::getPropertiesAsAttr(op->getContext(), std::declval<const Properties &>()); })
      return ConcreteOp::getPropertiesAsAttr(op->getContext(), props(op->getPropertiesStorage()));
    else return (void)op, Attribute();
  }
  void copyProperties(OpaqueProperties dest, OpaqueProperties source) final {
    if constexpr (!kEmpty) props(dest) = props(source);
    else (void)dest, (void)source;
  }
  bool compareProperties(OpaqueProperties a, OpaqueProperties b) final {
    if constexpr (kEmpty) return (void)a, (void)b, true;
    else if constexpr (std::equality_comparable<Properties>) return props(a) == props(b);
    else if constexpr (requires { ConcreteOp::computePropertiesHash(std::declval<const Properties &>()); })
      return ConcreteOp::computePropertiesHash(props(a)) == ConcreteOp::computePropertiesHash(props(b));
    else return a.get() == b.get();
  }
  hash_code hashProperties(OpaqueProperties storage) final {
    if constexpr (!kEmpty && requires { ConcreteOp::computePropertiesHash(std::declval<const Properties &>()); })
      return ConcreteOp::computePropertiesHash(props(storage));
    else return (void)storage, hash_combine();
  }
};

template <typename ConcreteOp> void RegisteredOperationName::insert(Dialect &dialect) {
  ArrayRef<StringRef> attrNames;
  if constexpr (requires { ConcreteOp::getAttributeNames(); }) attrNames = ConcreteOp::getAttributeNames();
  insert(std::make_unique<Model<ConcreteOp>>(&dialect), attrNames);
}

//===----------------------------------------------------------------------===//
// Free helpers used by generated code
//===----------------------------------------------------------------------===//

/// Fills the fixed-size `storage` from a `DenseI32ArrayAttr` of exactly as many elements.
/// Reports through `emitError` (when given) and fails, leaving `storage` unchanged, on another
/// kind of attribute or on an array of any other length, shorter or longer.
LogicalResult convertFromAttribute(MutableArrayRef<int32_t> storage, Attribute attr,
                                   function_ref<InFlightDiagnostic()> emitError);
/// The element type of a shaped value's type, or the type itself.
Type getElementTypeOrSelf(Value value);
/// `dynamicSizes` must hold one value per dynamic dimension of `type`; reports on `op`.
LogicalResult verifyDynamicDimensionCount(Operation *op, ShapedType type, ValueRange dynamicSizes);

} // namespace zuvo

#endif // ZUVO_IR_OPDEFINITION_H
