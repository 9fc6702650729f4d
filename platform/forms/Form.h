#pragma once
// A form: a fixed-size top-level window built from its design-time data, whose
// controls raise events that the program's form class handles.

#include "Design.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace forms {

namespace detail {
struct FormImpl;
struct ControlImpl;
}  // namespace detail

enum class Event {
    Load,   // of the form, once, before it first shows
    Click,  // of a command button
    Timer,  // of an enabled timer, once a period
};

// Names the form itself in an event table, as "Form_Load" does in a handler's name.
inline constexpr std::string_view FORM = "Form";

// One row of a form class's event table: which event of which control runs which
// handler.
template <class F>
struct EventHandler {
    std::string_view Control;  // a control's name, or FORM
    Event On;
    void (F::*Handler)();
};

class Form {
public:
    explicit Form(const FormDesign& design);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Loads the form if it is not loaded, raising its Load event, and then shows it,
    // unless the program ended during the load.
    void Show();

    std::string_view Name() const;

protected:
    // Binds each row's handler to its event; a row naming no such control, or an event
    // that its control does not raise, is a programming error (std::logic_error).
    template <class F>
    void BindEvents(std::span<const EventHandler<F>> table)
    {
        for (const auto& row : table)
            Connect(row.Control, row.On, [this, handler = row.Handler] { (static_cast<F*>(this)->*handler)(); });
    }

private:
    friend class Control;
    friend struct detail::FormImpl;

    void Connect(std::string_view control, Event event, std::function<void()> handler);
    detail::ControlImpl& Find(std::string_view name, ControlKind kind);

    std::unique_ptr<detail::FormImpl> impl;
};

}  // namespace forms
