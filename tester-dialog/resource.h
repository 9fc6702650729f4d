// Resource identifiers of PLOM16, shared by PLOM16.rc and the program's code.

#ifndef PLOM16_RESOURCE_H
#define PLOM16_RESOURCE_H

#define IDD_RELAYTEST                   102
#define IDR_MAINFRAME                   128
#define IDC_PERFORM                     1000
#define IDC_DESCRIPTION                 1001
#define IDC_RELAYOUT                    1002
#define IDC_OPTOIN                      1003
#define IDC_BASEADDR                    1004
#define IDC_TITLE                       1005

#endif
