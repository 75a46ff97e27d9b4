#ifndef ZUVO_IR_BUILDERS_H
#define ZUVO_IR_BUILDERS_H

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Region.h"

#include <optional>

namespace zuvo {

class AffineMap;
class IRMapping;

/// Shorthands for the builtin types, attributes and locations of a context.
class Builder {
public:
  explicit Builder(ZUVOContext *context) : context(context) {}
  explicit Builder(Operation *op) : Builder(op->getContext()) {}

  ZUVOContext *getContext() const { return context; }

  // Locations.
  Location getUnknownLoc();
  Location getFileLineColLoc(StringAttr filename, unsigned line, unsigned column);
  Location getFileLineColLoc(StringRef filename, unsigned line, unsigned column);
  Location getFusedLoc(ArrayRef<Location> locs, Attribute metadata = Attribute());

  // Types.
  IntegerType getI1Type();
  IntegerType getI8Type();
  IntegerType getI16Type();
  IntegerType getI32Type();
  IntegerType getI64Type();
  IntegerType getIntegerType(unsigned width);
  IntegerType getIntegerType(unsigned width, bool isSigned);
  IndexType getIndexType();
  FloatType getF16Type();
  FloatType getBF16Type();
  FloatType getF32Type();
  FloatType getF64Type();
  NoneType getNoneType();
  FunctionType getFunctionType(TypeRange inputs, TypeRange results);
  TupleType getTupleType(TypeRange elementTypes);
  template <typename T, typename... Args> T getType(Args &&...args) { return T::get(context, std::forward<Args>(args)...); }

  // Attributes.
  NamedAttribute getNamedAttr(StringRef name, Attribute value);
  UnitAttr getUnitAttr();
  BoolAttr getBoolAttr(bool value);
  IntegerAttr getI8IntegerAttr(int8_t value);
  IntegerAttr getI16IntegerAttr(int16_t value);
  IntegerAttr getI32IntegerAttr(int32_t value);
  IntegerAttr getI64IntegerAttr(int64_t value);
  IntegerAttr getSI32IntegerAttr(int32_t value);
  IntegerAttr getUI32IntegerAttr(uint32_t value);
  IntegerAttr getIndexAttr(int64_t value);
  IntegerAttr getIntegerAttr(Type type, int64_t value);
  IntegerAttr getIntegerAttr(Type type, const APInt &value) { return IntegerAttr::get(type, value); }
  FloatAttr getFloatAttr(Type type, double value);
  FloatAttr getF32FloatAttr(float value);
  FloatAttr getF64FloatAttr(double value);
  StringAttr getStringAttr(StringRef bytes);
  TypeAttr getTypeAttr(Type type);
  ArrayAttr getArrayAttr(ArrayRef<Attribute> values);
  ArrayAttr getI32ArrayAttr(ArrayRef<int32_t> values);
  ArrayAttr getI64ArrayAttr(ArrayRef<int64_t> values);
  ArrayAttr getStrArrayAttr(ArrayRef<StringRef> values);
  ArrayAttr getTypeArrayAttr(TypeRange values);
  DictionaryAttr getDictionaryAttr(ArrayRef<NamedAttribute> values);
  DenseBoolArrayAttr getDenseBoolArrayAttr(ArrayRef<bool> values);
  DenseI8ArrayAttr getDenseI8ArrayAttr(ArrayRef<int8_t> values);
  DenseI16ArrayAttr getDenseI16ArrayAttr(ArrayRef<int16_t> values);
  DenseI32ArrayAttr getDenseI32ArrayAttr(ArrayRef<int32_t> values);
  DenseI64ArrayAttr getDenseI64ArrayAttr(ArrayRef<int64_t> values);
  DenseF32ArrayAttr getDenseF32ArrayAttr(ArrayRef<float> values);
  DenseF64ArrayAttr getDenseF64ArrayAttr(ArrayRef<double> values);
  FlatSymbolRefAttr getSymbolRefAttr(StringRef name);
  SymbolRefAttr getSymbolRefAttr(StringRef root, ArrayRef<FlatSymbolRefAttr> nested);
  AffineMapAttr getAffineMapAttr(AffineMap map);
  /// A zero of `type` (integer, index or float), or null for another type.
  Attribute getZeroAttr(Type type);

protected:
  ZUVOContext *context;
};

/// A builder with an insertion point: operations it creates go there.
class OpBuilder : public Builder {
public:
  /// A place in a block: before `point` (the block's end to append). Unset when `block` is null.
  class InsertPoint {
  public:
    InsertPoint() = default;
    InsertPoint(Block *block, Block::iterator point) : block(block), point(point) {}
    bool isSet() const { return block != nullptr; }
    Block *getBlock() const { return block; }
    Block::iterator getPoint() const { return point; }

  private:
    Block *block = nullptr;
    Block::iterator point;
  };

  /// Told about what a builder inserts (the rewriting machinery tracks changes through it).
  class Listener {
  public:
    Listener() = default;
    virtual ~Listener();
    /// True for a rewrite listener (`RewriterBase::Listener`), which hears every change made
    /// through a rewriter; telling it apart takes no dynamic cast on the rewriting paths.
    bool isRewriteListener() const { return rewriteListener; }
    /// `op` was inserted; `previous` is where it was before (unset for a new operation).
    virtual void notifyOperationInserted(Operation *op, InsertPoint previous) { (void)op, (void)previous; }
    /// `block` was inserted; `previous` is the region it came from (null for a new block).
    virtual void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) {
      (void)block, (void)previous, (void)previousIt;
    }

  protected:
    explicit Listener(bool rewriteListener) : rewriteListener(rewriteListener) {}

  private:
    bool rewriteListener = false;
  };

  explicit OpBuilder(ZUVOContext *context, Listener *listener = nullptr) : Builder(context), listener(listener) {}
  /// A builder at the start of `region`'s first block (unset when the region is empty). Made
  /// from a region or block that no operation holds, it has no context for the shorthands.
  explicit OpBuilder(Region *region, Listener *listener = nullptr);
  explicit OpBuilder(Region &region, Listener *listener = nullptr) : OpBuilder(&region, listener) {}
  /// A builder inserting before `op`.
  explicit OpBuilder(Operation *op, Listener *listener = nullptr);
  OpBuilder(Block *block, Block::iterator point, Listener *listener = nullptr);

  static OpBuilder atBlockBegin(Block *block, Listener *listener = nullptr);
  static OpBuilder atBlockEnd(Block *block, Listener *listener = nullptr);
  static OpBuilder atBlockTerminator(Block *block, Listener *listener = nullptr);

  Listener *getListener() const { return listener; }
  void setListener(Listener *newListener) { listener = newListener; }

  /// Restores the insertion point it saw at construction when it goes out of scope.
  class InsertionGuard {
  public:
    explicit InsertionGuard(OpBuilder &builder) : builder(&builder), saved(builder.saveInsertionPoint()) {}
    ~InsertionGuard() {
      if (builder) builder->restoreInsertionPoint(saved);
    }
    InsertionGuard(const InsertionGuard &) = delete;
    InsertionGuard &operator=(const InsertionGuard &) = delete;
    InsertionGuard(InsertionGuard &&other) noexcept : builder(other.builder), saved(other.saved) { other.builder = nullptr; }

  private:
    OpBuilder *builder;
    InsertPoint saved;
  };

  void clearInsertionPoint() {
    block = nullptr;
    insertPoint = Block::iterator();
  }
  InsertPoint saveInsertionPoint() const { return InsertPoint(block, insertPoint); }
  void restoreInsertionPoint(InsertPoint ip) {
    if (ip.isSet()) setInsertionPoint(ip.getBlock(), ip.getPoint());
    else clearInsertionPoint();
  }
  void setInsertionPoint(Block *newBlock, Block::iterator point) {
    block = newBlock;
    insertPoint = point;
  }
  /// Before `op`.
  void setInsertionPoint(Operation *op);
  void setInsertionPointAfter(Operation *op);
  /// After the definition of `value`: after its defining operation, or at the start of the
  /// block of a block argument.
  void setInsertionPointAfterValue(Value value);
  void setInsertionPointAfter(Value value) { setInsertionPointAfterValue(value); }
  void setInsertionPointToStart(Block *newBlock) { setInsertionPoint(newBlock, newBlock->begin()); }
  void setInsertionPointToEnd(Block *newBlock) { setInsertionPoint(newBlock, newBlock->end()); }

  Block *getInsertionBlock() const { return block; }
  Block::iterator getInsertionPoint() const { return insertPoint; }
  /// The block after which new blocks go by default.
  Block *getBlock() const { return block; }

  /// Creates a block in `parent` before `insertPt` with one argument per type (at the matching
  /// location), and moves the insertion point to its end.
  Block *createBlock(Region *parent, Region::iterator insertPt = {}, TypeRange argTypes = {},
                     ArrayRef<Location> locs = {});
  /// Creates a block before `insertBefore` (in the same region).
  Block *createBlock(Block *insertBefore, TypeRange argTypes = {}, ArrayRef<Location> locs = {});

  /// Inserts `op` at the insertion point (if set) and returns it.
  Operation *insert(Operation *op);
  /// Creates an operation from `state` and inserts it.
  Operation *create(const OperationState &state);
  Operation *create(Location loc, StringAttr opName, ValueRange operands, TypeRange types = {},
                    ArrayRef<NamedAttribute> attributes = {}, ArrayRef<Block *> successors = {},
                    MutableArrayRef<std::unique_ptr<Region>> regions = {});

  /// Builds an `OpT` with `OpT::build(*this, state, args...)`, inserts it, and returns it, or
  /// a null handle when what was created is of another class.
  template <typename OpT, typename... Args> OpT create(Location location, Args &&...args) {
    OperationState state(location, getCheckedOperationName(OpT::getOperationName(), location));
    OpT::build(*this, state, std::forward<Args>(args)...);
    Operation *op = create(state);
    return dyn_cast<OpT>(op);
  }

  /// Clones `op` (mapping through `mapper`) and inserts the copy.
  Operation *clone(Operation &op, IRMapping &mapper);
  Operation *clone(Operation &op);
  /// Clones `op` without its regions and inserts the copy.
  Operation *cloneWithoutRegions(Operation &op, IRMapping &mapper);
  Operation *cloneWithoutRegions(Operation &op);
  template <typename OpT> OpT cloneWithoutRegions(OpT op) { return cast<OpT>(cloneWithoutRegions(*op.getOperation())); }

protected:
  /// The name of an operation class: it must be registered with a loaded dialect.
  OperationName getCheckedOperationName(StringRef opName, Location location);

  Listener *listener = nullptr;

private:
  Block *block = nullptr;
  Block::iterator insertPoint;
};

} // namespace zuvo

#endif // ZUVO_IR_BUILDERS_H
