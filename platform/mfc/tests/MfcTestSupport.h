#pragma once
// Helpers for widget tests of dialogs on the framework: running a dialog modally while
// a test drives it, reaching its controls, answering its message boxes.

#include "Mfc.h"
#include "WindowHandles.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>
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

// While it exists, answers the first message box that opens with OK, after noting
// what the box showed.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer();
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    Qt::TextFormat format = Qt::RichText;
    QWidget* owner = nullptr;
    bool ownerVisible = false;
    bool buttonIconless = false;  // its one button is OK, without a picture

private:
    QTimer* m_poll;
};

}  // namespace test
