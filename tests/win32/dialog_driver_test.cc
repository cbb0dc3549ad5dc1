// End-to-end tests of splicewell.exe: each test starts the program, drives
// its dialog from this process through the window system (as a person with a
// mouse and keyboard would), and checks the message boxes it shows and the
// files it leaves. Run under Wine in a virtual X server by
// scripts/test-windows.sh; windows are told apart by process, so tests may
// run side by side.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/messages.h"
#include "chunky/chunky_file.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"
#include "win32/window_driver.h"

namespace splicewell {
namespace {

using test::chunk;
using test::fourcc;

constexpr int kFile1 = 1002, kBrowse1 = 1003, kFile2 = 1004, kAppend = 1005, kBrowse2 = 1006;
// Controls of the Open dialog (Wine's and Windows' own ids).
constexpr int kOpenFileName = 0x47C, kOpenFilter = 0x470, kOpenReadOnly = 0x410;
// The icon of a message box.
constexpr int kBoxIcon = 0x440, kBoxText = 0xFFFF;

std::vector<uint8_t> contentOf(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(file);
  return bytes;
}

void put(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring wide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

// A stage-like File 1 and a props-like File 2 sharing a type, so that
// appending renumbers.
std::vector<uint8_t> file1Bytes() {
  return test::buildFixture({chunk(fourcc("SCEN"), 1, "scene one", {{fourcc("ACTR"), 5, 0}}),
                             chunk(fourcc("ACTR"), 5, "actor five", {}, 1)})
      .bytes;
}
std::vector<uint8_t> file2Bytes() {
  return test::buildFixture({chunk(fourcc("ACTR"), 5, "another actor", {{fourcc("SOND"), 2, 7}}),
                             chunk(fourcc("SOND"), 2, "sound", {}, 1)})
      .bytes;
}

struct Box {
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool icon = false;
  bool okOnly = false;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = wide(test::widen(test::toUtf8(dir_.path()))) + L"\\"; }

  std::wstring at(const std::wstring& name) const { return folder_ + name; }

  // Starts splicewell.exe in the test's folder and waits for its dialog.
  void launch() {
    ASSERT_TRUE(program_.start(test::programFolder() + L"splicewell.exe", L"", folder_))
        << "error " << GetLastError();
    dialog_ = test::waitForDialog(program_.id(), L"3DMM Splicewell");
    ASSERT_NE(dialog_, nullptr) << "no dialog appeared";
  }

  HWND control(int id) const { return GetDlgItem(dialog_, id); }
  std::wstring editText(int id) const { return test::textOf(control(id)); }
  void setEdit(int id, const std::wstring& text) { ASSERT_TRUE(test::setText(control(id), text)); }

  // Clicks a button of the dialog. Posted: the handler runs a modal loop.
  void click(int id) { ASSERT_TRUE(PostMessageW(control(id), BM_CLICK, 0, 0)); }

  // Waits for the one message box of a run, reads it and dismisses it with
  // OK.
  Box takeMessageBox() {
    Box box;
    HWND window = test::waitForDialog(program_.id(), L"", {dialog_});
    EXPECT_NE(window, nullptr) << "no message box appeared";
    if (window == nullptr) return box;
    box.caption = test::textOf(window);
    box.text = test::textOf(GetDlgItem(window, kBoxText));
    box.owner = GetWindow(window, GW_OWNER);
    HWND icon = GetDlgItem(window, kBoxIcon);
    box.icon =
        icon != nullptr && IsWindowVisible(icon) && test::sendTimed(icon, STM_GETICON, 0, 0) != 0;
    HWND ok = GetDlgItem(window, IDOK);
    HWND cancel = GetDlgItem(window, IDCANCEL);
    box.okOnly =
        ok != nullptr && IsWindowVisible(ok) && (cancel == nullptr || !IsWindowVisible(cancel));
    EXPECT_TRUE(PostMessageW(window, WM_COMMAND, IDOK, 0));
    EXPECT_TRUE(test::waitUntilGone(window)) << "the message box did not close";
    return box;
  }

  // Fills both edits, clicks Append and returns the box it showed.
  Box append(const std::wstring& path1, const std::wstring& path2) {
    if (!test::setText(control(kFile1), path1) || !test::setText(control(kFile2), path2)) {
      ADD_FAILURE() << "cannot fill the edits";
      return Box();
    }
    EXPECT_TRUE(PostMessageW(control(kAppend), BM_CLICK, 0, 0));
    return takeMessageBox();
  }

  void expectError(const Box& box, const std::wstring& text) {
    EXPECT_EQ(box.caption, L"Error");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.owner, nullptr);  // the error box has no owner
    EXPECT_TRUE(box.icon);          // MB_ICONEXCLAMATION
    EXPECT_TRUE(box.okOnly);
  }

  void expectDone(const Box& box) {
    EXPECT_EQ(box.caption, L"ADSFSD");
    EXPECT_EQ(box.text, L"DONE");
    EXPECT_EQ(box.owner, dialog_);  // owned by the main dialog
    EXPECT_FALSE(box.icon);         // MB_OK alone
    EXPECT_TRUE(box.okOnly);
  }

  // What the command-line build of the same engine makes of copies of the
  // two files.
  std::vector<uint8_t> expectedAppend(const std::wstring& path1, const std::wstring& path2) {
    const std::wstring copy1 = at(L"expected-1.chk"), copy2 = at(L"expected-2.chk");
    EXPECT_TRUE(CopyFileW(path1.c_str(), copy1.c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(path2.c_str(), copy2.c_str(), FALSE));
    test::Process cli;
    EXPECT_TRUE(cli.start(test::programFolder() + L"splicewell-cli.exe",
                          L"append \"" + copy1 + L"\" \"" + copy2 + L"\"", folder_));
    EXPECT_EQ(cli.waitForExit(), 0u);
    std::vector<uint8_t> result = contentOf(copy1);
    DeleteFileW(copy1.c_str());
    DeleteFileW(copy2.c_str());
    return result;
  }

  // Closes the dialog as the close box does and checks the exit code.
  void closeDialog() {
    ASSERT_TRUE(PostMessageW(dialog_, WM_CLOSE, 0, 0));
    EXPECT_EQ(program_.waitForExit(), 0u);
  }

  test::TempDir dir_;
  std::wstring folder_;
  test::Process program_;
  HWND dialog_ = nullptr;
};

TEST_F(DialogTest, ShowsTheDialogWithItsControlsInOrder) {
  ASSERT_NO_FATAL_FAILURE(launch());
  EXPECT_EQ(test::className(dialog_), L"#32770");
  EXPECT_EQ(test::textOf(dialog_), L"3DMM Splicewell");
  const LONG style = GetWindowLongW(dialog_, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);

  // Centred on the screen (DS_CENTER).
  RECT window;
  ASSERT_TRUE(GetWindowRect(dialog_, &window));
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 2);
  EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 2);
  struct Expected {
    const wchar_t* className;
    int id;
    const wchar_t* text;
    LONG style;
  } expected[] = {
      {L"Edit", kFile1, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
      {L"Button", kBrowse1, L"Browse...", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {L"Static", -1, L"File 1:", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
      {L"Button", kAppend, L"Append", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {L"Edit", kFile2, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},
      {L"Button", kBrowse2, L"Browse...", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {L"Static", -1, L"File 2:", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
  };
  HWND child = GetWindow(dialog_, GW_CHILD);
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << "control " << (&e - expected) + 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(test::className(child), e.className);
    EXPECT_EQ(static_cast<int16_t>(GetDlgCtrlID(child)), e.id);
    EXPECT_EQ(test::textOf(child), e.text);
    const LONG childStyle = GetWindowLongW(child, GWL_STYLE);
    EXPECT_EQ(childStyle & e.style, e.style) << std::hex << childStyle;
    if (std::wstring(e.className) == L"Button") {
      EXPECT_EQ(childStyle & 0xF, BS_PUSHBUTTON);  // no default push button
    }
    if (std::wstring(e.className) == L"Edit") {
      // The border is drawn either way: Wine and Windows turn WS_BORDER into
      // a sunken client edge for edits.
      EXPECT_TRUE((childStyle & WS_BORDER) != 0 ||
                  (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);  // seven controls

  // Tab order: the File 1 edit, its Browse, Append, the File 2 edit, its
  // Browse, and round again; the labels take no focus.
  const int tabOrder[] = {kFile1, kBrowse1, kAppend, kFile2, kBrowse2, kFile1};
  for (size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(dialog_, control(tabOrder[i]), FALSE), control(tabOrder[i + 1]))
        << "after " << tabOrder[i];
  }
  closeDialog();
}

TEST_F(DialogTest, AppendShowsDoneAndRewritesFile1) {
  put(at(L"stage.3mm"), file1Bytes());
  put(at(L"props.chk"), file2Bytes());
  const std::vector<uint8_t> expected = expectedAppend(at(L"stage.3mm"), at(L"props.chk"));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectDone(append(at(L"stage.3mm"), at(L"props.chk")));
  EXPECT_EQ(contentOf(at(L"stage.3mm")), expected);
  EXPECT_NE(expected, file1Bytes());
  EXPECT_EQ(contentOf(at(L"props.chk")), file2Bytes());  // File 2 is never written
  EXPECT_FALSE(exists(at(L"tempsave.3mm.tmp")));
  ChunkyFile result(systemFileSystem());
  ASSERT_EQ(result.open(test::widen(test::toUtf8(dir_.path() / "stage.3mm"))), kOpened);
  EXPECT_EQ(result.chunkCount(), 4u);
  result.closeIfOpen();

  // The dialog is still there for another run; the edits keep their text.
  EXPECT_EQ(editText(kFile1), at(L"stage.3mm"));
  EXPECT_EQ(editText(kFile2), at(L"props.chk"));
  expectDone(append(at(L"stage.3mm"), at(L"props.chk")));
  EXPECT_EQ(contentOf(at(L"props.chk")), file2Bytes());
  closeDialog();
}

TEST_F(DialogTest, AppendMatchesTheLinuxTool) {
  // scripts/test-windows.sh leaves the example files and what the Linux
  // build of splicewell made of them in this folder.
  const char* given = std::getenv("SPLICEWELL_LINUX_EXPECTED");
  if (given == nullptr || *given == '\0') {
    GTEST_SKIP() << "SPLICEWELL_LINUX_EXPECTED names no folder (set by scripts/test-windows.sh)";
  }
  const std::wstring source = wide(test::widen(given)) + L"\\";
  ASSERT_TRUE(CopyFileW((source + L"stage.chk").c_str(), at(L"stage.chk").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((source + L"props.chk").c_str(), at(L"props.chk").c_str(), FALSE));
  const std::vector<uint8_t> fromLinux = contentOf(source + L"expected.chk");
  ASSERT_FALSE(fromLinux.empty());
  ASSERT_NO_FATAL_FAILURE(launch());
  expectDone(append(at(L"stage.chk"), at(L"props.chk")));
  EXPECT_EQ(contentOf(at(L"stage.chk")), fromLinux);
  EXPECT_EQ(contentOf(at(L"props.chk")), contentOf(source + L"props.chk"));
  closeDialog();
}

TEST_F(DialogTest, NonAsciiPaths) {
  const std::wstring sub = at(L"\u00E9t\u00E9 \u65E5\u672C \U0001F600");
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  put(sub + L"\\caf\u00E9.3cn", file1Bytes());
  put(sub + L"\\\U0001F600.3th", file2Bytes());
  const std::vector<uint8_t> expected =
      expectedAppend(sub + L"\\caf\u00E9.3cn", sub + L"\\\U0001F600.3th");
  ASSERT_NO_FATAL_FAILURE(launch());
  expectDone(append(sub + L"\\caf\u00E9.3cn", sub + L"\\\U0001F600.3th"));
  EXPECT_EQ(contentOf(sub + L"\\caf\u00E9.3cn"), expected);
  EXPECT_FALSE(exists(sub + L"\\tempsave.3mm.tmp"));
  closeDialog();
}

TEST_F(DialogTest, RelativePathsAndTheSamePathTwice) {
  // The program runs in the test's folder: bare names resolve there, and the
  // temporary file goes to the current folder.
  put(at(L"one.chk"), file1Bytes());
  const std::vector<uint8_t> expected = expectedAppend(at(L"one.chk"), at(L"one.chk"));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectDone(append(L"one.chk", L"one.chk"));
  EXPECT_EQ(contentOf(at(L"one.chk")), expected);
  EXPECT_FALSE(exists(at(L"tempsave.3mm.tmp")));
  closeDialog();
}

TEST_F(DialogTest, ErrorBoxes) {
  put(at(L"good.chk"), file1Bytes());
  put(at(L"other.chk"), file2Bytes());
  put(at(L"text.chk"), {'n', 'o', 't', ' ', 'c', 'h', 'u', 'n', 'k', 'y'});
  test::Bytes damaged = file2Bytes();
  test::patch32(damaged, test::read32(damaged, 20) + 12, 0);  // the index's -1 marker
  put(at(L"damaged.chk"), damaged);
  ASSERT_NO_FATAL_FAILURE(launch());

  const std::wstring couldNotOpen = L"Could not open file.";
  const std::wstring notValid = L"Not a valid 3DMM file.";
  const std::wstring corrupted = L"File seems to be a 3DMM file, but the data is corrupted.";
  {
    SCOPED_TRACE("empty File 1, whatever File 2 holds");
    expectError(append(L"", at(L"other.chk")), couldNotOpen);
  }
  {
    SCOPED_TRACE("missing File 1");
    expectError(append(at(L"missing.chk"), at(L"other.chk")), couldNotOpen);
  }
  {
    SCOPED_TRACE("a folder as File 1");
    expectError(append(folder_, at(L"other.chk")), couldNotOpen);
  }
  {
    SCOPED_TRACE("File 1 not chunky");
    expectError(append(at(L"text.chk"), at(L"other.chk")), notValid);
  }
  {
    SCOPED_TRACE("File 1 damaged");
    expectError(append(at(L"damaged.chk"), at(L"other.chk")), corrupted);
  }
  {
    SCOPED_TRACE("empty File 2");
    expectError(append(at(L"good.chk"), L""), couldNotOpen);
  }
  {
    SCOPED_TRACE("missing File 2");
    expectError(append(at(L"good.chk"), at(L"missing.chk")), couldNotOpen);
  }
  {
    SCOPED_TRACE("File 2 not chunky");
    expectError(append(at(L"good.chk"), at(L"text.chk")), notValid);
  }
  {
    SCOPED_TRACE("File 2 damaged");
    expectError(append(at(L"good.chk"), at(L"damaged.chk")), corrupted);
  }
  // No file changed.
  EXPECT_EQ(contentOf(at(L"good.chk")), file1Bytes());
  EXPECT_EQ(contentOf(at(L"other.chk")), file2Bytes());
  EXPECT_EQ(contentOf(at(L"damaged.chk")), damaged);
  EXPECT_FALSE(exists(at(L"tempsave.3mm.tmp")));
  closeDialog();
}

TEST_F(DialogTest, SaveFailureLeavesFile1Unchanged) {
  // A folder where the temporary file would go: the writer cannot create it.
  put(at(L"one.chk"), file1Bytes());
  put(at(L"two.chk"), file2Bytes());
  ASSERT_TRUE(CreateDirectoryW(at(L"tempsave.3mm.tmp").c_str(), nullptr));
  ASSERT_NO_FATAL_FAILURE(launch());
  // Nothing was written, so this is an error, never "DONE".
  expectError(append(at(L"one.chk"), at(L"two.chk")), wide(messageText(kMessageCouldNotSave)));
  EXPECT_EQ(contentOf(at(L"one.chk")), file1Bytes());
  EXPECT_EQ(contentOf(at(L"two.chk")), file2Bytes());
  closeDialog();
}

TEST_F(DialogTest, ReadOnlyFilesCannotBeOpenedForUpdate) {
  // Both files are opened for update, so a read-only one cannot be used as
  // File 1 or as File 2.
  put(at(L"one.chk"), file1Bytes());
  put(at(L"two.chk"), file2Bytes());
  put(at(L"ro.chk"), file2Bytes());
  ASSERT_TRUE(SetFileAttributesW(at(L"ro.chk").c_str(), FILE_ATTRIBUTE_READONLY));
  if (std::FILE* probe = _wfopen(at(L"ro.chk").c_str(), L"r+b")) {
    std::fclose(probe);
    GTEST_SKIP() << "read-only files open for update here: Wine run as root ignores the "
                    "attribute (scripts/test-windows.sh runs this test again as nobody)";
  }
  ASSERT_NO_FATAL_FAILURE(launch());
  expectError(append(at(L"ro.chk"), at(L"two.chk")), L"Could not open file.");
  expectError(append(at(L"one.chk"), at(L"ro.chk")), L"Could not open file.");
  EXPECT_EQ(contentOf(at(L"one.chk")), file1Bytes());
  EXPECT_EQ(contentOf(at(L"ro.chk")), file2Bytes());
  closeDialog();
}

TEST_F(DialogTest, PathsAreCutAt259Units) {
  // A file whose full path is exactly 259 units, typed with more after it.
  const std::wstring prefix = at(L"");
  ASSERT_LT(prefix.size(), 259u - 10u);
  std::wstring name(259 - prefix.size() - 4, L'n');
  name += L".chk";
  ASSERT_LE(name.size(), 255u) << "the temporary folder's path is too short for this test";
  const std::wstring path = prefix + name;
  ASSERT_EQ(path.size(), 259u);
  put(path, file1Bytes());
  put(at(L"two.chk"), file2Bytes());
  const std::vector<uint8_t> expected = expectedAppend(path, at(L"two.chk"));
  ASSERT_NO_FATAL_FAILURE(launch());
  expectDone(append(path + L"-and-more-text", at(L"two.chk")));
  EXPECT_EQ(contentOf(path), expected);
  EXPECT_EQ(editText(kFile1), path + L"-and-more-text");  // the edit keeps it all
  closeDialog();
}

TEST_F(DialogTest, EscapeAndEnterDoNotCloseTheDialog) {
  ASSERT_NO_FATAL_FAILURE(launch());
  // Keys as they reach the dialog manager, which turns Escape into IDCANCEL
  // and Enter into IDOK; then those commands straight; then a click on
  // Append with empty edits. Posted messages are handled in order, so the
  // error box proves the dialog handled the rest and is still there.
  for (int id : {kFile1, kAppend}) {
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
      EXPECT_TRUE(PostMessageW(control(id), WM_KEYDOWN, key, 1));
      EXPECT_TRUE(PostMessageW(control(id), WM_KEYUP, key, 0xC0000001));
    }
  }
  EXPECT_TRUE(PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0));
  EXPECT_TRUE(PostMessageW(dialog_, WM_COMMAND, IDOK, 0));
  EXPECT_TRUE(PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(4321, 0), 0));  // any other id
  click(kAppend);
  expectError(takeMessageBox(), L"Could not open file.");
  EXPECT_TRUE(IsWindow(dialog_));
  EXPECT_TRUE(IsWindowVisible(dialog_));
  EXPECT_EQ(program_.waitForExit(0), STILL_ACTIVE);
  closeDialog();
}

TEST_F(DialogTest, CloseAndQuitEndWithExitCodeZero) {
  ASSERT_NO_FATAL_FAILURE(launch());
  closeDialog();
  EXPECT_FALSE(IsWindow(dialog_));

  test::Process second;
  ASSERT_TRUE(second.start(test::programFolder() + L"splicewell.exe", L"", folder_));
  HWND dialog = test::waitForDialog(second.id(), L"3DMM Splicewell");
  ASSERT_NE(dialog, nullptr);
  // The system menu's Close.
  ASSERT_TRUE(PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_EQ(second.waitForExit(), 0u);

  test::Process third;
  ASSERT_TRUE(third.start(test::programFolder() + L"splicewell.exe", L"", folder_));
  dialog = test::waitForDialog(third.id(), L"3DMM Splicewell");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(PostMessageW(dialog, WM_QUIT, 0, 0));
  EXPECT_EQ(third.waitForExit(), 0u);
}

class BrowseTest : public DialogTest {
 protected:
  // Clicks a Browse button and waits for the Open dialog.
  HWND openPicker(int button) {
    click(button);
    HWND picker = test::waitForDialog(program_.id(), L"Browse", {dialog_});
    EXPECT_NE(picker, nullptr) << "no Open dialog titled Browse";
    return picker;
  }

  // Types a file name into the Open dialog and presses its Open button.
  void choose(HWND picker, const std::wstring& path) {
    HWND name = GetDlgItem(picker, kOpenFileName);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(test::setText(name, path));
    HWND open = FindWindowExW(picker, nullptr, L"Button", L"&Open");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(PostMessageW(open, BM_CLICK, 0, 0));
    ASSERT_TRUE(test::waitUntilGone(picker)) << "the Open dialog stayed open";
  }
};

TEST_F(BrowseTest, OpenDialogOffersTheOneFilter) {
  ASSERT_NO_FATAL_FAILURE(launch());
  HWND picker = openPicker(kBrowse1);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(test::textOf(picker), L"Browse");
  EXPECT_EQ(GetWindow(picker, GW_OWNER), dialog_);
  HWND filter = GetDlgItem(picker, kOpenFilter);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(test::sendTimed(filter, CB_GETCOUNT, 0, 0), 1);
  wchar_t item[256] = {};
  test::sendTimed(filter, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"3DMM Files (*.3cn;*.3th;*.chk;*.3mm)");
  // OFN_HIDEREADONLY.
  HWND readOnly = GetDlgItem(picker, kOpenReadOnly);
  EXPECT_TRUE(readOnly == nullptr || !IsWindowVisible(readOnly));
  // It starts with no file name.
  EXPECT_EQ(test::textOf(GetDlgItem(picker, kOpenFileName)), L"");
  ASSERT_TRUE(PostMessageW(picker, WM_COMMAND, IDCANCEL, 0));
  ASSERT_TRUE(test::waitUntilGone(picker));
  closeDialog();
}

TEST_F(BrowseTest, ChosenFileLandsInItsOwnEdit) {
  put(at(L"first.3cn"), file1Bytes());
  put(at(L"second.chk"), file2Bytes());
  ASSERT_NO_FATAL_FAILURE(launch());
  setEdit(kFile1, L"typed before");
  setEdit(kFile2, L"left alone");

  HWND picker = openPicker(kBrowse1);
  ASSERT_NE(picker, nullptr);
  ASSERT_NO_FATAL_FAILURE(choose(picker, at(L"first.3cn")));
  // The whole text replaced by the full path, in the File 1 edit only.
  EXPECT_EQ(test::waitForText(control(kFile1), at(L"first.3cn")), at(L"first.3cn"));
  EXPECT_EQ(editText(kFile2), L"left alone");

  picker = openPicker(kBrowse2);
  ASSERT_NE(picker, nullptr);
  ASSERT_NO_FATAL_FAILURE(choose(picker, at(L"second.chk")));
  EXPECT_EQ(test::waitForText(control(kFile2), at(L"second.chk")), at(L"second.chk"));
  EXPECT_EQ(editText(kFile1), at(L"first.3cn"));

  // And the paths chosen work.
  const std::vector<uint8_t> expected = expectedAppend(at(L"first.3cn"), at(L"second.chk"));
  click(kAppend);
  expectDone(takeMessageBox());
  EXPECT_EQ(contentOf(at(L"first.3cn")), expected);
  closeDialog();
}

TEST_F(BrowseTest, CancelChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(launch());
  setEdit(kFile1, L"one");
  setEdit(kFile2, L"two");
  for (int button : {kBrowse1, kBrowse2}) {
    HWND picker = openPicker(button);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(PostMessageW(picker, WM_COMMAND, IDCANCEL, 0));
    ASSERT_TRUE(test::waitUntilGone(picker));
    // No message box came of it.
    EXPECT_EQ(test::waitForDialog(program_.id(), L"", {dialog_}, 0), nullptr);
    // A click on Append is handled once the Browse click's handler has
    // returned: its box proves the handler is done with the edits.
    click(kAppend);
    expectError(takeMessageBox(), L"Could not open file.");
    EXPECT_EQ(editText(kFile1), L"one");
    EXPECT_EQ(editText(kFile2), L"two");
  }
  closeDialog();
}

}  // namespace
}  // namespace splicewell
