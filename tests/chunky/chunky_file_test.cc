#include "chunky/chunky_file.h"

#include <gtest/gtest.h>

#include "support/documents.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::chunk;
using test::fourcc;

constexpr ChunkType T = fourcc("TTTT");

class ChunkyFileTest : public ::testing::Test {
 protected:
  // Opens a file made of the given chunks.
  void openWith(const std::vector<test::FixtureChunk>& chunks) {
    test::writeFile(dir_.file("doc.chk"), test::buildFixture(chunks).bytes);
    ASSERT_EQ(doc_.open(dir_.wide("doc.chk")), kOpened) << doc_.openProblem();
  }
  uint16_t ownersOf(ChunkType type, ChunkNumber number) const {
    const int32_t index = doc_.findChunk(type, number);
    EXPECT_GE(index, 0);
    return index < 0 ? 0 : doc_.chunks()[size_t(index)].ownerCount;
  }

  test::TempDir dir_;
  ChunkyFile doc_{systemFileSystem()};
};

TEST_F(ChunkyFileTest, NewDocumentGivesEmptyAnswers) {
  ChunkInfo info;
  ChildRef ref;
  uint8_t byte;
  EXPECT_EQ(doc_.chunkCount(), 0u);
  EXPECT_EQ(doc_.findChunk(T, 1), -1);
  EXPECT_FALSE(doc_.selectChunk(0));
  EXPECT_EQ(doc_.describeChunk(&info), 0);
  EXPECT_EQ(doc_.childCount(), 0);
  EXPECT_EQ(doc_.selectChild(0), 0);
  EXPECT_EQ(doc_.readChild(&ref), 0);
  EXPECT_EQ(doc_.dataSize(), 0u);
  EXPECT_EQ(doc_.readData(&byte), 0);
  EXPECT_EQ(doc_.nameKind(), kNameNone);
  EXPECT_TRUE(doc_.chunkName().empty());
  EXPECT_TRUE(doc_.childList().empty());
  EXPECT_EQ(doc_.changeChildNumber(3), kNoChild);
  EXPECT_EQ(doc_.countReferences(T, 1), 0);
  EXPECT_EQ(doc_.addChunk(T, 1, u"", false, nullptr, 0, {}), 0);
  EXPECT_EQ(doc_.cursor(), -1);
  EXPECT_EQ(doc_.closeIfOpen(), 0);
}

TEST_F(ChunkyFileTest, OpenDocumentWithoutCursorGivesEmptyAnswers) {
  openWith({chunk(T, 1, "data", {{T, 1, 0}}, 1)});
  ChunkInfo info;
  EXPECT_EQ(doc_.describeChunk(&info), 0);
  EXPECT_EQ(doc_.dataSize(), 0u);
  EXPECT_EQ(doc_.changeChildNumber(3), kNoChild);
  EXPECT_FALSE(doc_.selectChunk(1));
  EXPECT_EQ(doc_.cursor(), -1);
  ASSERT_TRUE(doc_.selectChunk(0));
  ASSERT_EQ(doc_.describeChunk(&info), 1);
  EXPECT_EQ(info.type, T);
  EXPECT_EQ(info.number, 1u);
  EXPECT_EQ(info.dataSize, 4u);
  EXPECT_EQ(info.childCount, 1);
  EXPECT_FALSE(doc_.selectChunk(1));
  EXPECT_EQ(doc_.cursor(), 0);
}

TEST_F(ChunkyFileTest, AddChunkCountsOwnersBothWays) {
  // Two chunks already point at (T, 9); the new one points at (T, 1) and at
  // itself.
  openWith({chunk(T, 1, "", {{T, 9, 0}}), chunk(T, 2, "", {{T, 9, 0}})});
  const std::string data = "KCDCxyz";
  ASSERT_EQ(doc_.addChunk(T, 9, u"nine", false, reinterpret_cast<const uint8_t*>(data.data()),
                          uint32_t(data.size()), {{T, 1, 0}, {T, 9, 1}, {T, 1, 0}}),
            1);
  EXPECT_EQ(doc_.cursor(), 2);
  EXPECT_EQ(ownersOf(T, 9), 3);  // two existing references and its own
  EXPECT_EQ(ownersOf(T, 1), 1);  // the duplicate (id 0, type T) was dropped
  EXPECT_EQ(doc_.childCount(), 2);
  EXPECT_EQ(doc_.nameKind(), kNameNarrow);
  EXPECT_EQ(doc_.chunkName(), u"nine");
  std::string back(data.size(), '\0');
  EXPECT_EQ(doc_.readData(reinterpret_cast<uint8_t*>(back.data())), 1);
  EXPECT_EQ(back, data);
  EXPECT_EQ(doc_.typeNumbers().highestNumber(T), 9);
  EXPECT_EQ(doc_.countReferences(T, 9), 3);
}

TEST_F(ChunkyFileTest, AddChunkRefusesPresentKeyWithoutChange) {
  openWith({chunk(T, 1)});
  ASSERT_TRUE(doc_.selectChunk(0));
  EXPECT_EQ(doc_.addChunk(T, 1, u"", false, nullptr, 0, {{T, 1, 0}}), 0);
  EXPECT_EQ(doc_.chunkCount(), 1u);
  EXPECT_EQ(doc_.cursor(), 0);
  EXPECT_EQ(doc_.countReferences(T, 1), 0);
  EXPECT_EQ(doc_.typeNumbers().rows().size(), 1u);
}

TEST_F(ChunkyFileTest, ChangeChildNumberMovesOneOwner) {
  openWith({chunk(T, 5, "", {}, 1), chunk(T, 9, "", {}, 0), chunk(T, 1, "", {{T, 5, 7}})});
  ASSERT_TRUE(doc_.selectChunk(2));
  ASSERT_EQ(doc_.selectChild(0), 1);
  EXPECT_EQ(doc_.changeChildNumber(9), 0);
  EXPECT_EQ(ownersOf(T, 5), 0);
  EXPECT_EQ(ownersOf(T, 9), 1);
  EXPECT_EQ(doc_.childList(), (std::vector<ChildRef>{{T, 9, 7}}));
  EXPECT_EQ(doc_.countReferences(T, 5), 0);
  EXPECT_EQ(doc_.countReferences(T, 9), 1);
  // A number naming no chunk: the old owner loses, nobody gains.
  EXPECT_EQ(doc_.changeChildNumber(42), 0);
  EXPECT_EQ(ownersOf(T, 9), 0);
  EXPECT_EQ(doc_.countReferences(T, 42), 1);
}

// Adding references told which chunk each names gives the owner counts that
// asking the index gives, and the counts per key, given up meanwhile, come
// back exact, also for a key that no chunk holds and for a reference dropped
// as a duplicate.
TEST_F(ChunkyFileTest, AddChildrenToldTheNamedChunksCountsAsAsking) {
  const std::vector<test::FixtureChunk> chunks = {chunk(T, 1, "", {{T, 2, 0}}, 0),
                                                  chunk(T, 2, "", {}, 1), chunk(T, 3, "", {}, 0)};
  const std::vector<ChildRef> added = {{T, 2, 4}, {T, 3, 5}, {T, 7, 6}, {T, 3, 5}};
  ChunkyFile asking(systemFileSystem());
  test::writeFile(dir_.file("asking.chk"), test::buildFixture(chunks).bytes);
  ASSERT_EQ(asking.open(dir_.wide("asking.chk")), kOpened);
  ASSERT_EQ(asking.countReferences(T, 2), 1);  // the counts are kept from here on
  ASSERT_EQ(asking.addChildren(2, added), 1);

  openWith(chunks);
  ASSERT_EQ(doc_.countReferences(T, 2), 1);
  const std::vector<int32_t> named = {1, 2, -1, 2};
  doc_.beginNamedChildren();
  std::vector<int32_t> scratch;
  ASSERT_EQ(doc_.addNamedChildren(2, added, named, scratch), 1);

  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(doc_.chunks()[i].ownerCount, asking.chunks()[i].ownerCount) << i;
    EXPECT_EQ(doc_.chunks()[i].children, asking.chunks()[i].children) << i;
  }
  EXPECT_EQ(doc_.chunks()[1].ownerCount, 2);
  EXPECT_EQ(doc_.chunks()[2].ownerCount, 1);
  for (ChunkNumber number : {1u, 2u, 3u, 7u}) {
    EXPECT_EQ(doc_.countReferences(T, number), asking.countReferences(T, number)) << number;
  }
  EXPECT_EQ(doc_.countReferences(T, 2), 2);
  EXPECT_EQ(doc_.countReferences(T, 7), 1);
  // A chunk added under the dangling key takes its owner from the counts.
  ASSERT_EQ(doc_.addChunk(T, 7, u"", false, nullptr, 0, {}), 1);
  EXPECT_EQ(doc_.chunks()[3].ownerCount, 1);
}

// An entry built elsewhere joins the store as it is: its name and child list
// are copied into the document's keeping, and the index, once built, counts
// it without the owner counts or the table being touched.
TEST_F(ChunkyFileTest, AppendEntryTakesAnEntryAsBuilt) {
  openWith({chunk(T, 1, "", {}, 0)});
  ASSERT_EQ(doc_.countReferences(T, 1), 0);  // the index is built from here on
  {
    ChunkArena elsewhere;
    ChunkEntry entry(elsewhere);
    entry.type = T;
    entry.number = 9;
    entry.ownerCount = 7;
    entry.setName(u"built elsewhere", false);
    entry.addChild({T, 1, 0});
    doc_.appendEntry(std::move(entry));
  }  // the arena it was built in is gone
  ASSERT_EQ(doc_.chunkCount(), 2u);
  EXPECT_EQ(doc_.chunks()[1].name, u"built elsewhere");
  EXPECT_EQ(doc_.chunks()[1].children, (std::vector<ChildRef>{{T, 1, 0}}));
  EXPECT_EQ(doc_.chunks()[1].ownerCount, 7);
  EXPECT_EQ(doc_.chunks()[0].ownerCount, 0);
  EXPECT_EQ(doc_.findChunk(T, 9), 1);
  EXPECT_EQ(doc_.countReferences(T, 1), 1);
  EXPECT_EQ(doc_.typeNumbers().highestNumber(T), 1);
  EXPECT_EQ(doc_.cursor(), -1);
}

TEST_F(ChunkyFileTest, FindChunkGivesFirstInStoreOrder) {
  openWith({chunk(T, 3, "first"), chunk(T, 3, "second")});
  EXPECT_EQ(doc_.findChunk(T, 3), 0);
  EXPECT_EQ(doc_.findChunk(T, 4), -1);
}

TEST_F(ChunkyFileTest, CloseEmptiesTheDocument) {
  openWith({chunk(T, 1)});
  ASSERT_TRUE(doc_.selectChunk(0));
  EXPECT_EQ(doc_.close(), 1);
  EXPECT_EQ(doc_.chunkCount(), 0u);
  EXPECT_EQ(doc_.cursor(), -1);
  EXPECT_TRUE(doc_.path().empty());
  EXPECT_EQ(doc_.findChunk(T, 1), -1);
  EXPECT_EQ(doc_.closeIfOpen(), 0);
  EXPECT_EQ(doc_.file(), nullptr);
}

// Closing a document while keeping its file frees the document but hands
// over the file still open: copies made from the document save their data
// from it.
TEST_F(ChunkyFileTest, CloseKeepingFileHandsOverTheOpenFile) {
  ChunkyFile source(systemFileSystem());
  ASSERT_EQ(test::openFixture(source, dir_, "source.chk", {chunk(T, 1, "copied data")}), kOpened);
  openWith({chunk(T, 1, "own data")});
  ASSERT_TRUE(source.selectChunk(0));
  ASSERT_EQ(doc_.addCopyOf(source, T, 2), 1);

  std::unique_ptr<FileStream> file = source.closeKeepingFile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(source.isOpen());
  EXPECT_EQ(source.chunkCount(), 0u);
  EXPECT_EQ(source.file(), nullptr);
  EXPECT_EQ(source.closeKeepingFile(), nullptr);  // nothing open any more

  ASSERT_EQ(doc_.saveToPath(dir_.wide("out.chk")), kSaved);
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("out.chk")), kOpened);
  ASSERT_EQ(back.chunkCount(), 2u);
  EXPECT_EQ(test::dataOf(back, uint32_t(back.findChunk(T, 2))), "copied data");
  EXPECT_TRUE(file->close());
}

}  // namespace
}  // namespace splicewell
