#include "platform/memory.h"

#include <cstdint>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace splicewell {

size_t largePageSize() {
#ifdef __linux__
  return size_t{2} << 20;
#else
  return 0;
#endif
}

void adviseLargePages(void* data, size_t bytes) {
#ifdef __linux__
  // Only whole large pages inside the array can be advised.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (bytes >= kLargePage && last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

bool prefaultOffered() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

bool prefault(void* data, size_t bytes) {
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
  // Older headers lack it; kernels before 5.14 refuse it, which is harmless.
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  constexpr uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (start + bytes) & ~(kPage - 1);
  return last > first &&
         ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)bytes;
  return false;
#endif
}

std::future<void> prefaultInBackground(std::vector<MemoryRoom> rooms) {
  // Below this a thread costs about what it saves.
  constexpr size_t kWorthAThread = 4 << 20;
  size_t bytes = 0;
  for (const MemoryRoom& room : rooms) bytes += room.bytes;
  if (!prefaultOffered() || bytes < kWorthAThread) return {};
  try {
    return std::async(std::launch::async, [rooms = std::move(rooms)] {
      for (const MemoryRoom& room : rooms) prefault(room.data, room.bytes);
    });
  } catch (const std::system_error&) {
    return {};  // those who fill the rooms touch them first
  }
}

}  // namespace splicewell
