// The Append command in hostile places: a temporary name that is not a plain
// file, files and folders the user may not write, missing folders, paths at
// and past the 259-unit limit, names outside ASCII and outside the BMP, and
// the same file given as File 1 and File 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/append_command.h"
#include "platform/utf.h"
#include "support/append_samples.h"
#include "support/faulty_file_system.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr char kTemporary[] = "tempsave.3mm.tmp";

struct Shown {
  AppendOutcome outcome;
  std::u16string text;
};

Shown append(const std::u16string& one, const std::u16string& two,
             FileSystem& fileSystem = systemFileSystem()) {
  test::RecordingMessageBox box;
  const AppendOutcome outcome = runAppend({fileSystem, box}, nullptr, one, two);
  return {outcome, box.onlyText()};
}

class AppendPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    one_ = test::sampleFile1();
    two_ = test::sampleFile2();
    appended_ = test::appendedResult(one_, two_);
  }
  void writePair(const std::string& one, const std::string& two) {
    test::writeFile(one, one_);
    test::writeFile(two, two_);
  }

  test::TempDir dir_;
  Bytes one_, two_, appended_;
};

TEST_F(AppendPlacesTest, TemporaryFileIsNoWiderThanFile1) {
  for (const unsigned mode : {0600u, 0640u, 0644u, 0400u | 0200u | 0040u}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    writePair(dir.file("one.chk"), dir.file("two.chk"));
    fs::permissions(dir.file("one.chk"), fs::perms(mode));
    // A failing copy keeps the temporary file, so its access can be seen.
    test::FaultyFileSystem faulty(systemFileSystem());
    faulty.failKind(test::Op::kCopy, 1);
    const Shown r = append(dir.wide("one.chk"), dir.wide("two.chk"), faulty);
    ASSERT_EQ(r.outcome, AppendOutcome::kKeptInTemporary);
    const auto kept = fs::status(dir.file(kTemporary)).permissions();
    EXPECT_EQ(kept & ~fs::perms(mode), fs::perms::none) << std::oct << unsigned(kept);
    EXPECT_EQ(test::readFile(dir.file(kTemporary)), appended_);
  }
}

// Whatever stands under the temporary name, if it is not a plain file of its
// own, is neither followed nor written through.
TEST_F(AppendPlacesTest, TemporaryNameThatIsNotAPlainFileIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const test::TempDir&);
  } cases[] = {
      {"a link to another file",
       [](const test::TempDir& d) { fs::create_symlink(d.file("victim"), d.file(kTemporary)); }},
      {"a link to nothing",
       [](const test::TempDir& d) { fs::create_symlink(d.file("nowhere"), d.file(kTemporary)); }},
      {"a link to File 1",
       [](const test::TempDir& d) { fs::create_symlink(d.file("one.chk"), d.file(kTemporary)); }},
      {"a second name of another file",
       [](const test::TempDir& d) { fs::create_hard_link(d.file("victim"), d.file(kTemporary)); }},
      {"a folder", [](const test::TempDir& d) { fs::create_directory(d.file(kTemporary)); }},
      {"a pipe",
       [](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.file(kTemporary).c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    writePair(dir.file("one.chk"), dir.file("two.chk"));
    const Bytes victim = {'k', 'e', 'e', 'p'};
    test::writeFile(dir.file("victim"), victim);
    c.make(dir);
    const auto typeBefore = fs::symlink_status(dir.file(kTemporary)).type();
    const Shown r = append(dir.wide("one.chk"), dir.wide("two.chk"));
    EXPECT_EQ(r.text, messageText(kMessageCouldNotSave));
    EXPECT_EQ(test::readFile(dir.file("one.chk")), one_);
    EXPECT_EQ(test::readFile(dir.file("two.chk")), two_);
    EXPECT_EQ(test::readFile(dir.file("victim")), victim);
    EXPECT_FALSE(test::fileExists(dir.file("nowhere")));
    EXPECT_EQ(fs::symlink_status(dir.file(kTemporary)).type(), typeBefore);
  }
}

// Runs the command in a child process as an unprivileged user (nobody, when
// the tests run as root, since root may write any file) and returns the text
// it showed.
std::u16string appendAsUnprivileged(const std::u16string& one, const std::u16string& two) {
  int channel[2];
  if (::pipe(channel) != 0) return u"<no pipe>";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string text = utf16ToUtf8Lossy(append(one, two).text);
    const bool written = ::write(channel[1], text.data(), text.size()) == ssize_t(text.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return u"<child failed>";
  return test::widen(text);
}

TEST_F(AppendPlacesTest, FilesAndFoldersTheUserMayNotWrite) {
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  struct Case {
    const char* what;
    unsigned oneMode, twoMode, folderMode;
    MessageCode message;
  } cases[] = {
      {"File 1 read-only", 0444, 0644, 0755, kMessageCouldNotOpen},
      {"File 2 read-only", 0644, 0444, 0755, kMessageCouldNotOpen},
      {"folder read-only", 0644, 0644, 0555, kMessageCouldNotSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    writePair(dir.file("one.chk"), dir.file("two.chk"));
    // Both files belong to the user running the command, so that only their
    // modes and the folder's decide.
    for (const char* name : {"one.chk", "two.chk"}) {
      ASSERT_EQ(::chown(dir.file(name).c_str(), user, gid_t(-1)), 0);
    }
    fs::permissions(dir.file("one.chk"), fs::perms(c.oneMode));
    fs::permissions(dir.file("two.chk"), fs::perms(c.twoMode));
    fs::permissions(dir.path(), fs::perms(c.folderMode));
    EXPECT_EQ(appendAsUnprivileged(dir.wide("one.chk"), dir.wide("two.chk")),
              messageText(c.message));
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(test::readFile(dir.file("one.chk")), one_);
    EXPECT_EQ(test::readFile(dir.file("two.chk")), two_);
    EXPECT_FALSE(test::fileExists(dir.file(kTemporary)));
  }
}

TEST_F(AppendPlacesTest, MissingFilesAndFolders) {
  writePair(dir_.file("one.chk"), dir_.file("two.chk"));
  const std::pair<std::string, std::string> cases[] = {
      {dir_.file("missing/one.chk"), dir_.file("two.chk")},
      {dir_.file("one.chk"), dir_.file("missing/two.chk")},
      {dir_.file("one.chk"), dir_.file("absent.chk")},
      {dir_.file("one.chk/"), dir_.file("two.chk")},
      {dir_.file(""), dir_.file("two.chk")},
      {"", dir_.file("two.chk")},
      {dir_.file("one.chk"), ""},
  };
  for (const auto& [one, two] : cases) {
    SCOPED_TRACE(one + " + " + two);
    EXPECT_EQ(append(test::widen(one), test::widen(two)).text, messageText(kMessageCouldNotOpen));
    EXPECT_EQ(test::readFile(dir_.file("one.chk")), one_);
    EXPECT_FALSE(test::fileExists(dir_.file("missing")));
  }
}

// A path of `units` UTF-16 units inside `dir`: a folder of filler, then a
// file name that ends with `tail`.
std::u16string pathOfLength(const test::TempDir& dir, size_t units, const std::u16string& tail) {
  const std::u16string folder = test::widen(dir.path().string()) + u"/" + std::u16string(100, u'd');
  fs::create_directories(utf16ToUtf8Lossy(folder));
  const size_t used = folder.size() + 1 + tail.size();
  return folder + u"/" + std::u16string(units - used, u'f') + tail;
}

TEST_F(AppendPlacesTest, PathsAtAndPastTheLimitOf259Units) {
  test::writeFile(dir_.file("two.chk"), two_);
  const std::u16string exact = pathOfLength(dir_, 259, u".chk");
  ASSERT_EQ(exact.size(), kMaxPathUnits);

  // Exactly 259 units: taken whole.
  test::writeFile(utf16ToUtf8Lossy(exact), one_);
  EXPECT_EQ(append(exact, dir_.wide("two.chk")).text, kDoneText);
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(exact)), appended_);

  // Longer: cut to the first 259, which name the same file.
  test::writeFile(utf16ToUtf8Lossy(exact), one_);
  EXPECT_EQ(append(exact + u"-and-more", dir_.wide("two.chk")).text, kDoneText);
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(exact)), appended_);

  // A file whose path needs 260 units cannot be named: the cut names nothing.
  const std::u16string longer = pathOfLength(dir_, 260, u".chk");
  test::writeFile(utf16ToUtf8Lossy(longer), one_);
  EXPECT_EQ(append(longer, dir_.wide("two.chk")).text, messageText(kMessageCouldNotOpen));
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(longer)), one_);

  // A cut through a surrogate pair leaves half a character: no file has
  // that name, and nothing breaks.
  const std::u16string split = pathOfLength(dir_, 260, u"\U0001F600");
  ASSERT_EQ(split.size(), 260u);
  test::writeFile(utf16ToUtf8Lossy(split), one_);
  EXPECT_EQ(append(split, dir_.wide("two.chk")).text, messageText(kMessageCouldNotOpen));
  EXPECT_EQ(append(dir_.wide("two.chk"), split).text, messageText(kMessageCouldNotOpen));
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(split)), one_);
}

TEST_F(AppendPlacesTest, NamesOutsideAsciiAndOutsideTheBmp) {
  const std::u16string folder = test::widen(dir_.path().string()) + u"/dossier-\u00fc-\U0001D11E";
  fs::create_directory(utf16ToUtf8Lossy(folder));
  const std::u16string one = folder + u"/\u00e9t\u00e9-\u6587\u4ef6.chk";
  const std::u16string two = folder + u"/\U0001F600 two.chk";
  writePair(utf16ToUtf8Lossy(one), utf16ToUtf8Lossy(two));
  EXPECT_EQ(append(one, two).text, kDoneText);
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(one)), appended_);
  EXPECT_EQ(test::readFile(utf16ToUtf8Lossy(two)), two_);
  EXPECT_FALSE(test::fileExists(utf16ToUtf8Lossy(folder + u"/" + u"tempsave.3mm.tmp")));

  // The message that names a kept temporary file names it whole.
  writePair(utf16ToUtf8Lossy(one), utf16ToUtf8Lossy(two));
  test::FaultyFileSystem faulty(systemFileSystem());
  faulty.failKind(test::Op::kCopy, 1);
  EXPECT_EQ(append(one, two, faulty).text,
            messageText(kMessageCouldNotReplace) + folder + u"/tempsave.3mm.tmp.");
}

// The same file as File 1 and File 2, however it is named: File 1 ends up
// holding its chunks and a copy of each, exactly as with two separate copies.
TEST_F(AppendPlacesTest, SameFileAsFile1AndFile2) {
  const Bytes doubled = test::appendedResult(one_, one_);
  const std::string base = dir_.path().string();
  fs::create_directory(dir_.file("sub"));
  struct Case {
    const char* what;
    std::string two;
  } cases[] = {
      {"the same path", base + "/one.chk"},
      {"through ./", base + "/./one.chk"},
      {"through a folder and ..", base + "/sub/../one.chk"},
      {"doubled separators", base + "//one.chk"},
      {"a symbolic link", base + "/link.chk"},
      {"a second name", base + "/hard.chk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(dir_.file("one.chk"), one_);
    fs::remove(dir_.file("link.chk"));
    fs::remove(dir_.file("hard.chk"));
    fs::create_symlink(dir_.file("one.chk"), dir_.file("link.chk"));
    fs::create_hard_link(dir_.file("one.chk"), dir_.file("hard.chk"));
    EXPECT_EQ(append(dir_.wide("one.chk"), test::widen(c.two)).text, kDoneText);
    EXPECT_EQ(test::readFile(dir_.file("one.chk")), doubled);
    EXPECT_FALSE(test::fileExists(dir_.file(kTemporary)));
  }
}

// File 1 stored under the temporary name itself, named directly or through a
// link: the save goes to another temporary name beside it.
TEST_F(AppendPlacesTest, File1StoredUnderTheTemporaryName) {
  for (const char* name : {kTemporary, "link.chk"}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    writePair(dir.file(kTemporary), dir.file("two.chk"));
    fs::create_symlink(dir.file(kTemporary), dir.file("link.chk"));
    EXPECT_EQ(append(dir.wide(name), dir.wide("two.chk")).text, kDoneText);
    EXPECT_EQ(test::readFile(dir.file(kTemporary)), appended_);
    EXPECT_EQ(test::readFile(dir.file("two.chk")), two_);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  }
}

// File 1 named through a symbolic link: the file it leads to is rewritten and
// the link stays a link.
TEST_F(AppendPlacesTest, File1ThroughASymbolicLink) {
  writePair(dir_.file("one.chk"), dir_.file("two.chk"));
  fs::create_symlink(dir_.file("one.chk"), dir_.file("link.chk"));
  EXPECT_EQ(append(dir_.wide("link.chk"), dir_.wide("two.chk")).text, kDoneText);
  EXPECT_TRUE(fs::is_symlink(dir_.file("link.chk")));
  EXPECT_EQ(test::readFile(dir_.file("one.chk")), appended_);
  EXPECT_FALSE(test::fileExists(dir_.file(kTemporary)));
}

}  // namespace
}  // namespace splicewell
