#pragma once
// PLOM16's dialog: starts and stops the walking-bit test and shows each step's relay
// output and opto input as bit strings.

#include "Mfc.h"
#include "PortDriver.h"
#include "Walk.h"
#include "resource.h"

// The walk and whether its timer is set, for the whole process; all zero at start.
extern walk::WalkState32 Walk;
extern bool Running;

class CRelayTestDlg : public CDialog {
public:
    // The dialog reaches the card through port, which outlives it.
    explicit CRelayTestDlg(driver::PortDriver& port, CWnd* pParent = nullptr);

    enum { IDD = IDD_RELAYTEST };
    CButton m_PerformButton;
    CString m_Description;
    CString m_OptoIn;
    CString m_RelayOut;
    CString m_BaseAddress;

protected:
    HICON m_hIcon;
    driver::PortDriver& m_Port;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnPerformIO();
    void OnTimer(UINT_PTR nIDEvent);

    DECLARE_MESSAGE_MAP()
};
