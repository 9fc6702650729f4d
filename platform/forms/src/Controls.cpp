/*
 * Carries out the program-facing control handles by reading and writing the Qt widgets behind
 * them. A handle looks its control up in the form once, at construction, and every later call goes
 * through that stored reference, cast to the type its kind implies. The widgets hold the state, so
 * nothing is cached here. Text is converted on each crossing, and multi-line text boxes also have
 * their line ends and positions translated.
 */
#include "Controls.h"

#include "Form.h"
#include "FormImpl.h"
#include "Text.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTextCursor>

namespace forms {
namespace {


// These casts are unchecked: they hold only because each handle class passes its own kind to Find
// when it is constructed.
detail::LabelImpl& AsLabel(detail::ControlImpl& impl) { return static_cast<detail::LabelImpl&>(impl); }
detail::TextBoxImpl& AsTextBox(detail::ControlImpl& impl) { return static_cast<detail::TextBoxImpl&>(impl); }
detail::FrameImpl& AsFrame(detail::ControlImpl& impl) { return static_cast<detail::FrameImpl&>(impl); }
detail::CommandButtonImpl& AsButton(detail::ControlImpl& impl) { return static_cast<detail::CommandButtonImpl&>(impl); }
detail::TimerImpl& AsTimer(detail::ControlImpl& impl) { return static_cast<detail::TimerImpl&>(impl); }

// A multi-line box holds its lines apart with a bare line feed; the program sees
// them apart with a carriage return and a line feed, and counts both in positions.
QString FromProgramText(std::string_view text) { return host::ToQt(text).replace(QLatin1String("\r\n"), QLatin1String("\n")); }
// Works on a copy because QString::replace changes the string in place.
std::string ToProgramText(const QString& text) { return host::FromQt(QString(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"))); }

// Adds one for each line feed before position: in "ab\ncd", held position 3 (before c) becomes 4.
int ToProgramPosition(const QString& text, int position)
{
    return position + static_cast<int>(text.left(position).count(QLatin1Char('\n')));
}

// Walks the held text, charging two for a line feed. In "ab\ncd", 4 gives 3, while 3, between the
// carriage return and the line feed, stops at 2, before the break. A position past the end gives
// the text's length.
int FromProgramPosition(const QString& text, int position)
{
    int held = 0;
    for (int remaining = position; held < text.size(); ++held) {
        const int width = text[held] == QLatin1Char('\n') ? 2 : 1;
        if (remaining < width)
            break;
        remaining -= width;
    }
    return held;
}

}  // namespace

Control::Control(Form& form, std::string_view name, ControlKind kind) : impl(form.Find(name, kind)) {}

std::string_view Control::Name() const { return impl.design.Name; }

// A label and a command button keep their captions alike, as their widgets' text.
std::string CaptionedControl::Caption() const
{
    if (impl.design.Kind == ControlKind::Label)
        return host::FromQt(AsLabel(impl).qt->text());
    return host::FromQt(AsButton(impl).qt->text());
}

void CaptionedControl::SetCaption(std::string_view caption)
{
    if (impl.design.Kind == ControlKind::Label)
        AsLabel(impl).qt->setText(host::ToQt(caption));
    else
        AsButton(impl).qt->setText(host::ToQt(caption));
}

std::string TextBox::Text() const
{
    const auto& box = AsTextBox(impl);
    return box.line ? host::FromQt(box.line->text()) : ToProgramText(box.text->toPlainText());
}

void TextBox::SetText(std::string_view text)
{
    auto& box = AsTextBox(impl);
    if (box.line)
        box.line->setText(host::ToQt(text));
    else
        box.text->setPlainText(FromProgramText(text));
}

int TextBox::SelStart() const
{
    const auto& box = AsTextBox(impl);
    // QLineEdit::selectionStart gives -1 when nothing is selected, so the cursor position stands
    // in.
    if (box.line)
        return box.line->hasSelectedText() ? box.line->selectionStart() : box.line->cursorPosition();
    return ToProgramPosition(box.text->toPlainText(), box.text->textCursor().selectionStart());
}

void TextBox::SetSelStart(int start)
{
    auto& box = AsTextBox(impl);
    start = std::max(start, 0);
    if (box.line) {
        box.line->setCursorPosition(std::min(start, static_cast<int>(box.line->text().size())));
        return;
    }
    // textCursor returns a copy, so the move takes effect only once setTextCursor hands it back.
    QTextCursor cursor = box.text->textCursor();
    cursor.setPosition(FromProgramPosition(box.text->toPlainText(), start));
    box.text->setTextCursor(cursor);
}

std::string Frame::Caption() const { return host::FromQt(AsFrame(impl).qt->title()); }


bool Timer::Enabled() const { return AsTimer(impl).enabled; }

void Timer::SetEnabled(bool enabled) { AsTimer(impl).SetEnabled(enabled); }

int Timer::Interval() const { return AsTimer(impl).timer->interval(); }

}  // namespace forms
