/*
 * Drives ChunkyFile::open and its helpers against files that a fixture builder lays out and then
 * damages. The fixture records where the header, the index header, the locators, the records and
 * the data sit, so each case patches one field and expects one OpenStatus. A failed open must
 * leave no path, no file and no chunks behind. Further tests cover the order of the checks,
 * reading overlapping records only once, claimedChunkCount, the room made by expectAdditions, how
 * records, names and duplicate children are loaded, and the refusals of open and loadIndex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "chunky/chunky_file.h"
#include "support/faulty_file_system.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::Bytes;
using test::chunk;
using test::Fixture;
using test::fourcc;
using test::patch16;
using test::patch32;
using test::patch8;

constexpr ChunkType T = fourcc("TTTT");
constexpr ChunkType U = fourcc("UUUU");

// Writes bytes to doc.chk in a fresh temporary folder and opens it through the real file system;
// doc_ serves the tests that open a single file.
class ReaderTest : public ::testing::Test {
 protected:
  OpenStatus openBytes(const Bytes& bytes) {
    test::writeFile(dir_.file("doc.chk"), bytes);
    return doc_.open(dir_.wide("doc.chk"));
  }

  test::TempDir dir_;
  ChunkyFile doc_{systemFileSystem()};
};

// Two chunks, one with children and a name, laid out as a writer would.
Fixture sample() {
  // Record 0 carries a KCDC data tag, one child and a narrow name; record 1 holds exactly 12 bytes
  // of data and has one owner. The damage cases below depend on these sizes.
  return test::buildFixture({test::withNarrowName(chunk(T, 1, "KCDCdata", {{U, 2, 0}}), "one"),
                             chunk(U, 2, "twelve bytes", {}, 1)});
}

// One named damage, applied to a fresh copy of sample, together with the status that open must
// then give.
struct DamageCase {
  const char* what;
  std::function<void(Fixture&)> damage;
  OpenStatus status;
};

TEST_F(ReaderTest, EachCheckGivesItsStatus) {
  // The patched offsets are these. In the header: 12 is the byte order, 16 the file length, 28 its
  // copy and 20 the index offset. In the index header: 0 is the byte order, 4 the chunk count, 8
  // the area size, and 12 and 16 are two marker fields. In a locator: 0 is the record offset and 4
  // the recordSize. In a record: 8 is the data position and 13 to 15 the 24-bit data size.
  const DamageCase cases[] = {
      {"intact", [](Fixture&) {}, kOpened},
      {"wrong magic", [](Fixture& f) { patch32(f.bytes, 0, 0x324E4844); }, kNotChunky},
      {"length copy differs", [](Fixture& f) { patch32(f.bytes, 28, 1); }, kNotChunky},
      {"one byte longer than fileLength", [](Fixture& f) { f.bytes.push_back(0); }, kNotChunky},
      {"both lengths one short",
       [](Fixture& f) {
         // Shortening both lengths by one keeps the two copies equal, yet they no longer match the
         // real file size, so agreement between the copies alone is not enough.
         patch32(f.bytes, 16, uint32_t(f.bytes.size() - 1));
         patch32(f.bytes, 28, uint32_t(f.bytes.size() - 1));
       },
       kNotChunky},
      {"byte order reversed", [](Fixture& f) { patch32(f.bytes, 12, 0x01000303); }, kNotChunky},
      {"byte order 0x05050001", [](Fixture& f) { patch32(f.bytes, 12, 0x05050001); }, kOpened},
      {"index byte order differs from header's",
       [](Fixture& f) { patch32(f.bytes, f.indexOffset, 0x05050001); }, kOpened},
      {"index byte order bad", [](Fixture& f) { patch32(f.bytes, f.indexOffset, 7); },
       kIndexDamaged},
      {"marker minus one", [](Fixture& f) { patch32(f.bytes, f.indexOffset + 12, 0); },
       kIndexDamaged},
      {"marker twenty is 21", [](Fixture& f) { patch32(f.bytes, f.indexOffset + 16, 21); },
       kIndexDamaged},
      {"recordSize 19", [](Fixture& f) { patch32(f.bytes, f.locatorAt[1] + 4, 19); },
       kIndexDamaged},
      {"children do not fit", [](Fixture& f) { patch32(f.bytes, f.locatorAt[0] + 4, 20 + 12 - 1); },
       kIndexDamaged},
      {"children just fit, no name",
       [](Fixture& f) { patch32(f.bytes, f.locatorAt[0] + 4, 20 + 12); }, kOpened},
      // The hardened checks.
      {"index header past the end",
       [](Fixture& f) { patch32(f.bytes, 20, uint32_t(f.bytes.size() - 19)); }, kIndexDamaged},
      {"index offset wraps", [](Fixture& f) { patch32(f.bytes, 20, 0xFFFFFFF0); }, kIndexDamaged},
      {"locators past the end", [](Fixture& f) { patch32(f.bytes, f.indexOffset + 4, 3); },
       kIndexDamaged},
      {"chunkCount 0xFFFFFFFF", [](Fixture& f) { patch32(f.bytes, f.indexOffset + 4, 0xFFFFFFFF); },
       kIndexDamaged},
      {"areaSize wraps", [](Fixture& f) { patch32(f.bytes, f.indexOffset + 8, 0xFFFFFFF8); },
       kIndexDamaged},
      {"record offset past the end",
       [](Fixture& f) { patch32(f.bytes, f.locatorAt[0], uint32_t(f.bytes.size())); },
       kIndexDamaged},
      {"record offset wraps", [](Fixture& f) { patch32(f.bytes, f.locatorAt[0], 0xFFFFFFF0); },
       kIndexDamaged},
      {"record extent past the end",
       [](Fixture& f) {
         // A recordSize reaching one byte past the file fails, while the next case, ending exactly
         // at the file's end, opens.
         patch32(f.bytes, f.locatorAt[1] + 4, uint32_t(f.bytes.size() - f.recordAt[1] + 1));
       },
       kIndexDamaged},
      {"record extent ends at the end",
       [](Fixture& f) {
         patch32(f.bytes, f.locatorAt[1] + 4, uint32_t(f.bytes.size() - f.recordAt[1]));
       },
       kOpened},
      {"data past the end",
       [](Fixture& f) { patch32(f.bytes, f.recordAt[1] + 8, uint32_t(f.bytes.size() - 11)); },
       kIndexDamaged},
      {"data ends at the end",
       [](Fixture& f) { patch32(f.bytes, f.recordAt[1] + 8, uint32_t(f.bytes.size() - 12)); },
       kOpened},
      {"data position wraps", [](Fixture& f) { patch32(f.bytes, f.recordAt[1] + 8, 0xFFFFFFFC); },
       kIndexDamaged},
      {"data size 0xFFFFFF",
       [](Fixture& f) {
         // 0xFFFFFF is the largest 24-bit size, and record 1's data, at its real position, cannot
         // extend that far in so small a file.
         patch8(f.bytes, f.recordAt[1] + 13, 0xFF);
         patch16(f.bytes, f.recordAt[1] + 14, 0xFFFF);
       },
       kIndexDamaged},
      {"empty data at the file's length",
       [](Fixture& f) {
         // Empty data at exactly the file's length is allowed but one byte beyond is not, so even
         // zero-length data is held to the position check.
         patch32(f.bytes, f.recordAt[1] + 8, uint32_t(f.bytes.size()));
         patch8(f.bytes, f.recordAt[1] + 13, 0);
       },
       kOpened},
      {"empty data one past the file's length",
       [](Fixture& f) {
         patch32(f.bytes, f.recordAt[1] + 8, uint32_t(f.bytes.size() + 1));
         patch8(f.bytes, f.recordAt[1] + 13, 0);
       },
       kIndexDamaged},
  };
  // A fixed record takes 20 bytes and each child 12. So a recordSize of 32 holds record 0's one
  // child with no name, 31 does not, and 19 falls short of even the fixed part.
  for (const DamageCase& c : cases) {
    Fixture f = sample();
    c.damage(f);
    ChunkyFile doc(systemFileSystem());
    test::writeFile(dir_.file("case.chk"), f.bytes);
    EXPECT_EQ(doc.open(dir_.wide("case.chk")), c.status) << c.what << ": " << doc.openProblem();
    EXPECT_EQ(doc.isOpen(), c.status == kOpened) << c.what;
    // A refused file must leave the document as if it had never been opened.
    if (c.status != kOpened) {
      EXPECT_TRUE(doc.path().empty()) << c.what;
      EXPECT_EQ(doc.file(), nullptr) << c.what;
      EXPECT_EQ(doc.chunkCount(), 0u) << c.what;
    }
  }
}

TEST_F(ReaderTest, ChecksRunInOrder) {
  // A file failing a header check and an index check reports the header one.
  Fixture f = sample();
  // Byte order 0 is the header fault, and marker 21 at indexOffset + 16 is the index fault.
  patch32(f.bytes, 12, 0);
  patch32(f.bytes, f.indexOffset + 16, 21);
  EXPECT_EQ(openBytes(f.bytes), kNotChunky);
  // The marker checks come before any locator is looked at.
  Fixture g = sample();
  patch32(g.bytes, g.indexOffset + 16, 21);
  patch32(g.bytes, g.locatorAt[0] + 4, 3);
  EXPECT_EQ(openBytes(g.bytes), kIndexDamaged);
}

// Records are read front to back once, however they overlap. Here two
// thousand small records each claim 1.1 MB, reaching into two large records
// behind them, so each ends a little past the one before: fetching each
// record by itself would read the large ones again for every small one.
TEST_F(ReaderTest, OverlappingRecordsAreReadOnce) {
  std::vector<test::FixtureChunk> chunks;
  for (uint32_t i = 0; i < 2000; ++i) chunks.push_back(chunk(T, i));
  std::vector<test::FixtureRef> many;
  for (int32_t id = 0; id < 60000; ++id) many.push_back({T, 0, id});
  chunks.push_back(chunk(T, 5000, "", many));
  chunks.push_back(chunk(T, 5001, "", many));
  Fixture f = test::buildFixture(chunks);
  // Locator offsets count from the end of the 20-byte index header, so an offset plus areaStart
  // gives the record's position in the file.
  const size_t areaStart = f.indexOffset + 20;
  const size_t claimed = 1100 * 1000;
  for (size_t i = 0; i < 2000; ++i) {
    const size_t recordAt = areaStart + test::read32(f.bytes, f.locatorAt[i]);
    // Each small record claims 1.1 MB but is clipped to end before the locator array. The claims
    // therefore stay inside the file while still overlapping the two large records, each holding
    // 60000 children.
    patch32(f.bytes, f.locatorAt[i] + 4, uint32_t(std::min(claimed, f.locatorsAt - recordAt)));
  }
  test::writeFile(dir_.file("overlap.chk"), f.bytes);
  test::FaultyFileSystem counting(systemFileSystem());
  ChunkyFile doc(counting);
  ASSERT_EQ(doc.open(dir_.wide("overlap.chk")), kOpened) << doc.openProblem();
  EXPECT_EQ(doc.chunkCount(), 2002u);
  // Reading each claimed range on its own would read the large records roughly once per small
  // record. A cap of twice the file size leaves room for only a single front-to-back pass.
  EXPECT_LE(counting.bytesRead(), 2 * f.bytes.size());
}

TEST_F(ReaderTest, ClaimedChunkCountReadsOnlyAPlausibleClaim) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> change;
    uint32_t claimed;
  } cases[] = {
      {"sound", [](Fixture&) {}, 2},
      {"bad magic", [](Fixture& f) { patch32(f.bytes, 0, 0); }, 0},
      {"claimed length not the real one",
       [](Fixture& f) { patch32(f.bytes, 16, uint32_t(f.bytes.size() + 8)); }, 0},
      {"index header past the end",
       [](Fixture& f) { patch32(f.bytes, 20, uint32_t(f.bytes.size() - 4)); }, 0},
      {"locators that cannot fit",
       [](Fixture& f) { patch32(f.bytes, f.indexOffset + 4, uint32_t(f.bytes.size())); }, 0},
      {"a damaged record is not looked at",
       [](Fixture& f) { patch32(f.bytes, f.locatorAt[0] + 4, 3); }, 2},
      {"too short", [](Fixture& f) { f.bytes.resize(100); }, 0},
  };
  // claimedChunkCount answers the chunk count from the index header once the magic, the file
  // length, the index header's position and the room for the locators check out. It does not look
  // at records, so a damaged recordSize still gives 2. Any failed check, a 100-byte file or a
  // missing file gives 0.
  for (const Case& c : cases) {
    Fixture f = sample();
    c.change(f);
    test::writeFile(dir_.file("claim.chk"), f.bytes);
    EXPECT_EQ(claimedChunkCount(systemFileSystem(), dir_.wide("claim.chk")), c.claimed) << c.what;
  }
  EXPECT_EQ(claimedChunkCount(systemFileSystem(), dir_.wide("missing.chk")), 0u);
}

// Expecting additions changes nothing but the room made in the store.
TEST_F(ReaderTest, ExpectingAdditionsMakesRoomAndChangesNothingElse) {
  test::writeFile(dir_.file("s.chk"), sample().bytes);
  ChunkyFile plain(systemFileSystem()), roomy(systemFileSystem());
  ASSERT_EQ(plain.open(dir_.wide("s.chk")), kOpened);
  // The hint is given before open, and after open the store has room for the 1000 expected chunks
  // on top of the two loaded.
  roomy.expectAdditions(1000);
  ASSERT_EQ(roomy.open(dir_.wide("s.chk")), kOpened);
  EXPECT_GE(roomy.chunks().capacity(), 1002u);
  ASSERT_EQ(roomy.chunkCount(), plain.chunkCount());
  for (size_t i = 0; i < plain.chunks().size(); ++i) {
    EXPECT_EQ(roomy.chunks()[i].number, plain.chunks()[i].number);
    EXPECT_EQ(roomy.chunks()[i].children, plain.chunks()[i].children);
    EXPECT_EQ(roomy.chunks()[i].name, plain.chunks()[i].name);
  }
  // More than memory can hold is a hint not taken.
  ChunkyFile greedy(systemFileSystem());
  greedy.expectAdditions(SIZE_MAX / 2);
  EXPECT_EQ(greedy.open(dir_.wide("s.chk")), kOpened);
  EXPECT_EQ(greedy.chunkCount(), 2u);
}

TEST_F(ReaderTest, ShortFilesAreNotChunky) {
  const Fixture f = sample();
  // An empty file and files cut well before their end all fail as not chunky.
  for (size_t length : {size_t(0), size_t(4), size_t(127)}) {
    ChunkyFile doc(systemFileSystem());
    test::writeFile(dir_.file("short.chk"),
                    Bytes(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(length)));
    EXPECT_EQ(doc.open(dir_.wide("short.chk")), kNotChunky) << length;
  }
}

TEST_F(ReaderTest, TruncationAtEveryLengthNeverOpens) {
  const Fixture f = sample();
  // Every cut length gives kNotChunky, the header status, so no truncated file ever gets far
  // enough to report an index status.
  for (size_t length = 0; length < f.bytes.size(); ++length) {
    ChunkyFile doc(systemFileSystem());
    test::writeFile(dir_.file("cut.chk"),
                    Bytes(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(length)));
    EXPECT_EQ(doc.open(dir_.wide("cut.chk")), kNotChunky) << length;
  }
}

TEST_F(ReaderTest, EmptyFileOf148BytesOpens) {
  const Fixture f = test::buildFixture({});
  // 148 bytes is a whole file with no chunks: the header plus an index header with no locators.
  ASSERT_EQ(f.bytes.size(), 148u);
  EXPECT_EQ(openBytes(f.bytes), kOpened);
  EXPECT_EQ(doc_.chunkCount(), 0u);
  EXPECT_EQ(doc_.cursor(), -1);
}

TEST_F(ReaderTest, LoadsEntriesAndHeaderValues) {
  test::FixtureHeader header;
  header.creator = 0x01020304;
  header.version1 = 7;
  header.version2 = 9;
  header.byteOrder = 0x05050001;
  // The children go in as ids 1 then -4 and come back sorted by childId, -4 first. The flags byte
  // 0x77 is kept in fileFlags exactly as read.
  auto first = test::withNarrowName(chunk(T, 1, "KCDCdata", {{U, 2, 1}, {U, 3, -4}}), "one");
  first.flags = 0x77;
  // The data for U 2 has POTH at bytes 4 to 7 of 12 bytes, the shape that sets pothMarker.
  const Fixture f = test::buildFixture({first, chunk(U, 2, "xxxxPOTHxxxx", {}, 1)}, header);
  ASSERT_EQ(openBytes(f.bytes), kOpened);
  EXPECT_EQ(doc_.creator(), 0x01020304u);
  EXPECT_EQ(doc_.version1(), 7);
  EXPECT_EQ(doc_.version2(), 9);
  EXPECT_EQ(doc_.byteOrder(), 0x05050001u);
  EXPECT_EQ(doc_.path(), dir_.wide("doc.chk"));
  ASSERT_EQ(doc_.chunkCount(), 2u);
  const ChunkEntry& a = doc_.chunks()[0];
  EXPECT_EQ(a.type, T);
  EXPECT_EQ(a.fileFlags, 0x77);
  EXPECT_EQ(a.name, u"one");
  EXPECT_EQ(a.nameKind, kNameNarrow);
  EXPECT_TRUE(a.compressedMarker);
  EXPECT_FALSE(a.pothMarker);
  EXPECT_EQ(a.children, (std::vector<ChildRef>{{U, 3, -4}, {U, 2, 1}}));
  // recordOffset counts from the start of the record area, so the first record sits at 0, while
  // filePosition is the data's position in the whole file.
  EXPECT_EQ(a.recordOffset, 0u);
  const ChunkEntry& b = doc_.chunks()[1];
  EXPECT_EQ(b.ownerCount, 1);
  EXPECT_TRUE(b.pothMarker);
  EXPECT_EQ(b.filePosition, f.dataAt[1]);
  ASSERT_TRUE(doc_.selectChunk(1));
  std::string data(12, '\0');
  EXPECT_EQ(doc_.readData(reinterpret_cast<uint8_t*>(data.data())), 1);
  EXPECT_EQ(data, "xxxxPOTHxxxx");
  EXPECT_EQ(doc_.typeNumbers().rows().size(), 2u);
}

TEST_F(ReaderTest, StoreFollowsRecordPositionsNotLocators) {
  Fixture f = test::buildFixture({chunk(T, 1), chunk(T, 2), chunk(U, 3)});
  // Swap the first and last locators.
  for (size_t i = 0; i < 8; ++i)
    std::swap(f.bytes[f.locatorAt[0] + i], f.bytes[f.locatorAt[2] + i]);
  ASSERT_EQ(openBytes(f.bytes), kOpened);
  ASSERT_EQ(doc_.chunkCount(), 3u);
  // Swapping whole 8-byte locators, offset and recordSize together, changes which record each
  // locator names but not where the records lie, so the store still reads 1, 2, 3.
  EXPECT_EQ(doc_.chunks()[0].number, 1u);
  EXPECT_EQ(doc_.chunks()[1].number, 2u);
  EXPECT_EQ(doc_.chunks()[2].number, 3u);
  // The table's rows follow the locator array: U first.
  EXPECT_EQ(doc_.typeNumbers().rows()[0].type, U);
}

TEST_F(ReaderTest, NameSections) {
  struct Case {
    const char* what;
    Bytes section;
    size_t counted;  // bytes of the section inside recordSize
    std::u16string name;
    NameKind kind;
  } cases[] = {
      {"narrow", test::narrowNameSection("abc"), 7, u"abc", kNameNarrow},
      {"narrow cut at a zero byte",
       {0x03, 0x03, 4, 'A', 'B', 0, 'C', 0, 0, 0, 0},
       8,
       u"AB",
       kNameNarrow},
      {"narrow byte 0xE9", {0x03, 0x03, 1, 0xE9, 0, 0, 0, 0}, 5, u"\u00e9", kNameNarrow},
      {"narrow of length 0", {0x03, 0x03, 0, 0}, 4, u"", kNameNone},
      {"narrow length past recordSize", {0x03, 0x03, 9, 'a', 'b', 0, 0, 0}, 6, u"", kNameNone},
      {"narrow without terminator inside",
       {0x03, 0x03, 2, 'h', 'i', 0, 0, 0},
       5,
       u"hi",
       kNameNarrow},
      {"wide", test::wideNameSection(u"\u2605x"), 10, u"\u2605x", kNameWide},
      {"wide of plain letters stays wide", test::wideNameSection(u"ab"), 10, u"ab", kNameWide},
      {"wide ending before its terminator", test::wideNameSection(u"abc"), 10, u"abc", kNameWide},
      {"wide cut at a zero unit",
       {0x05, 0x05, 3, 0, 'a', 0, 0, 0, 'b', 0, 0, 0},
       12,
       u"a",
       kNameWide},
      {"wide length does not fit", {0x05, 0x05, 3, 0, 'a', 0, 'b', 0}, 8, u"", kNameNone},
      {"wide marker without room for a length", {0x05, 0x05, 3, 0}, 3, u"", kNameNone},
      {"other marker", {0x04, 0x04, 1, 'x', 0, 0, 0, 0}, 5, u"", kNameNone},
      {"too short for a marker", {0x03, 0x03, 0, 0}, 2, u"", kNameNone},
  };
  for (const Case& c : cases) {
    test::FixtureChunk named = chunk(T, 1, "", {{U, 1, 0}});
    named.nameSection = c.section;
    // The counted bytes of each section fall inside recordSize and the rest becomes padding, which
    // sets how much of the section the reader may use. A narrow section is two marker bytes, a
    // length byte, the bytes and a zero. A wide section uses a 16-bit length and 16-bit units.
    named.namePadding = c.section.size() - c.counted;
    const Fixture f = test::buildFixture({named});
    ChunkyFile doc(systemFileSystem());
    test::writeFile(dir_.file("name.chk"), f.bytes);
    // A section the reader cannot use still opens, with an empty name and kNameNone; for example,
    // narrow length 9 needs 3 + 9 bytes but only 6 are counted. A terminator outside the counted
    // bytes is allowed: "hi", counted as 5 bytes, still reads. Byte 0xE9 reads as U+00E9.
    ASSERT_EQ(doc.open(dir_.wide("name.chk")), kOpened) << c.what << ": " << doc.openProblem();
    EXPECT_EQ(doc.chunks()[0].name, c.name) << c.what;
    EXPECT_EQ(doc.chunks()[0].nameKind, c.kind) << c.what;
  }
}

TEST_F(ReaderTest, DuplicateChildIdAndTypeKeepsTheFirst) {
  const Fixture f = test::buildFixture({chunk(T, 1, "", {{U, 5, 3}, {U, 7, 3}, {T, 7, 3}})});
  ASSERT_EQ(openBytes(f.bytes), kOpened);
  // Id 3 with type U appears twice. The first, number 5, stays and number 7 is dropped. T sorts
  // before U within the same id, so T 7 comes first.
  EXPECT_EQ(doc_.chunks()[0].children, (std::vector<ChildRef>{{T, 7, 3}, {U, 5, 3}}));
}

TEST_F(ReaderTest, OpenRefusals) {
  // Empty paths, missing files, folders and paths with an unpaired surrogate all give kOpenFailed;
  // a missing file still leaves its path recorded.
  EXPECT_EQ(doc_.open(u""), kOpenFailed);
  EXPECT_EQ(doc_.open(dir_.wide("missing.chk")), kOpenFailed);
  EXPECT_EQ(doc_.path(), dir_.wide("missing.chk"));
  EXPECT_EQ(doc_.open(test::widen(dir_.path().string())), kOpenFailed);  // a folder
  const std::u16string unpaired = dir_.wide("x") + u"\xD800";
  EXPECT_EQ(doc_.open(unpaired), kOpenFailed);

  ASSERT_EQ(openBytes(sample().bytes), kOpened);
  // Opening a second file while one is open is refused, and the first path and file are kept.
  EXPECT_EQ(doc_.open(dir_.wide("other.chk")), kOpenFailed);
  EXPECT_EQ(doc_.path(), dir_.wide("doc.chk"));
  EXPECT_TRUE(doc_.isOpen());
  // Loading again rebuilds the store from the file instead of adding to it.
  EXPECT_EQ(doc_.loadIndex(), kOpened);
  EXPECT_EQ(doc_.chunkCount(), 2u);
  EXPECT_EQ(doc_.findChunk(fourcc("UUUU"), 2), 1);
}

TEST_F(ReaderTest, LoadIndexWithoutFileIsThree) {
  // Without an open file, loadIndex answers kNoFile and leaves the empty store as it is.
  EXPECT_EQ(doc_.loadIndex(), kNoFile);
}

TEST_F(ReaderTest, ReadOnlyFileCannotBeOpenedForUpdate) {
  test::writeFile(dir_.file("ro.chk"), sample().bytes);
  // On Windows this sets the read-only attribute.
  std::filesystem::permissions(test::fromUtf8(dir_.file("ro.chk")),
                               std::filesystem::perms::owner_read);
  // A user who can still open the file for update would make the expected refusal fail, so such a
  // run is skipped before anything is asserted.
  if (test::canOpenForUpdate(dir_.file("ro.chk"))) {
    GTEST_SKIP() << "this user opens read-only files for update (root does, natively and "
                    "under Wine)";
  }
  // open needs update access, so it fails on the read-only file, while openForReading succeeds.
  EXPECT_EQ(doc_.open(dir_.wide("ro.chk")), kOpenFailed);
  ChunkyFile reader(systemFileSystem());
  EXPECT_EQ(reader.openForReading(dir_.wide("ro.chk")), kOpened);
}

}  // namespace
}  // namespace splicewell
