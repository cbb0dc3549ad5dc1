// Drives splicewell.exe from another process, as a person would through the
// window system: find the dialog, read and set its controls, post clicks and
// keys, and read the message boxes and Open dialogs it shows. Every wait has
// a time limit, so a test fails instead of hanging.
#ifndef SPLICEWELL_TESTS_WIN32_WINDOW_DRIVER_H_
#define SPLICEWELL_TESTS_WIN32_WINDOW_DRIVER_H_

#include <windows.h>

#include <string>
#include <vector>

namespace splicewell::test {

// How long any one wait may take.
constexpr DWORD kWaitMilliseconds = 30000;

// The folder holding this test program, where splicewell.exe and
// splicewell-cli.exe are built too; with a trailing backslash.
std::wstring programFolder();

// A top-level window of class #32770 belonging to `process`, visible, with
// the caption (any caption when empty) and not in `except`; null when none
// appeared within `milliseconds` (0: look once).
HWND waitForDialog(DWORD process, const std::wstring& caption, const std::vector<HWND>& except = {},
                   DWORD milliseconds = kWaitMilliseconds);
// Waits until the window is gone. False on time-out.
bool waitUntilGone(HWND window);

std::wstring className(HWND window);
// The caption of a top-level window, or a control's text (WM_GETTEXT, which
// crosses processes where GetWindowTextW does not).
std::wstring textOf(HWND window);
bool setText(HWND window, const std::wstring& text);
// Reads the text until it equals `expected` or the wait runs out; returns
// the last text read.
std::wstring waitForText(HWND window, const std::wstring& expected);
// Sends a message to another process, giving up after the wait limit.
LRESULT sendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A process started from a command line, ended (if still running) and
// released on destruction.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder);
  DWORD id() const { return info_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD waitForExit(DWORD milliseconds = kWaitMilliseconds);

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_WIN32_WINDOW_DRIVER_H_
