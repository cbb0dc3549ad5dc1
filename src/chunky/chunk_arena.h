// Memory for the names and child lists of one document's chunks. A document
// of hundreds of thousands of chunks, each with a short name and a few
// references, would otherwise cost one heap block per name and per list: an
// allocation apiece to load or copy a chunk, and a free apiece to close. The
// arena hands out pieces of a few large blocks instead and takes them all
// back at once.
#ifndef SPLICEWELL_CHUNKY_CHUNK_ARENA_H_
#define SPLICEWELL_CHUNKY_CHUNK_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/memory.h"

namespace splicewell {

class ChunkArena {
 public:
  ChunkArena() = default;
  ChunkArena(const ChunkArena&) = delete;
  ChunkArena& operator=(const ChunkArena&) = delete;

  // Room for `count` objects of T, not initialised; valid until release().
  // A piece is never given back on its own: a list that grows leaves its old
  // piece unused until the whole arena goes.
  template <typename T>
  T* allocate(size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (count > kLargest / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocateBytes(count * sizeof(T), alignof(T)));
  }

  // Takes back every piece handed out.
  void release();

  // Makes sure that the next `bytes` bytes handed out come from the newest
  // block, starting a block that large if it lacks the room.
  void reserve(size_t bytes);
  // The newest block's room not yet handed out.
  MemoryRoom freeRoom() { return {next_, left_}; }

  // Bytes held from the system, for measurements.
  size_t bytesReserved() const { return reserved_; }
  // Bytes handed out, about: a block's end too short for the piece asked for
  // counts as handed out.
  size_t bytesUsed() const { return reserved_ - left_; }

 private:
  // More than any address space can give, with room to round up.
  static constexpr size_t kLargest = SIZE_MAX / 4;

  void* allocateBytes(size_t bytes, size_t alignment);
  void* allocateSlow(size_t bytes, size_t alignment);
  void startBlock(size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;  // free space of the newest block
  size_t left_ = 0;
  size_t nextBlockSize_ = 0;
  size_t reserved_ = 0;
};

inline void* ChunkArena::allocateBytes(size_t bytes, size_t alignment) {
  const size_t skip = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
  if (skip + bytes <= left_) {
    std::byte* piece = next_ + skip;
    next_ = piece + bytes;
    left_ -= skip + bytes;
    return piece;
  }
  return allocateSlow(bytes, alignment);
}

}  // namespace splicewell

#endif  // SPLICEWELL_CHUNKY_CHUNK_ARENA_H_
