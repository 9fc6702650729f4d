/*
 * Moves text between a dialog's variables and its controls, found by id, in the direction
 * m_bSaveAndValidate selects, and attaches control objects to their widgets.
 */
#include "Mfc.h"

#include "Errors.h"
#include "WindowHandles.h"

#include <string>

namespace {

// Never returns null, as ReportFault aborts.
QWidget* ControlForExchange(CDataExchange* pDX, int id)
{
    QWidget* control = mfc::FindControl(mfc::WidgetOf(pDX->m_pDlgWnd->m_hWnd), id);
    if (!control)
        mfc::ReportFault("the dialog has no control " + std::to_string(id) + " to exchange data with");
    return control;
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // An attached control is left alone, so the exchange can run repeatedly.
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
