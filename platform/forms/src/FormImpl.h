#pragma once
// The Qt side of forms and controls; private to the run time and its tests.

#include "Form.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace forms::detail {

struct ControlImpl {
    explicit ControlImpl(const ControlDesign& design) : design(design) {}
    virtual ~ControlImpl() = default;

    const ControlDesign& design;
    // The control's widget; a timer has none.
    QWidget* widget = nullptr;
    // Its Click or Timer handler; empty when the program handles no such event.
    std::function<void()> handler;
};

// A control that is one widget of type W.
template <class W>
struct ControlOf : ControlImpl {
    using ControlImpl::ControlImpl;
    // Takes made as the control's widget; returns it.
    W* Hold(W* made)
    {
        qt = made;
        widget = made;
        return made;
    }

    W* qt = nullptr;
};

using LabelImpl = ControlOf<QLabel>;
using FrameImpl = ControlOf<QGroupBox>;
using CommandButtonImpl = ControlOf<QPushButton>;

struct TextBoxImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    // Exactly one of the two, by the design's MultiLine.
    QLineEdit* line = nullptr;
    QPlainTextEdit* text = nullptr;
};

struct TimerImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    // Starts or stops the timer; one with no interval is enabled but never fires.
    void SetEnabled(bool on);

    QTimer* timer = nullptr;
    bool enabled = false;
};

class FormWindow;

struct FormImpl {
    FormImpl(Form& form, const FormDesign& design);
    ~FormImpl();

    // Takes the form off the list of loaded forms; the program ends with the last one.
    void Unload();

    Form& form;
    const FormDesign& design;
    std::unique_ptr<FormWindow> window;
    std::vector<std::unique_ptr<ControlImpl>> controls;
    std::function<void()> load;
    bool loaded = false;
};

// The form's top-level window.
class FormWindow : public QWidget {
public:
    explicit FormWindow(FormImpl& owner) : owner(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FormImpl& owner;
};

}  // namespace forms::detail
