// Resource and control ids of the main dialog.
#ifndef SPLICEWELL_WIN32_RESOURCE_H_
#define SPLICEWELL_WIN32_RESOURCE_H_

#define IDD_MAIN 101
#define IDC_FILE1 1002
#define IDC_BROWSE1 1003
#define IDC_FILE2 1004
#define IDC_APPEND 1005
#define IDC_BROWSE2 1006

#endif  // SPLICEWELL_WIN32_RESOURCE_H_
