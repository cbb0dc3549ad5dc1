// The Append command: open File 1 and File 2, append every chunk of File 2 to
// File 1, save File 1 over itself, and tell the user the outcome in exactly
// one message box.
#ifndef SPLICEWELL_APP_APPEND_COMMAND_H_
#define SPLICEWELL_APP_APPEND_COMMAND_H_

#include <string>
#include <string_view>

#include "app/message_box.h"
#include "app/messages.h"
#include "chunky/chunky_file.h"
#include "platform/file_system.h"

namespace splicewell {

// Paths are held in buffers of 260 units, NUL included.
constexpr size_t kMaxPathUnits = 259;

struct AppendEnvironment {
  FileSystem& fileSystem;
  MessageBox& messageBox;
  // Told how far the save has come, when given.
  SaveProgress progress = {};
};

// What a run ended with, for callers that report it further (the
// command-line tool's exit status). The message box has been shown.
enum class AppendOutcome {
  kDone,              // File 1 (or the output) holds the appended result
  kOpenFailed,        // a file could not be opened, is not chunky, or is damaged
  kSourceUnreadable,  // File 2's data could not be read while saving; nothing written
  kSaveFailed,        // nothing written; File 1 unchanged
  kKeptInTemporary,   // the result is complete in the temporary file only
};

// Shows the error box for `code` (caption "Error", OK, exclamation icon),
// with `suffix` after its text.
int showError(MessageBox& box, WindowHandle owner, MessageCode code,
              const std::u16string& suffix = std::u16string());

// Runs the command once. Each path is taken up to its first NUL and at most
// 259 units. `dialog` owns the success notice.
AppendOutcome runAppend(const AppendEnvironment& env, WindowHandle dialog,
                        std::u16string_view path1, std::u16string_view path2);

// The same, writing the result to `output` instead of over File 1 (File 1 is
// then left as it was). An `output` naming File 1 saves in place.
AppendOutcome runAppendTo(const AppendEnvironment& env, WindowHandle dialog,
                          std::u16string_view path1, std::u16string_view path2,
                          std::u16string_view output);

}  // namespace splicewell

#endif  // SPLICEWELL_APP_APPEND_COMMAND_H_
