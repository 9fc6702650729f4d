/*
 * Carries out window operations on the Qt widget behind m_hWnd and routes messages to handlers.
 * SendMessage calls WindowProc directly, which tries OnCommand or the message map first and
 * DefWindowProc when nothing matched. The message in progress is kept in m_current, so that a
 * handler can ask for its default processing. Timers are QTimer children of the widget that send
 * WM_TIMER to the attached object. Without a widget, the state queries return FALSE and SetTimer
 * returns 0.
 */
#include "Mfc.h"

#include "MessageBox.h"
#include "WindowHandles.h"

#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace {

constexpr const char* TIMER_ID_PROPERTY = "mfcTimerId";
// The programs' platform never runs a window timer more often than this.
constexpr UINT MINIMUM_TIMER_MS = 10;

QWidget* Widget(const CWnd& wnd)
{
    return mfc::WidgetOf(wnd.m_hWnd);
}

QTimer* FindTimer(QWidget* widget, UINT_PTR id)
{
    // Direct children only, so a timer with the same id on a child control is not mistaken for
    // this window's.
    for (QTimer* timer : widget->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant timerId = timer->property(TIMER_ID_PROPERTY);
        if (timerId.isValid() && timerId.value<quint64>() == id)
            return timer;
    }
    return nullptr;
}

void ShowIcons(QWidget* widget, HICON big, HICON small)
{
    QIcon icon;
    // One icon used for both sizes is added once, not twice.
    for (const HICON handle : {big, small == big ? nullptr : small}) {
        if (!handle)
            continue;
        for (const QImage& image : handle->images)
            icon.addPixmap(QPixmap::fromImage(image));
    }
    widget->setWindowIcon(icon);
}

}  // namespace

CWnd::~CWnd()
{
    mfc::Detach(*this);
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    QWidget* widget = mfc::WidgetOf(hWnd);
    if (!widget)
        return nullptr;
    // An attached object takes precedence, so callers reach its overrides and message map rather
    // than a temporary's.
    if (CWnd* permanent = mfc::PermanentOf(widget))
        return permanent;
    return mfc::TemporaryFor(widget);
}

void CWnd::SetWindowText(LPCTSTR text)
{
    mfc::SetWidgetText(Widget(*this), CString(text));
}

void CWnd::GetWindowText(CString& text) const
{
    text = mfc::WidgetText(Widget(*this));
}

int CWnd::GetDlgCtrlID() const
{
    return mfc::ControlIdOf(Widget(*this));
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(mfc::HandleOf(mfc::FindControl(Widget(*this), id)));
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    mfc::SetWidgetText(mfc::FindControl(Widget(*this), id), CString(text));
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    text = mfc::WidgetText(mfc::FindControl(Widget(*this), id));
    return text.GetLength();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::IsIconic() const
{
    const QWidget* widget = Widget(*this);
    return widget && widget->isMinimized();
}

BOOL CWnd::IsWindowVisible() const
{
    const QWidget* widget = Widget(*this);
    return widget && widget->isVisible();
}

BOOL CWnd::IsWindowEnabled() const
{
    const QWidget* widget = Widget(*this);
    return widget && widget->isEnabled();
}

void CWnd::GetClientRect(LPRECT rect) const
{
    const QWidget* widget = Widget(*this);
    *rect = widget ? RECT{0, 0, widget->width(), widget->height()} : RECT{};
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerFunc)
{
    QWidget* widget = Widget(*this);
    if (!widget || timerFunc)
        return 0;
    QTimer* timer = FindTimer(widget, id);
    if (!timer) {
        timer = new QTimer(widget);
        timer->setProperty(TIMER_ID_PROPERTY, QVariant::fromValue<quint64>(id));
        // A coarse timer drifts by tens of milliseconds a tick; the walk is timed by it.
        timer->setTimerType(Qt::PreciseTimer);
        // The object is looked up at each tick instead of being captured, so a tick after it has
        // been detached sends nothing. With the widget as context, the connection ends when the
        // widget goes.
        QObject::connect(timer, &QTimer::timeout, widget, [widget, id] {
            if (CWnd* target = mfc::PermanentOf(widget))
                target->SendMessage(WM_TIMER, id, 0);
        });
    }
    // An elapse of 0 becomes 10 ms, and the upper bound keeps the cast to int from overflowing.
    // Starting a running timer begins its interval afresh.
    timer->start(static_cast<int>(std::clamp<UINT>(elapse, MINIMUM_TIMER_MS, INT_MAX)));
    // Id 0 returns 1 because 0 means failure; the timer is still stored, and killed, under 0.
    return id != 0 ? id : 1;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    QWidget* widget = Widget(*this);
    QTimer* timer = widget ? FindTimer(widget, id) : nullptr;
    if (!timer)
        return FALSE;
    timer->stop();
    // Without its id the timer is invisible to FindTimer while it awaits deletion. A SetTimer with
    // the same id in the meantime therefore creates a new timer instead of restarting one about to
    // be deleted.
    timer->setProperty(TIMER_ID_PROPERTY, QVariant());
    // It may be this very timer's tick that is being handled.
    timer->deleteLater();
    return TRUE;
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT)
{
    host::ShowMessageBox(Widget(*this), caption ? caption : AfxGetAppName(), text ? text : "");
    return IDOK;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages nest: an OnPaint that sends WM_ICONERASEBKGND comes back through here. Restoring
    // the outer message afterwards lets a later Default() in OnPaint still act on WM_PAINT.
    const CurrentMessage outer = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    // Commands go through the virtual OnCommand, which lets CDialog pass unhandled ones to the
    // application; a handled command gives the result 0.
    const bool handled =
        message == WM_COMMAND ? OnCommand(wParam, lParam) != FALSE : DispatchMessage(message, wParam, lParam, result);
    if (!handled)
        result = DefWindowProc(message, wParam, lParam);
    m_current = outer;
    return result;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    LRESULT ignored = 0;
    return DispatchMessage(WM_COMMAND, wParam, lParam, ignored);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* widget = Widget(*this);
    switch (message) {
    case WM_SETICON: {
        // Any wParam other than ICON_BIG selects the small icon. The slot is updated even without
        // a widget, and the previous handle is returned.
        HICON& slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
        const HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        if (widget)
            ShowIcons(widget, m_bigIcon, m_smallIcon);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND: {
        auto* dc = reinterpret_cast<HDC>(wParam);
        if (!widget || !dc || !dc->painter.isActive())
            return FALSE;
        dc->painter.fillRect(widget->rect(), widget->palette().window());
        return TRUE;
    }
    default:
        return 0;
    }
}

LRESULT CWnd::Default()
{
    // This calls DefWindowProc directly, not the message map, so a handler that falls back on it
    // is not entered again.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    // Unless DefWindowProc is overridden to answer this message, the result is 0, a null cursor.
    return reinterpret_cast<HCURSOR>(Default());
}
