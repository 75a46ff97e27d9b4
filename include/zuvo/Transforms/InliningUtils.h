#ifndef ZUVO_TRANSFORMS_INLININGUTILS_H
#define ZUVO_TRANSFORMS_INLININGUTILS_H

// The dialect interface through which an inliner asks a dialect whether, and how, its
// operations may be inlined. Every answer has a conservative default: nothing is legal to
// inline unless the dialect says so, and inlined code is left as it is.

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/DialectInterface.h"
#include "zuvo/IR/IRMapping.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"

namespace zuvo {

class DialectInlinerInterface : public DialectInterface::Base<DialectInlinerInterface> {
public:
  explicit DialectInlinerInterface(Dialect *dialect) : Base(dialect) {}
  ~DialectInlinerInterface() override = default;

  //===--------------------------------------------------------------------===//
  // Legality
  //===--------------------------------------------------------------------===//

  /// May `call` be replaced by the body of `callable`? `wouldBeCloned` says whether the body is
  /// copied (the callable stays) or moved.
  virtual bool isLegalToInline(Operation *call, Operation *callable, bool wouldBeCloned) const {
    (void)call, (void)callable, (void)wouldBeCloned;
    return false;
  }
  /// May the whole region `source` be inlined into `destination`?
  virtual bool isLegalToInline(Region *destination, Region *source, bool wouldBeCloned, IRMapping &valueMapping) const {
    (void)destination, (void)source, (void)wouldBeCloned, (void)valueMapping;
    return false;
  }
  /// May the operation `op` be inlined into `destination`?
  virtual bool isLegalToInline(Operation *op, Region *destination, bool wouldBeCloned, IRMapping &valueMapping) const {
    (void)op, (void)destination, (void)wouldBeCloned, (void)valueMapping;
    return false;
  }
  /// Should the regions of `op` be checked operation by operation (or is `op` legal as a whole)?
  virtual bool shouldAnalyzeRecursively(Operation *op) const {
    (void)op;
    return true;
  }

  //===--------------------------------------------------------------------===//
  // Transformation hooks
  //===--------------------------------------------------------------------===//

  /// Handles a terminator of the inlined region when control continues in `newDest` (the
  /// terminator is to be replaced by a branch there).
  virtual void handleTerminator(Operation *op, Block *newDest) const { (void)op, (void)newDest; }
  /// Handles the terminator of a single inlined block whose operands replace `valuesToReplace`.
  virtual void handleTerminator(Operation *op, ValueRange valuesToReplace) const { (void)op, (void)valuesToReplace; }
  /// Builds an operation converting `input` to `resultType` when a call's argument or result
  /// types differ from the callable's; null when the dialect cannot.
  virtual Operation *materializeCallConversion(OpBuilder &builder, Value input, Type resultType,
                                               Location conversionLoc) const {
    (void)builder, (void)input, (void)resultType, (void)conversionLoc;
    return nullptr;
  }
  /// The value that stands for `argument` of the callable inside the inlined code.
  virtual Value handleArgument(OpBuilder &builder, Operation *call, Operation *callable, Value argument,
                               DictionaryAttr argumentAttrs) const {
    (void)builder, (void)call, (void)callable, (void)argumentAttrs;
    return argument;
  }
  /// The value that replaces `result` of the call.
  virtual Value handleResult(OpBuilder &builder, Operation *call, Operation *callable, Value result,
                             DictionaryAttr resultAttrs) const {
    (void)builder, (void)call, (void)callable, (void)resultAttrs;
    return result;
  }
  /// Adjusts blocks just inlined (for any reason; called before the call-specific hook).
  virtual void processInlinedBlocks(iterator_range<Region::iterator> inlinedBlocks) const { (void)inlinedBlocks; }
  /// Adjusts the blocks inlined for `call`.
  virtual void processInlinedCallBlocks(Operation *call, iterator_range<Region::iterator> inlinedBlocks) const {
    (void)call, (void)inlinedBlocks;
  }
  /// May a single inlined block be merged into the block of the call?
  virtual bool allowSingleBlockOptimization(iterator_range<Region::iterator> inlinedBlocks) const {
    (void)inlinedBlocks;
    return true;
  }
};

} // namespace zuvo

#endif // ZUVO_TRANSFORMS_INLININGUTILS_H
