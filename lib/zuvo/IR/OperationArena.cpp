#include "zuvo/IR/OperationArena.h"

#include <algorithm>
#include <new>

namespace zuvo {

namespace {
/// Chunks stay well below the size at which the heap maps memory of its own for a block (fresh
/// pages each time), large enough that taking one is rare next to what fills it, and small
/// enough that the unused end of an arena's last chunk costs little: a parse on the pool ends
/// with one such end per piece of the text.
constexpr size_t kMaxChunkSize = size_t(8) << 10;
constexpr size_t kMinChunkSize = size_t(1) << 10;
/// What an operation is guessed to take before any was carved: about what the operations of
/// straight-line code and of small functions take (one result, two operands, a small properties
/// record), so that a small body fits its first chunk.
constexpr size_t kGuessedOperationSize = 192;
} // namespace

struct OperationArena::Chunk {
  std::atomic<uint32_t> live{kArenaHold};
};

/// The operations start 8 bytes into their chunk, 8-aligned, after its count.
constexpr size_t kChunkHeaderSize = 8;

namespace {
/// Takes `count` from the live count of `chunk`, freeing the chunk when that leaves none.
template <typename Chunk> void dropLive(Chunk *chunk, uint32_t count) {
  if (chunk->live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  chunk->~Chunk();
  ::operator delete(static_cast<void *>(chunk));
}
} // namespace

OperationArena::~OperationArena() { releaseCurrent(); }

void OperationArena::releaseCurrent() {
  if (!current) return;
  // Every carved operation now counts on its own; the hold goes.
  dropLive(current, kArenaHold - carvedInCurrent);
  current = nullptr;
  cursor = end = nullptr;
  carvedInCurrent = 0;
}

void OperationArena::startChunk(size_t size) {
  static_assert(sizeof(Chunk) <= kChunkHeaderSize && alignof(Chunk) <= kChunkHeaderSize);
  releaseCurrent();
  size_t perOperation = numCarved ? (bytesCarved + numCarved - 1) / numCarved : kGuessedOperationSize;
  size_t remaining = expected > numCarved ? expected - numCarved : 0;
  size_t wanted = std::clamp(expected == kUnknownCount ? bytesCarved : remaining * perOperation, kMinChunkSize,
                             kMaxChunkSize);
  size_t chunkSize = kChunkHeaderSize + std::max(wanted, size);
  void *memory = ::operator new(chunkSize);
  current = ::new (memory) Chunk();
  cursor = static_cast<char *>(memory) + kChunkHeaderSize;
  end = static_cast<char *>(memory) + chunkSize;
}

void OperationArena::release(void *memory, uint32_t chunkOffset) {
  dropLive(reinterpret_cast<Chunk *>(static_cast<char *>(memory) - chunkOffset), 1);
}

} // namespace zuvo
