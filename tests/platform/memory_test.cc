#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace splicewell {
namespace {

uint8_t patternAt(size_t i) {
  return static_cast<uint8_t>(i * 131 + (i >> 12));
}

// Prefaulting backs memory without changing a byte of it: the arrays it is
// asked for may already hold data another thread is writing.
TEST(MemoryTest, PrefaultKeepsEveryByte) {
  std::vector<uint8_t> bytes(3 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = patternAt(i);
  prefault(bytes.data() + 1, bytes.size() - 2);  // ends inside pages
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], patternAt(i)) << i;
  // Room reserved but not yet used, then used.
  std::vector<uint32_t> grown;
  reserveLarge(grown, 1 << 20);
  grown.assign(100, 7);
  prefault(grown.data() + grown.size(), (grown.capacity() - grown.size()) * sizeof(uint32_t));
  EXPECT_EQ(grown, std::vector<uint32_t>(100, 7));
  // Nothing to do: no whole page.
  EXPECT_FALSE(prefault(bytes.data(), 0));
  EXPECT_FALSE(prefault(bytes.data() + 1, 100));
}

}  // namespace
}  // namespace splicewell
