#include "win32/file_picker.h"

#include <commdlg.h>

#include <cstddef>
#include <memory>

namespace splicewell {
namespace {

// The record's layout before Windows 2000 added pvReserved, dwReserved and
// FlagsEx: it ends with lpTemplateName (OPENFILENAME_SIZE_VERSION_400W, which
// is not a constant expression).
constexpr DWORD kRecordSize = offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR);
static_assert(kRecordSize == 76, "the Open dialog record is the 76-byte layout");

constexpr wchar_t kFilter[] =
    L"3DMM Files (*.3cn;*.3th;*.chk;*.3mm)\0*.3cn;*.3th;*.chk;*.3mm\0";  // + the literal's NUL
constexpr wchar_t kTitle[] = L"Browse";
constexpr wchar_t kDefaultExtension[] = L"";
constexpr DWORD kFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
static_assert(kFlags == 0x81004);

constexpr int kFileTitleUnits = 260;

// One record for the whole process, rebuilt on every use.
OPENFILENAMEW openRecord;
wchar_t fileTitle[kFileTitleUnits];

}  // namespace

int browseForFile(HWND owner, wchar_t* destination, int count) {
  if (count <= 0) return 0;
  // The Open dialog starts with no file name.
  std::unique_ptr<wchar_t[]> fileName(new wchar_t[count]);
  fileName[0] = L'\0';
  ZeroMemory(fileTitle, sizeof fileTitle);

  ZeroMemory(&openRecord, sizeof openRecord);
  openRecord.lStructSize = kRecordSize;
  openRecord.hwndOwner = owner;
  openRecord.hInstance = nullptr;
  openRecord.lpstrFilter = kFilter;
  openRecord.lpstrCustomFilter = nullptr;
  openRecord.nMaxCustFilter = 0;
  openRecord.nFilterIndex = 0;
  openRecord.lpstrFile = fileName.get();
  openRecord.nMaxFile = static_cast<DWORD>(count);
  openRecord.lpstrFileTitle = fileTitle;
  openRecord.nMaxFileTitle = kFileTitleUnits;
  openRecord.lpstrInitialDir = nullptr;
  openRecord.lpstrTitle = kTitle;
  openRecord.Flags = kFlags;
  openRecord.nFileOffset = 0;
  openRecord.nFileExtension = 0;
  openRecord.lpstrDefExt = kDefaultExtension;
  openRecord.lCustData = 0;
  openRecord.lpfnHook = nullptr;
  openRecord.lpTemplateName = nullptr;

  if (!GetOpenFileNameW(&openRecord)) return 0;
  // The chosen full path with its NUL, at most `count` units.
  int i = 0;
  for (; i < count - 1 && fileName[i] != L'\0'; ++i) destination[i] = fileName[i];
  destination[i] = L'\0';
  return 1;
}

}  // namespace splicewell
