#ifndef ZUVO_IR_PATTERNMATCH_H
#define ZUVO_IR_PATTERNMATCH_H

// Rewrite patterns and the rewriters they change IR through.
//
// A `RewritePattern` matches an operation (of one name, of any name, or implementing an
// interface or trait) and rewrites it. Patterns change IR only through the `PatternRewriter`
// they are given, so that a driver hears of every insertion, modification, replacement and
// erasure through its `RewriterBase::Listener` and can keep its worklist right.

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/Support/TypeID.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuvo {

class PatternRewriter;
class RewritePatternSet;

//===----------------------------------------------------------------------===//
// PatternBenefit
//===----------------------------------------------------------------------===//

/// How much a pattern is worth when it applies: drivers try patterns of higher benefit first.
/// A default-constructed benefit is "impossible to match": such patterns are never tried.
class PatternBenefit {
  static constexpr unsigned short kImpossibleToMatch = 0xFFFF;

public:
  PatternBenefit() = default;
  /// Benefits from 0 to 65534; larger values are clamped to 65534.
  PatternBenefit(unsigned benefit)
      : representation(benefit < kImpossibleToMatch ? static_cast<unsigned short>(benefit)
                                                    : static_cast<unsigned short>(kImpossibleToMatch - 1)) {}

  static PatternBenefit impossibleToMatch() { return PatternBenefit(); }
  bool isImpossibleToMatch() const { return representation == kImpossibleToMatch; }
  /// The benefit of a pattern that can match; 0 for an impossible one.
  unsigned short getBenefit() const { return isImpossibleToMatch() ? 0 : representation; }

  friend bool operator==(PatternBenefit a, PatternBenefit b) { return a.representation == b.representation; }
  /// Impossible-to-match sorts below every real benefit.
  friend bool operator<(PatternBenefit a, PatternBenefit b) {
    if (a.isImpossibleToMatch() || b.isImpossibleToMatch()) return a.isImpossibleToMatch() && !b.isImpossibleToMatch();
    return a.representation < b.representation;
  }
  friend bool operator>(PatternBenefit a, PatternBenefit b) { return b < a; }
  friend bool operator<=(PatternBenefit a, PatternBenefit b) { return !(b < a); }
  friend bool operator>=(PatternBenefit a, PatternBenefit b) { return !(a < b); }

private:
  unsigned short representation = kImpossibleToMatch;
};

namespace detail {
/// The unqualified name of class `T` ("FoldLaunchArguments" for `zuvo::gpu::FoldLaunchArguments`),
/// taken from the compiler's spelling of the function signature.
template <typename T> constexpr std::string_view getTypeSpelling() {
#if defined(__clang__) || defined(__GNUC__)
  return __PRETTY_FUNCTION__;
#else
  return {};
#endif
}
/// Cuts the class name out of a `getTypeSpelling` string.
StringRef extractUnqualifiedTypeName(std::string_view spelling);
template <typename T> StringRef getUnqualifiedTypeName() { return extractUnqualifiedTypeName(getTypeSpelling<T>()); }
} // namespace detail

//===----------------------------------------------------------------------===//
// Pattern
//===----------------------------------------------------------------------===//

/// What every pattern has: the kind of operation it roots at, its benefit, the operations it may
/// create, and a debug name and labels by which drivers can list, enable or disable it.
class Pattern {
public:
  /// Roots a pattern at every operation.
  struct MatchAnyOpTypeTag {};
  /// Roots a pattern at the operations implementing an interface.
  struct MatchInterfaceOpTypeTag {};
  /// Roots a pattern at the operations having a trait.
  struct MatchTraitOpTypeTag {};

  virtual ~Pattern();

  /// The name the pattern roots at; empty for patterns rooted at any operation, an interface or
  /// a trait.
  std::optional<OperationName> getRootKind() const {
    if (rootKind == RootKind::Name) return rootName;
    return std::nullopt;
  }
  /// The interface the pattern roots at, if it roots at one.
  std::optional<TypeID> getRootInterfaceID() const {
    if (rootKind == RootKind::Interface) return rootID;
    return std::nullopt;
  }
  /// The trait the pattern roots at, if it roots at one.
  std::optional<TypeID> getRootTraitID() const {
    if (rootKind == RootKind::Trait) return rootID;
    return std::nullopt;
  }
  /// True for a pattern tried on every operation.
  bool matchesAnyOperation() const { return rootKind == RootKind::Any; }

  PatternBenefit getBenefit() const { return benefit; }
  ZUVOContext *getContext() const { return context; }
  /// The operations a rewrite of this pattern may create (informative).
  ArrayRef<OperationName> getGeneratedOps() const { return generatedOps; }

  /// True when the pattern may apply to what it produced itself and is known to stop.
  bool hasBoundedRewriteRecursion() const { return boundedRecursion; }

  StringRef getDebugName() const { return debugName; }
  void setDebugName(StringRef name) { debugName = std::string(name); }
  ArrayRef<std::string> getDebugLabels() const { return debugLabels; }
  void addDebugLabels(ArrayRef<StringRef> labels);
  void addDebugLabels(StringRef label) { debugLabels.emplace_back(label); }

protected:
  /// A pattern rooted at operations named `rootName`; `generatedNames` are the names of the
  /// operations its rewrites may create.
  Pattern(StringRef rootName, PatternBenefit benefit, ZUVOContext *context, ArrayRef<StringRef> generatedNames = {});
  Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, ZUVOContext *context, ArrayRef<StringRef> generatedNames = {});
  Pattern(MatchInterfaceOpTypeTag, TypeID interfaceID, PatternBenefit benefit, ZUVOContext *context,
          ArrayRef<StringRef> generatedNames = {});
  Pattern(MatchTraitOpTypeTag, TypeID traitID, PatternBenefit benefit, ZUVOContext *context,
          ArrayRef<StringRef> generatedNames = {});

  void setHasBoundedRewriteRecursion(bool bounded = true) { boundedRecursion = bounded; }

private:
  enum class RootKind { Name, Any, Interface, Trait };
  Pattern(RootKind kind, std::optional<OperationName> name, TypeID id, PatternBenefit benefit, ZUVOContext *context,
          ArrayRef<StringRef> generatedNames);

  RootKind rootKind;
  std::optional<OperationName> rootName;
  TypeID rootID;
  PatternBenefit benefit;
  ZUVOContext *context;
  bool boundedRecursion = false;
  SmallVector<OperationName, 2> generatedOps;
  std::string debugName;
  SmallVector<std::string, 1> debugLabels;
};

//===----------------------------------------------------------------------===//
// RewritePattern
//===----------------------------------------------------------------------===//

/// A pattern that matches an operation and rewrites it in one step. `matchAndRewrite` returns
/// success only when it changed the IR, and changes nothing when it fails.
class RewritePattern : public Pattern {
public:
  ~RewritePattern() override;

  /// Tries the pattern on `op`; every change goes through `rewriter`.
  virtual LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const = 0;

  /// Constructs a `T` from `args`, runs its `initialize()` when it has one, and names it after
  /// its class when it did not name itself.
  template <typename T, typename... Args> static std::unique_ptr<T> create(Args &&...args) {
    std::unique_ptr<T> pattern = std::make_unique<T>(std::forward<Args>(args)...);
    if constexpr (requires(T &p) { p.initialize(); }) pattern->initialize();
    if (pattern->getDebugName().empty()) pattern->setDebugName(detail::getUnqualifiedTypeName<T>());
    return pattern;
  }

protected:
  using Pattern::Pattern;

private:
  /// Keeps the virtual table in one object file.
  virtual void anchor();
};

namespace detail {
/// The base of patterns on one operation class or interface `SourceOp`: the generic
/// `matchAndRewrite` casts the operation and calls the typed one.
template <typename SourceOp> class OpOrInterfaceRewritePatternBase : public RewritePattern {
public:
  using RewritePattern::RewritePattern;

  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const final {
    auto typed = dyn_cast<SourceOp>(op);
    if (!typed) return failure();
    return matchAndRewrite(typed, rewriter);
  }
  virtual LogicalResult matchAndRewrite(SourceOp op, PatternRewriter &rewriter) const = 0;
};
} // namespace detail

/// A pattern on the operations of class `SourceOp`, rooted at its name.
template <typename SourceOp> class OpRewritePattern : public detail::OpOrInterfaceRewritePatternBase<SourceOp> {
public:
  using OpRewritePatternBase = OpRewritePattern;

  OpRewritePattern(ZUVOContext *context, PatternBenefit benefit = 1, ArrayRef<StringRef> generatedNames = {})
      : detail::OpOrInterfaceRewritePatternBase<SourceOp>(SourceOp::getOperationName(), benefit, context,
                                                          generatedNames) {}
};

/// A pattern on the operations implementing interface `SourceOp`.
template <typename SourceOp>
class OpInterfaceRewritePattern : public detail::OpOrInterfaceRewritePatternBase<SourceOp> {
public:
  OpInterfaceRewritePattern(ZUVOContext *context, PatternBenefit benefit = 1)
      : detail::OpOrInterfaceRewritePatternBase<SourceOp>(Pattern::MatchInterfaceOpTypeTag(),
                                                          SourceOp::getInterfaceID(), benefit, context) {}
};

/// A pattern on the operations having trait `TraitType`.
template <template <typename> class TraitType> class OpTraitRewritePattern : public RewritePattern {
public:
  OpTraitRewritePattern(ZUVOContext *context, PatternBenefit benefit = 1)
      : RewritePattern(Pattern::MatchTraitOpTypeTag(), TypeID::get<TraitType>(), benefit, context) {}
};

//===----------------------------------------------------------------------===//
// RewriterBase
//===----------------------------------------------------------------------===//

/// A builder that also changes existing IR: replaces, erases, moves and modifies operations and
/// blocks, telling its listener about each change.
class RewriterBase : public OpBuilder {
public:
  /// Told about every change made through a rewriter. Drivers derive from it.
  struct Listener : public OpBuilder::Listener {
    Listener() : OpBuilder::Listener(/*rewriteListener=*/true) {}
    /// `block` and everything in it is about to be erased.
    virtual void notifyBlockErased(Block *block) { (void)block; }
    /// `op` was changed in place (operands, attributes, properties, successors or location).
    virtual void notifyOperationModified(Operation *op) { (void)op; }
    /// Every use of `op`'s results is about to be replaced by `replacement` (the operation
    /// itself may stay).
    virtual void notifyOperationReplaced(Operation *op, Operation *replacement) {
      notifyOperationReplaced(op, replacement->getResults());
    }
    virtual void notifyOperationReplaced(Operation *op, ValueRange replacement) { (void)op, (void)replacement; }
    /// `op` is about to be erased; it is still linked and its operands still set. Operations
    /// nested in it are announced before it, users before the values they use.
    virtual void notifyOperationErased(Operation *op) { (void)op; }
    /// A driver is about to try `pattern` on `op`.
    virtual void notifyPatternBegin(const Pattern &pattern, Operation *op) { (void)pattern, (void)op; }
    /// The attempt begun last ended with `status`.
    virtual void notifyPatternEnd(const Pattern &pattern, LogicalResult status) { (void)pattern, (void)status; }
    /// A pattern gave up, for the reason that `reasonCallback` writes into a diagnostic.
    virtual void notifyMatchFailure(Location loc, function_ref<void(Diagnostic &)> reasonCallback) {
      (void)loc, (void)reasonCallback;
    }
  };

  /// A listener that passes every notification on to another one (rewriter listener or plain
  /// builder listener); derived classes override what they watch and call the base.
  struct ForwardingListener : public Listener {
    explicit ForwardingListener(OpBuilder::Listener *next) : next(next) {}
    void notifyOperationInserted(Operation *op, InsertPoint previous) override;
    void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) override;
    void notifyBlockErased(Block *block) override;
    void notifyOperationModified(Operation *op) override;
    void notifyOperationReplaced(Operation *op, Operation *replacement) override;
    void notifyOperationReplaced(Operation *op, ValueRange replacement) override;
    void notifyOperationErased(Operation *op) override;
    void notifyPatternBegin(const Pattern &pattern, Operation *op) override;
    void notifyPatternEnd(const Pattern &pattern, LogicalResult status) override;
    void notifyMatchFailure(Location loc, function_ref<void(Diagnostic &)> reasonCallback) override;

  private:
    Listener *nextRewriteListener() const { return asRewriteListener(next); }
    OpBuilder::Listener *next;
  };

  //===--------------------------------------------------------------------===//
  // Replacing
  //===--------------------------------------------------------------------===//

  /// Replaces every use of `op`'s results by `newValues` (one per result; a null value only for
  /// an unused result) and erases `op`.
  void replaceOp(Operation *op, ValueRange newValues);
  /// The same with the results of `newOp`, which must have as many.
  void replaceOp(Operation *op, Operation *newOp);

  /// Builds an `OpTy` before `op` and replaces `op` by it.
  template <typename OpTy, typename... Args> OpTy replaceOpWithNewOp(Operation *op, Args &&...args) {
    setInsertionPoint(op);
    OpTy newOp = create<OpTy>(op->getLoc(), std::forward<Args>(args)...);
    replaceOp(op, newOp.getOperation());
    return newOp;
  }

  /// Replaces every use of `from` by `to`; each user is announced as modified.
  void replaceAllUsesWith(Value from, Value to);
  void replaceAllUsesWith(ValueRange from, ValueRange to);
  /// Replaces the uses of a block's arguments and of the block itself (successor slots).
  void replaceAllUsesWith(Block *from, Block *to);
  /// Announces the replacement of `from`'s results and replaces their uses; `from` stays.
  void replaceAllOpUsesWith(Operation *from, ValueRange to);
  void replaceAllOpUsesWith(Operation *from, Operation *to);
  /// Replaces the uses of `from` for which `shouldReplace` holds; `allUsesReplaced`, when given,
  /// tells whether every use was replaced.
  void replaceUsesWithIf(Value from, Value to, function_ref<bool(OpOperand &)> shouldReplace,
                         bool *allUsesReplaced = nullptr);
  void replaceUsesWithIf(ValueRange from, ValueRange to, function_ref<bool(OpOperand &)> shouldReplace,
                         bool *allUsesReplaced = nullptr);
  /// Replaces the uses of `from` except those in `exceptedUser`.
  void replaceAllUsesExcept(Value from, Value to, Operation *exceptedUser);
  /// Replaces the uses of `op`'s results for which `shouldReplace` holds; announces the
  /// replacement first.
  void replaceOpUsesWithIf(Operation *from, ValueRange to, function_ref<bool(OpOperand &)> shouldReplace,
                           bool *allUsesReplaced = nullptr);
  /// Replaces the uses of `op`'s results that sit (at any depth) in `block`.
  void replaceOpUsesWithinBlock(Operation *op, ValueRange newValues, Block *block, bool *allUsesReplaced = nullptr);

  //===--------------------------------------------------------------------===//
  // Erasing
  //===--------------------------------------------------------------------===//

  /// Erases `op` and everything nested in it. Its results must be unused. Each nested operation
  /// and block is announced and destroyed one at a time, users before the values they use, so
  /// that a listener always sees consistent IR.
  void eraseOp(Operation *op);
  /// Erases `block` (which must have no predecessors) and everything in it.
  void eraseBlock(Block *block);

  //===--------------------------------------------------------------------===//
  // Moving and restructuring
  //===--------------------------------------------------------------------===//

  /// Moves the operations of `source` before `before` in `dest`, replacing the uses of the
  /// arguments of `source` by `argValues` (one per argument), and erases `source`, which must
  /// have no predecessors.
  void inlineBlockBefore(Block *source, Block *dest, Block::iterator before, ValueRange argValues = {});
  void inlineBlockBefore(Block *source, Operation *op, ValueRange argValues = {});
  /// Appends the operations of `source` to `dest` (see `inlineBlockBefore`).
  void mergeBlocks(Block *source, Block *dest, ValueRange argValues = {});
  /// Splits `block` before `before`: the operations from there on move to a new block placed
  /// after it, which is returned.
  Block *splitBlock(Block *block, Block::iterator before);
  /// Moves every block of `region` before `before` in `parent`.
  void inlineRegionBefore(Region &region, Region &parent, Region::iterator before);
  void inlineRegionBefore(Region &region, Block *before);
  /// Copies the blocks of `region` before `before` in `parent`, mapping through `mapping`.
  void cloneRegionBefore(Region &region, Region &parent, Region::iterator before, IRMapping &mapping);
  void cloneRegionBefore(Region &region, Region &parent, Region::iterator before);

  void moveOpBefore(Operation *op, Operation *existingOp);
  void moveOpBefore(Operation *op, Block *block, Block::iterator iterator);
  void moveOpAfter(Operation *op, Operation *existingOp);
  void moveBlockBefore(Block *block, Block *anotherBlock);
  void moveBlockBefore(Block *block, Region *region, Region::iterator iterator);

  //===--------------------------------------------------------------------===//
  // In-place modification
  //===--------------------------------------------------------------------===//

  /// Starts changing `op` in place; must be followed by `finalizeOpModification` or
  /// `cancelOpModification`.
  virtual void startOpModification(Operation *op) { (void)op; }
  /// Ends an in-place change of `op` and announces it.
  virtual void finalizeOpModification(Operation *op);
  /// Ends an in-place change of `op` that undid itself; nothing is announced.
  virtual void cancelOpModification(Operation *op) { (void)op; }
  /// Runs `callable`, which changes `root` in place, between the start and the finalize.
  template <typename CallableT> void modifyOpInPlace(Operation *root, CallableT &&callable) {
    startOpModification(root);
    std::forward<CallableT>(callable)();
    finalizeOpModification(root);
  }

  //===--------------------------------------------------------------------===//
  // Match failures
  //===--------------------------------------------------------------------===//

  /// Tells the listener why a pattern did not apply and returns failure, so that a pattern can
  /// `return rewriter.notifyMatchFailure(op, "reason");`.
  LogicalResult notifyMatchFailure(Location loc, StringRef message);
  LogicalResult notifyMatchFailure(Operation *op, StringRef message) { return notifyMatchFailure(op->getLoc(), message); }
  /// The same with a callback that writes the reason; it runs only when someone listens.
  template <typename CallbackT>
    requires std::is_invocable_v<CallbackT &, Diagnostic &>
  LogicalResult notifyMatchFailure(Location loc, CallbackT &&reasonCallback) {
    if (Listener *rewriteListener = getRewriteListener()) rewriteListener->notifyMatchFailure(loc, reasonCallback);
    return failure();
  }
  template <typename CallbackT>
    requires std::is_invocable_v<CallbackT &, Diagnostic &>
  LogicalResult notifyMatchFailure(Operation *op, CallbackT &&reasonCallback) {
    return notifyMatchFailure(op->getLoc(), std::forward<CallbackT>(reasonCallback));
  }

  /// The listener as a rewrite listener; null when there is none or it only hears insertions.
  Listener *getRewriteListener() const { return asRewriteListener(getListener()); }
  /// `listener` as a rewrite listener; null when it is null or only hears insertions.
  static Listener *asRewriteListener(OpBuilder::Listener *listener) {
    return listener && listener->isRewriteListener() ? static_cast<Listener *>(listener) : nullptr;
  }

protected:
  explicit RewriterBase(ZUVOContext *context, OpBuilder::Listener *listener = nullptr) : OpBuilder(context, listener) {}
  explicit RewriterBase(const OpBuilder &builder) : OpBuilder(builder) {}
  explicit RewriterBase(Operation *op, OpBuilder::Listener *listener = nullptr) : OpBuilder(op, listener) {}
  virtual ~RewriterBase();

private:
  /// Announces and destroys `op` after everything nested in it.
  void eraseTree(Operation *op, Listener *rewriteListener);
  void eraseBlockContents(Block *block, Listener *rewriteListener);
};

/// The rewriter patterns receive. Drivers derive from it; tests and one-off clients can use it
/// (or `IRRewriter`) directly to call a pattern.
class PatternRewriter : public RewriterBase {
public:
  explicit PatternRewriter(ZUVOContext *context, OpBuilder::Listener *listener = nullptr)
      : RewriterBase(context, listener) {}
  explicit PatternRewriter(const OpBuilder &builder) : RewriterBase(builder) {}
  ~PatternRewriter() override;

  /// True when the driver can undo a rewrite that failed halfway; the greedy driver cannot.
  virtual bool canRecoverFromRewriteFailure() const { return false; }
};

/// A rewriter for code outside patterns (passes, utilities, tests). Being a `PatternRewriter`,
/// it can also be handed to a pattern directly.
class IRRewriter : public PatternRewriter {
public:
  explicit IRRewriter(ZUVOContext *context, OpBuilder::Listener *listener = nullptr)
      : PatternRewriter(context, listener) {}
  explicit IRRewriter(const OpBuilder &builder) : PatternRewriter(builder) {}
  /// A rewriter inserting before `op`.
  explicit IRRewriter(Operation *op, OpBuilder::Listener *listener = nullptr) : PatternRewriter(op->getContext(), listener) {
    setInsertionPoint(op);
  }
  ~IRRewriter() override;
};

//===----------------------------------------------------------------------===//
// RewritePatternSet
//===----------------------------------------------------------------------===//

/// A list of patterns, kept in the order they were added. Freeze it (FrozenRewritePatternSet)
/// to apply it.
class RewritePatternSet {
public:
  using PatternList = std::vector<std::unique_ptr<RewritePattern>>;

  explicit RewritePatternSet(ZUVOContext *context) : context(context) {}
  RewritePatternSet(ZUVOContext *context, std::unique_ptr<RewritePattern> pattern) : context(context) {
    add(std::move(pattern));
  }
  RewritePatternSet(RewritePatternSet &&) = default;
  RewritePatternSet &operator=(RewritePatternSet &&) = default;
  RewritePatternSet(const RewritePatternSet &) = delete;
  RewritePatternSet &operator=(const RewritePatternSet &) = delete;

  ZUVOContext *getContext() const { return context; }
  PatternList &getNativePatterns() { return patterns; }
  const PatternList &getNativePatterns() const { return patterns; }
  size_t size() const { return patterns.size(); }
  bool empty() const { return patterns.empty(); }
  void clear() { patterns.clear(); }

  /// Adds one pattern of each class `Ts`, in order, each constructed from `args` (typically the
  /// context): `patterns.add<FoldFoo, SimplifyBar>(context)`.
  template <typename... Ts, typename ConstructorArg, typename... ConstructorArgs>
    requires(sizeof...(Ts) > 0 && (std::derived_from<Ts, RewritePattern> && ...))
  RewritePatternSet &add(ConstructorArg &&arg, ConstructorArgs &&...args) {
    (addPattern<Ts>({}, arg, args...), ...);
    return *this;
  }
  /// The same, with `debugLabels` attached to each pattern.
  template <typename... Ts, typename ConstructorArg, typename... ConstructorArgs>
    requires(sizeof...(Ts) > 0 && (std::derived_from<Ts, RewritePattern> && ...))
  RewritePatternSet &addWithLabel(ArrayRef<StringRef> debugLabels, ConstructorArg &&arg, ConstructorArgs &&...args) {
    (addPattern<Ts>(debugLabels, arg, args...), ...);
    return *this;
  }

  /// Adds a pattern made elsewhere.
  RewritePatternSet &add(std::unique_ptr<RewritePattern> pattern) {
    if (pattern) patterns.push_back(std::move(pattern));
    return *this;
  }
  template <typename T>
    requires(std::derived_from<T, RewritePattern> && !std::is_same_v<T, RewritePattern>)
  RewritePatternSet &add(std::unique_ptr<T> pattern) {
    return add(std::unique_ptr<RewritePattern>(std::move(pattern)));
  }

  /// Adds a function pattern on the operations of class `OpType`: rooted at its name, with
  /// `benefit`, no debug name and no labels.
  template <typename OpType>
  RewritePatternSet &add(LogicalResult (*implFn)(OpType, PatternRewriter &), PatternBenefit benefit = 1,
                         ArrayRef<StringRef> generatedNames = {}) {
    return addFunctionPattern<OpType>(implFn, benefit, generatedNames);
  }
  /// The same with any callable (a lambda with captures, a function object).
  template <typename OpType, typename Fn>
    requires(!std::is_convertible_v<Fn, LogicalResult (*)(OpType, PatternRewriter &)> &&
             std::is_invocable_r_v<LogicalResult, Fn &, OpType, PatternRewriter &>)
  RewritePatternSet &add(Fn &&implFn, PatternBenefit benefit = 1, ArrayRef<StringRef> generatedNames = {}) {
    return addFunctionPattern<OpType>(std::forward<Fn>(implFn), benefit, generatedNames);
  }

private:
  template <typename T, typename... Args> void addPattern(ArrayRef<StringRef> debugLabels, Args &&...args) {
    std::unique_ptr<T> pattern = RewritePattern::create<T>(std::forward<Args>(args)...);
    pattern->addDebugLabels(debugLabels);
    patterns.push_back(std::move(pattern));
  }

  template <typename OpType, typename Fn>
  RewritePatternSet &addFunctionPattern(Fn &&implFn, PatternBenefit benefit, ArrayRef<StringRef> generatedNames) {
    using FnT = std::decay_t<Fn>;
    struct FunctionPattern final : public OpRewritePattern<OpType> {
      FunctionPattern(FnT fn, ZUVOContext *context, PatternBenefit benefit, ArrayRef<StringRef> generatedNames)
          : OpRewritePattern<OpType>(context, benefit, generatedNames), fn(std::move(fn)) {}
      LogicalResult matchAndRewrite(OpType op, PatternRewriter &rewriter) const override { return fn(op, rewriter); }
      mutable FnT fn;
    };
    patterns.push_back(std::make_unique<FunctionPattern>(FnT(std::forward<Fn>(implFn)), context, benefit, generatedNames));
    return *this;
  }

  ZUVOContext *context;
  PatternList patterns;
};

} // namespace zuvo

#endif // ZUVO_IR_PATTERNMATCH_H
