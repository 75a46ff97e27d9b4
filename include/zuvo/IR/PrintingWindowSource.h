#ifndef ZUVO_IR_PRINTINGWINDOWSOURCE_H
#define ZUVO_IR_PRINTINGWINDOWSOURCE_H

// Printing IR whose top-level bodies are held a window at a time.

#include "zuvo/Support/WRAX.h"

namespace zuvo {

class Operation;

/// What holds the bodies of the operations of a printed operation's blocks that print apart
/// (those with regions that are isolated from above and take no operands, results or
/// successors), for a caller that holds the bodies of only a window of them at once. The
/// printer goes through them in windows of consecutive ones, in order: it asks for the bodies
/// of a window just before it prints it, and gives them back once it has taken the window's
/// texts, before it asks for the next window (a window may be asked for again).
///
/// The printer verifies nothing of what it is given: print with `assumeVerified` (or the
/// generic form) IR that was verified whole.
class PrintingWindowSource {
public:
  /// Makes the bodies of `ops` present. A source that cannot records that for its caller:
  /// what is printed then is not the IR's text.
  virtual void acquire(ArrayRef<Operation *> ops) = 0;
  /// The printer is done with the bodies of `ops`, which the source may release.
  virtual void release(ArrayRef<Operation *> ops) = 0;

protected:
  ~PrintingWindowSource() = default;
};

} // namespace zuvo

#endif // ZUVO_IR_PRINTINGWINDOWSOURCE_H
