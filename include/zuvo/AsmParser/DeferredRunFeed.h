#ifndef ZUVO_ASMPARSER_DEFERREDRUNFEED_H
#define ZUVO_ASMPARSER_DEFERREDRUNFEED_H

// Hands the runs of operations and the function bodies that the parse of the top level sets
// aside (see DeferredOps, DeferredBody) to the threads that read them while that parse goes on,
// each once the top level no longer changes it.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zuvo {

struct DeferredBody;
struct DeferredOps;

/// One piece handed over: a run of operations or a function body; neither once the feed is done.
struct SetAsidePiece {
  DeferredOps *run = nullptr;
  const DeferredBody *body = nullptr;
  explicit operator bool() const { return run || body; }
};

class DeferredRunFeed {
public:
  /// Hands over `piece`, which the parse of the top level leaves as it is from now on; it stays
  /// where it is until every reader is done. Only the parse of the top level calls this. It
  /// never waits for a reader: while one holds the feed, the piece is handed over with the next
  /// one, so that a reader the system set aside does not hold up the top level.
  void publish(SetAsidePiece piece) {
    pending.push_back(piece);
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) handOverPending(lock);
  }
  /// No run follows: the readers waiting for one return.
  void close() {
    std::unique_lock lock(mutex);
    closed = true;
    handOverPending(lock);
  }
  /// The next piece handed over, waited for while the feed is open; none once it is closed and
  /// every piece it had is taken.
  SetAsidePiece take() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return next < pieces.size() || closed; });
    return next < pieces.size() ? pieces[next++] : SetAsidePiece();
  }

private:
  /// Moves the pieces not yet handed over to the readers, and wakes as many as may take one.
  void handOverPending(std::unique_lock<std::mutex> &lock) {
    size_t count = pending.size();
    pieces.insert(pieces.end(), pending.begin(), pending.end());
    pending.clear();
    lock.unlock();
    if (closed || count > 1) available.notify_all();
    else if (count == 1) available.notify_one();
  }

  std::mutex mutex;
  std::condition_variable available;
  /// What the readers take, from `next` on.
  std::vector<SetAsidePiece> pieces;
  size_t next = 0;
  bool closed = false;
  /// Pieces published while a reader held the feed; only the publishing thread touches them.
  std::vector<SetAsidePiece> pending;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_DEFERREDRUNFEED_H
