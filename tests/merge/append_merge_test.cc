/*
 * Tests appendDocument, which appends every chunk of a second ChunkyFile to the first. The fixture
 * writes both documents as fixture files in a temporary directory and opens them, the merge runs,
 * and the test checks the first document's store. The cases cover the numbering rule, references
 * rewritten through the renumber map, owner counts, copied names and data, and data read from the
 * source only when saving. A closed target and a large generated pair that is saved and reopened
 * are covered as well.
 */
#include "merge/append_merge.h"

#include <gtest/gtest.h>

#include <map>

#include "bench/pair_generator.h"
#include "support/documents.h"
#include "support/faulty_file_system.h"

namespace splicewell {
namespace {

using test::chunk;
using test::dataOf;
using test::FixtureChunk;
using test::fourcc;

// Three distinct four-character chunk types; tests combine them to show shared types and types new
// to File 1.
constexpr ChunkType T = fourcc("TTTT");
constexpr ChunkType V = fourcc("VVVV");
constexpr ChunkType W = fourcc("WWWW");

using Key = std::pair<ChunkType, ChunkNumber>;

// Holds the two documents under test, doc1_ as the merge target and doc2_ as the source, both
// opened from files in dir_.
class AppendMergeTest : public ::testing::Test {
 protected:
  void open(const std::vector<FixtureChunk>& first, const std::vector<FixtureChunk>& second) {
    ASSERT_EQ(test::openFixture(doc1_, dir_, "one.chk", first), kOpened) << doc1_.openProblem();
    ASSERT_EQ(test::openFixture(doc2_, dir_, "two.chk", second), kOpened) << doc2_.openProblem();
  }
  // Keys of the chunks added by the merge, in store order.
  std::vector<Key> added(size_t before) const {
    std::vector<Key> keys;
    for (size_t i = before; i < doc1_.chunks().size(); ++i) {
      keys.push_back({doc1_.chunks()[i].type, doc1_.chunks()[i].number});
    }
    return keys;
  }
  // A missing key records a test failure and falls back to entry 0 instead of indexing with -1.
  const ChunkEntry& at(ChunkType type, ChunkNumber number) const {
    const int32_t index = doc1_.findChunk(type, number);
    EXPECT_GE(index, 0) << type << '/' << number;
    return doc1_.chunks().at(size_t(std::max(index, 0)));
  }

  test::TempDir dir_;
  ChunkyFile doc1_{systemFileSystem()};
  ChunkyFile doc2_{systemFileSystem()};
};

// With an empty source the merge still reports success, adds nothing, and leaves the selected
// chunk in place.
TEST_F(AppendMergeTest, EmptySourceChangesNothing) {
  open({chunk(T, 1)}, {});
  ASSERT_TRUE(doc1_.selectChunk(0));
  EXPECT_EQ(appendDocument(doc1_, doc2_), kMerged);
  EXPECT_EQ(doc1_.chunkCount(), 1u);
  EXPECT_EQ(doc1_.cursor(), 0);
}

// Worked example for the top-of-range case: File 1's highest T is 0xFFFFFFFE, so the first copy
// takes 0xFFFFFFFF; after that the highest reads as -1, like an absent type, so numbering restarts
// at File 2's lowest, 5, which File 1 holds, giving 6 and then 7.
TEST_F(AppendMergeTest, NumberingRule) {
  struct Case {
    const char* what;
    std::vector<FixtureChunk> first;
    std::vector<FixtureChunk> second;
    std::vector<Key> expected;
  } cases[] = {
      {"shared type continues after File 1's highest",
       {chunk(T, 1), chunk(T, 2), chunk(T, 7)},
       {chunk(T, 1), chunk(T, 2)},
       {{T, 8}, {T, 9}}},
      {"new type runs from File 2's lowest in store order",
       {chunk(T, 1)},
       {chunk(V, 9), chunk(V, 4), chunk(V, 6)},
       {{V, 4}, {V, 5}, {V, 6}}},
      {"numbers are unsigned",
       {chunk(T, 0x7FFFFFFF)},
       {chunk(T, 1), chunk(T, 2)},
       {{T, 0x80000000u}, {T, 0x80000001u}}},
      {"top of the range takes the next free number instead of colliding",
       {chunk(T, 5), chunk(T, 0xFFFFFFFE)},
       {chunk(T, 5), chunk(T, 6), chunk(T, 9)},
       {{T, 0xFFFFFFFF}, {T, 6}, {T, 7}}},
      {"duplicate keys in File 2 both arrive",
       {},
       {chunk(W, 3, "a"), chunk(W, 3, "b")},
       {{W, 3}, {W, 4}}},
  };
  // Each case opens fresh documents, and openFixture rewrites the same two file names every time.
  for (const Case& c : cases) {
    ChunkyFile one(systemFileSystem()), two(systemFileSystem());
    ASSERT_EQ(test::openFixture(one, dir_, "one.chk", c.first), kOpened);
    ASSERT_EQ(test::openFixture(two, dir_, "two.chk", c.second), kOpened);
    std::vector<RenumberEntry> map;
    EXPECT_EQ(appendDocument(one, two, &map), kMerged);
    std::vector<Key> keys;
    // Merged chunks follow File 1's own chunks, so they start at index c.first.size().
    for (size_t i = c.first.size(); i < one.chunks().size(); ++i) {
      keys.push_back({one.chunks()[i].type, one.chunks()[i].number});
    }
    EXPECT_EQ(keys, c.expected) << c.what;
    // The map holds one entry per source chunk, in source store order, pairing the old number with
    // the number actually given.
    ASSERT_EQ(map.size(), c.second.size()) << c.what;
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_EQ(map[i].oldNumber, c.second[i].number) << c.what;
      EXPECT_EQ(map[i].newNumber, c.expected[i].second) << c.what;
    }
    // After the merge, both documents are expected to have their cursor on their last chunk.
    EXPECT_EQ(one.cursor(), int32_t(one.chunkCount() - 1)) << c.what;
    EXPECT_EQ(two.cursor(), int32_t(two.chunkCount() - 1)) << c.what;
  }
}

TEST_F(AppendMergeTest, ReferencesFollowTheMapWithoutChaining) {
  std::vector<FixtureChunk> first;
  for (ChunkNumber n = 1; n <= 8; ++n) first.push_back(chunk(T, n));
  // File 1's own reference to (T, 5) must not move.
  first[0].children = {{T, 5, 0}};
  // This owner count matches the reference from (T, 1), so owners equal references before the
  // merge.
  first[4].ownerCount = 1;
  open(first, {chunk(T, 5, "", {{T, 9, 0}}, 1), chunk(T, 9, "", {{T, 5, 0}, {W, 3, 1}}, 1)});
  EXPECT_EQ(appendDocument(doc1_, doc2_), kMerged);
  // File 1's highest T is 8, so File 2's (T, 5) becomes 9 and its (T, 9) becomes 10.
  EXPECT_EQ(added(8), (std::vector<Key>{{T, 9}, {T, 10}}));
  // (T, 5 -> 9) and (T, 9 -> 10): a reference to 5 ends as 9, not 10.
  EXPECT_EQ(at(T, 9).children, (std::vector<ChildRef>{{T, 10, 0}}));
  EXPECT_EQ(at(T, 10).children, (std::vector<ChildRef>{{T, 9, 0}, {W, 3, 1}}));
  EXPECT_EQ(at(T, 1).children, (std::vector<ChildRef>{{T, 5, 0}}));
  EXPECT_TRUE(test::ownersMatchReferences(doc1_));
  EXPECT_EQ(at(T, 5).ownerCount, 1);
  EXPECT_EQ(at(T, 9).ownerCount, 1);
  EXPECT_EQ(at(T, 10).ownerCount, 1);
}

// File 1 is empty, so V numbering starts at File 2's lowest, 4: 9 becomes 4, 4 becomes 5, and 6
// stays 6. The references (V, 4) and (V, 9) therefore become (V, 5) and (V, 4).
TEST_F(AppendMergeTest, NewTypeReferencesAreRenumbered) {
  open({},
       {chunk(V, 9, "", {}, 1), chunk(V, 4, "", {}, 1), chunk(V, 6, "", {{V, 4, 0}, {V, 9, 1}})});
  appendDocument(doc1_, doc2_);
  EXPECT_EQ(at(V, 6).children, (std::vector<ChildRef>{{V, 5, 0}, {V, 4, 1}}));
  EXPECT_TRUE(test::ownersMatchReferences(doc1_));
}

// Both copies of (W, 3) get map entries, 3 to 3 and then 3 to 4. A reference to 3 matches both
// entries and ends on 4, and the owner moves with it.
TEST_F(AppendMergeTest, DuplicateKeysRenumberReferencesToTheLaterCopy) {
  open({}, {chunk(W, 3, "a"), chunk(W, 3, "b"), chunk(T, 1, "", {{W, 3, 0}})});
  appendDocument(doc1_, doc2_);
  EXPECT_EQ(at(T, 1).children, (std::vector<ChildRef>{{W, 4, 0}}));
  EXPECT_EQ(at(W, 3).ownerCount, 0);
  EXPECT_EQ(at(W, 4).ownerCount, 1);
}

// File 1 already holds (T, 1), so the four copies take 2 to 5. The names cover a narrow name, a
// wide name, a wide name beyond one byte per unit, and no name.
TEST_F(AppendMergeTest, CopiesKeepDataNamesAndChildOrder) {
  auto narrow = test::withNarrowName(chunk(T, 1, "KCDCdata", {{W, 1, -2}, {V, 1, 3}}), "plain");
  auto wide = test::withWideName(chunk(T, 2, ""), u"ab");
  auto unicode = test::withWideName(chunk(T, 3, "x"), u"\u2605");
  open({chunk(T, 1, "mine")}, {narrow, wide, unicode, chunk(T, 4, "no name")});
  appendDocument(doc1_, doc2_);
  ASSERT_EQ(doc1_.chunkCount(), 5u);
  struct Expect {
    ChunkNumber number;
    std::string data;
    std::u16string name;
    NameKind kind;
  } expected[] = {{2, "KCDCdata", u"plain", kNameNarrow},
                  {3, "", u"ab", kNameWide},
                  {4, "x", u"\u2605", kNameWide},
                  {5, "no name", u"", kNameNone}};
  for (const Expect& e : expected) {
    const ChunkEntry& entry = at(T, e.number);
    EXPECT_EQ(dataOf(doc1_, uint32_t(doc1_.findChunk(T, e.number))), e.data);
    EXPECT_EQ(entry.name, e.name);
    EXPECT_EQ(entry.nameKind, e.kind);
  }
  // Data beginning with "KCDC" is expected to set compressedMarker on the copy. References to keys
  // that are not in File 2 keep their numbers and their id order, negative ids included.
  EXPECT_TRUE(at(T, 2).compressedMarker);
  EXPECT_EQ(at(T, 2).children, (std::vector<ChildRef>{{W, 1, -2}, {V, 1, 3}}));
  EXPECT_EQ(dataOf(doc1_, 0), "mine");
}

// File 2's (T, 2) becomes 3 and (T, 7) becomes 4. So the copy's references become (T, 3), (T, 4)
// and the unchanged (T, 1).
TEST_F(AppendMergeTest, OwnerCountsStayEqualToReferences) {
  // File 1's (T, 2) has no owner; an incoming reference to File 2's own
  // (T, 2) moves to that chunk's copy.
  open({chunk(T, 1, "", {{T, 1, 0}}, 1), chunk(T, 2)},
       {chunk(T, 2, "", {}, 1), chunk(T, 7, "", {{T, 2, 0}, {T, 7, 1}, {T, 1, 2}}, 1)});
  appendDocument(doc1_, doc2_);
  EXPECT_EQ(at(T, 2).ownerCount, 0);
  EXPECT_EQ(at(T, 3).ownerCount, 1);  // copy of File 2's (T, 2)
  EXPECT_EQ(at(T, 4).ownerCount, 1);  // copy of (T, 7), which names itself
  EXPECT_EQ(at(T, 1).ownerCount, 2);  // its own reference and the copy's
  EXPECT_TRUE(test::ownersMatchReferences(doc1_));
}

// The source reads through a fault-injecting layer, and the copy only records where its data lives
// in that file.
TEST_F(AppendMergeTest, CopiesReadTheirDataFromTheSourceWhenSaved) {
  test::FaultyFileSystem faulty(systemFileSystem());
  ChunkyFile source(faulty);
  ASSERT_EQ(test::openFixture(doc1_, dir_, "one.chk", {chunk(T, 1)}), kOpened);
  ASSERT_EQ(test::openFixture(source, dir_, "two.chk", {chunk(T, 1, "data")}), kOpened);
  EXPECT_EQ(appendDocument(doc1_, source), kMerged);
  const ChunkEntry& copy = at(T, 2);
  EXPECT_TRUE(copy.dataOnFile);
  EXPECT_EQ(copy.sourceFile, source.file());
  // A read of File 2 that fails during the save is told apart from other
  // failures, and nothing is written.
  faulty.failKind(test::Op::kRead, 1, true);
  // The failed save reports which file could not be read.
  EXPECT_EQ(doc1_.saveToPath(dir_.wide("out.chk")), kNotSaved);
  EXPECT_EQ(doc1_.unreadableInLastSave(), source.file());
  EXPECT_FALSE(test::fileExists(dir_.file("out.chk")));
}

// doc1_ is never opened; the merge still reports success and the target gains no chunks.
TEST_F(AppendMergeTest, ClosedTargetStaysEmpty) {
  ASSERT_EQ(test::openFixture(doc2_, dir_, "two.chk", {chunk(T, 1)}), kOpened);
  EXPECT_EQ(appendDocument(doc1_, doc2_), kMerged);
  EXPECT_EQ(doc1_.chunkCount(), 0u);
}

// At a size where the merge and the save work ahead of themselves (places
// asked for early, room readied and references added on other threads, the
// index encoded while the data is written and written between its runs),
// every copy still has its original's name, data and references, renumbered
// by the map, owners match references, and the saved file holds all of it.
TEST_F(AppendMergeTest, LargeAppendKeepsEveryCopyWholeThroughTheSave) {
  // The bench generator writes a large pair of files for the test.
  ASSERT_TRUE(bench::writeChunkyPair({40000, 1024, 3, 11, false}, dir_.file("one.chk"),
                                     dir_.file("two.chk")));
  ASSERT_EQ(doc1_.open(dir_.wide("one.chk")), kOpened);
  ASSERT_EQ(doc2_.open(dir_.wide("two.chk")), kOpened);
  const uint32_t before = doc1_.chunkCount();
  std::vector<RenumberEntry> renumbered;
  ASSERT_EQ(appendDocument(doc1_, doc2_, &renumbered), kMerged);
  const std::vector<ChunkEntry>& originals = doc2_.chunks();
  ASSERT_EQ(doc1_.chunkCount(), before + originals.size());
  ASSERT_EQ(renumbered.size(), originals.size());
  // Keyed by type and old number; with duplicate keys the later entry overwrites the earlier, as
  // in the later-copy rule.
  std::map<Key, ChunkNumber> newNumber;
  for (const RenumberEntry& entry : renumbered) {
    newNumber[{entry.type, entry.oldNumber}] = entry.newNumber;
  }
  // Copies sit at before + i, in the same order as the originals and as the renumber entries.
  for (uint32_t i = 0; i < originals.size(); ++i) {
    const ChunkEntry& original = originals[i];
    const ChunkEntry& copy = doc1_.chunks()[before + i];
    ASSERT_EQ(copy.type, original.type) << i;
    ASSERT_EQ(copy.number, renumbered[i].newNumber) << i;
    EXPECT_EQ(copy.name, original.name) << i;
    EXPECT_EQ(copy.nameKind, original.nameKind) << i;
    ASSERT_EQ(copy.dataSize(), original.dataSize()) << i;
    std::vector<uint8_t> copyData(copy.dataSize()), originalData(original.dataSize());
    ASSERT_EQ(copy.readData(copyData.data()), 1) << i;
    ASSERT_EQ(original.readData(originalData.data()), 1) << i;
    EXPECT_EQ(copyData, originalData) << i;
    std::vector<ChildRef> expected;
    // Each reference is looked up once and is not followed further, so mapped numbers never chain.
    for (ChildRef ref : original.children) {
      const auto found = newNumber.find({ref.type, ref.number});
      if (found != newNumber.end()) ref.number = found->second;
      expected.push_back(ref);
    }
    EXPECT_EQ(copy.children.toVector(), expected) << i;
  }
  EXPECT_TRUE(test::ownersMatchReferences(doc1_));

  ASSERT_EQ(doc1_.saveToPath(dir_.wide("out.chk")), kSaved);
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("out.chk")), kOpened) << back.openProblem();
  ASSERT_EQ(back.chunkCount(), doc1_.chunkCount());
  // Saved chunks are matched to doc1_ by key, not by position.
  for (const ChunkEntry& saved : back.chunks()) {
    const int32_t index = doc1_.findChunk(saved.type, saved.number);
    ASSERT_GE(index, 0) << saved.type << '/' << saved.number;
    const ChunkEntry& entry = doc1_.chunks()[size_t(index)];
    EXPECT_EQ(saved.name, entry.name) << index;
    EXPECT_EQ(saved.ownerCount, entry.ownerCount) << index;
    EXPECT_EQ(saved.children, entry.children) << index;
    std::vector<uint8_t> savedData(saved.dataSize()), data(entry.dataSize());
    ASSERT_EQ(saved.readData(savedData.data()), 1) << index;
    ASSERT_EQ(entry.readData(data.data()), 1) << index;
    EXPECT_EQ(savedData, data) << index;
  }
}

}  // namespace
}  // namespace splicewell
