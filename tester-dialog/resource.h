// Resource identifiers of PLOM16, shared by PLOM16.rc and the program's code.

#define IDD_RELAYTEST                   102
#define IDR_MAINFRAME                   128
#define IDC_PERFORM                     1000
#define IDC_DESCRIPTION                 1001
#define IDC_RELAYOUT                    1002
#define IDC_OPTOIN                      1003
#define IDC_BASEADDR                    1004
#define IDC_TITLE                       1005

// Next default values for new objects, kept for the resource editor.
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE        129
#define _APS_NEXT_COMMAND_VALUE         32771
#define _APS_NEXT_CONTROL_VALUE         1006
#define _APS_NEXT_SYMED_VALUE           101
#endif
#endif
