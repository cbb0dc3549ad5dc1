#include "chunky/key_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace splicewell {
namespace {

// Keys at the edges of the 64-bit range, keys that differ only in their top
// or bottom bits, and enough of them to make the table grow several times:
// the map must agree with std::map on every lookup.
TEST(KeyMapTest, AgreesWithAnOrderedMap) {
  std::vector<uint64_t> keys = {0,
                                1,
                                ~uint64_t{0},
                                ~uint64_t{0} - 1,
                                uint64_t{1} << 63,
                                0xFFFFFFFF,
                                uint64_t{0xFFFFFFFF} << 32};
  std::mt19937_64 random(7);
  for (int i = 0; i < 5000; ++i) {
    keys.push_back(i % 3 == 0 ? random() : (uint64_t(i % 7) << 32) | uint64_t(i));
  }
  KeyMap<uint32_t> map;
  std::map<uint64_t, uint32_t> expected;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto [value, added] = map.insert(keys[i], uint32_t(i));
    EXPECT_EQ(added, !expected.count(keys[i])) << keys[i];
    if (added) expected[keys[i]] = uint32_t(i);
    ++*value;
    ++expected[keys[i]];
  }
  EXPECT_EQ(map.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const uint32_t* found = map.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  for (uint64_t absent : {uint64_t{2}, uint64_t{0xFFFFFFFE} << 32, uint64_t{12345678}}) {
    if (!expected.count(absent)) {
      EXPECT_EQ(map.find(absent), nullptr) << absent;
    }
  }
  uint64_t visited = 0, sum = 0, expectedSum = 0;
  map.forEachValue([&](uint32_t& value) {
    ++visited;
    sum += value;
  });
  for (const auto& entry : expected) expectedSum += entry.second;
  EXPECT_EQ(visited, expected.size());
  EXPECT_EQ(sum, expectedSum);

  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(~uint64_t{0}), nullptr);
  EXPECT_EQ(map.find(0), nullptr);
}

TEST(KeyMapTest, TheLargestKeyIsAKeyLikeAnyOther) {
  KeyMap<int> map;
  EXPECT_EQ(map.find(~uint64_t{0}), nullptr);
  EXPECT_TRUE(map.insert(~uint64_t{0}, 5).second);
  EXPECT_FALSE(map.insert(~uint64_t{0}, 9).second);
  ASSERT_NE(map.find(~uint64_t{0}), nullptr);
  EXPECT_EQ(*map.find(~uint64_t{0}), 5);
  EXPECT_EQ(map.find(0), nullptr);
  map.reserve(1000);  // growing keeps it
  EXPECT_EQ(*map.find(~uint64_t{0}), 5);
  EXPECT_EQ(map.size(), 1u);
}

}  // namespace
}  // namespace splicewell
