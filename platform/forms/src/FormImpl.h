#pragma once
// The Qt side of forms and controls; private to the run time and its tests.

#include "Form.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QGroupBox;
class QPushButton;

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

struct LabelImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    QLabel* label = nullptr;
};

struct TextBoxImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    // Exactly one of the two, by the design's MultiLine.
    QLineEdit* line = nullptr;
    QPlainTextEdit* text = nullptr;
};

struct FrameImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    QGroupBox* frame = nullptr;
};

struct CommandButtonImpl : ControlImpl {
    using ControlImpl::ControlImpl;
    QPushButton* button = nullptr;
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
