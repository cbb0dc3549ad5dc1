// Replays the fuzz targets' seed corpus and every committed regression case
// (an input that once broke a property) through the targets' own checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_checks.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using Check = std::string (*)(const uint8_t*, size_t);

void replay(const std::string& target, Check check) {
  namespace fs = std::filesystem;
  const fs::path root = SPLICEWELL_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "fuzz/corpus" / target)) << "seed corpus missing";
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = root / "fuzz" / kind / target;
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& input : fs::directory_iterator(folder)) {
      SCOPED_TRACE(input.path().string());
      const std::vector<uint8_t> bytes = test::readFile(input.path().string());
      EXPECT_EQ(check(bytes.data(), bytes.size()), "");
    }
  }
}

TEST(FuzzReplay, OpenTarget) {
  replay("open", fuzz::checkOpen);
}

TEST(FuzzReplay, AppendTarget) {
  replay("append", fuzz::checkAppend);
}

}  // namespace
}  // namespace splicewell
