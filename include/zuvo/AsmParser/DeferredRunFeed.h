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
  /// stays where it is until every reader is done.
  void publish(DeferredOps *run) {
    {
      std::lock_guard lock(mutex);
      runs.push_back(run);
    }
    available.notify_one();
  }
  /// No run follows: the readers waiting for one return.
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    available.notify_all();
  }
  /// The next run handed over, waited for while the feed is open; null once it is closed and
  /// every run it had is taken.
  DeferredOps *take() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return next < runs.size() || closed; });
    return next < runs.size() ? runs[next++] : nullptr;
  }

private:
  std::mutex mutex;
  std::condition_variable available;
  std::vector<DeferredOps *> runs;
  size_t next = 0;
  bool closed = false;
};

} // namespace zuvo

#endif // ZUVO_ASMPARSER_DEFERREDRUNFEED_H
