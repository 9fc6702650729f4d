/*
 * Builds a dialog's window from its template and then plays the dialog manager for it. Build makes
 * the window, its controls in template order and the tab chain, and finally attaches the window to
 * the dialog. DialogWindow filters its controls' events, so DialogManager sees keys and focus
 * changes before the control does and answers with a focus move or a WM_COMMAND message. Closing
 * and painting go to the dialog as messages as well. Child order matters, since groups and the
 * initial focus are found by walking the window's children.
 */
#include "DialogManager.h"

#include "Controls.h"
#include "DialogUnits.h"
#include "Fonts.h"
#include "WindowHandles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <cctype>

namespace mfc {

namespace {

// Title-bar parts of a top-level window, by style bit.
struct FrameRow {
    std::uint32_t style;
    Qt::WindowFlags flags;
};

constexpr std::array FRAME_PARTS{
    FrameRow{WS_CAPTION, Qt::WindowTitleHint},
    FrameRow{WS_SYSMENU, Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
    FrameRow{WS_MINIMIZEBOX, Qt::WindowMinimizeButtonHint},
    FrameRow{WS_MAXIMIZEBOX, Qt::WindowMaximizeButtonHint},
};

Qt::WindowFlags WindowFlagsOf(std::uint32_t style)
{
    // A normal top-level window, so that it has a taskbar entry of its own, with only
    // the title-bar parts the style asks for.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    // Every bit of a row has to be present: WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a
    // style with only the border bit gets no title.
    for (const FrameRow& row : FRAME_PARTS)
        if ((style & row.style) == row.style)
            flags |= row.flags;
    return flags;
}

// The template font's stand-in, at the pixel size of its point size at 96 DPI, or
// smaller where the stand-in is wider: text laid out for the template font's base units
// must fit the controls they size, and a stand-in wider by a few percent would wrap a
// label that fills its control into a second line the control cannot show.
QFont TemplateFont(const rc::DialogTemplate& dlgTemplate)
{
    const host::DesignedFont designed{.face = dlgTemplate.fontFace,
                                      .points = static_cast<double>(dlgTemplate.fontPointSize),
                                      .weight = dlgTemplate.fontWeight,
                                      .italic = dlgTemplate.fontItalic != 0};
    return host::StandInFont(designed, host::Narrowing::SmallerSize);
}

RECT ItemRect(const rc::DialogItem& item)
{
    return RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
}

// Qt lists children in creation order, here template order, which the group search and the initial
// focus rely on.
std::vector<QWidget*> ControlsOf(const QWidget* window)
{
    std::vector<QWidget*> controls;
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (IsControl(widget))
            controls.push_back(widget);
    }
    return controls;
}

}  // namespace

DialogManager::~DialogManager()
{
    // Timers, controls and attachments go with the window.
    delete window;
}

std::unique_ptr<DialogManager> DialogManager::Build(CDialog& dialog, const rc::DialogTemplate& dlgTemplate,
                                                QWidget* parent, std::string& error)
{
    // Without DS_SETFONT the template's font fields go unused: the system font's base units apply
    // and the window's font is not set.
    const bool ownFont = dlgTemplate.style & DS_SETFONT;
    BaseUnits units = SYSTEM_FONT_BASE_UNITS;
    if (ownFont) {
        const auto fontUnits = DialogFontBaseUnits(dlgTemplate.fontFace, dlgTemplate.fontPointSize);
        if (!fontUnits) {
            error = "no base units are known for the font \"" + std::string(dlgTemplate.fontFace) + "\", " +
                    std::to_string(dlgTemplate.fontPointSize) + " pt";
            return nullptr;
        }
        units = *fontUnits;
    }

    // Lives on the heap at a fixed address, because the window keeps a reference to it and the
    // button handlers a raw pointer.
    auto state = std::make_unique<DialogManager>(dialog, units);
    state->window = new DialogWindow(*state, parent, WindowFlagsOf(dlgTemplate.style));
    DialogWindow* window = state->window;
    // Set on the window alone; the controls inherit it as its children.
    if (ownFont)
        window->setFont(TemplateFont(dlgTemplate));
    SetWidgetText(window, CString(dlgTemplate.caption));

    // The size comes from the mapped edges: with a base width of 6, x 10 and cx 200 give edges at
    // 15 and 315, so 300 pixels.
    const RECT frame = MapDialogUnits(RECT{dlgTemplate.x, dlgTemplate.y, dlgTemplate.x + dlgTemplate.cx,
                                           dlgTemplate.y + dlgTemplate.cy},
                                      units);
    // The template's size is that of the client area.
    if (dlgTemplate.style & WS_THICKFRAME)
        window->resize(frame.right - frame.left, frame.bottom - frame.top);
    else
        window->setFixedSize(frame.right - frame.left, frame.bottom - frame.top);
    // With a parent the template's position counts from the parent's top left corner, otherwise
    // from the screen's.
    window->move(parent ? parent->mapToGlobal(QPoint(frame.left, frame.top)) : QPoint(frame.left, frame.top));

    bool defaultFound = false;
    QWidget* previousTabStop = nullptr;
    for (const rc::DialogItem& item : dlgTemplate.items) {
        QWidget* control = CreateControl(item, MapDialogUnits(ItemRect(item), units), window, error);
        // Leaving here destroys state, whose destructor deletes the window and the controls made
        // so far.
        if (!control)
            return nullptr;
        // This is how HandleKey gets a key before the control and how FocusArrived learns of the
        // focus.
        control->installEventFilter(window);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            const int id = item.id;
            // With window as the context the connection ends when the window does, and state's
            // destructor deletes the window, so raw is valid whenever a click arrives.
            QObject::connect(button, &QPushButton::clicked, window,
                             [raw = state.get(), id, button] { raw->SendCommand(id, button); });
            // Only the first default push button sets the command for Enter; later ones leave it
            // unchanged.
            if (!defaultFound && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                state->defaultId = id;
                defaultFound = true;
            }
        }
        // Links tab stops in pairs: for A, B and C, first A to B, then B to C.
        if (TakesTabStop(control)) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, control);
            previousTabStop = control;
        }
    }
    ConnectMnemonics(window);
    // Null when no push button has the default id; FocusArrived allows for that.
    state->defaultLook = qobject_cast<QPushButton*>(FindControl(window, state->defaultId));
    // Comes last, so a template that fails to build never attaches a window to dialog.
    Attach(dialog, window);
    return state;
}

bool DialogManager::HandleKey(const QKeyEvent& event)
{
    // Alt combinations go on to the control. Shift and Ctrl are not tested, so Shift+Enter counts
    // as Enter.
    if (event.modifiers() & Qt::AltModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The focused push button's command, else the dialog's default command, unless
        // its button is there but disabled.
        QWidget* focus = QApplication::focusWidget();
        // IsPushButton is false for null, so the parent is only asked for when something has the
        // focus; the parent test keeps out buttons that are not directly in this window.
        if (IsPushButton(focus) && focus->parentWidget() == window) {
            SendCommand(ControlIdOf(focus), focus);
            return true;
        }
        // Without a control of that id, for instance IDOK in a dialog that has no OK button, the
        // command is still sent, with no handle.
        QWidget* control = FindControl(window, defaultId);
        if (!control || control->isEnabled())
            SendCommand(defaultId, control);
        return true;
    }
    case Qt::Key_Escape: {
        // Cancel even when the dialog has no Cancel button.
        QWidget* control = FindControl(window, IDCANCEL);
        if (!control || control->isEnabled())
            SendCommand(IDCANCEL, control);
        return true;
    }
    case Qt::Key_F1:
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        return MoveInGroup(true);
    case Qt::Key_Up:
    case Qt::Key_Left:
        return MoveInGroup(false);
    default:
        return false;
    }
}

bool DialogManager::MoveInGroup(bool forward)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->parentWidget() != window || TakesArrowKeys(focus))
        return false;
    const std::vector<QWidget*> controls = ControlsOf(window);
    const auto at = std::find(controls.begin(), controls.end(), focus);
    if (at == controls.end())
        return false;
    // The group: back to the control that starts it, on to the one that starts the next.
    auto first = at;
    while (first != controls.begin() && !StartsGroup(*first))
        --first;
    auto last = std::next(at);
    while (last != controls.end() && !StartsGroup(*last))
        ++last;
    // Steps run from 1 to size - 1, so the focused control is never its own candidate. In a group
    // of four, forward from offset 3 gives (3 + 1) % 4 = 0, and back from offset 0 gives (0 + 3) %
    // 4 = 3; adding size - step avoids a negative remainder.
    const auto size = last - first;
    for (auto step = 1; step < size; ++step) {
        const auto offset = ((at - first) + (forward ? step : size - step)) % size;
        QWidget* candidate = *(first + offset);
        if (!candidate->isHidden() && candidate->isEnabled() && candidate->focusPolicy() != Qt::NoFocus) {
            candidate->setFocus(Qt::OtherFocusReason);
            if (IsEdit(candidate))
                SelectAllText(candidate);
            break;
        }
    }
    // The key is used up even when no other control could take the focus, so the focused control
    // does not act on it.
    return true;
}

void DialogManager::FocusArrived(QWidget* control, Qt::FocusReason reason)
{
    // A click leaves the caret where it lands. MoveInGroup and SetInitialFocus use
    // OtherFocusReason, so they select the text themselves.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && IsEdit(control))
        SelectAllText(control);

    QPushButton* looksDefault = qobject_cast<QPushButton*>(control);
    if (!looksDefault)
        looksDefault = qobject_cast<QPushButton*>(FindControl(window, defaultId));
    if (!looksDefault || looksDefault == defaultLook)
        return;
    // Only the look moves; defaultId stays, so the look can return to its button when the focus
    // goes to something other than a push button.
    if (defaultLook)
        defaultLook->setDefault(false);
    looksDefault->setDefault(true);
    defaultLook = looksDefault;
}

void DialogManager::SetInitialFocus()
{
    for (QWidget* control : ControlsOf(window)) {
        // Asks isHidden, not isVisible, because no child is visible before its window is shown,
        // while one hidden on purpose already counts as hidden.
        if (TakesTabStop(control) && !control->isHidden() && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            if (IsEdit(control))
                SelectAllText(control);
            return;
        }
    }
}

// The id travels in the low word of wParam, the notification code in the high word and the
// control's handle in lParam, which is 0 without a control.
void DialogManager::SendCommand(int id, QWidget* control)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED),
                       control ? reinterpret_cast<LPARAM>(HandleOf(control)) : 0);
}

DialogWindow::DialogWindow(DialogManager& state, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_state(state)
{
    // Set before the window is shown, as Qt ignores a change of modality on a visible window.
    setWindowModality(Qt::ApplicationModal);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return m_state.HandleKey(static_cast<const QKeyEvent&>(*event));
    // Focus changes are only observed; returning false below lets the control handle them too.
    if (event->type() == QEvent::FocusIn)
        m_state.FocusArrived(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
    return false;
}

// Gets keys pressed while the window itself has the focus, and those a control ignored. The latter
// pass HandleKey a second time, but an arrow key from an edit is declined again because the focus
// is still there.
void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (!m_state.HandleKey(*event))
        QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    // The dialog decides; its default processing turns the close into a cancel.
    event->ignore();
    m_state.dialog.SendMessage(WM_CLOSE);
}

void DialogWindow::paintEvent(QPaintEvent*)
{
    // Opened before WM_PAINT and closed after it, so whatever the dialog's handler paints falls
    // within the scope.
    const PaintScope scope(this);
    m_state.dialog.SendMessage(WM_PAINT);
}

}  // namespace mfc
