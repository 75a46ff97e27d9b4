#ifndef WRAX_SUPPORT_HEAPPAGERELEASER_H
#define WRAX_SUPPORT_HEAPPAGERELEASER_H

#include <condition_variable>
#include <mutex>
#include <thread>

namespace wrax {

/// Runs releaseFreeHeapPages on a thread of its own, so that the caller goes on with its work
/// while the heaps are walked (a walk of every thread's heap, with a system call for each free
/// run of pages, takes about a millisecond after a pool has built a few MiB of IR). The C
/// library's allocator locks each heap while it walks it, so the caller and the pool may
/// allocate and free meanwhile: what they take back before the walk reaches it simply stays.
/// The thread starts with the first request and ends with the releaser, once the release under
/// way, if any, is over.
class HeapPageReleaser {
public:
  HeapPageReleaser() = default;
  HeapPageReleaser(const HeapPageReleaser &) = delete;
  HeapPageReleaser &operator=(const HeapPageReleaser &) = delete;
  ~HeapPageReleaser();

  /// Starts a release of the free heap pages, once the one asked for before it is over.
  void request();
  /// Returns once every release asked for is over.
  void wait();

private:
  void run();

  std::mutex mutex;
  std::condition_variable changed;
  bool pending = false, stopping = false;
  std::thread thread;
};

} // namespace wrax

#endif
