#pragma once
// What the widget tests of the run time and of its programs do alike to a form's
// widgets.

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "MessageBox.h"

#include <functional>
#include <string>
#include <vector>

namespace forms_test {

// A message box a test saw in place of a real one.
struct Box {
    std::string title;
    std::string prompt;
    bool formVisible;  // whether the form showed while the box was up
};

// While it lives, every message box is noted in boxes instead of shown, and during
// runs while the box would be up.
class BoxRecorder {
public:
    // window gives the form whose visibility each box notes.
    explicit BoxRecorder(std::function<QWidget*()> window) : m_window(std::move(window))
    {
        host::testing::InterceptMessageBoxes([this](std::string_view title, std::string_view prompt) {
            QWidget* form = m_window();
            boxes.push_back({std::string(title), std::string(prompt), form && form->isVisible()});
            during();
        });
    }
    ~BoxRecorder() { host::testing::InterceptMessageBoxes({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<Box> boxes;
    std::function<void()> during = [] {};

private:
    std::function<QWidget*()> m_window;
};

// The text a control's widget shows, whatever its kind: a label's or button's text, an
// edit's contents, a frame's title.
inline std::string ShownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().toStdString();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->text().toStdString();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget))
        return text->toPlainText().toStdString();
    if (const auto* frame = qobject_cast<const QGroupBox*>(widget))
        return frame->title().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().toStdString();
    return {};
}

// Types, deletes and presses Return in box, as someone trying to change it would.
inline void TryToChange(QPlainTextEdit* box)
{
    box->setFocus();
    QTest::keyClicks(box, "typed");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_Return);
}

// Selects the first characters characters of box from the keyboard and copies them;
// what the clipboard then holds.
inline QString CopyFromTheStart(QPlainTextEdit* box, int characters)
{
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < characters; ++i)
        QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

}  // namespace forms_test
