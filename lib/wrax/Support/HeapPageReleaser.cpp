/*
 * Runs releaseFreeHeapPages on a background thread that the first request starts. request, wait
 * and the destructor block until pending is clear, so one release ends before the next is
 * accepted.
 */
#include "wrax/Support/HeapPageReleaser.h"

#include "wrax/Support/HeapGrowth.h"

namespace wrax {

HeapPageReleaser::~HeapPageReleaser() {
  if (!thread.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !pending; });
    stopping = true;
  }
  changed.notify_all();
  thread.join();
}

void HeapPageReleaser::request() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !pending; });
    pending = true;
    if (!thread.joinable()) thread = std::thread([this] { run(); });
  }
  changed.notify_all();
}

void HeapPageReleaser::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return !pending; });
}

void HeapPageReleaser::run() {
  std::unique_lock<std::mutex> lock(mutex);
  while (true) {
    changed.wait(lock, [&] { return pending || stopping; });
    if (!pending) return;
    lock.unlock();
    releaseFreeHeapPages();
    lock.lock();
    // Cleared only after the release has returned, so that a caller coming back from wait knows
    // the work is done.
    pending = false;
    changed.notify_all();
  }
}

} // namespace wrax
