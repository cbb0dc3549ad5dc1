// The engine's append (indexes, copies that read File 2 while saving, direct
// copies of data runs) must write exactly what the plain algorithms write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/append_command.h"
#include "bench/pair_generator.h"
#include "chunky/chunky_file.h"
#include "merge/append_merge.h"
#include "merge/reference_append.h"
#include "support/faulty_file_system.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

struct PairCase {
  const char* name;
  bench::PairShape shape;
};

void PrintTo(const PairCase& pairCase, std::ostream* os) {
  *os << pairCase.name;
}

class AppendIdentityTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(AppendIdentityTest, OutputEqualsPlainAlgorithms) {
  test::TempDir dir;
  const std::string file1 = dir.file("one.chk");
  const std::string file2 = dir.file("two.chk");
  ASSERT_TRUE(bench::writeChunkyPair(GetParam().shape, file1, file2));
  const std::vector<uint8_t> before1 = test::readFile(file1);
  const std::vector<uint8_t> before2 = test::readFile(file2);
  const std::vector<uint8_t> expected = test::referenceAppend(before1, before2);

  test::RecordingMessageBox box;
  const AppendEnvironment env{systemFileSystem(), box};
  // To another file first, which leaves File 1 as it was, then in place.
  ASSERT_EQ(
      runAppendTo(env, nullptr, dir.wide("one.chk"), dir.wide("two.chk"), dir.wide("out.chk")),
      AppendOutcome::kDone);
  EXPECT_EQ(test::readFile(dir.file("out.chk")), expected);
  EXPECT_EQ(test::readFile(file1), before1);
  ASSERT_EQ(runAppend(env, nullptr, dir.wide("one.chk"), dir.wide("two.chk")),
            AppendOutcome::kDone);
  EXPECT_EQ(test::readFile(file1), expected);
  EXPECT_EQ(test::readFile(file2), before2);
  EXPECT_FALSE(test::fileExists(dir.file("tempsave.3mm.tmp")));
}

bench::PairShape shape(uint32_t chunks, uint32_t dataSize, uint32_t children, uint64_t seed,
                       bool repeatedKeys = false) {
  return {chunks, dataSize, children, seed, repeatedKeys};
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedPairs, AppendIdentityTest,
    ::testing::Values(PairCase{"Empty", shape(0, 10, 3, 1)},
                      PairCase{"OneChunkEach", shape(1, 16, 1, 2)},
                      PairCase{"SmallChunksWithReferences", shape(300, 40, 3, 3)},
                      PairCase{"RepeatedKeys", shape(250, 40, 3, 4, true)},
                      PairCase{"NoReferences", shape(120, 100, 0, 5)},
                      // Data runs long enough to be copied directly.
                      PairCase{"LargeData", shape(60, 40000, 2, 6)}),
    [](const ::testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

// Chunks added to File 2's document in memory are copied from memory, the
// others from File 2's file; the result is the same as appending the file
// that document would save to.
TEST(AppendFromMemoryTest, CopiesOfChunksHeldInMemoryAreWritten) {
  test::TempDir dir;
  ASSERT_TRUE(
      bench::writeChunkyPair(shape(30, 50, 2, 9), dir.file("one.chk"), dir.file("two.chk")));
  auto extend = [](ChunkyFile& document) {
    const std::string tagged = "KCDC and then some";
    const ChunkType type = document.chunks().front().type;
    const ChunkNumber number = document.chunks().front().number;
    document.addChunk(
        0x4D454D31, 1, u"in memory", false, reinterpret_cast<const uint8_t*>(tagged.data()),
        static_cast<uint32_t>(tagged.size()), {{type, number, 0}, {0x4D454D31, 2, 1}});
    document.addChunk(0x4D454D31, 2, u"", true, nullptr, 0, {{0x4D454D31, 1, 0}});
  };
  ChunkyFile saved(systemFileSystem());
  ASSERT_EQ(saved.openForReading(dir.wide("two.chk")), kOpened);
  extend(saved);
  ASSERT_EQ(saved.saveToPath(dir.wide("two-saved.chk")), kSaved);
  const std::vector<uint8_t> expected = test::referenceAppend(
      test::readFile(dir.file("one.chk")), test::readFile(dir.file("two-saved.chk")));

  ChunkyFile document1(systemFileSystem());
  ChunkyFile document2(systemFileSystem());
  ASSERT_EQ(document1.open(dir.wide("one.chk")), kOpened);
  ASSERT_EQ(document2.openForReading(dir.wide("two.chk")), kOpened);
  extend(document2);
  ASSERT_EQ(appendDocument(document1, document2), kMerged);
  ASSERT_EQ(document1.saveToPath(dir.wide("out.chk")), kSaved);
  EXPECT_EQ(test::readFile(dir.file("out.chk")), expected);
}

class AppendSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File 1 has chunks of its own; File 2's data is large enough to go
    // through direct copies.
    ASSERT_TRUE(bench::writeChunkyPair(shape(40, 30000, 2, 7), file1_, file2_));
    before1_ = test::readFile(file1_);
    expected_ = test::referenceAppend(before1_, test::readFile(file2_));
  }

  test::TempDir dir_;
  std::string file1_ = dir_.file("one.chk");
  std::string file2_ = dir_.file("two.chk");
  std::vector<uint8_t> before1_;
  std::vector<uint8_t> expected_;
};

// File 2 stays open until the save, which reads the copies' data from it. A
// read that fails there makes the save fail with nothing changed, and the
// same document saves correctly once reading works again.
TEST_F(AppendSaveTest, UnreadableFile2FailsTheSaveAndChangesNothing) {
  test::FaultyFileSystem faulty(systemFileSystem());
  ChunkyFile document1(faulty);
  ChunkyFile document2(faulty);
  ASSERT_EQ(document1.open(dir_.wide("one.chk")), kOpened);
  ASSERT_EQ(document2.open(dir_.wide("two.chk")), kOpened);
  ASSERT_EQ(appendDocument(document1, document2), kMerged);
  // Every read of both files fails from now on.
  faulty.failKind(test::Op::kRead, 1, true);

  EXPECT_EQ(document1.saveToPath(dir_.wide("one.chk")), kNotSaved);
  EXPECT_NE(document1.unreadableInLastSave(), nullptr);
  EXPECT_EQ(test::readFile(file1_), before1_);
  EXPECT_FALSE(test::fileExists(dir_.file("tempsave.3mm.tmp")));

  faulty.failKind(test::Op::kRead, 0);
  EXPECT_EQ(document1.saveToPath(dir_.wide("one.chk")), kSaved);
  EXPECT_EQ(document1.unreadableInLastSave(), nullptr);
  EXPECT_EQ(test::readFile(file1_), expected_);
}

// The Append command reports File 2 that cannot be read as corrupted data,
// as when the merge itself read it.
TEST_F(AppendSaveTest, AppendReportsUnreadableFile2AsCorrupted) {
  // An empty File 1: every read during the save is one of File 2's.
  ASSERT_TRUE(bench::writeChunkyPair(shape(0, 0, 0, 8), file1_, dir_.file("unused.chk")));
  const std::vector<uint8_t> emptyFile1 = test::readFile(file1_);

  uint64_t readsToOpen = 0;
  {
    test::FaultyFileSystem counting(systemFileSystem());
    ChunkyFile document1(counting);
    ChunkyFile document2(counting);
    ASSERT_EQ(document1.open(dir_.wide("one.chk")), kOpened);
    ASSERT_EQ(document2.open(dir_.wide("two.chk")), kOpened);
    for (test::Op op : counting.log()) readsToOpen += op == test::Op::kRead;
  }
  test::FaultyFileSystem faulty(systemFileSystem());
  faulty.failKind(test::Op::kRead, readsToOpen + 1, true);
  test::RecordingMessageBox box;
  EXPECT_EQ(runAppend({faulty, box}, nullptr, dir_.wide("one.chk"), dir_.wide("two.chk")),
            AppendOutcome::kSourceUnreadable);
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, messageText(kMessageCorrupted));
  EXPECT_EQ(test::readFile(file1_), emptyFile1);
}

TEST_F(AppendSaveTest, ProgressClimbsToTheTotal) {
  std::vector<std::pair<uint64_t, uint64_t>> told;
  test::RecordingMessageBox box;
  const AppendEnvironment env{systemFileSystem(), box, [&](uint64_t done, uint64_t total) {
                                told.push_back({done, total});
                              }};
  ASSERT_EQ(runAppend(env, nullptr, dir_.wide("one.chk"), dir_.wide("two.chk")),
            AppendOutcome::kDone);
  ASSERT_GE(told.size(), 2u);
  // Writing the temporary file, then copying it over File 1: twice the
  // file's length in all.
  const uint64_t total = 2 * test::readFile(file1_).size();
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].second, total);
    EXPECT_LE(told[i].first, total);
    if (i > 0) {
      EXPECT_GE(told[i].first, told[i - 1].first);
    }
  }
  EXPECT_EQ(told.back().first, total);
}

}  // namespace
}  // namespace splicewell
