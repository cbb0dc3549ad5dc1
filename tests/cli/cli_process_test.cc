// Runs the built splicewell tool as a real process on real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/append_samples.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::Bytes;
using test::chunk;
using test::fourcc;

// Outcome of one run of the tool: exit status, captured standard output and standard error.
struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string quote(const std::string& text) {
  std::string quoted = "'";
  // Wraps text in single quotes for the shell; each embedded quote closes the quoting, adds an
  // escaped quote and reopens, so it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool through the shell with popen, which gives only one stream, so standard output is
// read from the pipe and standard error goes to a file in dir that is read and then removed.
Result tool(const test::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = quote(SPLICEWELL_TOOL);
  for (const std::string& arg : args) command += ' ' + quote(arg);
  const std::string errPath = dir.file("stderr.txt");
  command += " 2>" + quote(errPath);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "", "popen failed"};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = ::pclose(pipe);
  const Bytes err = test::readFile(errPath);
  std::filesystem::remove(errPath);
  // A process ended by a signal rather than by exiting reports status -1.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out, std::string(err.begin(), err.end())};
}

class CliProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto T = fourcc("TTTT");
    // The last argument of chunk matches the owners= count that list prints for that chunk.
    first_ = test::buildFixture({chunk(T, 1, "one", {{T, 2, 0}}), chunk(T, 2, "", {}, 1)}).bytes;
    second_ = test::buildFixture({chunk(T, 1, "KCDC", {}, 0), chunk(T, 5, "x", {{T, 1, 3}})}).bytes;
    // The bytes an append of second_ onto first_ must produce, from the test helper.
    expected_ = test::appendedResult(first_, second_);
  }

  test::TempDir dir_;
  Bytes first_, second_, expected_;
};

TEST_F(CliProcessTest, AppendPrintsDoneAndRewritesFileOne) {
  const std::string name1 = dir_.file("stage \xC3\xA9\xF0\x9F\x98\x80.chk");  // non-ASCII, non-BMP
  test::writeFile(name1, first_);
  test::writeFile(dir_.file("2.chk"), second_);
  const Result r = tool(dir_, {"append", name1, dir_.file("2.chk")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "DONE\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::readFile(name1), expected_);
  EXPECT_EQ(test::readFile(dir_.file("2.chk")), second_);
  // A successful append leaves no temporary beside File 1.
  EXPECT_FALSE(test::fileExists(dir_.file("tempsave.3mm.tmp")));
}

TEST_F(CliProcessTest, AppendReportsErrorsOnStderr) {
  test::writeFile(dir_.file("1.chk"), first_);
  test::writeFile(dir_.file("junk"), Bytes(300, 'j'));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"append", dir_.file("1.chk"), dir_.file("missing")}, "Could not open file.\n"},
      {{"append", dir_.file("junk"), dir_.file("1.chk")}, "Not a valid 3DMM file.\n"},
      {{"append", "", dir_.file("1.chk")}, "Could not open file.\n"},
  };
  // Each failing case must exit with 1, print nothing on standard output and print exactly one
  // line on standard error.
  for (const Case& c : cases) {
    const Result r = tool(dir_, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // None of the failed runs may have touched 1.chk.
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), first_);
}

TEST_F(CliProcessTest, AppendToOutput) {
  test::writeFile(dir_.file("1.chk"), first_);
  test::writeFile(dir_.file("2.chk"), second_);
  Result r = tool(
      dir_, {"append", dir_.file("1.chk"), dir_.file("2.chk"), "--output", dir_.file("out.chk")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::readFile(dir_.file("out.chk")), expected_);
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), first_);

  // OUT naming File 2, even under another spelling, is refused.
  r = tool(dir_, {"append", dir_.file("1.chk"), dir_.file("2.chk"), "--output",
                  dir_.path().string() + "/./2.chk"});
  EXPECT_EQ(r.status, 1);
  // The refusal names FILE2, and neither input file is changed.
  EXPECT_NE(r.err.find("FILE2"), std::string::npos) << r.err;
  EXPECT_EQ(test::readFile(dir_.file("2.chk")), second_);
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), first_);

  // OUT naming File 1 saves in place.
  r = tool(dir_, {"append", dir_.file("1.chk"), dir_.file("2.chk"), "--output",
                  dir_.path().string() + "//1.chk"});
  // A doubled slash still names File 1, so the result is saved over it in place.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::readFile(dir_.file("1.chk")), expected_);
}

TEST_F(CliProcessTest, CheckAndListThroughTheBinary) {
  test::writeFile(dir_.file("1.chk"), first_);
  const Result check = tool(dir_, {"check", dir_.file("1.chk")});
  EXPECT_EQ(check.status, 0);
  // Two chunks, one child reference from chunk 1 to chunk 2, and a single type.
  EXPECT_NE(check.out.find("2 chunks, 1 child references, 1 types"), std::string::npos);
  const Result list = tool(dir_, {"list", dir_.file("1.chk")});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "TTTT 1 size=3 owners=0 children=1 flags=0x00 name=none\n"
            "TTTT 2 size=0 owners=1 children=0 flags=0x00 name=none\n");
  // An unknown command is a usage error and exits with 2.
  EXPECT_EQ(tool(dir_, {"bogus"}).status, 2);
}

}  // namespace
}  // namespace splicewell
