// splicewell.exe's resources, read back from the built program: exactly one,
// the dialog template IDD_MAIN (101, DIALOGEX, language 1033), checked field
// by field.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/window_driver.h"

namespace splicewell {
namespace {

// Reads a DLGTEMPLATEEX in order.
class TemplateReader {
 public:
  // Keeps a borrowed pointer, so the bytes must stay alive (here, the loaded module) for as long
  // as the reader is used.
  TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t offset() const { return at_; }
  uint8_t byte() { return static_cast<uint8_t>(take(1)); }
  uint16_t word() { return static_cast<uint16_t>(take(2)); }
  uint32_t dword() { return static_cast<uint32_t>(take(4)); }
  // Positions and sizes are signed 16-bit dialog units, so the raw word is reinterpreted: 0xFFFF
  // reads as -1.
  int16_t coordinate() { return static_cast<int16_t>(word()); }
  std::wstring string() {
    std::wstring text;
    // Reads UTF-16 units up to and including the terminating zero. A read past the end also ends
    // the loop, because ok_ turns false and word() returns 0.
    for (uint16_t unit = word(); ok_ && unit != 0; unit = word()) text.push_back(wchar_t(unit));
    return text;
  }
  // A string, or "#N" for an ordinal (0xFFFF N), or "" for none (0x0000).
  std::wstring stringOrOrdinal() {
    // Peeks at both bytes without consuming them, checking bounds first. FF FF 65 00 yields
    // "#101", while a leading 0x0000 falls through to string() and gives "".
    if (at_ + 2 <= size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF) {
      word();
      return L"#" + std::to_wstring(word());
    }
    return string();
  }
  // Rounds up to a multiple of four: 46 becomes 48 and 48 stays 48. It moves without a bounds
  // check, so a later read is what catches an overrun.
  void alignToDword() { at_ = (at_ + 3) & ~size_t{3}; }

 private:
  // Assembles width bytes little-endian: bytes 01 00 give 1. A read past the end leaves the
  // position unchanged and keeps ok_ false from then on.
  uint32_t take(size_t width) {
    if (at_ + width > size_) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t(data_[at_ + i]) << (8 * i);
    at_ += width;
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

// One extended control record as expected, in template order, which is also the child-window order
// the driver test walks.
struct ExpectedControl {
  std::wstring className;  // the predefined class's atom, as the resource compiler stores it
  // 32 bits wide, as in the extended record. The labels carry 0xFFFFFFFF, which the driver test
  // sees as -1 after narrowing to 16 bits.
  uint32_t id;
  std::wstring text;
  int16_t x, y, width, height;
  uint32_t style;
};

constexpr uint32_t kEditStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
constexpr uint32_t kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr uint32_t kStaticStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
// Written in the reader's "#N" form so they compare directly with stringOrOrdinal().
const std::wstring kButton = L"#128", kEdit = L"#129", kStatic = L"#130";

const ExpectedControl kControls[] = {
    {kEdit, 1002, L"", 36, 18, 174, 12, kEditStyle},
    {kButton, 1003, L"Browse...", 216, 18, 42, 12, kButtonStyle},
    {kStatic, 0xFFFFFFFF, L"File 1:", 12, 18, 24, 12, kStaticStyle},
    {kButton, 1005, L"Append", 36, 54, 48, 12, kButtonStyle},
    {kEdit, 1004, L"", 36, 36, 174, 12, kEditStyle},
    {kButton, 1006, L"Browse...", 216, 36, 42, 12, kButtonStyle},
    {kStatic, 0xFFFFFFFF, L"File 2:", 12, 36, 24, 12, kStaticStyle},
};

class DialogTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as a data file, so its resources can be read without running any of its code.
    module_ = LoadLibraryExW((test::programFolder() + L"splicewell.exe").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << "splicewell.exe beside the test program, error "
                                << GetLastError();
  }
  void TearDown() override {
    // A failed assertion in SetUp leaves the handle null, so only a loaded module is freed.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// In these callbacks, list is the vector passed through the LONG_PTR argument. Integer ids become
// "#N" like the reader's ordinals, and returning TRUE keeps enumerating.
BOOL CALLBACK addType(HMODULE, LPWSTR type, LONG_PTR list) {
  reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(
      IS_INTRESOURCE(type) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(type)) : type);
  return TRUE;
}
BOOL CALLBACK addName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name)) : name);
  return TRUE;
}
BOOL CALLBACK addLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
  reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
  return TRUE;
}

TEST_F(DialogTemplateTest, TheOnlyResourceIsTheDialog) {
  std::vector<std::wstring> types, names;
  std::vector<WORD> languages;
  EnumResourceTypesW(module_, addType, reinterpret_cast<LONG_PTR>(&types));
  EXPECT_EQ(types, std::vector<std::wstring>{L"#5"});  // RT_DIALOG: no manifest, icon, version
  EnumResourceNamesW(module_, RT_DIALOG, addName, reinterpret_cast<LONG_PTR>(&names));
  EXPECT_EQ(names, std::vector<std::wstring>{L"#101"});
  EnumResourceLanguagesW(module_, RT_DIALOG, MAKEINTRESOURCEW(101), addLanguage,
                         reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::vector<WORD>{1033});
  EXPECT_EQ(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1033);
}

TEST_F(DialogTemplateTest, TemplateMatchesTheSpecification) {
  HRSRC found = FindResourceExW(module_, RT_DIALOG, MAKEINTRESOURCEW(101), 1033);
  ASSERT_NE(found, nullptr);
  // The pointer stays valid while module_ is loaded, which is until TearDown.
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
  ASSERT_NE(data, nullptr);
  TemplateReader t(data, SizeofResource(module_, found));

  EXPECT_EQ(t.word(), 1);       // dlgVer
  EXPECT_EQ(t.word(), 0xFFFF);  // signature: DIALOGEX
  EXPECT_EQ(t.dword(), 0u);     // help id
  EXPECT_EQ(t.dword(), 0u);     // extended style
  const uint32_t style = t.dword();
  EXPECT_EQ(style, uint32_t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME |
                            DS_SETFONT | DS_FIXEDSYS))
      << std::hex << style;
  EXPECT_EQ(style & (WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_EQ(t.word(), 7);  // controls
  // x and y, then width and height, in dialog units.
  EXPECT_EQ(t.coordinate(), 0);
  EXPECT_EQ(t.coordinate(), 0);
  EXPECT_EQ(t.coordinate(), 280);
  EXPECT_EQ(t.coordinate(), 89);
  EXPECT_EQ(t.stringOrOrdinal(), L"");  // no menu
  EXPECT_EQ(t.stringOrOrdinal(), L"");  // the default dialog class
  EXPECT_EQ(t.string(), L"3DMM Splicewell");
  // These font fields are present only because the style includes DS_SETFONT.
  EXPECT_EQ(t.word(), 8);    // points
  EXPECT_EQ(t.word(), 400);  // weight
  EXPECT_EQ(t.byte(), 0);    // not italic
  EXPECT_EQ(t.byte(), 1);    // DEFAULT_CHARSET
  EXPECT_EQ(t.string(), L"MS Shell Dlg");

  for (const ExpectedControl& expected : kControls) {
    SCOPED_TRACE(testing::Message() << "control " << (&expected - kControls) + 1);
    // Each control record starts on a DWORD boundary, so any padding after the font name or the
    // previous control is skipped first.
    t.alignToDword();
    EXPECT_EQ(t.dword(), 0u);  // help id
    EXPECT_EQ(t.dword(), 0u);  // extended style
    const uint32_t controlStyle = t.dword();
    EXPECT_EQ(controlStyle, expected.style) << std::hex << controlStyle;
    // The BS_DEFPUSHBUTTON bit is tested only on buttons, because the same low bit means something
    // else in edit and static styles. For those classes the zero mask makes the check pass.
    EXPECT_EQ(controlStyle & BS_DEFPUSHBUTTON & (expected.className == kButton ? ~0u : 0u), 0u);
    EXPECT_EQ(t.coordinate(), expected.x);
    EXPECT_EQ(t.coordinate(), expected.y);
    EXPECT_EQ(t.coordinate(), expected.width);
    EXPECT_EQ(t.coordinate(), expected.height);
    EXPECT_EQ(t.dword(), expected.id);
    EXPECT_EQ(t.stringOrOrdinal(), expected.className);
    EXPECT_EQ(t.stringOrOrdinal(), expected.text);
    EXPECT_EQ(t.word(), 0);  // no creation data
  }
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(t.offset(), SizeofResource(module_, found));  // nothing after the seventh control
}

}  // namespace
}  // namespace splicewell
