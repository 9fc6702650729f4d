/*
 * Keeps a painter open on a window for the life of a CPaintDC and draws icons through it; without
 * an active painter DrawIcon returns FALSE.
 */
#include "Mfc.h"

#include "WindowHandles.h"

CDC::~CDC()
{
    delete m_hDC;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (!m_hDC || !hIcon || !m_hDC->painter.isActive())
        return FALSE;
    m_hDC->painter.drawImage(QPoint(x, y), hIcon->ImageFor(GetSystemMetrics(SM_CXICON)));
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd)
{
    m_hDC = new mfc::DeviceContext;
    QWidget* widget = wnd ? mfc::WidgetOf(wnd->m_hWnd) : nullptr;
    m_hDC->widget = widget;
    // Only the window whose paint event is being handled can be painted on.
    if (widget && widget == mfc::WidgetBeingPainted())
        m_hDC->painter.begin(widget);
}

CPaintDC::~CPaintDC()
{
    // The painter ends here, before the base destructor deletes the context that holds it.
    if (m_hDC->painter.isActive())
        m_hDC->painter.end();
}
