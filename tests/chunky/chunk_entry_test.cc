/*
 * Exercises ChunkEntry, the in-memory form of one chunk, together with the ChunkArena that holds
 * its name and child list, and the radixSort and sortedOrder helpers declared beside them. The
 * entry tests build entries on the fixture's arena and check three things: how setName and
 * setMemoryData derive the name kind and the data markers, how addChild keeps the child list
 * ordered and free of repeats, and how the current child steers selectChild, setChildNumber and
 * readChild. The other tests compare the two sorts with std::stable_sort, and check the arena's
 * alignment, large pieces, release and reserved room.
 */
#include "chunky/chunk_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace splicewell {
namespace {

// Every entry in these tests is built on one arena that outlives it, because an entry keeps its
// name and children in the arena it was given.
class ChunkEntryTest : public ::testing::Test {
 protected:
  ChunkArena arena_;
};

TEST_F(ChunkEntryTest, SetNameChoosesKind) {
  struct Case {
    std::u16string name;
    bool wide;
    NameKind kind;
  } cases[] = {
      {u"", false, kNameNone},
      {u"", true, kNameNone},
      {u"abc", false, kNameNarrow},
      {u"abc", true, kNameWide},
      {u"caf\u00e9", false, kNameNarrow},
      {u"a\u0100", false, kNameWide},
      {u"\u2605", true, kNameWide},
  };
  // The kind follows both the text and the flag. Empty text is kNameNone either way. With wide
  // false, U+00E9 still fits in a byte and stays narrow, while U+0100 forces kNameWide. Non-empty
  // text with wide true gives kNameWide in each row. setName answers 1 in every row.
  for (const Case& c : cases) {
    ChunkEntry entry(arena_);
    EXPECT_EQ(entry.setName(c.name, c.wide), 1);
    EXPECT_EQ(entry.nameKind, c.kind);
    EXPECT_EQ(entry.name, c.name);
  }
}

TEST_F(ChunkEntryTest, MemoryDataSetsMarkers) {
  struct Case {
    std::string data;
    bool compressed;
    bool poth;
  } cases[] = {
      {"KCDC", true, false},
      {"KCD2 and more", true, false},
      {"KCDX", false, false},
      {"KCD", false, false},
      {std::string("\0\0\0\0POTH\0\0\0\0", 12), false, true},
      {std::string("\0\0\0\0POTH\0\0\0", 11), false, false},
      {"KCDCPOTHabcd", true, true},
  };
  // compressedMarker needs the whole four-byte tag KCDC or KCD2 at the start, so the three bytes
  // KCD are not enough. pothMarker needs POTH at bytes 4 to 7 and at least 12 bytes in all, so the
  // 11-byte row fails. The last row carries both tags at once.
  for (const Case& c : cases) {
    ChunkEntry entry(arena_);
    entry.setMemoryData(reinterpret_cast<const uint8_t*>(c.data.data()), uint32_t(c.data.size()));
    EXPECT_EQ(entry.compressedMarker, c.compressed) << c.data;
    EXPECT_EQ(entry.pothMarker, c.poth) << c.data;
    // Whatever the markers, the data is kept whole: dataSize equals the input length, and readData
    // copies it back and answers 1.
    EXPECT_EQ(entry.dataSize(), c.data.size());
    std::string back(c.data.size(), '\0');
    EXPECT_EQ(entry.readData(reinterpret_cast<uint8_t*>(back.data())), 1);
    EXPECT_EQ(back, c.data);
  }
}

TEST_F(ChunkEntryTest, EmptyMemoryDataLeavesNoData) {
  ChunkEntry entry(arena_);
  const uint8_t kcdc[] = {'K', 'C', 'D', 'C'};
  entry.setMemoryData(kcdc, 4);
  // A zero-length set after real data must drop the earlier four bytes and both markers, and leave
  // no buffer behind.
  entry.setMemoryData(kcdc, 0);
  EXPECT_EQ(entry.dataSize(), 0u);
  EXPECT_FALSE(entry.compressedMarker);
  EXPECT_FALSE(entry.pothMarker);
  EXPECT_EQ(entry.memoryData, nullptr);
}

TEST_F(ChunkEntryTest, DataOnFileWithoutSourceCannotBeRead) {
  ChunkEntry entry(arena_);
  // The entry gets only a position and a size on file, with no file to read from. The size still
  // reports 4, but readData answers 0, and clearData drops the on-file state.
  entry.attachFileData(128, 4);
  EXPECT_TRUE(entry.dataOnFile);
  EXPECT_EQ(entry.dataSize(), 4u);
  uint8_t buffer[4];
  EXPECT_EQ(entry.readData(buffer), 0);
  entry.clearData();
  EXPECT_FALSE(entry.dataOnFile);
  EXPECT_EQ(entry.dataSize(), 0u);
}

TEST_F(ChunkEntryTest, AddChildKeepsChildIdThenTypeOrder) {
  ChunkEntry entry(arena_);
  const uint32_t A = 'A', B = 'B', Q = 'Q', Z = 'Z';
  // The list stays ordered by childId, and by type within one id. Each call answers the index it
  // inserted at: B with id 1 lands at 0, A with id 1 goes before it at 0, Z with id 0 goes first
  // at 0, and Q with -1 goes first again. The result is Q, Z, A, B.
  EXPECT_EQ(entry.addChild({B, 1, 1}), 0);
  EXPECT_EQ(entry.addChild({A, 1, 1}), 0);
  EXPECT_EQ(entry.addChild({Z, 1, 0}), 0);
  EXPECT_EQ(entry.addChild({Q, 1, -1}), 0);
  const std::vector<ChildRef> expected = {{Q, 1, -1}, {Z, 1, 0}, {A, 1, 1}, {B, 1, 1}};
  EXPECT_EQ(entry.children, expected);
  // Id 5 is the largest, so the new entry goes after all four at index 4 and becomes the current
  // child. The unsigned type 0x80000000 with id 1 then sorts after B but before the id-5 entry, so
  // it also lands at 4.
  EXPECT_EQ(entry.addChild({A, 1, 5}), 4);
  EXPECT_EQ(entry.currentChild, 4);
  // Types compare unsigned: a type with the top bit set sorts last.
  EXPECT_EQ(entry.addChild({0x80000000u, 1, 1}), 4);
}

TEST_F(ChunkEntryTest, AddChildRefusesSameIdAndTypeWhateverTheNumber) {
  ChunkEntry entry(arena_);
  entry.addChild({'A', 5, 3});
  // The key is (childId, type) alone, so a second A with id 3 is refused even though its number
  // differs, and the first entry's number 5 survives. The refusal also clears the current child,
  // so readChild then answers 0.
  EXPECT_EQ(entry.addChild({'A', 7, 3}), kNoChild);
  EXPECT_EQ(entry.currentChild, kNoChild);
  ASSERT_EQ(entry.children.size(), 1u);
  EXPECT_EQ(entry.children[0].number, 5u);
  ChildRef ref;
  EXPECT_EQ(entry.readChild(&ref), 0);
}

TEST_F(ChunkEntryTest, CurrentChildOperations) {
  ChunkEntry entry(arena_);
  // With no current child, setChildNumber answers kNoChild. After the two adds, the current child
  // is B at index 1, the last insertion point.
  EXPECT_EQ(entry.setChildNumber(9), kNoChild);
  entry.addChild({'A', 1, 0});
  entry.addChild({'B', 1, 1});
  EXPECT_EQ(entry.selectChild(2), 0);
  EXPECT_EQ(entry.currentChild, 1);  // unchanged by the refused select
  EXPECT_EQ(entry.selectChild(0), 1);
  // setChildNumber rewrites only the selected child's number. countRefsTo matches on type and
  // number, so it finds A 9 once and A 1 no longer.
  EXPECT_EQ(entry.setChildNumber(9), 0);
  ChildRef ref;
  ASSERT_EQ(entry.readChild(&ref), 1);
  EXPECT_EQ(ref, (ChildRef{'A', 9, 0}));
  EXPECT_EQ(entry.countRefsTo('A', 9), 1u);
  EXPECT_EQ(entry.countRefsTo('A', 1), 0u);
}

TEST_F(ChunkEntryTest, ManyChildrenInAnyOrderStaySorted) {
  // Enough references to grow the list several times, added out of order.
  ChunkEntry entry(arena_);
  std::vector<ChildRef> expected;
  for (int32_t i = 0; i < 300; ++i) {
    // 37 and 300 share no factor, so i*37 mod 300 visits each value from 0 to 299 once, and the
    // ids run over -150 to 149 without repeats; for example, i = 1 gives -113. With a single type
    // and distinct ids, sorting by childId alone gives the full expected order.
    const int32_t childId = (i * 37) % 300 - 150;
    EXPECT_NE(entry.addChild({'A', uint32_t(i), childId}), kNoChild);
    expected.push_back({'A', uint32_t(i), childId});
  }
  std::sort(expected.begin(), expected.end(),
            [](const ChildRef& a, const ChildRef& b) { return a.childId < b.childId; });
  EXPECT_EQ(entry.children, expected);
}

TEST_F(ChunkEntryTest, MoveToCopiesNameAndChildrenOutOfTheOldArena) {
  ChunkEntry entry(arena_);
  {
    ChunkArena other;
    ChunkEntry built(other);
    built.setName(u"a name longer than a few units", false);
    built.addChild({'B', 2, 1});
    built.addChild({'A', 1, 0});
    // moveTo copies the name and the child list into arena_ before the move, so entry no longer
    // depends on other once other is released.
    built.moveTo(arena_);
    entry = std::move(built);
    other.release();  // what `built` pointed at is gone; the sanitizers would see a read
  }
  EXPECT_EQ(entry.name, u"a name longer than a few units");
  EXPECT_EQ(entry.nameKind, kNameNarrow);
  EXPECT_EQ(entry.children, (std::vector<ChildRef>{{'A', 1, 0}, {'B', 2, 1}}));
  // C with id 2 goes after A (id 0) and B (id 1) at index 2, showing that the copied list can
  // still grow in its new arena.
  EXPECT_EQ(entry.addChild({'C', 3, 2}), 2);
}

// The radix sort against a stable comparison sort: keys that differ in only
// some bytes (the passes it skips), in the top byte, not at all, and many
// equal keys whose order must hold.
TEST(RadixSortTest, MatchesAStableSort) {
  std::mt19937_64 random(11);
  // Each shape stresses one case. The first gives random keys. The second gives keys differing
  // only in bits 32 to 34 and in the low 16 bits. The third gives keys differing only in the top
  // byte. The fourth gives one repeated key, where only stability fixes the order. The fifth, 1000
  // - i, descends and wraps for i above 1000; for example, i = 1001 gives 2^64 - 1.
  const std::vector<std::function<uint64_t(size_t)>> shapes = {
      [&](size_t) { return random(); },
      [&](size_t i) { return uint64_t(i % 5) << 32 | (random() & 0xFFFF); },
      [&](size_t) { return (random() % 3) << 56; },
      [&](size_t) { return uint64_t{42}; },
      [&](size_t i) { return uint64_t(1000 - i); },
  };
  for (size_t shape = 0; shape < shapes.size(); ++shape) {
    // Sizes 0, 1 and 2 cover the trivial inputs, and 3000 gives enough keys for every pass to
    // matter.
    for (size_t size : {0, 1, 2, 3000}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", size " << size);
      std::vector<std::pair<uint64_t, size_t>> items;
      for (size_t i = 0; i < size; ++i) items.push_back({shapes[shape](i), i});
      std::vector<std::pair<uint64_t, size_t>> expected = items;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      // sortedOrder leaves items untouched and answers a permutation of indices, so each entry
      // must equal the original index that stable_sort carried along in .second. It is taken
      // before radixSort reorders items.
      const std::vector<uint32_t> order =
          sortedOrder(items.size(), [&](uint32_t i) { return items[i].first; });
      radixSort(items, [](const auto& item) { return item.first; });
      EXPECT_EQ(items, expected);
      ASSERT_EQ(order.size(), expected.size());
      for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], expected[k].second) << k;
    }
  }
}

TEST(ChunkArenaTest, PiecesAreAlignedDistinctAndWritable) {
  ChunkArena arena;
  std::vector<std::pair<char16_t*, size_t>> names;
  std::vector<std::pair<ChildRef*, size_t>> lists;
  // Small pieces, mixed alignments, and pieces larger than a block.
  const size_t sizes[] = {1, 3, 0, 7, 100, 5000, 300000, 2, 1};
  for (size_t size : sizes) {
    char16_t* units = arena.allocate<char16_t>(size);
    ChildRef* refs = arena.allocate<ChildRef>(size);
    // Each ChildRef piece must be aligned even when it follows a char16_t piece of odd length.
    // Pieces of size 0 are requested too.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(refs) % alignof(ChildRef), 0u);
    std::fill(units, units + size, char16_t(size));
    std::fill(refs, refs + size, ChildRef{uint32_t(size), 0, 0});
    names.push_back({units, size});
    lists.push_back({refs, size});
  }
  // Every piece is filled with its own size before any piece is checked, so two pieces sharing
  // bytes would show up as a wrong value in the earlier one.
  for (const auto& [units, size] : names) {
    EXPECT_TRUE(std::all_of(units, units + size, [&](char16_t u) { return u == char16_t(size); }));
  }
  for (const auto& [refs, size] : lists) {
    EXPECT_TRUE(std::all_of(refs, refs + size, [&](const ChildRef& r) { return r.type == size; }));
  }
  // The two 300000-element pieces alone need this many bytes, so the arena must have reserved at
  // least that much; release then brings the figure to 0.
  EXPECT_GE(arena.bytesReserved(), 300000 * (sizeof(ChildRef) + sizeof(char16_t)));
  arena.release();
  EXPECT_EQ(arena.bytesReserved(), 0u);
  // SIZE_MAX / 4 elements cannot be granted, and the arena throws bad_alloc instead of handing out
  // a piece.
  EXPECT_THROW(arena.allocate<ChildRef>(SIZE_MAX / 4), std::bad_alloc);
}

// Room reserved ahead is where the next pieces come from, in one stretch,
// and counts as used only as pieces are handed out.
TEST(ChunkArenaTest, ReservedRoomHoldsTheNextPieces) {
  ChunkArena arena;
  arena.allocate<char16_t>(10);
  constexpr size_t kRoom = 1 << 20;
  arena.reserve(kRoom);
  const MemoryRoom room = arena.freeRoom();
  ASSERT_GE(room.bytes, kRoom);
  // A request smaller than the room left is met without a new stretch, so the free room still
  // starts where it did.
  arena.reserve(16);  // already there
  EXPECT_EQ(arena.freeRoom().data, room.data);
  const size_t usedAtStart = arena.bytesUsed();
  const auto* begin = static_cast<const std::byte*>(room.data);
  constexpr size_t kPieces = 1000, kRefs = 80;
  // 1000 pieces of 80 ChildRefs fit in the 1 MiB room, so every piece must lie inside that single
  // stretch.
  static_assert(kPieces * kRefs * sizeof(ChildRef) <= kRoom);
  for (size_t i = 0; i < kPieces; ++i) {
    const auto* piece = reinterpret_cast<const std::byte*>(arena.allocate<ChildRef>(kRefs));
    ASSERT_GE(piece, begin) << i;
    ASSERT_LE(piece + kRefs * sizeof(ChildRef), begin + room.bytes) << i;
  }
  // bytesUsed grows by exactly the pieces' bytes, so reserving counts nothing as used and
  // consecutive ChildRef pieces need no padding between them.
  EXPECT_EQ(arena.bytesUsed() - usedAtStart, kPieces * kRefs * sizeof(ChildRef));
}

}  // namespace
}  // namespace splicewell
