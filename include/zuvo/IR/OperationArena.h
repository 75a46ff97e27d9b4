#ifndef ZUVO_IR_OPERATIONARENA_H
#define ZUVO_IR_OPERATIONARENA_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zuvo {

/// Memory for many operations created together on one thread (a body read from bytecode): they
/// are carved one after the other out of a few chunks instead of taking a heap allocation each.
/// The arguments of their blocks may be carved beside them.
///
/// The operations stay what every other operation is: each can be moved, erased or destroyed on
/// its own, on any thread, in any order, and may outlive the arena. A chunk counts the
/// operations carved out of it that are still alive and goes back to the heap with the last of
/// them; the arena's own hold on its current chunk keeps that count from reaching zero while
/// it may still carve.
///
/// Chunks are sized from the number of operations the arena is told to expect, so that a small
/// body does not hold a large chunk it barely uses.
class OperationArena {
public:
  /// Told in place of a number of operations when it is not known: each chunk is then about as
  /// large as all the chunks before it, so that at most about half of what the arena took goes
  /// unused.
  static constexpr size_t kUnknownCount = SIZE_MAX;

  /// An arena for about `expectedOperations` operations (or `kUnknownCount`).
  explicit OperationArena(size_t expectedOperations) : expected(expectedOperations) {}
  OperationArena(const OperationArena &) = delete;
  OperationArena &operator=(const OperationArena &) = delete;
  /// Lets go of the current chunk: it goes back to the heap once its operations are gone.
  ~OperationArena();

  /// `size` bytes (rounded up to 8) for one operation, 8-aligned; `chunkOffset` receives how far
  /// they lie from the start of their chunk, which is what `release` needs.
  void *allocate(size_t size, uint32_t &chunkOffset) {
    void *result = carve(size, chunkOffset);
    ++numCarved;
    return result;
  }
  /// The same for something that belongs with the operations (a block argument): it counts
  /// toward what they take on average, not toward their number.
  void *allocateBeside(size_t size, uint32_t &chunkOffset) { return carve(size, chunkOffset); }

  /// Gives back the memory of one operation (or block argument) carved at `memory`,
  /// `chunkOffset` bytes into its chunk; the chunk is freed with the last thing carved out of it.
  static void release(void *memory, uint32_t chunkOffset);

private:
  void *carve(size_t size, uint32_t &chunkOffset) {
    size = (size + 7) & ~size_t(7);
    if (size_t(end - cursor) < size || carvedInCurrent + 1 >= kArenaHold) [[unlikely]]
      startChunk(size);
    void *result = cursor;
    chunkOffset = uint32_t(cursor - reinterpret_cast<char *>(current));
    cursor += size;
    ++carvedInCurrent;
    bytesCarved += size;
    return result;
  }

  /// While the arena may still carve out of a chunk, the chunk's count holds this on top of its
  /// live operations, so that operations destroyed meanwhile never bring it to zero. It also
  /// bounds the operations of one chunk, whose count has 32 bits.
  static constexpr uint32_t kArenaHold = uint32_t(1) << 31;
  struct Chunk;
  /// Starts a chunk with room for at least `size` bytes, letting go of the current one.
  void startChunk(size_t size);
  /// Drops the arena's hold on the current chunk, freeing it when no operation is left in it.
  void releaseCurrent();

  size_t expected;
  size_t numCarved = 0;
  size_t bytesCarved = 0;
  Chunk *current = nullptr;
  char *cursor = nullptr;
  char *end = nullptr;
  /// The operations carved out of the current chunk.
  uint32_t carvedInCurrent = 0;
};

} // namespace zuvo

#endif // ZUVO_IR_OPERATIONARENA_H
