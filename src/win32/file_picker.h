// The file picker behind the "Browse..." buttons.
#ifndef SPLICEWELL_WIN32_FILE_PICKER_H_
#define SPLICEWELL_WIN32_FILE_PICKER_H_

#include "win32/win32.h"

namespace splicewell {

// Runs the system's Open dialog owned by `owner`. Returns 1 when the user
// chose a file, whose full path then stands NUL-terminated in `destination`
// (`count` units); 0 otherwise, with `destination` untouched.
int browseForFile(HWND owner, wchar_t* destination, int count);

}  // namespace splicewell

#endif  // SPLICEWELL_WIN32_FILE_PICKER_H_
