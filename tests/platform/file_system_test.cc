/*
 * Tests the platform FileSystem returned by systemFileSystem. The checks cover open modes, refusal
 * of directories, bad UTF-16 paths and non-regular files, non-ASCII names, and reads with seeks
 * across large files. copyOver, sameFile, isNameOf, remove and createPrivate are covered too.
 * Tests that depend on POSIX links or permission bits skip on Windows through SKIP_ON_WINDOWS.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace splicewell {
namespace {

// The POSIX layer's promises about links and permissions; the Windows layer's
// own are in windows_file_system_test.cc.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "POSIX only: " << why
#else
// On POSIX the macro expands to nothing, so the test body runs.
#define SKIP_ON_WINDOWS(why)
#endif

class FileSystemTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  FileSystem& fs_ = systemFileSystem();
};

// kUpdate and kRead open only an existing file, while kCreate makes one that can be read back at
// once. Closing a second time returns false.
TEST_F(FileSystemTest, ModesCreateUpdateAndRead) {
  EXPECT_EQ(fs_.open(dir_.wide("a"), OpenMode::kUpdate), nullptr);  // must exist
  EXPECT_EQ(fs_.open(dir_.wide("a"), OpenMode::kRead), nullptr);
  {
    auto s = fs_.open(dir_.wide("a"), OpenMode::kCreate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->write("hello world", 11), 11u);
    ASSERT_TRUE(s->seek(0, SeekOrigin::kBegin));
    char back[5];
    EXPECT_EQ(s->read(back, 5), 5u);  // reading what was just written
    EXPECT_EQ(std::string(back, 5), "hello");
    EXPECT_TRUE(s->close());
    EXPECT_FALSE(s->close());
  }
  {
    auto s = fs_.open(dir_.wide("a"), OpenMode::kUpdate);  // no truncation
    ASSERT_NE(s, nullptr);
    // The file holds 11 bytes, so seeking 5 back from the end lands at 6. Writing "WORLD" then
    // moves to 11, and seeking back 11 returns to the start.
    ASSERT_TRUE(s->seek(-5, SeekOrigin::kEnd));
    EXPECT_EQ(s->tell(), 6);
    EXPECT_EQ(s->write("WORLD", 5), 5u);
    ASSERT_TRUE(s->seek(-11, SeekOrigin::kCurrent));
    char back[11];
    EXPECT_EQ(s->read(back, 11), 11u);
    EXPECT_EQ(std::string(back, 11), "hello WORLD");
    EXPECT_EQ(s->read(back, 1), 0u);  // end of file
    EXPECT_TRUE(s->sync());
  }
  EXPECT_EQ(test::readFile(dir_.file("a")).size(), 11u);
  auto r = fs_.open(dir_.wide("a"), OpenMode::kRead);
  ASSERT_NE(r, nullptr);
  // A read-only stream writes nothing, and a seek before the start fails.
  EXPECT_EQ(r->write("x", 1), 0u);
  EXPECT_FALSE(r->seek(-1, SeekOrigin::kBegin));
}

// A directory, an unpaired low surrogate, an empty path and an embedded NUL each fail to open in
// every mode.
TEST_F(FileSystemTest, DirectoriesAndBadPathsDoNotOpen) {
  const std::u16string folder = test::widen(test::toUtf8(dir_.path()));
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate, OpenMode::kCreate}) {
    EXPECT_EQ(fs_.open(folder, mode), nullptr);
    EXPECT_EQ(fs_.open(dir_.wide("x") + u"\xDC00", mode), nullptr);
    EXPECT_EQ(fs_.open(u"", mode), nullptr);
    EXPECT_EQ(fs_.open(dir_.wide("a") + std::u16string(1, u'\0') + u"b", mode), nullptr);
  }
}

#ifndef _WIN32
// A FIFO is refused for reading and updating without the open waiting for a writer, and a device
// file is refused too.
TEST_F(FileSystemTest, NonRegularFilesDoNotOpen) {
  ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate}) {
    EXPECT_EQ(fs_.open(dir_.wide("fifo"), mode), nullptr);  // and does not block
  }
  EXPECT_EQ(fs_.open(u"/dev/null", OpenMode::kRead), nullptr);
}
#endif

// The name reached through the wide path and through the narrow helper refers to the same file.
TEST_F(FileSystemTest, NonAsciiPathsWork) {
  const std::u16string path = dir_.wide("caf\xC3\xA9-\xF0\x9F\x98\x80.chk");
  auto s = fs_.open(path, OpenMode::kCreate);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->close());
  EXPECT_TRUE(test::fileExists(dir_.file("caf\xC3\xA9-\xF0\x9F\x98\x80.chk")));
}

// The file is 3 MiB plus 123 bytes of a position-dependent pattern, so any misplaced byte shows.
// Probes at 4095 and 4096 sit on either side of a boundary. The probe 3 bytes from the end gets
// min(12, 3) = 3 bytes.
TEST_F(FileSystemTest, ReadsAcrossBufferBoundariesAndProbes) {
  std::vector<uint8_t> bytes(3 * (1 << 20) + 123);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31 + (i >> 11));
  test::writeFile(dir_.file("big"), bytes);
  auto s = fs_.open(dir_.wide("big"), OpenMode::kRead);
  ASSERT_NE(s, nullptr);
  // Small probes scattered backwards and forwards, then a long sequential read.
  for (size_t at : {size_t(5), size_t(2000000), size_t(4096), size_t(4095), bytes.size() - 3}) {
    ASSERT_TRUE(s->seek(int64_t(at), SeekOrigin::kBegin));
    uint8_t probe[12] = {};
    const size_t n = s->read(probe, sizeof probe);
    ASSERT_EQ(n, std::min<size_t>(12, bytes.size() - at));
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(probe[i], bytes[at + i]) << at;
  }
  ASSERT_TRUE(s->seek(7, SeekOrigin::kBegin));
  std::vector<uint8_t> all(bytes.size());
  size_t got = 0;
  // Reading starts at offset 7, so 3145851 - 7 = 3145844 bytes remain. The loop stops once got
  // reaches that count instead of waiting for a read of 0.
  while (got < all.size()) {
    const size_t n = s->read(all.data() + got, std::min<size_t>(70000, all.size() - got));
    ASSERT_GT(n, 0u);
    got += n;
    if (got >= all.size() - 7) break;
  }
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + std::ptrdiff_t(got), bytes.begin() + 7));
}

// copyOver must replace the contents while keeping the destination's 0640 bits and hard link
// count. A failed copy from a missing source leaves the destination as it was.
TEST_F(FileSystemTest, CopyOverKeepsTheDestinationsIdentity) {
  SKIP_ON_WINDOWS("Unix permission bits (WindowsFileSystemTest.CopyOverReplaces...)");
  test::writeFile(dir_.file("from"), {1, 2, 3});
  test::writeFile(dir_.file("to"), {9, 9, 9, 9, 9, 9});
  std::filesystem::permissions(dir_.file("to"), std::filesystem::perms(0640));
  const auto inodeBefore = std::filesystem::hard_link_count(dir_.file("to"));
  ASSERT_TRUE(fs_.copyOver(dir_.wide("from"), dir_.wide("to")));
  EXPECT_EQ(test::readFile(dir_.file("to")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::filesystem::status(dir_.file("to")).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::filesystem::hard_link_count(dir_.file("to")), inodeBefore);
  EXPECT_FALSE(fs_.copyOver(dir_.wide("missing"), dir_.wide("to")));
  EXPECT_EQ(test::readFile(dir_.file("to")), (std::vector<uint8_t>{1, 2, 3}));
}

// sameFile resolves symbolic links and "." segments and answers false for a missing file; remove
// succeeds once, then fails.
TEST_F(FileSystemTest, RemoveAndSameFile) {
  SKIP_ON_WINDOWS("symbolic links (WindowsFileSystemTest.SameFileUnderOtherSpellings)");
  test::writeFile(dir_.file("a"), {1});
  std::filesystem::create_symlink(dir_.file("a"), dir_.file("link"));
  EXPECT_TRUE(fs_.sameFile(dir_.wide("a"), dir_.wide("link")));
  EXPECT_TRUE(fs_.sameFile(dir_.wide("a"), test::widen(dir_.path().string() + "/./a")));
  test::writeFile(dir_.file("b"), {1});
  EXPECT_FALSE(fs_.sameFile(dir_.wide("a"), dir_.wide("b")));
  EXPECT_FALSE(fs_.sameFile(dir_.wide("a"), dir_.wide("missing")));
  // A link is a file of its own to isNameOf; a second name is not.
  EXPECT_FALSE(fs_.isNameOf(dir_.wide("link"), dir_.wide("a")));
  EXPECT_TRUE(fs_.isNameOf(dir_.wide("a"), dir_.wide("link")));
  std::filesystem::create_hard_link(dir_.file("a"), dir_.file("second"));
  EXPECT_TRUE(fs_.isNameOf(dir_.wide("second"), dir_.wide("a")));
  EXPECT_TRUE(fs_.remove(dir_.wide("b")));
  EXPECT_FALSE(fs_.remove(dir_.wide("b")));
  EXPECT_FALSE(test::fileExists(dir_.file("b")));
}

// createPrivate refuses a symbolic link, a path with a second hard link, and a directory, leaving
// the linked file's bytes untouched. A leftover file is truncated and set to 0600, and a fresh
// file gets no bits beyond 0600.
TEST_F(FileSystemTest, CreatePrivateRefusesLinksAndNarrowsAccess) {
  SKIP_ON_WINDOWS("symbolic links and permission narrowing (WindowsFileSystemTest.CreatePrivate*)");
  test::writeFile(dir_.file("doc"), {1});
  std::filesystem::permissions(dir_.file("doc"), std::filesystem::perms(0600));
  test::writeFile(dir_.file("victim"), {7, 7});
  std::filesystem::create_symlink(dir_.file("victim"), dir_.file("tmp-link"));
  EXPECT_EQ(fs_.createPrivate(dir_.wide("tmp-link"), dir_.wide("doc")), nullptr);
  EXPECT_EQ(test::readFile(dir_.file("victim")), (std::vector<uint8_t>{7, 7}));
  std::filesystem::create_hard_link(dir_.file("victim"), dir_.file("tmp-hard"));
  EXPECT_EQ(fs_.createPrivate(dir_.wide("tmp-hard"), dir_.wide("doc")), nullptr);
  EXPECT_EQ(test::readFile(dir_.file("victim")), (std::vector<uint8_t>{7, 7}));
  std::filesystem::create_directory(dir_.file("tmp-dir"));
  EXPECT_EQ(fs_.createPrivate(dir_.wide("tmp-dir"), dir_.wide("doc")), nullptr);

  // A leftover with wide access is narrowed and truncated.
  test::writeFile(dir_.file("tmp"), {5, 5, 5});
  std::filesystem::permissions(dir_.file("tmp"), std::filesystem::perms(0666));
  auto s = fs_.createPrivate(dir_.wide("tmp"), dir_.wide("doc"));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->close());
  EXPECT_TRUE(test::readFile(dir_.file("tmp")).empty());
  EXPECT_EQ(std::filesystem::status(dir_.file("tmp")).permissions(), std::filesystem::perms(0600));
  auto fresh = fs_.createPrivate(dir_.wide("fresh"), dir_.wide("doc"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(
      std::filesystem::status(dir_.file("fresh")).permissions() & ~std::filesystem::perms(0600),
      std::filesystem::perms::none);
}

}  // namespace
}  // namespace splicewell
