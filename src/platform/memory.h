// Hints about memory the engine uses in large arrays.
#ifndef SPLICEWELL_PLATFORM_MEMORY_H_
#define SPLICEWELL_PLATFORM_MEMORY_H_

#include <cstddef>

namespace splicewell {

// Tells the system that `bytes` at `data`, not yet touched, will be visited
// at random, so that it may back them with large pages: an index of
// hundreds of thousands of chunks then costs far fewer address-translation
// misses. A hint only; where it is not offered it does nothing.
void adviseRandomAccess(void* data, size_t bytes);

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_MEMORY_H_
