// The main dialog's procedure.
#ifndef SPLICEWELL_WIN32_MAIN_DIALOG_H_
#define SPLICEWELL_WIN32_MAIN_DIALOG_H_

#include "win32/win32.h"

namespace splicewell {

// Acts on WM_CLOSE, WM_QUIT and WM_COMMAND; returns FALSE for every message,
// WM_INITDIALOG included.
INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace splicewell

#endif  // SPLICEWELL_WIN32_MAIN_DIALOG_H_
