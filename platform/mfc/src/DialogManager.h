#pragma once
// A dialog's window while it exists, and the part of the dialog manager that works on
// it: the keys it takes for itself, the initial focus, which push button looks default.

#include "DialogUnits.h"
#include "Mfc.h"

#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>

namespace mfc {

class DialogWindow;

struct DialogManager {
    DialogManager(CDialog& owner, BaseUnits baseUnits) : dialog(owner), units(baseUnits) {}
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;
    ~DialogManager();

    // The window of dlgTemplate with all its controls, attached to dialog; nullptr
    // with error set when the template uses something the framework does not build.
    static std::unique_ptr<DialogManager> Build(CDialog& dialog, const rc::DialogTemplate& dlgTemplate,
                                              QWidget* parent, std::string& error);

    // Enter, Escape, F1 and the arrow keys as the dialog manager takes them, before
    // any control sees them; false for every other key.
    bool HandleKey(const QKeyEvent& event);
    // An arrow key moves the focus from a control that does not take arrow keys to the
    // next (Down, Right) or previous (Up, Left) control of its group that is visible,
    // enabled and takes the focus, wrapping within the group; false when the focused
    // control takes the key itself.
    bool MoveInGroup(bool forward);
    // Focus has come to control: Tab into an edit selects its text, and the default
    // look moves to the focused push button, or back to the default one.
    void FocusArrived(QWidget* control, Qt::FocusReason reason);
    // The first visible, enabled tab stop in template order gets the focus.
    void SetInitialFocus();
    // WM_COMMAND with BN_CLICKED from control id (control may be null).
    void SendCommand(int id, QWidget* control);

    CDialog& dialog;
    BaseUnits units;
    DialogWindow* window = nullptr;
    // The dialog's default command: that of its first default push button, else IDOK.
    int defaultId = IDOK;
    // The push button the dialog manager last gave the default look.
    QPointer<QPushButton> defaultLook;
    QEventLoop* loop = nullptr;
    bool ended = false;
    int result = 0;
};

// The top-level window of a dialog. Keys, closing and painting become messages to the
// dialog; the controls' keys pass through here before the controls see them.
class DialogWindow : public QWidget {
public:
    DialogWindow(DialogManager& state, QWidget* parent, Qt::WindowFlags flags);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DialogManager& m_state;
};

}  // namespace mfc
