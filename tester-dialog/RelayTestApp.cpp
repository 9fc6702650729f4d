#include "RelayTestApp.h"

#include "QueldPortDriver.h"
#include "RelayTestDlg.h"

BEGIN_MESSAGE_MAP(CRelayTestApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CRelayTestApp theApp;

BOOL CRelayTestApp::InitInstance()
{
    Enable3dControls();

    {
        QueldPortDriver port;
        CRelayTestDlg dlg(port);
        m_pMainWnd = &dlg;
        dlg.DoModal();
    }

    // The dialog has closed: the program ends here rather than in a message loop.
    return FALSE;
}
