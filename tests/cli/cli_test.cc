/*
 * Runs runCli in-process with string streams and the system file system, so each test sees the
 * exit status, output and errors as strings. SetUp writes good.chk with three chunks: a SCEN chunk
 * with a wide non-ASCII name containing quotes, flags 0x04 and two child references, an ACTR
 * chunk, and a chunk whose type bytes are not all printable. It also writes bad.chk with 999
 * patched into two header fields. The tests cover check summaries, refusal messages with their
 * details, text and JSON listings, and usage errors.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/listing.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::chunk;
using test::fourcc;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // Calls the command-line entry point directly, with no process or shell in between.
  const int status = runCli(args, out, err, systemFileSystem());
  return {status, out.str(), err.str()};
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto named = test::withWideName(
        chunk(fourcc("SCEN"), 7, "KCDCabc", {{fourcc("ACTR"), 2, 0}, {fourcc("ACTR"), 3, 1}}),
        u"caf\u00e9 \"x\"");
    named.flags = 0x04;
    test::writeFile(
        dir_.file("good.chk"),
        test::buildFixture({named, chunk(fourcc("ACTR"), 2, "", {}, 1), chunk(0x41000A5C, 1)})
            .bytes);
    auto bad = test::buildFixture({chunk(fourcc("ACTR"), 2)});
    // Writes 999 into two 32-bit header fields, so the stated file length no longer matches the
    // real one.
    test::patch32(bad.bytes, 16, 999);
    test::patch32(bad.bytes, 28, 999);
    test::writeFile(dir_.file("bad.chk"), bad.bytes);
  }
  test::TempDir dir_;
};

TEST_F(CliTest, CheckSummarisesAValidFile) {
  const CliRun r = run({"check", dir_.file("good.chk")});
  EXPECT_EQ(r.status, kExitOk);
  // Three chunks, two child references (both from SCEN) and three distinct types.
  EXPECT_NE(r.out.find("3 chunks, 2 child references, 3 types"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty());
}

TEST_F(CliTest, CheckExplainsRefusals) {
  struct Case {
    std::string path;
    std::string message;
    std::string detail;
  } cases[] = {
      {dir_.file("bad.chk"), "Not a valid 3DMM file.",
       "fileLength 999 differs from the real length"},
      {dir_.file("missing.chk"), "Could not open file.", "cannot be opened"},
  };
  for (const Case& c : cases) {
    const CliRun r = run({"check", c.path});
    EXPECT_EQ(r.status, kExitFailure);
    // The first line of standard error is the short message, and the explanation follows on later
    // lines.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(CliTest, ListShowsOneLinePerChunkInStoreOrder) {
  const CliRun r = run({"list", dir_.file("good.chk")});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  // The wide name is printed as UTF-8 with its quotes escaped, and type bytes that are unprintable
  // or a backslash appear as \xNN escapes.
  EXPECT_EQ(r.out,
            "SCEN 7 size=7 owners=0 children=2 flags=0x04 name=wide \"caf\xC3\xA9 \\\"x\\\"\"\n"
            "ACTR 2 size=0 owners=1 children=0 flags=0x00 name=none\n"
            "A\\x00\\x0A\\x5C 1 size=0 owners=0 children=0 flags=0x00 name=none\n");
  const CliRun withChildren = run({"list", "--children", dir_.file("good.chk")});
  // With --children, each child follows its parent on a line starting with "  -> ", giving type,
  // number and child id.
  EXPECT_NE(withChildren.out.find("  -> ACTR 2 id=0\n  -> ACTR 3 id=1\n"), std::string::npos);
}

TEST_F(CliTest, ListJson) {
  const CliRun r = run({"list", dir_.file("good.chk"), "--json"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  // typeValue gives the type as a number beside its text form.
  EXPECT_NE(r.out.find("\"type\":\"SCEN\",\"typeValue\":1396917582,\"number\":7,\"dataSize\":7"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"children\":[{\"type\":\"ACTR\",\"typeValue\":1094931538,\"number\":2,"
                       "\"childId\":0},"),
            std::string::npos);
  // Inside JSON the backslashes of the \xNN escapes are themselves escaped.
  EXPECT_NE(r.out.find("\"type\":\"A\\\\x00\\\\x0A\\\\x5C\""), std::string::npos) << r.out;
}

TEST_F(CliTest, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"check"},
      {"check", "a", "b"},
      {"list"},
      {"list", "a", "b"},
      {"list", "a", "--bogus"},
  };
  // Missing, extra or unknown arguments must all exit with kExitUsage and print a usage line on
  // standard error.
  for (const auto& args : cases) {
    const CliRun r = run(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
  }
  EXPECT_EQ(run({"--help"}).status, kExitOk);
  EXPECT_NE(run({"--version"}).out.find("splicewell "), std::string::npos);
}

}  // namespace
}  // namespace splicewell
