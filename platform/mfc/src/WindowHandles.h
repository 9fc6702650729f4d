#pragma once
// What the framework's handles stand for in Qt: window handles and the widgets and
// CWnd objects behind them, the text of a window, and the records behind icon and
// device-context handles. Private to the framework and its tests.

#include "Mfc.h"
#include "Text.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <vector>

namespace mfc {

// A window handle is the widget itself, seen through an opaque type.
inline QWidget* WidgetOf(HWND hWnd) { return reinterpret_cast<QWidget*>(hWnd); }
inline HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// A CString's bytes to Qt and back, as the host layer converts all text.
using host::ToQt;
inline CString FromQt(const QString& text) { return CString(std::string_view(host::FromQt(text))); }

// The control id the framework gave a widget it built, or 0.
int ControlIdOf(const QWidget* widget);
void SetControlId(QWidget* widget, int id);
// A child widget that the framework built from a template item.
bool IsControl(const QWidget* widget);
// The child of parent with control id id, or nullptr.
QWidget* FindControl(const QWidget* parent, int id);

// A widget's text the way the window's kind keeps it: a button's or a label's text, an
// edit's contents (multi-line with "\r\n" line ends), a top-level window's caption.
void SetWidgetText(QWidget* widget, const CString& text);
CString WidgetText(const QWidget* widget);

// The object that receives a window's messages: the one attached with Attach, or
// nullptr. Attach and Detach keep m_hWnd in step; a window that goes away detaches.
CWnd* PermanentOf(const QWidget* widget);
void Attach(CWnd& wnd, QWidget* widget);
void Detach(CWnd& wnd);
// A CWnd for a window that has no attached object, living as long as the window.
CWnd* TemporaryFor(QWidget* widget);

// What an icon handle stands for: every image of the icon group, largest first.
struct Icon {
    std::vector<QImage> images;
    // The image of exactly size x size, else the largest one scaled to it.
    QImage ImageFor(int size) const;
};

// What a device-context handle stands for: a painter open on a widget.
struct DeviceContext {
    QWidget* widget = nullptr;
    QPainter painter;
};

// The widget whose paint event is being handled; only it can be painted on.
QWidget* WidgetBeingPainted();
class PaintScope {
public:
    explicit PaintScope(QWidget* widget);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    QWidget* m_previous;
};

}  // namespace mfc
