// Writes the committed corpora from the test support code:
//   tests/data/hostile/   damaged and hostile files, named by the status
//                         opening each must give
//   fuzz/corpus/open/     seeds for the open target
//   fuzz/corpus/append/   seeds for the append target (pairs of files)
// Run from the repository's root: build/default/tests/make_corpora
#include <filesystem>
#include <iostream>
#include <string>

#include "fuzz_checks.h"
#include "support/append_samples.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

namespace {

using splicewell::test::Bytes;

// Copies the bytes one for one into a string, which is what write and joinPair take.
std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  splicewell::test::writeFile(path.string(), Bytes(bytes.begin(), bytes.end()));
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  using namespace splicewell::test;
  // The relative paths below assume the repository root; exit code 2 means the tool was run
  // somewhere else.
  if (!fs::is_directory("tests") || !fs::is_directory("fuzz")) {
    std::cerr << "make_corpora: run from the repository's root\n";
    return 2;
  }
  const fs::path hostile = "tests/data/hostile";
  const fs::path open = "fuzz/corpus/open";
  const fs::path append = "fuzz/corpus/append";
  // Each folder is emptied and recreated, so a case dropped from the support code leaves no stale
  // file behind.
  for (const fs::path& folder : {hostile, open, append}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  const std::vector<HostileFile> files = hostileFiles();
  for (const HostileFile& file : files) {
    // Each hostile case is written twice: under its status-prefixed name in the hostile folder,
    // and under its plain name as an open seed.
    write(hostile / hostileFileName(file), text(file.bytes));
    write(open / (file.name + ".chk"), text(file.bytes));
  }
  const Bytes one = sampleFile1();
  const Bytes two = sampleFile2();
  const Bytes bulky = bulkyFile(fourcc("BULK"), 4, 40, 7);
  write(open / "sample-one.chk", text(one));
  write(open / "sample-two.chk", text(two));
  write(open / "bulky.chk", text(bulky));

  auto pair = [&](const std::string& name, const Bytes& a, const Bytes& b) {
    write(append / name, splicewell::fuzz::joinPair(text(a), text(b)));
  };
  pair("one-then-two", one, two);
  pair("two-then-one", two, one);
  pair("one-to-itself", one, one);
  pair("bulky-then-one", bulky, one);
  // The empty fixture is the 148-byte file with no chunks.
  const Bytes empty = buildFixture({}).bytes;
  pair("empty-then-two", empty, two);
  pair("one-then-empty", one, empty);
  // Only files expected to open are paired, on both sides: after sample one and before sample two.
  for (const HostileFile& file : files) {
    if (file.status != splicewell::kOpened) continue;
    pair("one-then-" + file.name, one, file.bytes);
    pair(file.name + "-then-two", file.bytes, two);
  }
  // files[1] is magic-wrong, the second case that hostileFiles adds. This pairs a valid file with
  // one whose expected status is kNotChunky.
  pair("one-then-damaged", one, files[1].bytes);
  std::cout << "make_corpora: " << files.size() << " hostile files written\n";
  return 0;
}
