/*
 * Runs the Append command end to end on files written into a fresh temporary folder and checks
 * three things each time: the outcome it returns, the single message box it shows (recorded, not
 * displayed), and the bytes left in File 1, File 2 and the temporary save file. The fixture builds
 * two valid chunky files, a non-chunky file, a file with a patched index and an empty one. Most
 * runs use the real file system; a FaultyFileSystem wrapper is passed in to make chosen operations
 * fail.
 */
#include "app/append_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chunky/chunky_file.h"
#include "merge/append_merge.h"
#include "support/append_samples.h"
#include "support/documents.h"
#include "support/faulty_file_system.h"
#include "support/recording_message_box.h"

namespace splicewell {
namespace {

using test::Bytes;
using test::chunk;
using test::fourcc;
using test::Op;

constexpr ChunkType T = fourcc("TTTT");
constexpr ChunkType U = fourcc("UUUU");
// Only compared against the owner the command passes to the message box; it is never used as a
// real window.
WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0x1234);

class AppendCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each fixture holds two chunks, the first naming the second in its list, so the appended file
    // has four chunks whose owner links can be checked against their references.
    valid1_ = test::buildFixture({chunk(T, 1, "one", {{U, 1, 0}}), chunk(U, 1, "u", {}, 1)}).bytes;
    valid2_ =
        test::buildFixture({chunk(T, 1, "two", {{T, 2, 0}}), chunk(T, 2, "KCDC", {}, 1)}).bytes;
    notChunky_ = Bytes(200, 'x');
    auto damaged = test::buildFixture({chunk(T, 1)});
    // Overwriting one 32-bit field inside the index keeps the file recognisable as chunky but
    // makes opening it report corrupted data.
    test::patch32(damaged.bytes, damaged.indexOffset + 16, 21);
    damaged_ = damaged.bytes;
    expected_ = test::appendedResult(valid1_, valid2_);
  }

  // The file system defaults to the real one; tests that need failures pass a FaultyFileSystem
  // here.
  AppendOutcome run(const std::u16string& path1, const std::u16string& path2,
                    FileSystem& fs = systemFileSystem()) {
    return runAppend({fs, box_}, kDialog, path1, path2);
  }
  // Every error box has the caption "Error", a fixed style and no owner, unlike the success box,
  // which is owned by the dialog.
  void expectOneError(const std::u16string& text, const char* what) {
    ASSERT_EQ(box_.shown.size(), 1u) << what;
    EXPECT_EQ(box_.shown[0].text, text) << what;
    EXPECT_EQ(box_.shown[0].caption, u"Error") << what;
    EXPECT_EQ(box_.shown[0].style, 0x30u) << what;
    EXPECT_EQ(box_.shown[0].owner, nullptr) << what;
  }
  void expectDone() {
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].text, u"DONE");
    EXPECT_EQ(box_.shown[0].caption, u"ADSFSD");
    EXPECT_EQ(box_.shown[0].style, 0u);
    EXPECT_EQ(box_.shown[0].owner, kDialog);
  }

  test::TempDir dir_;
  test::RecordingMessageBox box_;
  // empty_ is never filled, so it stands for a zero-byte file.
  Bytes valid1_, valid2_, notChunky_, damaged_, expected_, empty_;
};

TEST_F(AppendCommandTest, TwoValidFilesGiveDoneAndTheAppendedResult) {
  test::writeFile(dir_.file("1.chk"), valid1_);
  test::writeFile(dir_.file("2.chk"), valid2_);
  EXPECT_EQ(run(dir_.wide("1.chk"), dir_.wide("2.chk")), AppendOutcome::kDone);
  expectDone();
  // File 1 is replaced by the appended result, File 2 is only read, and the temporary save file is
  // gone afterwards.
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), expected_);
  EXPECT_EQ(test::readFile(dir_.file("2.chk")), valid2_);
  EXPECT_FALSE(test::fileExists(dir_.file("tempsave.3mm.tmp")));
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("1.chk")), kOpened);
  EXPECT_EQ(back.chunkCount(), 4u);
  EXPECT_TRUE(test::ownersMatchReferences(back));
}

// Every bad case is tried both as File 1 and as File 2, and the message depends only on the bad
// file's status. A zero-byte file counts as not valid rather than corrupted.
TEST_F(AppendCommandTest, OpenStatusesMapToMessagesForEitherFile) {
  const std::u16string couldNotOpen = u"Could not open file.";
  const std::u16string notValid = u"Not a valid 3DMM file.";
  const std::u16string corrupted = u"File seems to be a 3DMM file, but the data is corrupted.";
  struct Case {
    const char* what;
    const Bytes* content;  // null: the file is missing
    std::u16string message;
  } cases[] = {
      {"missing", nullptr, couldNotOpen},
      {"not chunky", &notChunky_, notValid},
      {"damaged index", &damaged_, corrupted},
      {"empty file", &empty_, notValid},
  };
  for (const Case& c : cases) {
    for (bool second : {false, true}) {
      // The previous iteration's bad file is removed first so the missing case really finds no
      // file.
      std::filesystem::remove(dir_.file("bad.chk"));
      if (c.content != nullptr) test::writeFile(dir_.file("bad.chk"), *c.content);
      // The good file is written again each time so that an append leaking into it would show up
      // in the next check.
      test::writeFile(dir_.file("good.chk"), valid1_);
      box_.shown.clear();
      const AppendOutcome outcome = second ? run(dir_.wide("good.chk"), dir_.wide("bad.chk"))
                                           : run(dir_.wide("bad.chk"), dir_.wide("good.chk"));
      EXPECT_EQ(outcome, AppendOutcome::kOpenFailed) << c.what;
      expectOneError(c.message, c.what);
      EXPECT_EQ(test::readFile(dir_.file("good.chk")), valid1_) << c.what << second;
      if (c.content != nullptr) {
        EXPECT_EQ(test::readFile(dir_.file("bad.chk")), *c.content) << c.what;
      }
    }
  }
}

// The two files are read at once; when both fail, File 1's failure is the
// one told.
TEST_F(AppendCommandTest, FileOneIsReportedBeforeFileTwo) {
  test::writeFile(dir_.file("2.chk"), damaged_);
  run(dir_.wide("missing.chk"), dir_.wide("2.chk"));
  expectOneError(u"Could not open file.", "missing file 1");
  box_.shown.clear();
  test::writeFile(dir_.file("1.chk"), notChunky_);
  run(dir_.wide("1.chk"), dir_.wide("2.chk"));
  expectOneError(u"Not a valid 3DMM file.", "file 1 not chunky");
  box_.shown.clear();
  // An empty path is reported as a file that could not be opened, whichever edit it is in.
  run(u"", dir_.wide("2.chk"));
  expectOneError(u"Could not open file.", "empty path 1");
  box_.shown.clear();
  test::writeFile(dir_.file("1.chk"), valid1_);
  run(dir_.wide("1.chk"), u"");
  expectOneError(u"Could not open file.", "empty path 2");
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), valid1_);
}

// Appending a file to itself doubles its chunks: two become four, with owners still matching
// references.
TEST_F(AppendCommandTest, SamePathInBothEditsAppendsTheFileToItself) {
  test::writeFile(dir_.file("1.chk"), valid1_);
  EXPECT_EQ(run(dir_.wide("1.chk"), dir_.wide("1.chk")), AppendOutcome::kDone);
  expectDone();
  ChunkyFile back(systemFileSystem());
  ASSERT_EQ(back.open(dir_.wide("1.chk")), kOpened);
  EXPECT_EQ(back.chunkCount(), 4u);
  EXPECT_TRUE(test::ownersMatchReferences(back));
}

TEST_F(AppendCommandTest, ReadOnlyFilesCannotBeOpened) {
  test::writeFile(dir_.file("1.chk"), valid1_);
  test::writeFile(dir_.file("2.chk"), valid2_);
  std::filesystem::permissions(dir_.file("2.chk"), std::filesystem::perms::owner_read);
  // The read-only check only means something when opening that file for update really fails for
  // this user.
  if (test::canOpenForUpdate(dir_.file("2.chk"))) {
    GTEST_SKIP() << "this user opens read-only files for update (root does)";
  }
  // File 2 is opened for update too, so a read-only File 2 fails at open and File 1 is never
  // touched.
  run(dir_.wide("1.chk"), dir_.wide("2.chk"));
  expectOneError(u"Could not open file.", "read-only File 2");
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), valid1_);
}

TEST_F(AppendCommandTest, LongPathsAreCutTo259Units) {
  // A name that brings the whole path to exactly 259 units.
  const std::string folder = dir_.path().string() + "/";
  // Keeps the folder short enough that the file name gets at least 60 units; with a 40-unit folder
  // the name is 219 'n's.
  ASSERT_LT(folder.size(), 200u);
  const std::string name = std::string(259 - folder.size(), 'n');
  test::writeFile(folder + name, valid1_);
  test::writeFile(dir_.file("2.chk"), valid2_);
  const std::u16string exact = test::widen(folder + name);
  ASSERT_EQ(exact.size(), 259u);
  // Everything past unit 259 is dropped, so the suffix never reaches the file system and the path
  // still names the written file.
  EXPECT_EQ(run(exact + u"IGNORED", dir_.wide("2.chk")), AppendOutcome::kDone);
  expectDone();
  EXPECT_EQ(test::readFile(folder + name), expected_);
}

TEST_F(AppendCommandTest, SaveFailuresAreReportedNotDone) {
  test::writeFile(dir_.file("2.chk"), valid2_);
  {
    test::writeFile(dir_.file("1.chk"), valid1_);
    test::FaultyFileSystem faulty(systemFileSystem());
    // When the temporary file cannot be created, nothing is saved, File 1 stays as it was and no
    // temporary is left.
    faulty.failKind(Op::kCreate, 1);
    EXPECT_EQ(run(dir_.wide("1.chk"), dir_.wide("2.chk"), faulty), AppendOutcome::kSaveFailed);
    expectOneError(u"Could not save file.", "temporary not created");
    EXPECT_EQ(test::readFile(dir_.file("1.chk")), valid1_);
    EXPECT_FALSE(test::fileExists(dir_.file("tempsave.3mm.tmp")));
  }
  {
    box_.shown.clear();
    test::FaultyFileSystem faulty(systemFileSystem());
    // When copying the temporary over File 1 fails, the temporary holding the whole result is kept
    // and the message names it. File 1 is still valid1_ from the first block.
    faulty.failKind(Op::kCopy, 1);
    EXPECT_EQ(run(dir_.wide("1.chk"), dir_.wide("2.chk"), faulty), AppendOutcome::kKeptInTemporary);
    expectOneError(u"Could not replace File 1. The appended file was kept as " +
                       dir_.wide("tempsave.3mm.tmp") + u".",
                   "copy failed");
    EXPECT_EQ(test::readFile(dir_.file("1.chk")), valid1_);
    EXPECT_EQ(test::readFile(dir_.file("tempsave.3mm.tmp")), expected_);
  }
  EXPECT_EQ(test::readFile(dir_.file("2.chk")), valid2_);
}

TEST_F(AppendCommandTest, UnreadableFileTwoDataWritesNothing) {
  // File 1's chunks hold no data, so after the two opens the only data read
  // is File 2's.
  const Bytes dataless =
      test::buildFixture({chunk(T, 1, "", {{U, 1, 0}}), chunk(U, 1, "", {}, 1)}).bytes;
  test::writeFile(dir_.file("1.chk"), dataless);
  test::writeFile(dir_.file("2.chk"), valid2_);
  test::FaultyFileSystem faulty(systemFileSystem());
  uint64_t openingReads = 0;
  {
    // Opening the two files once through the same wrapper counts how many reads the opens take;
    // the documents end with the block, before the command runs.
    ChunkyFile one(faulty), two(faulty);
    ASSERT_EQ(one.open(dir_.wide("1.chk")), kOpened);
    ASSERT_EQ(two.open(dir_.wide("2.chk")), kOpened);
    openingReads = uint64_t(std::count(faulty.log().begin(), faulty.log().end(), Op::kRead));
  }
  // Fails the first read beyond those the opens need, assuming the command opens both files
  // exactly as above.
  faulty.failKind(Op::kRead, openingReads + 1, true);
  // A failed data read is reported with the corrupted-data message, and nothing is written.
  EXPECT_EQ(run(dir_.wide("1.chk"), dir_.wide("2.chk"), faulty), AppendOutcome::kSourceUnreadable);
  expectOneError(u"File seems to be a 3DMM file, but the data is corrupted.", "File 2 read");
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), dataless);
  EXPECT_EQ(test::readFile(dir_.file("2.chk")), valid2_);
  EXPECT_FALSE(test::fileExists(dir_.file("tempsave.3mm.tmp")));
}

TEST_F(AppendCommandTest, OutputElsewhereLeavesFileOneAlone) {
  test::writeFile(dir_.file("1.chk"), valid1_);
  test::writeFile(dir_.file("2.chk"), valid2_);
  // With a separate output path the result goes there and File 1 is only read.
  EXPECT_EQ(runAppendTo({systemFileSystem(), box_}, kDialog, dir_.wide("1.chk"), dir_.wide("2.chk"),
                        dir_.wide("out.chk")),
            AppendOutcome::kDone);
  expectDone();
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), valid1_);
  EXPECT_EQ(test::readFile(dir_.file("out.chk")), expected_);
}

}  // namespace
}  // namespace splicewell
