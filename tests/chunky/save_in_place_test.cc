/*
 * Checks how ChunkyFile saves a document over its own file. In SetUp, the same in-memory edit is
 * saved to a separate path, and those bytes become the expected result. Each test reopens doc.chk,
 * makes that edit and saves in place. The save goes through a temporary file beside the document
 * before the document is replaced. The fault-injecting file system makes the create, copy or
 * reopen step fail once. Each test then checks which file holds which bytes, which path and file
 * the document stays bound to, and whether the temporary is left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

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
using test::Op;

constexpr ChunkType T = fourcc("TTTT");
// The temporary a save in place writes in the document's folder; after success it must be gone,
// and after a failed copy it holds the whole result.
constexpr char kTemp[] = "tempsave.3mm.tmp";

class SaveInPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(dir_.file("doc.chk"), test::buildFixture(kChunks).bytes);
    // Read back from disk so that tests compare against the bytes actually stored, not the
    // builder's buffer.
    original_ = test::readFile(dir_.file("doc.chk"));
    // What a save of the edited document must produce, written elsewhere.
    ChunkyFile reference(systemFileSystem());
    ASSERT_EQ(reference.open(dir_.wide("doc.chk")), kOpened);
    edit(reference);
    // An ASSERT failing inside SetUp stops the test before its body runs, so no test compares
    // against an empty expected_.
    ASSERT_EQ(reference.saveToPath(dir_.wide("expected.chk")), kSaved);
    expected_ = test::readFile(dir_.file("expected.chk"));
  }
  // Adds chunk T 3 with a child reference to T 1 under child id 4; every test must apply exactly
  // this edit for its result to equal expected_.
  static void edit(ChunkyFile& doc) { addText(doc, T, 3, "added in memory", {{T, 1, 4}}); }

  // Chunk 2 is stored before chunk 1, so store order differs from key order: before any save index
  // 1 holds "first", and after a completed save index 0 does, with the added chunk last at index
  // 2.
  const std::vector<test::FixtureChunk> kChunks = {chunk(T, 2, "second", {}, 0),
                                                   chunk(T, 1, "first", {{T, 2, 0}}, 0)};
  test::TempDir dir_;
  Bytes original_;
  Bytes expected_;
};

TEST_F(SaveInPlaceTest, ReplacesTheFileThroughTheTemporaryAndRebinds) {
  test::writeFile(dir_.file(kTemp), Bytes(5000, 0xEE));  // a leftover is reused, then removed
  ChunkyFile doc(systemFileSystem());
  ASSERT_EQ(doc.open(dir_.wide("doc.chk")), kOpened);
  edit(doc);
  // Saving to the document's own path takes the in-place route through the temporary.
  EXPECT_EQ(doc.saveToPath(dir_.wide("doc.chk")), kSaved);
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), expected_);
  EXPECT_FALSE(test::fileExists(dir_.file(kTemp)));
  EXPECT_EQ(doc.path(), dir_.wide("doc.chk"));
  ASSERT_NE(doc.file(), nullptr);
  EXPECT_EQ(dataOf(doc, 0), "first");  // key order after a save
  EXPECT_EQ(dataOf(doc, 2), "added in memory");
  // Every chunk must now read from the newly opened file, not from the one that was replaced.
  for (const ChunkEntry& entry : doc.chunks()) EXPECT_EQ(entry.sourceFile, doc.file());
  // The document can be saved in place again.
  EXPECT_EQ(doc.saveInPlace(), kSaved);
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("doc.chk")), kOpened);
  // Two fixture chunks plus the one added by edit.
  EXPECT_EQ(back.chunkCount(), 3u);
}

TEST_F(SaveInPlaceTest, BarePathUsesTheCurrentFolder) {
  const auto saved = std::filesystem::current_path();
  // The bare path below resolves against the working directory, so the temporary must be created
  // in that folder too; the directory is restored before the file checks.
  std::filesystem::current_path(dir_.path());
  ChunkyFile doc(systemFileSystem());
  ASSERT_EQ(doc.open(u"doc.chk"), kOpened);
  edit(doc);
  EXPECT_EQ(doc.saveToPath(u"doc.chk"), kSaved);
  std::filesystem::current_path(saved);
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), expected_);
  EXPECT_FALSE(test::fileExists(dir_.file(kTemp)));
}

TEST_F(SaveInPlaceTest, FailureToCreateTheTemporaryChangesNothing) {
  test::FaultyFileSystem faulty(systemFileSystem());
  ChunkyFile doc(faulty);
  ASSERT_EQ(doc.open(dir_.wide("doc.chk")), kOpened);
  edit(doc);
  faulty.failKind(Op::kCreate, 1);
  // Nothing was written, so the document keeps its path and its unsorted store order, with "first"
  // still at index 1.
  EXPECT_EQ(doc.saveInPlace(), kNotSaved);
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), original_);
  EXPECT_FALSE(test::fileExists(dir_.file(kTemp)));
  EXPECT_EQ(doc.path(), dir_.wide("doc.chk"));
  EXPECT_EQ(dataOf(doc, 1), "first");
  EXPECT_EQ(dataOf(doc, 2), "added in memory");
}

TEST_F(SaveInPlaceTest, FailedCopyKeepsTheTemporaryAndStaysBoundToIt) {
  // Gives the document known permissions, so that the temporary's permissions can be compared with
  // them below.
  std::filesystem::permissions(dir_.file("doc.chk"), std::filesystem::perms(0640));
  test::FaultyFileSystem faulty(systemFileSystem());
  ChunkyFile doc(faulty);
  ASSERT_EQ(doc.open(dir_.wide("doc.chk")), kOpened);
  edit(doc);
  faulty.failKind(Op::kCopy, 1);
  EXPECT_EQ(doc.saveInPlace(), kSavedToTemporaryOnly);
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), original_);
  EXPECT_EQ(test::readFile(dir_.file(kTemp)), expected_);
  // After a failed copy the document is bound to the temporary, which holds the saved result, so
  // its data stays readable and the edit is not lost.
  EXPECT_EQ(doc.path(), dir_.wide(kTemp));
  EXPECT_EQ(dataOf(doc, 2), "added in memory");
#ifndef _WIN32
  // The temporary file is no more open to others than the document's file.
  const auto perms = std::filesystem::status(dir_.file(kTemp)).permissions();
  EXPECT_EQ(perms & ~std::filesystem::perms(0640), std::filesystem::perms::none);
#endif
}

TEST_F(SaveInPlaceTest, FailedReopenStillReportsTheSavedFile) {
  test::FaultyFileSystem faulty(systemFileSystem());
  ChunkyFile doc(faulty);
  ASSERT_EQ(doc.open(dir_.wide("doc.chk")), kOpened);
  edit(doc);
  faulty.failKind(Op::kOpen, 1);  // the open after the copy
  // The bytes on disk are correct, so the save still counts as done even though the document could
  // not reopen its file.
  EXPECT_EQ(doc.saveInPlace(), kSaved);
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), expected_);
  EXPECT_FALSE(test::fileExists(dir_.file(kTemp)));
  EXPECT_EQ(doc.file(), nullptr);
  uint8_t buffer[64];
  ASSERT_TRUE(doc.selectChunk(0));
  // With no open file, reading a chunk's data yields zero bytes.
  EXPECT_EQ(doc.readData(buffer), 0);
  // With no readable data a further save refuses instead of writing garbage.
  EXPECT_EQ(doc.saveToPath(dir_.wide("again.chk")), kNotSaved);
  EXPECT_FALSE(test::fileExists(dir_.file("again.chk")));
}

TEST_F(SaveInPlaceTest, DocumentNamedLikeTheTemporaryStillSaves) {
  std::filesystem::rename(dir_.file("doc.chk"), dir_.file(kTemp));
  ChunkyFile doc(systemFileSystem());
  ASSERT_EQ(doc.open(dir_.wide(kTemp)), kOpened);
  edit(doc);
  EXPECT_EQ(doc.saveInPlace(), kSaved);
  EXPECT_EQ(test::readFile(dir_.file(kTemp)), expected_);
  EXPECT_EQ(doc.path(), dir_.wide(kTemp));
  // Only the document and SetUp's expected.chk remain, so no second temporary was left beside the
  // document.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(SaveInPlaceTest, TemporaryThatIsALinkIsNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "links are the POSIX layer's concern; the Windows layer has its own test";
#endif
  test::writeFile(dir_.file("victim"), {1, 2, 3});
  // The temporary's name is taken by a link to another file; the save must refuse rather than
  // write through it.
  std::filesystem::create_symlink(dir_.file("victim"), dir_.file(kTemp));
  ChunkyFile doc(systemFileSystem());
  ASSERT_EQ(doc.open(dir_.wide("doc.chk")), kOpened);
  edit(doc);
  EXPECT_EQ(doc.saveInPlace(), kNotSaved);
  EXPECT_EQ(test::readFile(dir_.file("victim")), (Bytes{1, 2, 3}));
  EXPECT_EQ(test::readFile(dir_.file("doc.chk")), original_);
  // The link itself is also left as it was, not removed or replaced.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.file(kTemp)));
}

}  // namespace
}  // namespace splicewell
