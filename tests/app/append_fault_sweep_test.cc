// Fails every file operation of an append in turn, the k-th alone and the
// k-th with every one after it, and checks each time that the user's files
// come out whole and that the message tells the truth.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>

#include "app/append_command.h"
#include "support/append_samples.h"
#include "support/faulty_file_system.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::Bytes;
using test::Op;

// The name the command gives its temporary save file, beside File 1.
constexpr char kTemporary[] = "tempsave.3mm.tmp";

// Names outcomes for the printed summary only. kSourceUnreadable is printed as "merge-failed", and
// "?" covers values outside the enum.
const char* outcomeName(AppendOutcome outcome) {
  switch (outcome) {
    case AppendOutcome::kDone:
      return "done";
    case AppendOutcome::kOpenFailed:
      return "open-failed";
    case AppendOutcome::kSourceUnreadable:
      return "merge-failed";
    case AppendOutcome::kSaveFailed:
      return "save-failed";
    case AppendOutcome::kKeptInTemporary:
      return "kept-in-temporary";
  }
  return "?";
}

// What one run left behind.
struct SweepRun {
  AppendOutcome outcome;
  std::u16string text;
  Bytes file1;
  Bytes file2;
  // Set only when the temporary file exists after the run, in which case temporary holds its
  // bytes.
  bool temporaryLeft = false;
  Bytes temporary;
  std::u16string temporaryPath;
  uint64_t operations = 0;
  uint64_t failures = 0;
  // Kinds of the operations made to fail, taken from the run's own log.
  std::set<Op> failedKinds;
  std::vector<Op> log;
};

class AppendFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    file1_ = test::sampleFile1();
    file2_ = test::sampleFile2();
    // The result a run without faults gives, on copies of the two files.
    const SweepRun clean = run(0, false, false);
    ASSERT_EQ(clean.text, kDoneText);
    expected_ = clean.file1;
    // If the clean result equalled File 1, the checks below could not tell a finished append from
    // an untouched file.
    ASSERT_NE(expected_, file1_);
    cleanRun_ = clean;
  }

  // Runs the command with the k-th operation failing (none for k = 0).
  SweepRun run(uint64_t k, bool andAllAfter, bool partialCopies) {
    // Each run gets a fresh folder and fresh copies, so nothing from an earlier run is left in
    // place.
    test::TempDir dir;
    test::writeFile(dir.file("one.chk"), file1_);
    test::writeFile(dir.file("two.chk"), file2_);
    test::FaultyFileSystem fs(systemFileSystem());
    fs.failOperation(k, andAllAfter);
    fs.setPartialCopies(partialCopies);
    test::RecordingMessageBox box;
    SweepRun r;
    r.outcome = runAppend({fs, box}, nullptr, dir.wide("one.chk"), dir.wide("two.chk"));
    r.text = box.onlyText();
    r.file1 = test::readFile(dir.file("one.chk"));
    r.file2 = test::readFile(dir.file("two.chk"));
    r.temporaryLeft = test::fileExists(dir.file(kTemporary));
    if (r.temporaryLeft) r.temporary = test::readFile(dir.file(kTemporary));
    r.temporaryPath = dir.wide(kTemporary);
    r.operations = fs.operationCount();
    r.failures = fs.failures();
    r.log = fs.log();
    // The failed kinds run from log entry k - 1 to the end when andAllAfter is set, otherwise that
    // entry alone; for k = 3 alone that is log[2]. A run that stopped before operation k records
    // none.
    if (k > 0 && k <= r.log.size()) {
      const auto end = andAllAfter ? r.log.end() : r.log.begin() + static_cast<ptrdiff_t>(k);
      r.failedKinds.insert(r.log.begin() + static_cast<ptrdiff_t>(k - 1), end);
    }
    return r;
  }

  // The promise the command makes whatever fails.
  void checkPromise(const SweepRun& r) {
    // File 2 is only read, so no failure may change it.
    EXPECT_EQ(r.file2, file2_) << "File 2 changed";
    // DONE text, the kDone outcome and File 1 holding the result must agree in every run.
    const bool holdsResult = r.file1 == expected_;
    EXPECT_EQ(r.text == kDoneText, holdsResult) << "DONE must be shown exactly when File 1 holds "
                                                   "the appended result";
    EXPECT_EQ(r.outcome == AppendOutcome::kDone, holdsResult);
    // A failed removal is the only excuse for a temporary file left behind.
    const bool removalFailed = r.failedKinds.count(Op::kRemove) > 0;
    if (r.outcome == AppendOutcome::kKeptInTemporary) {
      EXPECT_EQ(r.text, messageText(kMessageCouldNotReplace) + r.temporaryPath + u".");
      EXPECT_TRUE(r.temporaryLeft);
      EXPECT_EQ(r.temporary, expected_) << "the kept file must hold the whole result";
      // The result is kept aside only when a copy was among the failed operations.
      EXPECT_TRUE(r.failedKinds.count(Op::kCopy)) << "only a failed copy keeps the result aside";
    } else {
      // Outside the kept-aside case, File 1 is either byte-for-byte unchanged or the full result,
      // never anything in between.
      EXPECT_TRUE(holdsResult || r.file1 == file1_) << "File 1 is neither as before nor appended";
      EXPECT_TRUE(removalFailed || !r.temporaryLeft) << "a temporary file was left behind";
    }
  }

  Bytes file1_;
  Bytes file2_;
  Bytes expected_;
  SweepRun cleanRun_;
};

TEST_F(AppendFaultSweep, EveryOperationFailingInTurnKeepsTheFilesWhole) {
  // Operation count and log come from the fault-free run in SetUp, so k covers every operation an
  // append makes.
  const uint64_t n = cleanRun_.operations;
  std::map<Op, int> kinds;
  for (Op op : cleanRun_.log) ++kinds[op];
  std::map<std::string, int> outcomes;
  int runs = 0;
  for (const bool andAllAfter : {false, true}) {
    for (const bool partialCopies : {false, true}) {
      // Four flag combinations times n operations: 4n runs in all.
      for (uint64_t k = 1; k <= n; ++k) {
        const SweepRun r = run(k, andAllAfter, partialCopies);
        SCOPED_TRACE(::testing::Message() << "operation " << k << " of " << n << " ("
                                          << test::opName(cleanRun_.log[k - 1]) << ")"
                                          << (andAllAfter ? " and all after" : " alone")
                                          << (partialCopies ? ", copies fail half-way" : ""));
        // The first k - 1 operations are those of the clean run, so the k-th
        // is always reached and always fails.
        EXPECT_GE(r.failures, 1u);
        checkPromise(r);
        ++outcomes[outcomeName(r.outcome)];
        ++runs;
      }
    }
  }
  // The summary is printed for reading only; nothing checks it.
  std::cout << "fault sweep: " << n << " operations per run (";
  for (const auto& [op, count] : kinds) std::cout << ' ' << test::opName(op) << '=' << count;
  std::cout << " ), " << runs << " runs; outcomes:";
  for (const auto& [word, count] : outcomes) std::cout << ' ' << word << '=' << count;
  std::cout << '\n';
}

}  // namespace
}  // namespace splicewell
