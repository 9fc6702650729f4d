#pragma once
// The controls a form holds, as its program sees them: handles, bound by name to the
// controls the form built from its design, with the properties the program uses.
// Text crosses in the narrow encoding of the process's locale, as the program holds it.

#include "Design.h"

#include <string>
#include <string_view>

namespace forms {

class Form;

namespace detail {
struct ControlImpl;
}

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    std::string_view Name() const;

protected:
    // Binds to the control of form named name; one of another kind, or none, is a
    // programming error (std::logic_error).
    Control(Form& form, std::string_view name, ControlKind kind);
    ~Control() = default;

    detail::ControlImpl& impl;
};

// A control whose caption the program reads and sets.
class CaptionedControl : public Control {
public:
    std::string Caption() const;
    void SetCaption(std::string_view caption);

protected:
    using Control::Control;
};

// Its caption is shown as it stands: never markup, and "&" is a character.
class Label : public CaptionedControl {
public:
    Label(Form& form, std::string_view name) : CaptionedControl(form, name, ControlKind::Label) {}
};

// "&x" in its caption makes x the button's mnemonic: Alt+x presses it.
class CommandButton : public CaptionedControl {
public:
    CommandButton(Form& form, std::string_view name) : CaptionedControl(form, name, ControlKind::CommandButton) {}
};

class TextBox : public Control {
public:
    TextBox(Form& form, std::string_view name) : Control(form, name, ControlKind::TextBox) {}
    // Lines of a multi-line text box end in a carriage return and a line feed.
    std::string Text() const;
    void SetText(std::string_view text);
    // The insertion point, in characters from the start; a value past the end puts it
    // at the end.
    int SelStart() const;
    void SetSelStart(int start);
};

class Frame : public Control {
public:
    Frame(Form& form, std::string_view name) : Control(form, name, ControlKind::Frame) {}
    // The title on the frame's edge.
    std::string Caption() const;
};

class Timer : public Control {
public:
    Timer(Form& form, std::string_view name) : Control(form, name, ControlKind::Timer) {}
    // An enabled timer raises its Timer event once every Interval milliseconds, the
    // first one Interval after it was enabled. Enabling one that runs changes nothing.
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Interval() const;
};

}  // namespace forms
