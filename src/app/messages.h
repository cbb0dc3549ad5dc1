// The texts the tool shows the user.
#ifndef SPLICEWELL_APP_MESSAGES_H_
#define SPLICEWELL_APP_MESSAGES_H_

#include "chunky/chunky_format.h"

namespace splicewell {

// Codes of the error reporter.
enum MessageCode : int {
  kMessageCouldNotOpen = 0,
  kMessageNotValid = 3,
  kMessageCorrupted = 4,
  kMessageCouldNotSave = 5,
  kMessageCouldNotReplace = 6,
};

inline constexpr char16_t kErrorCaption[] = u"Error";
inline constexpr char16_t kDoneText[] = u"DONE";
inline constexpr char16_t kDoneCaption[] = u"ADSFSD";

// The text of an error code; the replace failure is followed by the kept
// file's path and a full stop.
const char16_t* messageText(MessageCode code);

// The error code for an open status other than 1.
MessageCode messageForStatus(OpenStatus status);

}  // namespace splicewell

#endif  // SPLICEWELL_APP_MESSAGES_H_
