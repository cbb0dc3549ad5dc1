// Kills `splicewell append` with SIGKILL part-way through its run, at every
// call that changes a file (through a preloaded library) and at random
// moments, and checks what is left: File 2 as it was, and File 1 either as
// it was or the complete appended result, or else the temporary file holding
// the complete result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "support/append_samples.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::Bytes;

constexpr char kTemporary[] = "tempsave.3mm.tmp";

// Starts `splicewell append one.chk two.chk` in `dir`, with `env` added to
// the environment; returns its process id.
pid_t start(const test::TempDir& dir, const std::vector<std::string>& env) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  for (const std::string& setting : env) ::putenv(const_cast<char*>(setting.c_str()));
  if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
  // Redirected below stdio, which must not flush the parent's buffered output
  // a second time.
  const int quiet = ::open("/dev/null", O_WRONLY);
  ::dup2(quiet, 1);
  ::dup2(quiet, 2);
  ::execl(SPLICEWELL_TOOL, SPLICEWELL_TOOL, "append", "one.chk", "two.chk", nullptr);
  ::_exit(127);
}

int finish(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The preloaded library; a sanitized tool lets it be loaded first.
std::vector<std::string> shimEnvironment(const std::string& more) {
  return {std::string("LD_PRELOAD=") + SPLICEWELL_KILL_SHIM,
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", more};
}

enum class Left { kAsBefore, kAppended, kKeptInTemporary, kBroken };

const char* leftName(Left left) {
  switch (left) {
    case Left::kAsBefore:
      return "File 1 as before";
    case Left::kAppended:
      return "File 1 appended";
    case Left::kKeptInTemporary:
      return "result kept in the temporary file";
    case Left::kBroken:
      return "broken";
  }
  return "?";
}

class CrashTest : public ::testing::Test {
 protected:
  void use(Bytes one, Bytes two) {
    one_ = std::move(one);
    two_ = std::move(two);
    appended_ = test::appendedResult(one_, two_);
  }

  void prepare(const test::TempDir& dir) {
    test::writeFile(dir.file("one.chk"), one_);
    test::writeFile(dir.file("two.chk"), two_);
  }

  // What a killed run left behind; File 2 must be as it was in every case.
  Left inspect(const test::TempDir& dir) {
    EXPECT_EQ(test::readFile(dir.file("two.chk")), two_) << "File 2 changed";
    const Bytes one = test::readFile(dir.file("one.chk"));
    if (one == one_) return Left::kAsBefore;
    if (one == appended_) return Left::kAppended;
    if (test::fileExists(dir.file(kTemporary)) &&
        test::readFile(dir.file(kTemporary)) == appended_) {
      return Left::kKeptInTemporary;
    }
    return Left::kBroken;
  }

  static void report(const char* what, const std::map<Left, int>& tally) {
    std::cout << what << ":";
    for (const auto& [left, count] : tally) std::cout << ' ' << leftName(left) << '=' << count;
    std::cout << '\n';
  }

  Bytes one_, two_, appended_;
};

// A small pair, and a pair large enough that the writer's buffer fills and
// the temporary file is written in several pieces.
TEST_F(CrashTest, KilledAtEveryCallThatChangesAFile) {
  const std::pair<Bytes, Bytes> pairs[] = {
      {test::sampleFile1(), test::sampleFile2()},
      {test::bulkyFile(test::fourcc("BULK"), 24, 64 * 1024, 1),
       test::bulkyFile(test::fourcc("BULK"), 24, 64 * 1024, 2)},
  };
  for (const auto& [one, two] : pairs) {
    use(one, two);
    unsigned long calls = 0;
    {
      test::TempDir dir;
      prepare(dir);
      const int status =
          finish(start(dir, shimEnvironment("SPLICEWELL_KILL_COUNT=" + dir.file("calls"))));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      ASSERT_EQ(test::readFile(dir.file("one.chk")), appended_);
      std::ifstream(dir.file("calls")) >> calls;
      ASSERT_GT(calls, 0u) << "the preloaded library saw no call";
    }
    std::map<Left, int> tally;
    for (unsigned long k = 1; k <= calls; ++k) {
      SCOPED_TRACE(::testing::Message() << "killed at call " << k << " of " << calls);
      test::TempDir dir;
      prepare(dir);
      const int status =
          finish(start(dir, shimEnvironment("SPLICEWELL_KILL_AT=" + std::to_string(k))));
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      const Left left = inspect(dir);
      EXPECT_NE(left, Left::kBroken);
      ++tally[left];
    }
    report(("files of " + std::to_string(one.size() + two.size()) + " bytes, killed at each of " +
            std::to_string(calls) + " calls")
               .c_str(),
           tally);
  }
}

TEST_F(CrashTest, KilledAtRandomMoments) {
  // Files large enough that a run takes a while.
  use(test::bulkyFile(test::fourcc("BULK"), 24, 64 * 1024, 1),
      test::bulkyFile(test::fourcc("BULK"), 24, 64 * 1024, 2));
  // Runs the tool, kills it `after` its start (unless negative), and
  // returns what it left; `took` receives how long the process lived.
  auto runOnce = [&](std::chrono::microseconds after, int* status,
                     std::chrono::microseconds* took) {
    test::TempDir dir;
    prepare(dir);
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = start(dir, {"ASAN_OPTIONS=detect_leaks=0"});
    if (after.count() >= 0) {
      std::this_thread::sleep_for(after);
      ::kill(child, SIGKILL);
    }
    *status = finish(child);
    *took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  began);
    return inspect(dir);
  };
  // How long a whole run takes here, to spread the kills over it: the
  // fastest of three, since the first pays for loading the tool.
  int status = 0;
  auto whole = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    std::chrono::microseconds took;
    ASSERT_EQ(runOnce(std::chrono::microseconds(-1), &status, &took), Left::kAppended);
    whole = std::min(whole, took);
  }

  std::mt19937 random(20261212);
  std::uniform_int_distribution<int64_t> moment(0, whole.count());
  std::map<Left, int> tally;
  int killed = 0;
  for (int i = 0; i < 40; ++i) {
    const std::chrono::microseconds after(moment(random));
    SCOPED_TRACE(::testing::Message() << "killed after " << after.count() << " us");
    std::chrono::microseconds took;
    const Left left = runOnce(after, &status, &took);
    EXPECT_NE(left, Left::kBroken);
    if (WIFSIGNALED(status)) ++killed;
    ++tally[left];
  }
  report(("killed at 40 random moments of a " + std::to_string(whole.count()) + " us run (" +
          std::to_string(killed) + " before it ended)")
             .c_str(),
         tally);
}

}  // namespace
}  // namespace splicewell
