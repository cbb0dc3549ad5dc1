// A message box that records what it was asked to show, for tests of the
// Append command.
#ifndef SPLICEWELL_TESTS_SUPPORT_RECORDING_MESSAGE_BOX_H_
#define SPLICEWELL_TESTS_SUPPORT_RECORDING_MESSAGE_BOX_H_

#include <string>
#include <vector>

#include "app/message_box.h"

namespace splicewell::test {

struct ShownBox {
  WindowHandle owner;
  std::u16string text;
  std::u16string caption;
  uint32_t style;
};

class RecordingMessageBox : public MessageBox {
 public:
  int show(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
           uint32_t style) override {
    shown.push_back({owner, text, caption, style});
    return 1;  // IDOK
  }
  // The one text shown, or a note that there was not exactly one box.
  std::u16string onlyText() const {
    if (shown.size() == 1) return shown[0].text;
    std::u16string note = u"<boxes: ";
    for (char digit : std::to_string(shown.size())) note.push_back(char16_t(digit));
    return note + u">";
  }

  std::vector<ShownBox> shown;
};

}  // namespace splicewell::test

#endif  // SPLICEWELL_TESTS_SUPPORT_RECORDING_MESSAGE_BOX_H_
