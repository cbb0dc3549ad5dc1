#include "win32/main_dialog.h"

#include <string_view>

#include "app/append_command.h"
#include "platform/file_system.h"
#include "win32/file_picker.h"
#include "win32/resource.h"
#include "win32/win32_message_box.h"

namespace splicewell {
namespace {

// MAX_PATH units, NUL included.
constexpr int kPathBufferUnits = 260;

void browseInto(HWND dialog, int editId) {
  wchar_t chosen[kPathBufferUnits];
  if (browseForFile(dialog, chosen, kPathBufferUnits)) SetDlgItemTextW(dialog, editId, chosen);
}

void append(HWND dialog) {
  wchar_t path1[kPathBufferUnits] = {};
  wchar_t path2[kPathBufferUnits] = {};
  GetDlgItemTextW(dialog, IDC_FILE1, path1, kPathBufferUnits);
  GetDlgItemTextW(dialog, IDC_FILE2, path2, kPathBufferUnits);
  Win32MessageBox box;
  const AppendEnvironment env{systemFileSystem(), box};
  // wchar_t and char16_t are both UTF-16 units here.
  runAppend(env, dialog, std::u16string_view(reinterpret_cast<const char16_t*>(path1)),
            std::u16string_view(reinterpret_cast<const char16_t*>(path2)));
}

void onCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDC_BROWSE1:
      browseInto(dialog, IDC_FILE1);
      break;
    case IDC_BROWSE2:
      browseInto(dialog, IDC_FILE2);
      break;
    case IDC_APPEND:
      append(dialog);
      break;
    default:  // IDOK and IDCANCEL (Enter and Escape) included: nothing
      break;
  }
}

}  // namespace

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
    case WM_QUIT:
      EndDialog(dialog, 0);
      break;
    case WM_COMMAND:
      // The notification code in the high word is not examined.
      onCommand(dialog, LOWORD(wParam));
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace splicewell
