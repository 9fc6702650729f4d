#include "RelayTestDlg.h"

#include "GetTickCount.h"

#include <string>

walk::WalkState32 Walk;
bool Running = false;

namespace {

constexpr UINT_PTR WALK_TIMER = 0;
constexpr UINT WALK_INTERVAL_MS = 1000;

}  // namespace

BEGIN_MESSAGE_MAP(CRelayTestDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_PERFORM, OnPerformIO)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CRelayTestDlg::CRelayTestDlg(driver::PortDriver& port, CWnd* pParent)
    : CDialog(CRelayTestDlg::IDD, pParent),
      m_Description("This sample program will sequentially turn on all bits of the relay input and "
                    "sequentially turn them off. Each time it sets a new bit, both the relay output and "
                    "the relay input are read and the data is displayed. This demonstrates how to read "
                    "and write to the relays and how to use the readback function of the board."),
      m_OptoIn("0000000000000000"),
      m_RelayOut("0000000000000000"),
      m_BaseAddress("300"),
      m_Port(port)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CRelayTestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PERFORM, m_PerformButton);
    DDX_Text(pDX, IDC_DESCRIPTION, m_Description);
    DDX_Text(pDX, IDC_OPTOIN, m_OptoIn);
    DDX_Text(pDX, IDC_RELAYOUT, m_RelayOut);
    DDX_Text(pDX, IDC_BASEADDR, m_BaseAddress);
}

BOOL CRelayTestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    driver::ProbeDriver(m_Port, [this](std::string_view title, std::string_view text) {
        MessageBox(std::string(text).c_str(), std::string(title).c_str(), MB_OK);
    });

    // The focus goes to the first tab stop, "Exit Program", so Enter ends the program.
    return TRUE;
}

void CRelayTestDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CRelayTestDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

void CRelayTestDlg::OnPerformIO()
{
    // Start and stop alike take the address as the field holds it now.
    CString text;
    GetDlgItemText(IDC_BASEADDR, text);
    const bool scanned = ScanHex(text, &Walk.Address) == 1;

    if (Running) {
        Running = false;
        m_PerformButton.SetWindowText("Perform I/O");
        KillTimer(WALK_TIMER);
        return;
    }
    // Without a number the walk would drive the previous or the zero address, ports
    // the user never typed.
    if (!scanned) {
        AfxMessageBox("The base address must be a hexadecimal number.");
        return;
    }
    Running = true;
    m_PerformButton.SetWindowText("Stop I/O");
    SetTimer(WALK_TIMER, WALK_INTERVAL_MS, nullptr);
}

void CRelayTestDlg::OnTimer(UINT_PTR nIDEvent)
{
    const walk::WalkStepResult step = walk::WalkStep(Walk, m_Port, &GetTickCount);

    // What the user has typed meanwhile goes into the members first, so that writing
    // the members back does not undo it.
    UpdateData(TRUE);
    m_RelayOut = step.RelayOut.c_str();
    m_OptoIn = step.OptoIn.c_str();
    UpdateData(FALSE);

    CDialog::OnTimer(nIDEvent);
}
