#include "Mfc.h"

#include "QtEdge.h"

#include <cstdio>
#include <cstdlib>

namespace {

QWidget* ControlForExchange(CDataExchange* pDX, int id)
{
    QWidget* control = mfc::FindControl(mfc::WidgetOf(pDX->m_pDlgWnd->m_hWnd), id);
    if (!control) {
        // A data exchange with a control the dialog does not have is a fault of the
        // program, caught the first time the dialog opens.
        std::fprintf(stderr, "%s: the dialog has no control %d to exchange data with\n", AfxGetAppName(), id);
        std::abort();
    }
    return control;
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd)
        return;
    mfc::Attach(control, ControlForExchange(pDX, id));
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    QWidget* control = ControlForExchange(pDX, id);
    if (pDX->m_bSaveAndValidate)
        value = mfc::WidgetText(control);
    else
        mfc::SetWidgetText(control, value);
}
