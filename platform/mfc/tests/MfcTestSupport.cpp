/*
 * Lets a test drive code that blocks in a modal loop. RunModal and MessageBoxAnswerer both start a
 * 5 ms timer beforehand, and its callback, run by the modal loop, does the test's work from
 * inside. The other helpers turn framework windows and ids into Qt widgets and back.
 */
#include "MfcTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


namespace test {

QWidget* WindowOf(const CWnd& wnd)
{
    return mfc::WidgetOf(wnd.m_hWnd);
}

QWidget* Control(const CDialog& dialog, int id)
{
    return mfc::FindControl(WindowOf(dialog), id);
}

std::vector<QWidget*> ControlsInOrder(const CDialog& dialog)
{
    std::vector<QWidget*> controls;
    if (const QWidget* window = WindowOf(dialog))
        for (QObject* child : window->children())
            if (auto* widget = qobject_cast<QWidget*>(child); mfc::IsControl(widget))
                controls.push_back(widget);
    return controls;
}

int FocusedId()
{
    return mfc::ControlIdOf(QApplication::focusWidget());
}

INT_PTR RunModal(CDialog& dialog, const std::function<void(QWidget*)>& body)
{
    // The window shows once OnInitDialog, and any message box it opened, is done.
    bool ran = false;
    // Must be running before DoModal, which does not return until the dialog has ended.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = WindowOf(dialog);
        if (!window || !window->isVisible())
            return;
        // Stopped first, because waiting for activation and body itself can process events, and
        // another timeout would run body again.
        poll.stop();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        body(window);
        ran = true;
        // body may have ended the dialog already, so the handle is tested before window is
        // touched.
        if (dialog.m_hWnd && window->isVisible())
            dialog.EndDialog(-2);
    });
    poll.start(5);
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(ran) << "the dialog never ran";
    return result;
}

MessageBoxAnswerer::MessageBoxAnswerer() : m_poll(new QTimer)
{
    QObject::connect(m_poll, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // One box is answered per object; a later one stays open.
        m_poll->stop();
        shown = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        owner = box->parentWidget();
        ownerVisible = owner && owner->isVisible();
        const QList<QAbstractButton*> buttons = box->buttons();
        buttonIconless = buttons.size() == 1 && box->button(QMessageBox::Ok) == buttons.front() &&
                         buttons.front()->icon().isNull();
        // Comes last, since Return closes the box whose properties were just read.
        QTest::keyClick(box, Qt::Key_Return);
    });
    m_poll->start(5);
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    // Deleting the timer drops the connection, so the callback cannot run with a dangling this.
    delete m_poll;
}

}  // namespace test
