// The entry point: run the main dialog modally, then end with exit code 0
// whatever happened.
#include "win32/win32.h"

#include "win32/main_dialog.h"
#include "win32/resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, splicewell::mainDialogProc, 0);
  return 0;
}
