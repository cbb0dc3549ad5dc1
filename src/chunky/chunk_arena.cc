#include "chunky/chunk_arena.h"

#include <algorithm>

#include "platform/memory.h"

namespace splicewell {
namespace {

// Blocks start small, so that a document of a few chunks costs little, and
// double up to a size at which the allocations per block no longer matter.
constexpr size_t kFirstBlockSize = 4 << 10;
constexpr size_t kLargestBlockSize = 8 << 20;

}  // namespace

void* ChunkArena::allocateSlow(size_t bytes, size_t alignment) {
  // new[] aligns for every fundamental type, which is all the arena holds.
  if (alignment > alignof(std::max_align_t)) throw std::bad_alloc();
  if (bytes == 0) bytes = 1;
  if (bytes > kLargestBlockSize / 4) {
    // A piece this large gets a block of its own, so that the free space of
    // the current block is not abandoned.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    reserved_ += bytes;
    return blocks_.back().get();
  }
  nextBlockSize_ = std::clamp(nextBlockSize_ * 2, kFirstBlockSize, kLargestBlockSize);
  startBlock(nextBlockSize_);
  return allocateBytes(bytes, alignment);
}

void ChunkArena::startBlock(size_t size) {
  // A block of a large page or more starts on a large-page boundary, so that
  // all of it can be backed by large pages. The bytes skipped to get there
  // are never touched and take no memory.
  const size_t page = largePageSize();
  const size_t slack = page != 0 && size >= page ? page : 0;
  if (size > kLargest - slack) throw std::bad_alloc();
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size + slack));
  std::byte* start = blocks_.back().get();
  if (slack != 0) start += (page - reinterpret_cast<uintptr_t>(start) % page) % page;
  adviseLargePages(start, size);
  reserved_ += size;
  next_ = start;
  left_ = size;
}

void ChunkArena::reserve(size_t bytes) {
  if (bytes > left_) startBlock(bytes);
}

void ChunkArena::release() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  next_ = nullptr;
  left_ = 0;
  nextBlockSize_ = 0;
  reserved_ = 0;
}

}  // namespace splicewell
