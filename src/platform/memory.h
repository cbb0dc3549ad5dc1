// Hints about memory the engine uses in large arrays.
#ifndef SPLICEWELL_PLATFORM_MEMORY_H_
#define SPLICEWELL_PLATFORM_MEMORY_H_

#include <cstddef>
#include <future>
#include <vector>

namespace splicewell {

// Tells the system that `bytes` at `data`, not yet touched, form a large
// working array, so that it may back them with large pages: filling the
// array then costs a few hundred page faults instead of thousands, and
// visiting it at random far fewer address-translation misses. A hint only;
// where it is not offered it does nothing.
void adviseLargePages(void* data, size_t bytes);

// The size of a large page where adviseLargePages can ask for them, or 0. A
// region only gets large pages for the whole large pages inside it, so a
// caller that can place its region may start it on a multiple of this.
size_t largePageSize();

// A stretch of memory.
struct MemoryRoom {
  void* data = nullptr;
  size_t bytes = 0;
};

// True where prefault can do anything.
bool prefaultOffered();

// Has the system back the whole pages of `bytes` at `data` with memory now,
// as writing to them would, without changing a byte. The cost of first
// touching fresh memory (for large pages, mostly clearing them) is then paid
// by the thread that calls, which may be another than the one that fills the
// memory later. A hint: false where it is not offered or did not succeed.
bool prefault(void* data, size_t bytes);

// Prefaults `rooms` on a thread of its own, so that the calling thread can
// go on with other work; where prefault is not offered, the rooms are too
// small to repay a thread, or no thread can be had, nothing is done. The
// rooms must stay mapped until the returned future is ready; its destructor
// waits for that.
std::future<void> prefaultInBackground(std::vector<MemoryRoom> rooms);

// The room `array` has beyond its elements, as memory.
template <typename T>
MemoryRoom spareCapacity(std::vector<T>& array) {
  return {array.data() + array.size(), (array.capacity() - array.size()) * sizeof(T)};
}

// Makes room for `count` elements in `array`, asking for large pages when
// the room is new, before anything is written there.
template <typename T>
void reserveLarge(std::vector<T>& array, size_t count) {
  if (count <= array.capacity()) return;
  array.reserve(count);
  adviseLargePages(array.data() + array.size(), (array.capacity() - array.size()) * sizeof(T));
}

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_MEMORY_H_
