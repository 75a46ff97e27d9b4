/*
 * Keeps one process-wide list of passes behind a mutex; the pointers it hands out stay usable
 * after the lock is dropped, since no entry is ever erased.
 */
#include "zuvo/Tools/PassRegistry.h"

#include <deque>
#include <mutex>

namespace zuvo {

namespace {
struct Registry {
  std::mutex mutex;
  /// A deque keeps the entries at stable addresses as it grows.
  std::deque<PassInfo> passes;
};
// The local static is built on first use, so a static initializer in another file can already
// register passes.
Registry &getRegistry() {
  static Registry registry;
  return registry;
}
} // namespace

void registerPass(PassInfo info) {
  Registry &registry = getRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The first registration of a name wins; a later one is dropped without a message.
  for (const PassInfo &existing : registry.passes)
    if (existing.name == info.name) return;
  registry.passes.push_back(std::move(info));
}

const PassInfo *lookupPass(StringRef name) {
  Registry &registry = getRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const PassInfo &info : registry.passes)
    if (StringRef(info.name) == name) return &info;
  return nullptr;
}

std::vector<const PassInfo *> getRegisteredPasses() {
  Registry &registry = getRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<const PassInfo *> result;
  for (const PassInfo &info : registry.passes) result.push_back(&info);
  return result;
}

} // namespace zuvo
