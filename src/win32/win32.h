// <windows.h> for the dialog's sources. Its MessageBox macro would rename the
// engine's MessageBox interface, so it is dropped: call MessageBoxW by name.
#ifndef SPLICEWELL_WIN32_WIN32_H_
#define SPLICEWELL_WIN32_WIN32_H_

#include <windows.h>

#undef MessageBox

#endif  // SPLICEWELL_WIN32_WIN32_H_
