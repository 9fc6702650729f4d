#pragma once
// PLOM16's application object: its whole user interface is one modal dialog.

#include "Mfc.h"

class CRelayTestApp : public CWinApp {
public:
    CRelayTestApp() = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CRelayTestApp theApp;
