/*
 * Forwards each engine message box to MessageBoxW, passing owner, text, caption and style through
 * and returning its result.
 */
#include "win32/win32_message_box.h"

#include "win32/win32.h"

namespace splicewell {

int Win32MessageBox::show(WindowHandle owner, const std::u16string& text,
                          const std::u16string& caption, uint32_t style) {
  // On Windows char16_t and wchar_t are both 16-bit UTF-16 units, so the buffers are reinterpreted
  // without conversion.
  return MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<const wchar_t*>(text.c_str()),
                     reinterpret_cast<const wchar_t*>(caption.c_str()), style);
}

}  // namespace splicewell
