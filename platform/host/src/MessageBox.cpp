#include "MessageBox.h"

#include "Text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>

namespace host {
namespace {

testing::MessageBoxHook& Hook()
{
    static testing::MessageBoxHook hook;
    return hook;
}

}  // namespace

void ShowMessageBox(QWidget* owner, std::string_view title, std::string_view text)
{
    if (Hook()) {
        Hook()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, ToQt(title), ToQt(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // A plain button, as the boxes of the programs' platform have.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setIcon(QIcon());
    // The window the box belongs to gets the keyboard back when it closes, on the
    // control that had it: nothing else would give it back under a window manager.
    QWidget* ownerWindow = owner ? owner->window() : QApplication::activeWindow();
    const QPointer<QWidget> window = ownerWindow;
    const QPointer<QWidget> focus = ownerWindow ? ownerWindow->focusWidget() : nullptr;
    box.exec();
    if (!window || !window->isVisible())
        return;
    window->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

namespace testing {

void InterceptMessageBoxes(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace testing
}  // namespace host
