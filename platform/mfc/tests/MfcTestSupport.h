#pragma once
// Helpers for widget tests of dialogs on the framework: running a dialog modally while
// a test drives it, reaching its controls, answering its message boxes.

#include "Mfc.h"
#include "QtEdge.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>

namespace test {

QWidget* WindowOf(const CWnd& wnd);
QWidget* Control(const CDialog& dialog, int id);
// The controls of a dialog's window in template order.
std::vector<QWidget*> ControlsInOrder(const CDialog& dialog);
// The control id of the widget that has the keyboard focus, 0 for none.
int FocusedId();

// Runs dialog modally. body runs once the window is shown and active; a dialog that
// body left open is ended with -2. Returns what DoModal returned.
INT_PTR RunModal(CDialog& dialog, const std::function<void(QWidget* window)>& body);

// What a message box showed, and that it was there at all.
struct MessageBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    Qt::TextFormat format = Qt::RichText;
    QWidget* owner = nullptr;
    bool ownerVisible = false;
};

// Watches for the next message box during the next few seconds of event processing,
// records it into seen and presses its OK button.
void AnswerNextMessageBox(MessageBoxSeen& seen);

}  // namespace test
