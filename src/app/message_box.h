// Showing a message box: MessageBoxW in the dialog, a recorder in tests, and
// standard output or error in the command-line tool.
#ifndef SPLICEWELL_APP_MESSAGE_BOX_H_
#define SPLICEWELL_APP_MESSAGE_BOX_H_

#include <cstdint>
#include <string>

namespace splicewell {

// A window handle, opaque to the engine.
using WindowHandle = void*;

// Styles the command uses (MB_OK, and MB_OK | MB_ICONEXCLAMATION).
constexpr uint32_t kBoxOk = 0x00;
constexpr uint32_t kBoxError = 0x30;

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Shows the box modally and returns the button pressed.
  virtual int show(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                   uint32_t style) = 0;
};

}  // namespace splicewell

#endif  // SPLICEWELL_APP_MESSAGE_BOX_H_
