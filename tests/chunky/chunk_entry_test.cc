#include "chunky/chunk_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace splicewell {
namespace {

TEST(ChunkEntryTest, SetNameChoosesKind) {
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
  for (const Case& c : cases) {
    ChunkEntry entry;
    EXPECT_EQ(entry.setName(c.name, c.wide), 1);
    EXPECT_EQ(entry.nameKind, c.kind);
    EXPECT_EQ(entry.name, c.name);
  }
}

TEST(ChunkEntryTest, MemoryDataSetsMarkers) {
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
  for (const Case& c : cases) {
    ChunkEntry entry;
    entry.setMemoryData(reinterpret_cast<const uint8_t*>(c.data.data()), uint32_t(c.data.size()));
    EXPECT_EQ(entry.compressedMarker, c.compressed) << c.data;
    EXPECT_EQ(entry.pothMarker, c.poth) << c.data;
    EXPECT_EQ(entry.dataSize(), c.data.size());
    std::string back(c.data.size(), '\0');
    EXPECT_EQ(entry.readData(reinterpret_cast<uint8_t*>(back.data())), 1);
    EXPECT_EQ(back, c.data);
  }
}

TEST(ChunkEntryTest, EmptyMemoryDataLeavesNoData) {
  ChunkEntry entry;
  const uint8_t kcdc[] = {'K', 'C', 'D', 'C'};
  entry.setMemoryData(kcdc, 4);
  entry.setMemoryData(kcdc, 0);
  EXPECT_EQ(entry.dataSize(), 0u);
  EXPECT_FALSE(entry.compressedMarker);
  EXPECT_FALSE(entry.pothMarker);
  EXPECT_EQ(entry.memoryData, nullptr);
}

TEST(ChunkEntryTest, DataOnFileWithoutSourceCannotBeRead) {
  ChunkEntry entry;
  entry.attachFileData(128, 4);
  EXPECT_TRUE(entry.dataOnFile);
  EXPECT_EQ(entry.dataSize(), 4u);
  uint8_t buffer[4];
  EXPECT_EQ(entry.readData(buffer), 0);
  entry.clearData();
  EXPECT_FALSE(entry.dataOnFile);
  EXPECT_EQ(entry.dataSize(), 0u);
}

TEST(ChunkEntryTest, AddChildKeepsChildIdThenTypeOrder) {
  ChunkEntry entry;
  const uint32_t A = 'A', B = 'B', Q = 'Q', Z = 'Z';
  EXPECT_EQ(entry.addChild({B, 1, 1}), 0);
  EXPECT_EQ(entry.addChild({A, 1, 1}), 0);
  EXPECT_EQ(entry.addChild({Z, 1, 0}), 0);
  EXPECT_EQ(entry.addChild({Q, 1, -1}), 0);
  const std::vector<ChildRef> expected = {{Q, 1, -1}, {Z, 1, 0}, {A, 1, 1}, {B, 1, 1}};
  EXPECT_EQ(entry.children, expected);
  EXPECT_EQ(entry.addChild({A, 1, 5}), 4);
  EXPECT_EQ(entry.currentChild, 4);
  // Types compare unsigned: a type with the top bit set sorts last.
  EXPECT_EQ(entry.addChild({0x80000000u, 1, 1}), 4);
}

TEST(ChunkEntryTest, AddChildRefusesSameIdAndTypeWhateverTheNumber) {
  ChunkEntry entry;
  entry.addChild({'A', 5, 3});
  EXPECT_EQ(entry.addChild({'A', 7, 3}), kNoChild);
  EXPECT_EQ(entry.currentChild, kNoChild);
  ASSERT_EQ(entry.children.size(), 1u);
  EXPECT_EQ(entry.children[0].number, 5u);
  ChildRef ref;
  EXPECT_EQ(entry.readChild(&ref), 0);
}

TEST(ChunkEntryTest, CurrentChildOperations) {
  ChunkEntry entry;
  EXPECT_EQ(entry.setChildNumber(9), kNoChild);
  entry.addChild({'A', 1, 0});
  entry.addChild({'B', 1, 1});
  EXPECT_EQ(entry.selectChild(2), 0);
  EXPECT_EQ(entry.currentChild, 1);  // unchanged by the refused select
  EXPECT_EQ(entry.selectChild(0), 1);
  EXPECT_EQ(entry.setChildNumber(9), 0);
  ChildRef ref;
  ASSERT_EQ(entry.readChild(&ref), 1);
  EXPECT_EQ(ref, (ChildRef{'A', 9, 0}));
  EXPECT_EQ(entry.countRefsTo('A', 9), 1u);
  EXPECT_EQ(entry.countRefsTo('A', 1), 0u);
}

}  // namespace
}  // namespace splicewell
