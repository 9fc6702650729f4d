#include "MessageBox.h"

#include "Text.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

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
    box.exec();
}

namespace testing {

void InterceptMessageBoxes(MessageBoxHook hook) { Hook() = std::move(hook); }

}  // namespace testing
}  // namespace host
