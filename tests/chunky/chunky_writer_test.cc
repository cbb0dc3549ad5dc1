#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "chunky/chunky_file.h"
#include "support/documents.h"
#include "support/faulty_file_system.h"

namespace splicewell {
namespace {

using test::addText;
using test::Bytes;
using test::chunk;
using test::dataOf;
using test::fourcc;
using test::read32;

constexpr ChunkType A = fourcc("AAAA");
constexpr ChunkType B = fourcc("BBBB");
constexpr ChunkType T = fourcc("TTTT");

class WriterTest : public ::testing::Test {
 protected:
  void open(const std::vector<test::FixtureChunk>& chunks = {}) {
    ASSERT_EQ(test::openFixture(doc_, dir_, "doc.chk", chunks), kOpened);
  }
  Bytes saved(const std::string& name) {
    EXPECT_EQ(doc_.saveToPath(dir_.wide(name)), kSaved);
    return test::readFile(dir_.file(name));
  }
  std::vector<ChunkNumber> storeNumbers(const ChunkyFile& doc) {
    std::vector<ChunkNumber> numbers;
    for (const ChunkEntry& entry : doc.chunks()) numbers.push_back(entry.number);
    return numbers;
  }

  test::TempDir dir_;
  ChunkyFile doc_{systemFileSystem()};
};

TEST_F(WriterTest, EmptyDocumentIs148Bytes) {
  open();
  const Bytes bytes = saved("out.chk");
  ASSERT_EQ(bytes.size(), 148u);
  EXPECT_EQ(bytes, test::buildFixture({}).bytes);  // header values carried over
  ChunkyFile back(systemFileSystem());
  EXPECT_EQ(back.open(dir_.wide("out.chk")), kOpened);
}

TEST_F(WriterTest, OneChunkLayoutByteForByte) {
  open();
  ASSERT_EQ(addText(doc_, T, 1, "KCDC", {}, u"ab"), 1);
  const Bytes bytes = saved("out.chk");
  ASSERT_EQ(bytes.size(), 188u);
  EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.begin() + 132), (Bytes{'K', 'C', 'D', 'C'}));
  EXPECT_EQ(read32(bytes, 16), 188u);
  EXPECT_EQ(read32(bytes, 20), 132u);
  EXPECT_EQ(read32(bytes, 24), 56u);
  EXPECT_EQ(read32(bytes, 28), 188u);
  for (size_t i = 32; i < 128; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(read32(bytes, 132), 0x03030001u);
  EXPECT_EQ(read32(bytes, 136), 1u);
  EXPECT_EQ(read32(bytes, 140), 28u);
  EXPECT_EQ(read32(bytes, 144), 0xFFFFFFFFu);
  EXPECT_EQ(read32(bytes, 148), 20u);
  const Bytes record(bytes.begin() + 152, bytes.begin() + 180);
  const Bytes expected = {'T', 'T', 'T', 'T', 1, 0, 0,    0,    128, 0,   0,   0, 0x06, 4,
                          0,   0,   0,   0,   0, 0, 0x03, 0x03, 2,   'a', 'b', 0, 0,    0};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(read32(bytes, 180), 0u);
  EXPECT_EQ(read32(bytes, 184), 26u);
  EXPECT_EQ(doc_.chunks()[0].recordSize, 26u);
  EXPECT_EQ(doc_.chunks()[0].writePosition, 128u);
}

TEST_F(WriterTest, DataAndLocatorsInKeyOrderRecordsInStoreOrder) {
  open();
  addText(doc_, B, 2, "b2");
  addText(doc_, A, 7, "a7");
  addText(doc_, A, 3, "a3");
  addText(doc_, A, 0x80000000u, "top");  // numbers compare unsigned
  const Bytes bytes = saved("out.chk");
  EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 137), "a3a7topb2");
  const size_t areaStart = read32(bytes, 20) + 20;
  const size_t locators = areaStart + read32(bytes, read32(bytes, 20) + 8);
  std::vector<ChunkNumber> recordOrder, locatorOrder;
  for (size_t i = 0; i < 4; ++i) recordOrder.push_back(read32(bytes, areaStart + 20 * i + 4));
  for (size_t i = 0; i < 4; ++i) {
    locatorOrder.push_back(read32(bytes, areaStart + read32(bytes, locators + 8 * i) + 4));
  }
  EXPECT_EQ(recordOrder, (std::vector<ChunkNumber>{2, 7, 3, 0x80000000u}));
  EXPECT_EQ(locatorOrder, (std::vector<ChunkNumber>{3, 7, 0x80000000u, 2}));
  // The store is left in key order; a reload gives back store order.
  EXPECT_EQ(storeNumbers(doc_), (std::vector<ChunkNumber>{3, 7, 0x80000000u, 2}));
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("out.chk")), kOpened);
  EXPECT_EQ(storeNumbers(back), (std::vector<ChunkNumber>{2, 7, 3, 0x80000000u}));
  // A second save starts from key order.
  const Bytes again = saved("again.chk");
  EXPECT_EQ(read32(again, areaStart + 4), 3u);
}

// The store's key order after a save is applied when the store is first
// looked at; whichever way that look comes, it sees key order.
TEST_F(WriterTest, FirstLookAfterASaveSeesKeyOrder) {
  struct Case {
    const char* what;
    std::function<void(ChunkyFile&)> look;
  } cases[] = {
      {"cursor",
       [](ChunkyFile& doc) {
         ASSERT_TRUE(doc.selectChunk(3));
         ChunkInfo info;
         ASSERT_EQ(doc.describeChunk(&info), 1);
         EXPECT_EQ(info.type, B);
         EXPECT_EQ(doc.chunkName(), u"b2");
       }},
      {"findChunk",
       [](ChunkyFile& doc) {
         EXPECT_EQ(doc.findChunk(A, 3), 0);
         EXPECT_EQ(doc.findChunk(B, 2), 3);
       }},
      {"addChunk",
       [](ChunkyFile& doc) {
         ASSERT_EQ(addText(doc, T, 1, "t1", {{A, 7, 0}}), 1);
         EXPECT_EQ(doc.cursor(), 4);
         ASSERT_TRUE(doc.selectChunk(1));
         EXPECT_EQ(doc.countReferences(A, 7), 1);
         EXPECT_EQ(doc.chunks()[1].ownerCount, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkyFile doc(systemFileSystem());
    ASSERT_EQ(test::openFixture(doc, dir_, "doc.chk", {}), kOpened);
    addText(doc, B, 2, "b2", {}, u"b2");
    addText(doc, A, 7, "a7");
    addText(doc, A, 3, "a3");
    addText(doc, A, 0x80000000u, "top");
    ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved);
    c.look(doc);
    const std::vector<ChunkNumber> numbers = storeNumbers(doc);
    EXPECT_EQ(std::vector<ChunkNumber>(numbers.begin(), numbers.begin() + 4),
              (std::vector<ChunkNumber>{3, 7, 0x80000000u, 2}));
    doc.close();
  }
}

TEST_F(WriterTest, FlagsComeFromDataAndOwnersNotStoredFlags) {
  auto stale = chunk(T, 1, "plain data");
  stale.flags = 0x00;
  auto owned = chunk(T, 2, "KCD2....", {}, 1);
  owned.flags = 0x06;
  open({stale, owned, chunk(T, 3, "KCD2"), chunk(T, 4, "....POTH....", {}, 3),
        chunk(T, 5, "", {}, 1), chunk(T, 6, "KCDX")});
  const Bytes bytes = saved("out.chk");
  const size_t areaStart = read32(bytes, 20) + 20;
  std::vector<uint8_t> flags;
  for (const ChunkEntry& entry : doc_.chunks())
    flags.push_back(bytes[areaStart + entry.recordOffset + 12]);
  EXPECT_EQ(flags, (std::vector<uint8_t>{0x02, 0x04, 0x06, 0x12, 0x00, 0x02}));
}

TEST_F(WriterTest, RoundTripKeepsEverything) {
  open();
  addText(doc_, T, 1, "KCDCpayload", {{A, 1, 2}, {B, 9, -1}}, u"narrow name");
  addText(doc_, A, 1, "", {}, u"wide \u2605", true);
  addText(doc_, B, 9, std::string(1000, 'x'), {{T, 1, 0}}, u"caf\u00e9", true);
  const std::string longName(300, 'n');
  addText(doc_, B, 10, "z", {}, std::u16string(longName.begin(), longName.end()));
  saved("out.chk");
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("out.chk")), kOpened);
  ASSERT_EQ(back.chunkCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    const ChunkEntry& a = doc_.chunks()[i];
    const int32_t j = back.findChunk(a.type, a.number);
    ASSERT_GE(j, 0);
    const ChunkEntry& b = back.chunks()[size_t(j)];
    EXPECT_EQ(b.children, a.children);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.ownerCount, a.ownerCount);
    EXPECT_EQ(dataOf(back, uint32_t(j)), dataOf(doc_, i));
  }
  // A narrow name too long for an 8-bit length went out as a wide one.
  EXPECT_EQ(back.chunks()[3].nameKind, kNameWide);
  EXPECT_EQ(back.chunks()[3].name.size(), 300u);
  EXPECT_EQ(back.chunks()[0].nameKind, kNameNarrow);
  EXPECT_TRUE(test::ownersMatchReferences(back));
}

TEST_F(WriterTest, SavedDocumentIsBoundToTheNewFile) {
  open({chunk(T, 1, "from the file")});
  addText(doc_, T, 2, "from memory");
  saved("out.chk");
  EXPECT_EQ(doc_.path(), dir_.wide("out.chk"));
  for (const ChunkEntry& entry : doc_.chunks()) {
    EXPECT_TRUE(entry.dataOnFile);
    EXPECT_EQ(entry.sourceFile, doc_.file());
  }
  // The original file is closed and may go; the data now comes from the new one.
  std::filesystem::remove(dir_.file("doc.chk"));
  EXPECT_EQ(dataOf(doc_, 0), "from the file");
  EXPECT_EQ(dataOf(doc_, 1), "from memory");
}

TEST_F(WriterTest, RefusesWhatTheLayoutCannotHoldBeforeCreatingAFile) {
  struct Case {
    const char* what;
    std::function<void(ChunkyFile&)> add;
  } cases[] = {
      {"data of 16 MiB", [](ChunkyFile& doc) { addText(doc, T, 1, std::string(0x1000000, 'd')); }},
      {"65,536 children",
       [](ChunkyFile& doc) {
         std::vector<ChildRef> children;
         for (int i = 0; i < 65536; ++i) children.push_back({T, 1, i});
         addText(doc, T, 1, "", children);
       }},
      {"wide name of 65,536 units",
       [](ChunkyFile& doc) { addText(doc, T, 1, "", {}, std::u16string(65536, u'w'), true); }},
  };
  for (const Case& c : cases) {
    ChunkyFile doc(systemFileSystem());
    ASSERT_EQ(test::openFixture(doc, dir_, "limits.chk", {}), kOpened);
    c.add(doc);
    EXPECT_EQ(doc.saveToPath(dir_.wide("out.chk")), kNotSaved) << c.what;
    EXPECT_FALSE(test::fileExists(dir_.file("out.chk"))) << c.what;
    EXPECT_EQ(doc.path(), dir_.wide("limits.chk"));
  }
}

TEST_F(WriterTest, RefusesAFileThatWouldReachFourGiB) {
  // 257 records sharing one 16 MiB stretch of data: legal to read, too big to
  // write out.
  std::vector<test::FixtureChunk> chunks = {chunk(T, 0, std::string(0xFFFFFF, 'x'))};
  for (uint32_t i = 1; i <= 256; ++i) chunks.push_back(chunk(T, i));
  test::Fixture f = test::buildFixture(chunks);
  for (size_t i = 1; i < f.recordAt.size(); ++i) {
    test::patch32(f.bytes, f.recordAt[i] + 8, 128);
    test::patch8(f.bytes, f.recordAt[i] + 13, 0xFF);
    test::patch16(f.bytes, f.recordAt[i] + 14, 0xFFFF);
  }
  test::writeFile(dir_.file("big.chk"), f.bytes);
  ASSERT_EQ(doc_.open(dir_.wide("big.chk")), kOpened);
  EXPECT_EQ(doc_.saveToPath(dir_.wide("out.chk")), kNotSaved);
  EXPECT_FALSE(test::fileExists(dir_.file("out.chk")));
}

TEST_F(WriterTest, UnopenedDocumentOrUnopenableTargetChangesNothing) {
  ChunkyFile closed(systemFileSystem());
  EXPECT_EQ(closed.saveToPath(dir_.wide("out.chk")), kNotSaved);
  EXPECT_FALSE(test::fileExists(dir_.file("out.chk")));
  open({chunk(T, 1, "data")});
  EXPECT_EQ(doc_.saveToPath(dir_.wide("missing-folder/out.chk")), kNotSaved);
  EXPECT_EQ(doc_.path(), dir_.wide("doc.chk"));
  EXPECT_EQ(dataOf(doc_, 0), "data");
}

// Fails each operation of a save in turn: the save reports 0, the partial
// target is gone, and the document is exactly as before.
TEST_F(WriterTest, AnyFailureAfterTheTargetOpensLeavesTheDocumentAsItWas) {
  const std::vector<test::FixtureChunk> chunks = {chunk(B, 2, "file data b2", {{A, 1, 0}}),
                                                  chunk(A, 1, "file data a1", {}, 1)};
  uint64_t operations = 0;
  {
    test::FaultyFileSystem counting(systemFileSystem());
    ChunkyFile doc(counting);
    ASSERT_EQ(test::openFixture(doc, dir_, "doc.chk", chunks), kOpened);
    addText(doc, A, 2, "memory data");
    const uint64_t before = counting.operationCount();
    ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved);
    operations = counting.operationCount() - before;
  }
  ASSERT_GT(operations, 5u);
  for (uint64_t k = 1; k <= operations; ++k) {
    for (bool andAfter : {false, true}) {
      test::FaultyFileSystem faulty(systemFileSystem());
      ChunkyFile doc(faulty);
      std::filesystem::remove(dir_.file("out.chk"));
      ASSERT_EQ(test::openFixture(doc, dir_, "doc.chk", chunks), kOpened);
      addText(doc, A, 2, "memory data");
      faulty.failOperation(faulty.operationCount() + k, andAfter);
      const SaveStatus status = doc.saveToPath(dir_.wide("out.chk"));
      if (status == kSaved) {
        // Closing the file the document leaves behind may fail without harm;
        // success must still mean a complete file.
        ChunkyFile back(systemFileSystem());
        ASSERT_EQ(back.open(dir_.wide("out.chk")), kOpened) << k;
        EXPECT_EQ(dataOf(back, 2), "memory data") << k;
        EXPECT_EQ(faulty.log().back(), test::Op::kClose) << k;
        continue;
      }
      EXPECT_EQ(status, kNotSaved);
      // With every later operation failing, the partial file cannot be removed.
      if (!andAfter) {
        EXPECT_FALSE(test::fileExists(dir_.file("out.chk"))) << k;
      }
      EXPECT_EQ(doc.path(), dir_.wide("doc.chk")) << k;
      EXPECT_EQ(storeNumbers(doc), (std::vector<ChunkNumber>{2, 1, 2})) << k;
      if (andAfter) continue;  // the file layer is still failing
      EXPECT_EQ(dataOf(doc, 0), "file data b2") << k;
      EXPECT_EQ(dataOf(doc, 1), "file data a1") << k;
      EXPECT_EQ(dataOf(doc, 2), "memory data") << k;
      EXPECT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved) << k;
    }
  }
}

TEST_F(WriterTest, SameFileUnderAnotherSpellingIsSavedInPlace) {
  open({chunk(T, 1, "keep me")});
  addText(doc_, T, 2, "added");
#ifdef _WIN32
  // Other letter case, forward slashes and a "." step all name the same file.
  std::string upper = dir_.file("DOC.CHK"), slashes = dir_.path().string() + "/./doc.chk";
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  const std::vector<std::string> others = {upper, slashes};
#else
  std::filesystem::create_symlink(dir_.file("doc.chk"), dir_.file("link.chk"));
  const std::vector<std::string> others = {dir_.file("link.chk"),
                                           dir_.path().string() + "/./doc.chk"};
#endif
  for (const std::string& other : others) {
    ASSERT_EQ(doc_.saveToPath(test::widen(other)), kSaved) << other;
    EXPECT_EQ(doc_.path(), dir_.wide("doc.chk"));
    ChunkyFile back(systemFileSystem());
    ASSERT_EQ(back.open(dir_.wide("doc.chk")), kOpened) << other;
    ASSERT_EQ(back.chunkCount(), 2u);
    EXPECT_EQ(dataOf(back, 0), "keep me");
    EXPECT_EQ(dataOf(back, 1), "added");
  }
}

// Where two files first differ, -1 where they do not: a file of thousands
// of chunks is too long to print.
int64_t firstDifference(const Bytes& a, const Bytes& b) {
  const auto [atA, atB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return atA == a.end() && atB == b.end() ? -1 : atA - a.begin();
}

// `count` chunks as the writer lays them out: in key order, owned by no one
// (their references name chunks of another file), names of both kinds and of
// every padding, some chunks without data.
std::vector<test::FixtureChunk> inWriterLayout(uint32_t count) {
  constexpr ChunkType kTypes[] = {A, B, T};
  constexpr ChunkType kElsewhere = fourcc("ZZZZ");
  std::vector<test::FixtureChunk> chunks;
  for (uint32_t i = 0; i < count; ++i) {
    const ChunkType type = kTypes[i * 3 / count];
    std::vector<test::FixtureRef> refs;
    for (int32_t k = 0; k < static_cast<int32_t>(i % 4); ++k) refs.push_back({kElsewhere, i, k});
    test::FixtureChunk c = chunk(type, i, i % 5 == 0 ? "" : "data " + std::to_string(i), refs);
    c.flags = kFlagsUnowned;
    const size_t nameLength = i % 97;
    if (nameLength == 0) {
      // An empty name has no section.
    } else if (i % 7 == 0) {
      c = test::withWideName(c, std::u16string(nameLength, u'\u00e9'));
    } else {
      c = test::withNarrowName(c, std::string(nameLength, 'n'));
    }
    chunks.push_back(c);
  }
  return chunks;
}

// A file already laid out as the writer lays files out comes back byte for
// byte: small indexes are gathered on the saving thread, large ones encoded
// on a second thread while the data is written.
TEST_F(WriterTest, FileInWriterLayoutIsWrittenBackUnchanged) {
  for (uint32_t count : {1u, 37u, 70000u}) {
    const test::Fixture fixture = test::buildFixture(inWriterLayout(count));
    ChunkyFile doc(systemFileSystem());
    const std::string name = "layout" + std::to_string(count) + ".chk";
    ASSERT_EQ(test::openFixture(doc, dir_, name, inWriterLayout(count)), kOpened) << count;
    ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved) << count;
    EXPECT_EQ(firstDifference(test::readFile(dir_.file("out.chk")), fixture.bytes), -1) << count;
  }
}

// Every write of a save with a large index failing in turn, alone or with
// every later one: nothing is saved, the partial file is removed where it
// can be, and the document is as it was, saving whole afterwards.
TEST_F(WriterTest, FailedWriteWithALargeIndexLeavesTheDocumentAsItWas) {
  const std::vector<test::FixtureChunk> chunks = inWriterLayout(70000);
  const test::Fixture fixture = test::buildFixture(chunks);
  uint64_t writes = 0;
  {
    test::FaultyFileSystem counting(systemFileSystem());
    ChunkyFile doc(counting);
    ASSERT_EQ(test::openFixture(doc, dir_, "doc.chk", chunks), kOpened);
    const size_t before = counting.log().size();
    ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved);
    for (size_t k = before; k < counting.log().size(); ++k) {
      writes += counting.log()[k] == test::Op::kWrite ? 1 : 0;
    }
  }
  ASSERT_GE(writes, 3u);  // the data, the index in pieces, the headers
  for (uint64_t n = 1; n <= writes; ++n) {
    for (bool andAfter : {false, true}) {
      test::FaultyFileSystem faulty(systemFileSystem());
      ChunkyFile doc(faulty);
      std::filesystem::remove(dir_.file("out.chk"));
      ASSERT_EQ(test::openFixture(doc, dir_, "doc.chk", chunks), kOpened);
      faulty.failKind(test::Op::kWrite, n, andAfter);
      ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kNotSaved) << n;
      EXPECT_FALSE(test::fileExists(dir_.file("out.chk"))) << n;
      EXPECT_EQ(doc.path(), dir_.wide("doc.chk")) << n;
      faulty.failKind(test::Op::kWrite, 0);
      ASSERT_EQ(doc.saveToPath(dir_.wide("out.chk")), kSaved) << n;
      EXPECT_EQ(firstDifference(test::readFile(dir_.file("out.chk")), fixture.bytes), -1) << n;
    }
  }
}

}  // namespace
}  // namespace splicewell
