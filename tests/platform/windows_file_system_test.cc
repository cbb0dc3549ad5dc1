// The Windows file layer, run under Wine here: the runtime's _wfopen modes,
// CopyFileW over an existing file, DeleteFileW, file identity under other
// spellings, read-only files, non-ASCII paths, and save in place writing its
// temporary file beside File 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/win32.h"  // windows.h without its MessageBox macro

#include "app/append_command.h"
#include "chunky/chunky_file.h"
#include "platform/file_system.h"
#include "support/fixture_builder.h"
#include "support/recording_message_box.h"
#include "support/temp_dir.h"

namespace splicewell {
namespace {

using test::chunk;
using test::fourcc;

// Copies each UTF-16 unit into a wchar_t one for one, with no re-encoding, so a surrogate pair
// stays two units.
std::wstring native(const std::u16string& path) {
  return std::wstring(path.begin(), path.end());
}

// The reverse of native, unit for unit, so names the system reports can be compared with u16string
// literals.
std::u16string fromNative(const std::wstring& path) {
  return std::u16string(path.begin(), path.end());
}

// True for a file or a folder alike: anything whose attributes can be read.
bool exists(const std::u16string& path) {
  return GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads the whole file in 4096-byte pieces; a file that cannot be opened reads as empty, so this
// alone cannot tell a missing file from an empty one.
std::vector<uint8_t> contentOf(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = _wfopen(native(path).c_str(), L"rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// Truncates any earlier content. The fatal ASSERTs return only from this helper, not from the
// calling test.
void put(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = _wfopen(native(path).c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// FILE_ATTRIBUTE_NORMAL clears every other attribute, which here undoes the read-only flag.
void setReadOnly(const std::u16string& path, bool readOnly) {
  ASSERT_TRUE(SetFileAttributesW(native(path).c_str(),
                                 readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
}

// Moves the process into a folder for one test, and back.
class CurrentFolder {
 public:
  // Saves the current folder before switching so the destructor can put it back and later relative
  // paths resolve as before.
  explicit CurrentFolder(const std::u16string& folder) {
    wchar_t buffer[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, buffer);
    previous_ = buffer;
    SetCurrentDirectoryW(native(folder).c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryW(previous_.c_str()); }

 private:
  std::wstring previous_;
};

// Passes everything to the system layer and records the paths of the
// whole-file operations.
class RecordingFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileStream> open(const std::u16string& path, OpenMode mode) override {
    return system_.open(path, mode);
  }
  std::unique_ptr<FileStream> createPrivate(const std::u16string& path,
                                            const std::u16string& permissionsOf) override {
    // Recorded before forwarding, so a call that fails still appears in the list, in call order.
    created.push_back(path);
    return system_.createPrivate(path, permissionsOf);
  }
  bool copyOver(const std::u16string& from, const std::u16string& to) override {
    copied.push_back({from, to});
    return system_.copyOver(from, to);
  }
  bool remove(const std::u16string& path) override {
    removed.push_back(path);
    return system_.remove(path);
  }
  bool sameFile(const std::u16string& a, const std::u16string& b) override {
    return system_.sameFile(a, b);
  }
  std::u16string absolutePath(const std::u16string& path) override {
    return system_.absolutePath(path);
  }
  char16_t folderSeparator() const override { return system_.folderSeparator(); }

  std::vector<std::u16string> created;
  std::vector<std::pair<std::u16string, std::u16string>> copied;
  std::vector<std::u16string> removed;

 private:
  // Bound at construction to the object systemFileSystem returns; every override forwards to it.
  FileSystem& system_ = systemFileSystem();
};

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // The temporary folder as UTF-16, converted through UTF-8 by the test helpers.
  std::u16string folder() const { return test::widen(test::toUtf8(dir_.path())); }
  // Joins with a backslash, the separator the save-in-place tests expect the engine to split on.
  std::u16string at(const std::u16string& name) const { return folder() + u"\\" + name; }

  // A SCEN chunk whose child reference names the ACTR chunk, and that ACTR chunk with owner count
  // 1, so the fixture's counts match its references.
  static std::vector<uint8_t> chunkyBytes(uint32_t number) {
    return test::buildFixture(
               {chunk(fourcc("SCEN"), number, "scene data", {{fourcc("ACTR"), number, 0}}),
                chunk(fourcc("ACTR"), number, "actor", {}, 1)})
        .bytes;
  }

  test::TempDir dir_;
  FileSystem& fs_ = systemFileSystem();
};

TEST_F(WindowsFileSystemTest, SeparatorIsTheBackslash) {
  EXPECT_EQ(fs_.folderSeparator(), u'\\');
}

TEST_F(WindowsFileSystemTest, WfopenModes) {
  const std::u16string path = at(u"modes.bin");
  // "rb" and "r+b" need an existing file.
  EXPECT_EQ(fs_.open(path, OpenMode::kRead), nullptr);
  EXPECT_EQ(fs_.open(path, OpenMode::kUpdate), nullptr);
  EXPECT_FALSE(exists(path));
  {
    auto s = fs_.open(path, OpenMode::kCreate);  // "w+b" creates
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->write("0123456789", 10), 10u);
    // Back to offset 2: the read returns "234" and the following write lands at offsets 5 and 6.
    ASSERT_TRUE(s->seek(2, SeekOrigin::kBegin));
    char back[3];
    EXPECT_EQ(s->read(back, 3), 3u);  // and reads
    EXPECT_EQ(std::string(back, 3), "234");
    EXPECT_EQ(s->write("ab", 2), 2u);  // a write right after a read
    EXPECT_TRUE(s->sync());            // fflush + FlushFileBuffers
    EXPECT_TRUE(s->close());
  }
  // Offsets 5 and 6 hold 'a' and 'b': the write after the read went to the current position, not
  // to the end.
  EXPECT_EQ(contentOf(path),
            (std::vector<uint8_t>{'0', '1', '2', '3', '4', 'a', 'b', '7', '8', '9'}));
  {
    auto s = fs_.open(path, OpenMode::kUpdate);  // "r+b" keeps the content
    ASSERT_NE(s, nullptr);
    // The end of the ten bytes is position 10, so the write appends and the file grows to 12
    // bytes.
    ASSERT_TRUE(s->seek(0, SeekOrigin::kEnd));
    EXPECT_EQ(s->tell(), 10);
    EXPECT_EQ(s->write("XY", 2), 2u);
    EXPECT_TRUE(s->close());
  }
  EXPECT_EQ(contentOf(path).size(), 12u);
  {
    auto s = fs_.open(path, OpenMode::kRead);  // "rb" does not write
    ASSERT_NE(s, nullptr);
    // The refused write also leaves the position alone: the next read still gets the first byte.
    EXPECT_EQ(s->write("z", 1), 0u);
    char first;
    EXPECT_EQ(s->read(&first, 1), 1u);
    EXPECT_EQ(first, '0');
  }
  {
    auto s = fs_.open(path, OpenMode::kCreate);  // "w+b" truncates
    ASSERT_NE(s, nullptr);
  }
  EXPECT_TRUE(contentOf(path).empty());
}

// A folder, the NUL device, an empty path and a name with a lone surrogate are refused in every
// mode, kCreate included.
TEST_F(WindowsFileSystemTest, FoldersDevicesAndBadPathsDoNotOpen) {
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate, OpenMode::kCreate}) {
    EXPECT_EQ(fs_.open(at(u"sub"), mode), nullptr);
    EXPECT_EQ(fs_.open(u"NUL", mode), nullptr);
    EXPECT_EQ(fs_.open(u"", mode), nullptr);
    EXPECT_EQ(fs_.open(at(u"x\xD800"), mode), nullptr);
  }
  // The kCreate attempts did not replace the folder with a file.
  EXPECT_TRUE(GetFileAttributesW(native(at(u"sub")).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// Two update streams on one file at once: the second open must succeed, and neither open changes
// the three bytes.
TEST_F(WindowsFileSystemTest, OpenFilesDoNotLockOutOtherOpeners) {
  put(at(u"shared.bin"), {1, 2, 3});
  auto first = fs_.open(at(u"shared.bin"), OpenMode::kUpdate);
  ASSERT_NE(first, nullptr);
  auto second = fs_.open(at(u"shared.bin"), OpenMode::kUpdate);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(contentOf(at(u"shared.bin")).size(), 3u);
}

TEST_F(WindowsFileSystemTest, CopyOverReplacesTheContent) {
  put(at(u"from"), {1, 2, 3});
  put(at(u"to"), {9, 9, 9, 9, 9, 9});
  // An existing destination is replaced rather than refused, and the source stays in place.
  ASSERT_TRUE(fs_.copyOver(at(u"from"), at(u"to")));
  EXPECT_EQ(contentOf(at(u"to")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(contentOf(at(u"from")), (std::vector<uint8_t>{1, 2, 3}));
  // A destination that does not exist yet is created.
  ASSERT_TRUE(fs_.copyOver(at(u"from"), at(u"new")));
  EXPECT_EQ(contentOf(at(u"new")), (std::vector<uint8_t>{1, 2, 3}));
  // A missing source changes nothing.
  EXPECT_FALSE(fs_.copyOver(at(u"missing"), at(u"to")));
  EXPECT_EQ(contentOf(at(u"to")), (std::vector<uint8_t>{1, 2, 3}));
  // Nor can a folder be copied over.
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  EXPECT_FALSE(fs_.copyOver(at(u"from"), at(u"sub")));
}

TEST_F(WindowsFileSystemTest, DeleteFileW) {
  put(at(u"a"), {1});
  EXPECT_TRUE(fs_.remove(at(u"a")));
  EXPECT_FALSE(exists(at(u"a")));
  // Removing a path that is already gone reports failure.
  EXPECT_FALSE(fs_.remove(at(u"a")));
  // A file open through the runtime cannot be deleted: save in place closes
  // the temporary file before deleting it.
  put(at(u"b"), {1});
  {
    auto open = fs_.open(at(u"b"), OpenMode::kUpdate);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(fs_.remove(at(u"b")));
    EXPECT_TRUE(exists(at(u"b")));
  }
  // The stream was destroyed at the end of the block, releasing the file, so now it can be
  // deleted.
  EXPECT_TRUE(fs_.remove(at(u"b")));
  // A read-only file is not deleted either, even by root under Wine.
  put(at(u"c"), {1});
  setReadOnly(at(u"c"), true);
  EXPECT_FALSE(fs_.remove(at(u"c")));
  // The flag has to be cleared first; remove does not clear it.
  setReadOnly(at(u"c"), false);
  EXPECT_TRUE(fs_.remove(at(u"c")));
}

TEST_F(WindowsFileSystemTest, SameFileUnderOtherSpellings) {
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  const std::u16string file = at(u"sub\\Doc.chk");
  put(file, {1});
  put(at(u"sub\\other.chk"), {1});
  // Two more spellings of one path: every letter upper-cased, and every backslash turned into a
  // forward slash.
  std::u16string upper = file, forward = file;
  for (char16_t& c : upper) c = char16_t(towupper(c));
  for (char16_t& c : forward) c = c == u'\\' ? u'/' : c;
  EXPECT_TRUE(fs_.sameFile(file, file));
  EXPECT_TRUE(fs_.sameFile(file, upper));
  EXPECT_TRUE(fs_.sameFile(file, forward));
  // Dot segments together with a different letter case still name the same file.
  EXPECT_TRUE(fs_.sameFile(file, at(u"sub\\..\\sub\\.\\doc.CHK")));
  {
    // Relative spellings resolve against the current folder, so the test moves into sub for them.
    CurrentFolder inside(at(u"sub"));
    EXPECT_TRUE(fs_.sameFile(file, u"doc.chk"));
    EXPECT_TRUE(fs_.sameFile(u".\\Doc.chk", file));
    EXPECT_TRUE(fs_.sameFile(u"..\\sub/doc.chk", file));
  }
  // A different file, a missing file, the containing folder and an empty path all compare unequal.
  EXPECT_FALSE(fs_.sameFile(file, at(u"sub\\other.chk")));
  EXPECT_FALSE(fs_.sameFile(file, at(u"sub\\missing.chk")));
  EXPECT_FALSE(fs_.sameFile(file, at(u"sub")));
  EXPECT_FALSE(fs_.sameFile(file, u""));
  // Checked only where hard links can be made: a second name counts as the same file, so identity
  // does not come from comparing paths alone.
  if (CreateHardLinkW(native(at(u"hard.chk")).c_str(), native(file).c_str(), nullptr)) {
    EXPECT_TRUE(fs_.sameFile(file, at(u"hard.chk")));
  }
}

TEST_F(WindowsFileSystemTest, AbsolutePathResolvesAgainstTheCurrentFolder) {
  // The fixture folder becomes current so a bare name resolves into it.
  CurrentFolder inside(folder());
  const std::u16string absolute = fs_.absolutePath(u"doc.chk");
  EXPECT_EQ(absolute, at(u"doc.chk"));
  // The x\.. pair folds away; x need not exist.
  EXPECT_EQ(fs_.absolutePath(at(u"x\\..\\doc.chk")), at(u"doc.chk"));
  // An empty path stays empty rather than becoming the current folder.
  EXPECT_EQ(fs_.absolutePath(u""), u"");
}

TEST_F(WindowsFileSystemTest, CreatePrivateMakesAnEmptyRegularFile) {
  // The file named to take permissions from does not exist here, and creation still succeeds.
  auto fresh = fs_.createPrivate(at(u"fresh"), at(u"doc"));
  ASSERT_NE(fresh, nullptr);
  // The new stream both writes and reads back, as an update stream does.
  EXPECT_EQ(fresh->write("abc", 3), 3u);
  ASSERT_TRUE(fresh->seek(0, SeekOrigin::kBegin));
  char back[3];
  EXPECT_EQ(fresh->read(back, 3), 3u);
  EXPECT_TRUE(fresh->sync());
  EXPECT_TRUE(fresh->close());
  EXPECT_EQ(contentOf(at(u"fresh")).size(), 3u);

  // A leftover regular file is reused, emptied.
  put(at(u"leftover"), {5, 5, 5, 5});
  auto reused = fs_.createPrivate(at(u"leftover"), at(u"doc"));
  ASSERT_NE(reused, nullptr);
  EXPECT_TRUE(reused->close());
  EXPECT_TRUE(contentOf(at(u"leftover")).empty());
}

TEST_F(WindowsFileSystemTest, CreatePrivateRefusesWhatIsNotARegularFile) {
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  EXPECT_EQ(fs_.createPrivate(at(u"sub"), at(u"doc")), nullptr);
  EXPECT_EQ(fs_.createPrivate(u"NUL", at(u"doc")), nullptr);
  EXPECT_EQ(fs_.createPrivate(u"", at(u"doc")), nullptr);
  // A second name of another file would be emptied with it.
  put(at(u"victim"), {7, 7});
  if (CreateHardLinkW(native(at(u"hard")).c_str(), native(at(u"victim")).c_str(), nullptr)) {
    EXPECT_EQ(fs_.createPrivate(at(u"hard"), at(u"doc")), nullptr);
    // victim keeps its two bytes: the refusal came before any truncation.
    EXPECT_EQ(contentOf(at(u"victim")), (std::vector<uint8_t>{7, 7}));
  }
}

TEST_F(WindowsFileSystemTest, CreatePrivateRefusesASymbolicLink) {
  put(at(u"victim"), {7, 7});
  // Vista and later: looked up, as the build targets Windows XP.
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  // Cast through void* to get from what GetProcAddress returns to the typed function pointer.
  const auto createLink = reinterpret_cast<CreateLink>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
  if (createLink == nullptr) GTEST_SKIP() << "this system makes no symbolic links";
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // The attempt with the unprivileged flag comes first; if it fails, one without the flag follows,
  // and if both fail the test is skipped.
  if (!createLink(native(at(u"link")).c_str(), native(at(u"victim")).c_str(), kUnprivileged) &&
      !createLink(native(at(u"link")).c_str(), native(at(u"victim")).c_str(), 0)) {
    GTEST_SKIP() << "this system makes no symbolic links (error " << GetLastError() << ")";
  }
  // A reported success is not enough: the path must carry the reparse-point attribute, or the test
  // is skipped.
  const DWORD attributes = GetFileAttributesW(native(at(u"link")).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "CreateSymbolicLinkW reported success but made no link (Wine 8's is a stub)";
  }
  // The link is refused, and the file it points to keeps its bytes.
  EXPECT_EQ(fs_.createPrivate(at(u"link"), at(u"doc")), nullptr);
  EXPECT_EQ(contentOf(at(u"victim")), (std::vector<uint8_t>{7, 7}));
}

TEST_F(WindowsFileSystemTest, ReadOnlyFilesOpenForReadingOnly) {
  put(at(u"ro.chk"), {1, 2, 3});
  setReadOnly(at(u"ro.chk"), true);
  // Opening a read-only file for reading is still allowed.
  EXPECT_NE(fs_.open(at(u"ro.chk"), OpenMode::kRead), nullptr);
  // A direct "r+b" open shows whether this system enforces the attribute at all; where it does
  // not, the remaining checks could not fail, so they are skipped.
  if (std::FILE* probe = _wfopen(native(at(u"ro.chk")).c_str(), L"r+b")) {
    std::fclose(probe);
    GTEST_SKIP() << "read-only files open for update here: Wine run as root ignores the "
                    "attribute (the notes on Windows under Wine)";
  }
  // With the attribute enforced, update, createPrivate and copyOver onto the file all fail, and
  // its content stays as it was.
  EXPECT_EQ(fs_.open(at(u"ro.chk"), OpenMode::kUpdate), nullptr);
  EXPECT_EQ(fs_.createPrivate(at(u"ro.chk"), at(u"doc")), nullptr);
  put(at(u"from"), {4});
  EXPECT_FALSE(fs_.copyOver(at(u"from"), at(u"ro.chk")));
  EXPECT_EQ(contentOf(at(u"ro.chk")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(WindowsFileSystemTest, NonAsciiAndNonBmpPaths) {
  // Folder: Greek and CJK; file: Latin-1, and an emoji outside the BMP (a
  // surrogate pair in UTF-16).
  const std::u16string sub = at(u"\u03B1\u03B2\u03B3-\u65E5\u672C");
  ASSERT_TRUE(CreateDirectoryW(native(sub).c_str(), nullptr));
  const std::u16string file = sub + u"\\caf\u00E9-\U0001F600.chk";
  // 11 units: "caf", the accented e, the hyphen, two for the emoji and ".chk".
  ASSERT_EQ(file.size(), sub.size() + 1 + 11);  // the emoji is two units
  {
    auto s = fs_.open(file, OpenMode::kCreate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->write("xyz", 3), 3u);
  }
  // The file has exactly that name.
  WIN32_FIND_DATAW found;
  // A wildcard search reads the stored name back as the system records it, unit for unit.
  const HANDLE search = FindFirstFileW(native(sub + u"\\*.chk").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(fromNative(found.cFileName), u"caf\u00E9-\U0001F600.chk");
  EXPECT_NE(fs_.open(file, OpenMode::kUpdate), nullptr);
  // Case folding covers the accented letter as well, not only ASCII.
  EXPECT_TRUE(fs_.sameFile(file, sub + u"/CAF\u00C9-\U0001F600.chk"));
  // The destination's name is the emoji alone, so copyOver too passes non-BMP names through.
  ASSERT_TRUE(fs_.copyOver(file, sub + u"\\\U0001F600.chk"));
  EXPECT_EQ(contentOf(sub + u"\\\U0001F600.chk").size(), 3u);
  EXPECT_TRUE(fs_.remove(file));
  EXPECT_FALSE(exists(file));
}

TEST_F(WindowsFileSystemTest, SaveInPlaceWritesTheTemporaryFileBesideFile1) {
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  const std::u16string file1 = at(u"sub\\file1.3mm");
  put(file1, chunkyBytes(1));
  // The recorder sees each whole-file operation the save performs, in order.
  RecordingFileSystem recorder;
  ChunkyFile document(recorder);
  ASSERT_EQ(document.open(file1), kOpened);
  // Saving to the path the document was opened from takes the in-place route checked below: create
  // the temporary file, copy it over File 1, remove it.
  ASSERT_EQ(document.saveToPath(file1), kSaved);
  // The temporary file has a fixed name in File 1's folder, whatever File 1's own name or
  // extension; the later tests use .chk and .3cn and expect the same name.
  const std::u16string temporary = at(u"sub\\tempsave.3mm.tmp");
  ASSERT_EQ(recorder.created, std::vector<std::u16string>{temporary});
  ASSERT_EQ(recorder.copied.size(), 1u);
  EXPECT_EQ(recorder.copied[0].first, temporary);
  EXPECT_EQ(recorder.copied[0].second, file1);
  // Only the temporary file is removed; File 1 is overwritten by the copy, not deleted.
  EXPECT_EQ(recorder.removed, std::vector<std::u16string>{temporary});
  EXPECT_FALSE(exists(temporary));
  EXPECT_EQ(document.path(), file1);
  // closeIfOpen returns 1 because the document was open.
  EXPECT_EQ(document.closeIfOpen(), 1);
  ChunkyFile reopened(systemFileSystem());
  EXPECT_EQ(reopened.open(file1), kOpened);
  // Reopened from disk through a fresh ChunkyFile, the saved file still holds both chunks.
  EXPECT_EQ(reopened.chunkCount(), 2u);
}

TEST_F(WindowsFileSystemTest, SaveInPlaceCountsOnlyTheBackslash) {
  // A forward slash does not end the folder part: the temporary file goes
  // where the last backslash points.
  ASSERT_TRUE(CreateDirectoryW(native(at(u"sub")).c_str(), nullptr));
  // at() adds a backslash before "sub/file1.chk", so the last backslash is the one in front of
  // sub, not the slash inside it.
  const std::u16string file1 = at(u"sub/file1.chk");
  put(file1, chunkyBytes(1));
  RecordingFileSystem recorder;
  ChunkyFile document(recorder);
  ASSERT_EQ(document.open(file1), kOpened);
  ASSERT_EQ(document.saveToPath(file1), kSaved);
  // Split at that backslash, the temporary file lands in the fixture folder, outside sub.
  EXPECT_EQ(recorder.created, std::vector<std::u16string>{at(u"tempsave.3mm.tmp")});
}

TEST_F(WindowsFileSystemTest, SaveInPlaceWithoutFolderUsesTheCurrentFolder) {
  CurrentFolder inside(folder());
  put(at(u"file1.3cn"), chunkyBytes(1));
  RecordingFileSystem recorder;
  ChunkyFile document(recorder);
  // Opened by a bare name with no backslash at all.
  ASSERT_EQ(document.open(u"file1.3cn"), kOpened);
  ASSERT_EQ(document.saveToPath(u"file1.3cn"), kSaved);
  // With no backslash the temporary name is used as it stands, so it resolves in the current
  // folder.
  EXPECT_EQ(recorder.created, std::vector<std::u16string>{u"tempsave.3mm.tmp"});
  // The file is removed after the save; the check uses its absolute path.
  EXPECT_FALSE(exists(at(u"tempsave.3mm.tmp")));
}

// The whole command on the Windows layer, File 1 and File 2 in a non-ASCII
// folder.
TEST_F(WindowsFileSystemTest, AppendCommandOnWindowsPaths) {
  // A folder name with Latin-1 letters, a space and an emoji outside the BMP.
  const std::u16string sub = at(u"\u00E9t\u00E9 \U0001F600");
  ASSERT_TRUE(CreateDirectoryW(native(sub).c_str(), nullptr));
  put(sub + u"\\one.3mm", chunkyBytes(1));
  put(sub + u"\\two.chk", chunkyBytes(1));
  test::RecordingMessageBox box;
  const AppendEnvironment env{systemFileSystem(), box};
  EXPECT_EQ(runAppend(env, nullptr, sub + u"\\one.3mm", sub + u"\\two.chk"), AppendOutcome::kDone);
  // Exactly one message box; its caption and text are joined for a single comparison.
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].caption + u": " + box.shown[0].text, u"ADSFSD: DONE");
  // File 2 is left byte for byte as it was written.
  EXPECT_EQ(contentOf(sub + u"\\two.chk"), chunkyBytes(1));
  ChunkyFile result(systemFileSystem());
  ASSERT_EQ(result.open(sub + u"\\one.3mm"), kOpened);
  // File 1 now holds four chunks, its own two and File 2's two, even though both files hold chunks
  // with the same types and numbers.
  EXPECT_EQ(result.chunkCount(), 4u);
  // No temporary file is left beside File 1.
  EXPECT_FALSE(exists(sub + u"\\tempsave.3mm.tmp"));
}

}  // namespace
}  // namespace splicewell
