#ifndef ZUVO_ASMPARSER_DEFERREDRUNFEED_H
#define ZUVO_ASMPARSER_DEFERREDRUNFEED_H

// Hands the runs of operations that the parse of the top level sets aside (see DeferredOps) to
// the threads that read them while that parse goes on, each run once the top level no longer
// changes it.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace zuvo {

struct DeferredOps;

class DeferredRunFeed {
public:
  /// Hands over `run`, which the parse of the top level leaves as it is from now on; `run`
  /// stays where it is until every reader is done. Only the parse of the top level calls this.
  /// It never waits for a reader: while one holds the feed, the run is handed over with the
  /// next one, so that a reader the system set aside does not hold up the top level.
  void publish(DeferredOps *run) {
    pending.push_back(run);
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock()) handOverPending(lock);
  }
  /// No run follows: the readers waiting for one return.
  void close() {
    std::unique_lock lock(mutex);
    closed = true;
    handOverPending(lock);
  }
  /// The next run handed over, waited for while the feed is open; null once it is closed and
  /// every run it had is taken.
  DeferredOps *take() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return next < runs.size() || closed; });
    return next < runs.size() ? runs[next++] : nullptr;
  }

private:
  /// Moves the runs not yet handed over to the readers, and wakes as many as may take one.
  void handOverPending(std::unique_lock<std::mutex> &lock) {
    size_t count = pending.size();
    runs.insert(runs.end(), pending.begin(), pending.end());
    pending.clear();
    lock.unlock();
    if (closed || count > 1) available.notify_all();
    else if (count == 1) available.notify_one();
  }

  std::mutex mutex;
  std::condition_variable available;
  /// What the readers take, from `next` on.
  std::vector<DeferredOps *> runs;
  size_t next = 0;
  bool closed = false;
  /// Runs published while a reader held the feed; only the publishing thread touches them.
  std::vector<DeferredOps *> pending;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_DEFERREDRUNFEED_H
