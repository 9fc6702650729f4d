// The message box on the offscreen platform: what it shows, and where the keyboard
// goes when it closes.

#include "MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Answers the next box with OK once it shows, after letting look see it.
void AnswerTheNextBox(const std::function<void(QMessageBox&)>& look)
{
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no modal box";
            return;
        }
        look(*box);
        box->button(QMessageBox::Ok)->click();
    });
}

// A style that asks for icons on a dialog's buttons, as desktop themes do; the
// offscreen platform's does not.
class ButtonsWithIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

TEST(MessageBox, PlainTextAndOnePlainOkButton)
{
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new ButtonsWithIcons(QStyleFactory::create(styleName)));
    bool seen = false;
    AnswerTheNextBox([&seen](QMessageBox& box) {
        seen = true;
        EXPECT_EQ(box.windowTitle(), "Warning");
        EXPECT_EQ(box.text(), "<b>not bold</b>");
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.standardButton(box.buttons().front()), QMessageBox::Ok);
        EXPECT_TRUE(box.buttons().front()->icon().isNull()) << "the OK button shows an icon";
    });
    host::ShowMessageBox(nullptr, "Warning", "<b>not bold</b>");
    QApplication::setStyle(styleName);
    EXPECT_TRUE(seen);
}

// The keyboard comes back to the owner's control that had it, whichever that was.
class MessageBoxFocus : public testing::TestWithParam<int> {};

TEST_P(MessageBoxFocus, ComesBackToTheControlThatHadIt)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* controls[] = {new QPushButton("first", &window), new QPushButton("second", &window),
                           new QLineEdit("text", &window)};
    for (QWidget* control : controls)
        layout->addWidget(control);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* had = controls[GetParam()];
    had->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), had);

    AnswerTheNextBox([](QMessageBox&) {});
    host::ShowMessageBox(controls[0], "Title", "text");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == had; }, 5000))
        << "the focus is elsewhere";
}

std::string ControlName(const testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"TheBoxOwner", "AnotherButton", "AnEdit"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Controls, MessageBoxFocus, testing::Values(0, 1, 2), ControlName);

}  // namespace
