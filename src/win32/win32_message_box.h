// The engine's message boxes as MessageBoxW.
#ifndef SPLICEWELL_WIN32_WIN32_MESSAGE_BOX_H_
#define SPLICEWELL_WIN32_WIN32_MESSAGE_BOX_H_

#include "app/message_box.h"

namespace splicewell {

class Win32MessageBox : public MessageBox {
 public:
  int show(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
           uint32_t style) override;
};

}  // namespace splicewell

#endif  // SPLICEWELL_WIN32_WIN32_MESSAGE_BOX_H_
