/*
 * Links Qt widgets to the CWnd objects that speak for them, and carries text, control ids and
 * icons across that border. One static pair of maps, keyed by widget address, holds the attached
 * objects, which it does not own, and the temporary ones, which it does. Each entry is tied to its
 * widget's destroyed signal, which clears the object's handle and drops the entry. Control ids and
 * a label's raw text live as dynamic properties on the widget itself. PaintScope names the widget
 * being painted for as long as the scope lasts.
 */
#include "WindowHandles.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

#include <memory>
#include <unordered_map>

namespace mfc {

namespace {

constexpr const char* ID_PROPERTY = "mfcControlId";
constexpr const char* LABEL_TEXT_PROPERTY = "mfcLabelText";

// A static shows "&x" as an underlined x and "&&" as "&". Qt does so for a label with a
// buddy; for one without, the marks are taken out here.
QString WithoutMnemonics(const QString& text)
{
    // "&Name:" becomes "Name:", "a&&b" becomes "a&b", and a lone '&' at the end is dropped.
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            shown += text[i];
            continue;
        }
        // The mark goes; what follows it, a second '&' included, is shown as it is.
        if (i + 1 < text.size())
            shown += text[++i];
    }
    return shown;
}

struct Binding {
    CWnd* wnd = nullptr;
    QMetaObject::Connection destroyed;
};

// Temporaries go before the attachments they might look up on their way.
struct HandleMaps {
    // Members are destroyed in reverse order, so this map, declared first, outlives the
    // temporaries.
    std::unordered_map<const QWidget*, Binding> permanents;
    std::unordered_map<const QWidget*, std::unique_ptr<CWnd>> temporaries;
};

HandleMaps& Maps()
{
    static HandleMaps maps;
    return maps;
}

std::unordered_map<const QWidget*, Binding>& Permanents()
{
    return Maps().permanents;
}

QWidget*& CurrentlyPainted()
{
    static QWidget* widget = nullptr;
    return widget;
}

}  // namespace

int ControlIdOf(const QWidget* widget)
{
    return widget ? widget->property(ID_PROPERTY).toInt() : 0;
}

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(ID_PROPERTY, id);
}

bool IsControl(const QWidget* widget)
{
    // A stored id of 0 still makes a control, so the test is whether the property exists, not what
    // it holds.
    return widget && !widget->isWindow() && widget->property(ID_PROPERTY).isValid();
}

QWidget* FindControl(const QWidget* parent, int id)
{
    if (!parent)
        return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Only direct children are searched, and the first match wins. A child that is no widget
        // casts to null, which IsControl turns down.
        if (IsControl(widget) && ControlIdOf(widget) == id)
            return widget;
    }
    return nullptr;
}

void SetWidgetText(QWidget* widget, const CString& text)
{
    if (!widget)
        return;
    // The window test comes first, so a top-level widget of whatever class takes the text as its
    // caption. WidgetText tests in the same order.
    if (widget->isWindow()) {
        widget->setWindowTitle(ToQt(text.View()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(ToQt(text.View()));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQt(text.View()));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QString qtText = ToQt(text.View());
        // Kept with its marks, because WidgetText has to return what was set even when the label
        // shows it without them.
        label->setProperty(LABEL_TEXT_PROPERTY, qtText);
        const bool mnemonics = label->property("mfcPrefix").toBool();
        label->setText(mnemonics && !label->buddy() ? WithoutMnemonics(qtText) : qtText);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        // Writing back the text an edit already holds leaves its caret and selection
        // alone, so a refresh of the dialog does not disturb someone typing in it.
        const QString qtText = ToQt(text.View());
        if (line->text() != qtText)
            line->setText(qtText);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        QString qtText = ToQt(text.View());
        // toPlainText separates lines with "\n", so without this step unchanged multi-line text
        // would look changed and be written again.
        qtText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (multi->toPlainText() != qtText)
            multi->setPlainText(qtText);
    }
}

CString WidgetText(const QWidget* widget)
{
    if (!widget)
        return {};
    if (widget->isWindow())
        return FromQt(widget->windowTitle());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return FromQt(button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return FromQt(group->title());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QVariant text = label->property(LABEL_TEXT_PROPERTY);
        return FromQt(text.isValid() ? text.toString() : label->text());
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return FromQt(line->text());
    if (const auto* multi = qobject_cast<const QPlainTextEdit*>(widget)) {
        QString text = multi->toPlainText();
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return FromQt(text);
    }
    return {};
}

CWnd* PermanentOf(const QWidget* widget)
{
    const auto found = Permanents().find(widget);
    return found == Permanents().end() ? nullptr : found->second.wnd;
}

void Attach(CWnd& wnd, QWidget* widget)
{
    // Both old links go first: an object has one window and a window one object, and emplace would
    // leave an existing entry for the widget as it was.
    Detach(wnd);
    if (CWnd* previous = PermanentOf(widget))
        Detach(*previous);
    Binding binding;
    binding.wnd = &wnd;
    // The address serves only as a key; the handler does not touch the widget, which is being
    // destroyed.
    binding.destroyed = QObject::connect(widget, &QObject::destroyed, [widget] {
        const auto found = Permanents().find(widget);
        if (found == Permanents().end())
            return;
        found->second.wnd->m_hWnd = nullptr;
        Permanents().erase(found);
    });
    Permanents().emplace(widget, binding);
    wnd.m_hWnd = HandleOf(widget);
}

void Detach(CWnd& wnd)
{
    if (!wnd.m_hWnd)
        return;
    const auto found = Permanents().find(WidgetOf(wnd.m_hWnd));
    // A temporary has a handle but no entry here, and the entry may belong to another object, so
    // it is erased only if it is this object's own.
    if (found != Permanents().end() && found->second.wnd == &wnd) {
        QObject::disconnect(found->second.destroyed);
        Permanents().erase(found);
    }
    wnd.m_hWnd = nullptr;
}

CWnd* TemporaryFor(QWidget* widget)
{
    auto& temporaries = Maps().temporaries;
    const auto found = temporaries.find(widget);
    if (found != temporaries.end())
        return found->second.get();
    // The map holds a pointer to the object, so the address handed out stays valid when the map
    // grows.
    auto wnd = std::make_unique<CWnd>();
    wnd->m_hWnd = HandleOf(widget);
    QObject::connect(widget, &QObject::destroyed, [widget] {
        const auto gone = Maps().temporaries.find(widget);
        if (gone == Maps().temporaries.end())
            return;
        // Cleared before the erase deletes the object, so that it does not go with a handle to a
        // dying widget.
        gone->second->m_hWnd = nullptr;
        Maps().temporaries.erase(gone);
    });
    return temporaries.emplace(widget, std::move(wnd)).first->second.get();
}

QImage Icon::ImageFor(int size) const
{
    if (images.empty())
        return {};
    for (const QImage& image : images)
        if (image.width() == size && image.height() == size)
            return image;
    // With images of 32 and 16, a request for 24 matches neither and gets the 32 one scaled down.
    return images.front().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QWidget* WidgetBeingPainted()
{
    return CurrentlyPainted();
}

PaintScope::PaintScope(QWidget* widget) : m_previous(CurrentlyPainted())
{
    // The old value is kept so that scopes can nest: when the inner one ends, the outer widget is
    // current again.
    CurrentlyPainted() = widget;
}

PaintScope::~PaintScope()
{
    CurrentlyPainted() = m_previous;
}

}  // namespace mfc
