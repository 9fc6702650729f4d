/*
 * Runs modal dialogs. DoModal builds the window from its template, sends WM_INITDIALOG, then
 * blocks in a nested event loop until EndDialog stores a result and stops that loop. m_state is
 * set just for that span, so it also tells whether the dialog is running. OK, Cancel and closing
 * the window arrive as messages, and the base handlers lead them to EndDialog.
 */
#include "Mfc.h"

#include "DialogManager.h"
#include "Errors.h"
#include "WindowHandles.h"

#include <QApplication>

#include <string>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    {WM_INITDIALOG, 0, 0, &::mfc::CallBool<&ThisClass::OnInitDialog>},
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT idTemplate, CWnd* parent) : m_nIDTemplate(idTemplate), m_pParentWnd(parent) {}

// Defaulted here, where DialogManager.h is included, because deleting m_state needs the complete
// type.
CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    auto cannot = [this](const std::string& why) {
        mfc::ReportError("dialog " + std::to_string(m_nIDTemplate) + " cannot be shown: " + why);
        return INT_PTR{-1};
    };
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return cannot("the framework has not been started");
    if (m_state)
        return cannot("it is already running");
    const rc::DialogTemplate* dlgTemplate = AfxGetResourceModule().FindDialog(static_cast<std::int32_t>(m_nIDTemplate));
    if (!dlgTemplate)
        return cannot("the program's resources have no such dialog template");

    std::string error;
    QWidget* parent = m_pParentWnd ? mfc::WidgetOf(m_pParentWnd->m_hWnd) : nullptr;
    m_state = mfc::DialogManager::Build(*this, *dlgTemplate, parent, error);
    if (!m_state)
        return cannot(error);

    // A handler that has placed the focus itself returns FALSE, and the focus is then left alone.
    if (SendMessage(WM_INITDIALOG) != FALSE)
        m_state->SetInitialFocus();
    // OnInitDialog may already have called EndDialog; the window is then not shown and no loop is
    // entered, but the stored result still counts.
    if (!m_state->ended) {
        m_state->window->show();
        m_state->window->activateWindow();
        QEventLoop loop;
        m_state->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_state->loop = nullptr;
    }
    const int result = m_state->result;
    m_state.reset();
    // A window that has gone is nobody's main window any more.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result)
{
    if (!m_state)
        return;
    m_state->result = result;
    // Nothing is destroyed here, since the handler that called this may still use the dialog;
    // DoModal resets m_state once the loop has returned.
    m_state->ended = true;
    m_state->window->hide();
    if (m_state->loop)
        m_state->loop->exit();
}

void CDialog::MapDialogRect(LPRECT rect) const
{
    if (m_state && rect)
        *rect = mfc::MapDialogUnits(*rect, m_state->units);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // A command the dialog does not handle goes on to the application, as the Help
    // command does; system commands stay with the window.
    constexpr UINT FIRST_SYSTEM_COMMAND = 0xF000;
    // ID_HELP, 0xE146, lies below 0xF000, so it reaches the application's map when the dialog has
    // no row for it.
    CWinApp* app = AfxGetApp();
    LRESULT ignored = 0;
    return LOWORD(wParam) < FIRST_SYSTEM_COMMAND && app && app->DispatchMessage(WM_COMMAND, wParam, lParam, ignored);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE && m_state) {
        // Closing a dialog is cancelling it, unless its Cancel button is disabled.
        const CWnd* cancel = GetDlgItem(IDCANCEL);
        if (!cancel || cancel->IsWindowEnabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        cancel ? reinterpret_cast<LPARAM>(cancel->m_hWnd) : 0);
        // Closing goes through the IDCANCEL command, so an OnCancel override that does not call
        // EndDialog keeps the dialog open.
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
