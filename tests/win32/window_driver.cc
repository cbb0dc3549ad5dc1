/*
 * Drives another process's windows from the test. Process starts the program and reaps it.
 * waitForDialog polls the top-level windows and filters them through visit. The text helpers reach
 * controls through sendTimed, so a hung program yields -1 or "<no answer>" instead of blocking.
 * The waiting helpers poll every 10 ms, and a Process must be started before waitForExit can
 * report anything but STILL_ACTIVE.
 */
#include "win32/window_driver.h"

#include <algorithm>

namespace splicewell::test {
namespace {

// except lists windows to skip, such as the main dialog when looking for a box it opened. found
// stays null until visit finds a match.
struct Search {
  DWORD process;
  const std::wstring* caption;
  const std::vector<HWND>* except;
  HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Returning TRUE keeps EnumWindows going; the FALSE below stops it at the first match.
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  if (className(window) != L"#32770") return TRUE;
  if (std::find(search->except->begin(), search->except->end(), window) != search->except->end()) {
    return TRUE;
  }
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  // An empty caption matches any dialog of the process; only the first 255 units of a caption are
  // compared.
  if (!search->caption->empty() && *search->caption != caption) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

std::wstring programFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // Keeps the trailing backslash: "C:\t\run.exe" gives "C:\t\". With no backslash, npos plus one
  // wraps to 0 and the result is empty.
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

HWND waitForDialog(DWORD process, const std::wstring& caption, const std::vector<HWND>& except,
                   DWORD milliseconds) {
  const DWORD start = GetTickCount();
  do {
    Search search{process, &caption, &except, nullptr};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (milliseconds > 0) Sleep(10);
  } while (GetTickCount() - start < milliseconds);
  return nullptr;
}

bool waitUntilGone(HWND window) {
  const DWORD start = GetTickCount();
  do {
    if (!IsWindow(window)) return true;
    Sleep(10);
  } while (GetTickCount() - start < kWaitMilliseconds);
  return false;
}

std::wstring className(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

LRESULT sendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kWaitMilliseconds,
                           &result)) {
    // -1 stands for a timeout or a hung window.
    return -1;
  }
  return static_cast<LRESULT>(result);
}

std::wstring textOf(HWND window) {
  // Text is capped at 2047 units plus the terminator.
  std::vector<wchar_t> buffer(2048, L'\0');
  const LRESULT length =
      sendTimed(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  if (length < 0) return L"<no answer>";
  return std::wstring(buffer.data(), static_cast<size_t>(length));
}

bool setText(HWND window, const std::wstring& text) {
  return sendTimed(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) == TRUE;
}

std::wstring waitForText(HWND window, const std::wstring& expected) {
  const DWORD start = GetTickCount();
  std::wstring text = textOf(window);
  while (text != expected && GetTickCount() - start < kWaitMilliseconds) {
    Sleep(10);
    text = textOf(window);
  }
  return text;
}

Process::~Process() {
  if (!started_) return;
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    // A program still running is killed with exit code 99 before its handles are closed.
    TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, kWaitMilliseconds);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool Process::start(const std::wstring& exe, const std::wstring& arguments,
                    const std::wstring& folder) {
  // The program's path is quoted as the first argument. CreateProcessW may write into the command
  // line, so a mutable copy is passed.
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  started_ = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &info_) != 0;
  return started_;
}

DWORD Process::waitForExit(DWORD milliseconds) {
  if (!started_) return STILL_ACTIVE;
  // A timeout reports STILL_ACTIVE, the same as a process that never started.
  if (WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

}  // namespace splicewell::test
