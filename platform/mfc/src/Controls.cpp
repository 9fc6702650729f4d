/*
 * Turns one dialog template item into a Qt widget and answers the style questions the dialog
 * manager asks later. CreateControl looks the item's class and style up in a table, lets the
 * matching builder make the widget, then applies what all kinds share, such as id, geometry, focus
 * policy and text. The style word stays on the widget as a dynamic property, which the tab stop
 * and group queries read back. ConnectMnemonics has to run after all controls exist, since it
 * pairs a label with a control created later.
 */
#include "Controls.h"

#include "DialogUnits.h"
#include "Edits.h"
#include "WindowHandles.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariant>

#include <array>
#include <cctype>
#include <cstdio>

namespace mfc {

namespace {

constexpr const char* STYLE_PROPERTY = "mfcStyle";

// Null gives 0, and so does a widget CreateControl did not make, because an unset property
// converts to 0; such a widget is no tab stop and starts no group.
std::uint32_t StyleOf(const QWidget* widget)
{
    return widget ? widget->property(STYLE_PROPERTY).toUInt() : 0;
}

// Read-only edits show the window colour behind their text, not an input field's.
void PaintAsReadOnly(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
}

// Compares the whole masked field instead of testing single bits, because the values can overlap:
// BS_RIGHT is 0x200 and BS_CENTER 0x300, so a bit test for right would match a centred group box
// too. A value that is neither falls back to left.
Qt::Alignment HorizontalAlignment(std::uint32_t bits, std::uint32_t center, std::uint32_t right, std::uint32_t mask)
{
    const std::uint32_t value = bits & mask;
    if (value == center)
        return Qt::AlignHCenter;
    if (value == right)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QWidget* CreatePushButton(const rc::DialogItem& item, QWidget* dialog)
{
    auto* button = new QPushButton(dialog);
    // The framework handles Enter itself: Qt's auto-default would press a different
    // button than the dialog manager does.
    button->setAutoDefault(false);
    // This is only the starting look; DialogManager::FocusArrived moves it as the focus changes.
    button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    return button;
}

QWidget* CreateGroupBox(const rc::DialogItem& item, QWidget* dialog)
{
    auto* group = new QGroupBox(dialog);
    group->setAlignment(HorizontalAlignment(item.style, BS_CENTER, BS_RIGHT, BS_CENTER));
    // A group box only frames its neighbours; clicks go through to what lies beneath.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

QWidget* CreateEdit(const rc::DialogItem& item, QWidget* dialog)
{
    const bool readOnly = item.style & ES_READONLY;
    const bool framed = (item.style & WS_BORDER) || (item.exStyle & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE));
    // The mask takes ES_CENTER (1) and ES_RIGHT (2) together; with both set the value 3 matches
    // neither, and the text stays left.
    const Qt::Alignment alignment = HorizontalAlignment(item.style, ES_CENTER, ES_RIGHT, 0x3);
    QWidget* widget = nullptr;
    if (item.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(dialog);
        edit->setReadOnly(readOnly);
        // Has to follow setReadOnly, which sets the interaction flags itself; the keyboard flag
        // keeps selection by keys working in a read-only text.
        if (readOnly)
            edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Tab moves on to the next tab stop instead of typing a tab character.
        edit->setTabChangesFocus(true);
        edit->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // Without a horizontal scroll of any kind, lines wrap at the edge.
        const bool wraps = !(item.style & (WS_HSCROLL | ES_AUTOHSCROLL));
        edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        if (framed) {
            edit->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            edit->setLineWidth(1);
        } else {
            edit->setFrameStyle(QFrame::NoFrame);
        }
        // QPlainTextEdit has no alignment setter, so the alignment goes into its document's
        // default text option, which is copied, changed and set back to keep its other settings.
        if (alignment != Qt::AlignLeft) {
            QTextOption option = edit->document()->defaultTextOption();
            option.setAlignment(alignment);
            edit->document()->setDefaultTextOption(option);
        }
        widget = edit;
    } else {
        auto* edit = new QLineEdit(dialog);
        edit->setReadOnly(readOnly);
        edit->setFrame(framed);
        edit->setAlignment(alignment | Qt::AlignVCenter);
        host::KeepToOneLine(*edit, (item.style & ES_AUTOHSCROLL) ? host::Overflow::Scrolls : host::Overflow::StopsAtWidth);
        widget = edit;
    }
    if (readOnly)
        PaintAsReadOnly(widget);
    if (!(item.style & ES_NOHIDESEL))
        host::HideSelectionWithoutFocus(*widget);
    return widget;
}

QWidget* CreateStatic(const rc::DialogItem& item, QWidget* dialog)
{
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    // The static kinds are values of one field, not flags. SS_LEFTNOWORDWRAP matches neither
    // centre nor right, so it aligns left like SS_LEFT and differs only in not wrapping.
    const std::uint32_t type = item.style & SS_TYPEMASK;
    label->setAlignment(HorizontalAlignment(type, SS_CENTER, SS_RIGHT, SS_TYPEMASK) | Qt::AlignTop);
    label->setWordWrap(type != SS_LEFTNOWORDWRAP);
    // Lets ConnectMnemonics tell a label whose '&' marks a mnemonic from one that shows it
    // literally.
    label->setProperty("mfcPrefix", !(item.style & SS_NOPREFIX));
    return label;
}

using Builder = QWidget* (*)(const rc::DialogItem&, QWidget*);

// A row matches when the class name is equal without case and the style bits under typeMask equal
// type.
struct ControlKind {
    std::string_view className;
    std::uint32_t typeMask;  // the bits of the style word that select the kind
    std::uint32_t type;
    Builder build;
};

// Searched from the top, the first match winning. The edit row has mask 0 and so accepts any
// style, while a button or static type without a row, such as a check box, is refused.
constexpr std::array CONTROL_KINDS{
    ControlKind{"button", BS_TYPEMASK, BS_PUSHBUTTON, &CreatePushButton},
    ControlKind{"button", BS_TYPEMASK, BS_DEFPUSHBUTTON, &CreatePushButton},
    ControlKind{"button", BS_TYPEMASK, BS_GROUPBOX, &CreateGroupBox},
    ControlKind{"edit", 0, 0, &CreateEdit},
    ControlKind{"static", SS_TYPEMASK, SS_LEFT, &CreateStatic},
    ControlKind{"static", SS_TYPEMASK, SS_CENTER, &CreateStatic},
    ControlKind{"static", SS_TYPEMASK, SS_RIGHT, &CreateStatic},
    ControlKind{"static", SS_TYPEMASK, SS_LEFTNOWORDWRAP, &CreateStatic},
};

// How a control takes the focus: Tab and click for a tab stop; a click only for the
// controls that take the focus when clicked; never for frames and labels.
Qt::FocusPolicy FocusPolicyOf(const QWidget* widget, std::uint32_t style)
{
    if (qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QLabel*>(widget))
        return Qt::NoFocus;
    return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

QWidget* CreateControl(const rc::DialogItem& item, const RECT& rect, QWidget* dialog, std::string& error)
{
    const ControlKind* kind = nullptr;
    for (const ControlKind& candidate : CONTROL_KINDS)
        if (EqualsNoCase(candidate.className, item.className) && (item.style & candidate.typeMask) == candidate.type) {
            kind = &candidate;
            break;
        }
    // The lookup ends before any widget is made, so a refusal leaves nothing behind in dialog.
    if (!kind) {
        char style[16];
        std::snprintf(style, sizeof style, "0x%08X", item.style);
        error = "control " + std::to_string(item.id) + " of class \"" + std::string(item.className) +
                "\" with style " + style + " is not supported";
        return nullptr;
    }
    QWidget* widget = kind->build(item, dialog);
    widget->setProperty(STYLE_PROPERTY, item.style);
    SetControlId(widget, item.id);
    // The right and bottom edges are exclusive: left 10 and right 85 make a width of 75.
    widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    widget->setFocusPolicy(FocusPolicyOf(widget, item.style));
    widget->setEnabled(!(item.style & WS_DISABLED));
    widget->setVisible(item.style & WS_VISIBLE);
    SetWidgetText(widget, CString(item.text));
    return widget;
}

// Children come in creation order, which is template order. A label waits until the next tab stop,
// passing over controls that are none; a second label with a mnemonic takes the place of one still
// waiting, which then gets no buddy.
void ConnectMnemonics(QWidget* dialog)
{
    QLabel* waiting = nullptr;
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Leaves out children that are not widgets and those that are windows of their own, such
        // as an owned dialog.
        if (!widget || widget->isWindow())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->property("mfcPrefix").toBool() && WidgetText(label).View().find('&') != std::string_view::npos)
                waiting = label;
            continue;
        }
        if (waiting && TakesTabStop(widget)) {
            waiting->setBuddy(widget);
            // QLabel reads '&' as a mnemonic only while it has a buddy, so the text is set again
            // once the buddy is in place.
            SetWidgetText(waiting, WidgetText(waiting));
            waiting = nullptr;
        }
    }
}

bool IsPushButton(const QWidget* widget)
{
    return qobject_cast<const QPushButton*>(widget) != nullptr;
}

// Covers both widgets CreateEdit can make; another kind of edit would have to be added here and in
// SelectAllText.
bool IsEdit(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

// Goes by the template's style bit, not by the Qt focus policy.
bool TakesTabStop(const QWidget* widget)
{
    return StyleOf(widget) & WS_TABSTOP;
}

bool StartsGroup(const QWidget* widget)
{
    return StyleOf(widget) & WS_GROUP;
}

bool TakesArrowKeys(const QWidget* widget)
{
    return IsEdit(widget);
}

// Does nothing for null or for a widget that is not an edit.
void SelectAllText(QWidget* edit)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(edit))
        multi->selectAll();
}

}  // namespace mfc
