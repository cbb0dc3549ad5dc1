/*
 * Turns error codes into error-box texts and open statuses into codes: the not-chunky and
 * damaged-index statuses get their own text, and every other status gets the could-not-open one.
 */
#include "app/messages.h"

namespace splicewell {

const char16_t* messageText(MessageCode code) {
  switch (code) {
    case kMessageCouldNotOpen:
      return u"Could not open file.";
    case kMessageNotValid:
      return u"Not a valid 3DMM file.";
    case kMessageCorrupted:
      return u"File seems to be a 3DMM file, but the data is corrupted.";
    case kMessageCouldNotSave:
      return u"Could not save file.";
    case kMessageCouldNotReplace:
      return u"Could not replace File 1. The appended file was kept as ";
  }
  // Reached only by a value outside the named codes.
  return u"";
}

MessageCode messageForStatus(OpenStatus status) {
  switch (status) {
    case kNotChunky:
      return kMessageNotValid;
    case kIndexDamaged:
      return kMessageCorrupted;
    default:
      return kMessageCouldNotOpen;
  }
}

}  // namespace splicewell
