#include "MfcTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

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
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget* window = WindowOf(dialog);
        if (!window)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        body(window);
        ran = true;
        if (dialog.m_hWnd && window->isVisible())
            dialog.EndDialog(-2);
    });
    const INT_PTR result = dialog.DoModal();
    EXPECT_TRUE(ran) << "the dialog never ran";
    return result;
}

void AnswerNextMessageBox(MessageBoxSeen& seen)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++*tries > 300)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.format = box->textFormat();
        seen.owner = box->parentWidget();
        seen.ownerVisible = seen.owner && seen.owner->isVisible();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
}

}  // namespace test
