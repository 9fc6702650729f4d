/*
 * Turns a form design into a Qt window with its controls and ties their events to the program's
 * handlers. FormImpl's constructor makes the window, then each control through its row in KINDS,
 * then the tab order. The makers wire Qt signals to Raise and read the handler only when a signal
 * arrives, so Connect may come after construction. Show puts the form on the loaded list and
 * raises Load before the window appears; closing the window or destroying the form takes it off
 * again. Designs are held by reference and must outlive the form.
 */
#include "Form.h"

#include "Edits.h"
#include "FormFonts.h"
#include "FormImpl.h"
#include "ProgramState.h"
#include "SkipTaskbar.h"
#include "Text.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QPushButton>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace forms {
namespace detail {
namespace {

// The right edge is the converted Left plus the converted Width, not a conversion of their sum.
QRect PixelRect(const ControlDesign& design)
{
    return {TwipsToPixels(design.Left), TwipsToPixels(design.Top), TwipsToPixels(design.Width),
            TwipsToPixels(design.Height)};
}

Qt::Alignment HorizontalAlignment(Alignment align)
{
    switch (align) {
    case Alignment::LeftJustify: return Qt::AlignLeft;
    case Alignment::RightJustify: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    }
    // Reached only by a value that is none of the enumerators above; it counts as left-aligned.
    return Qt::AlignLeft;
}

struct ScrollBarPolicies {
    Qt::ScrollBarPolicy horizontal;
    Qt::ScrollBarPolicy vertical;
};

ScrollBarPolicies Policies(ScrollBars bars)
{
    // A bar the design asks for is always there, disabled while there is nothing to scroll.
    switch (bars) {
    case ScrollBars::None: return {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff};
    case ScrollBars::Horizontal: return {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff};
    case ScrollBars::Vertical: return {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn};
    case ScrollBars::Both: return {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn};
    }
    return {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff};
}

// A command button that is neither a default nor a cancel button: Space (Qt's own
// handling) and Enter press it while it holds the focus, and nothing else does.
class FormButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter on the number pad carries KeypadModifier, so that flag is masked out before the
        // test; Shift+Enter and the like still go to Qt.
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            // click() emits clicked as a mouse press does, so the Click handler runs by the same
            // route. Qt's own handling of Enter presses only default and auto-default buttons,
            // which this one is not.
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

std::unique_ptr<ControlImpl> MakeLabel(const ControlDesign& design, QWidget* parent)
{
    auto impl = std::make_unique<LabelImpl>(design);
    QLabel* label = impl->Hold(new QLabel(host::ToQt(design.Caption), parent));
    // Captions are text, never markup, and a label does not take the focus.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    // Labels draw their text from the top, as they were designed to.
    label->setAlignment(HorizontalAlignment(design.Align) | Qt::AlignTop);
    // With a negative indent, its default, Qt sets the text of a framed label in by half the width
    // of an x; zero keeps it at the edge.
    label->setIndent(0);
    if (design.Border == BorderStyle::FixedSingle)
        label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    return impl;
}

// MultiLine decides the widget: a QLineEdit, for which Scroll has no effect, or a QPlainTextEdit.
// Just one of impl->line and impl->text is set, and widget points at the same object for the code
// that treats controls alike.
std::unique_ptr<ControlImpl> MakeTextBox(const ControlDesign& design, QWidget* parent)
{
    auto impl = std::make_unique<TextBoxImpl>(design);
    if (!design.MultiLine) {
        auto* line = new QLineEdit(parent);
        line->setText(host::ToQt(design.Caption));
        line->setFrame(design.Border != BorderStyle::None);
        line->setAlignment(HorizontalAlignment(design.Align) | Qt::AlignVCenter);
        line->setReadOnly(design.Locked);
        host::KeepToOneLine(*line, host::Overflow::Scrolls);
        host::HideSelectionWithoutFocus(*line);
        impl->line = line;
        impl->widget = line;
        return impl;
    }
    auto* text = new QPlainTextEdit(parent);
    text->setPlainText(host::ToQt(design.Caption));
    const auto policies = Policies(design.Scroll);
    text->setHorizontalScrollBarPolicy(policies.horizontal);
    text->setVerticalScrollBarPolicy(policies.vertical);
    // Lines wrap at the box's width unless there is a horizontal bar, which needs unbroken lines
    // to have something to scroll: None and Vertical wrap, Horizontal and Both do not.
    text->setLineWrapMode(policies.horizontal == Qt::ScrollBarAlwaysOff ? QPlainTextEdit::WidgetWidth
                                                                        : QPlainTextEdit::NoWrap);
    // Tab walks on to the next control; a text box never takes it as text.
    text->setTabChangesFocus(true);
    if (design.Border == BorderStyle::None)
        text->setFrameStyle(QFrame::NoFrame);
    if (design.Locked) {
        // Locked: read, selected, copied and scrolled, from the keyboard as well.
        text->setReadOnly(true);
        // Must follow setReadOnly, which resets the interaction flags itself and would drop
        // selection by keyboard.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Tab and a click give the focus; unlike Qt's wheel focus, turning the wheel over the box does
    // not.
    text->setFocusPolicy(Qt::StrongFocus);
    host::HideSelectionWithoutFocus(*text);
    impl->text = text;
    impl->widget = text;
    return impl;
}

std::unique_ptr<ControlImpl> MakeFrame(const ControlDesign& design, QWidget* parent)
{
    auto impl = std::make_unique<FrameImpl>(design);
    // The group box becomes the Qt parent of the controls whose Container names this frame, so
    // they move, hide and are disabled with it.
    impl->Hold(new QGroupBox(host::ToQt(design.Caption), parent))->setFocusPolicy(Qt::NoFocus);
    return impl;
}

std::unique_ptr<ControlImpl> MakeCommandButton(const ControlDesign& design, QWidget* parent)
{
    auto impl = std::make_unique<CommandButtonImpl>(design);
    QPushButton* button = impl->Hold(new FormButton(host::ToQt(design.Caption), parent));
    // Never a default button: Enter elsewhere on the form presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    // The pointer stays valid when the unique_ptr moves into FormImpl::controls, as the object
    // itself does not move. Reading raw->handler at the click picks up whatever Connect stored
    // last.
    ControlImpl* raw = impl.get();
    QObject::connect(button, &QPushButton::clicked, button, [raw] { Raise(Event::Click, raw->handler); });
    return impl;
}

// Leaves widget null, which makes FormImpl skip geometry, font and enabling for it; the QTimer
// belongs to parent and is deleted with it.
std::unique_ptr<ControlImpl> MakeTimer(const ControlDesign& design, QWidget* parent)
{
    auto impl = std::make_unique<TimerImpl>(design);
    auto* timer = new QTimer(parent);
    timer->setObjectName(host::ToQt(design.Name));
    // A coarse timer may fire up to 5 % late and drifts; a precise one keeps its period.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(design.Interval);
    impl->timer = timer;
    ControlImpl* raw = impl.get();
    QObject::connect(timer, &QTimer::timeout, timer, [raw] { Raise(Event::Timer, raw->handler); });
    // Comes after setInterval, since SetEnabled starts the timer only if it finds an interval. An
    // enabled timer thus runs before the form shows, but its ticks do nothing until Connect
    // supplies a handler.
    impl->SetEnabled(design.Enabled);
    return impl;
}

using ControlMaker = std::unique_ptr<ControlImpl> (*)(const ControlDesign&, QWidget*);

// What the rest of the code needs to know about a kind: how to build it, which event Connect
// accepts and whether it joins the tab order.
struct KindRow {
    ControlKind kind;
    ControlMaker make;
    std::optional<Event> event;  // the one event the kind raises, if any
    bool takesFocus;
};

constexpr KindRow KINDS[] = {
    {ControlKind::Label, MakeLabel, std::nullopt, false},
    {ControlKind::TextBox, MakeTextBox, std::nullopt, true},
    {ControlKind::Frame, MakeFrame, std::nullopt, false},
    {ControlKind::CommandButton, MakeCommandButton, Event::Click, true},
    {ControlKind::Timer, MakeTimer, Event::Timer, false},
};

// Relies on KINDS having a row for every ControlKind; a new kind needs its row there before a
// design may use it.
const KindRow& Kind(ControlKind kind)
{
    return *std::find_if(std::begin(KINDS), std::end(KINDS), [kind](const KindRow& row) { return row.kind == kind; });
}

Qt::WindowFlags WindowFlags(const FormDesign& design)
{
    // A fixed dialog-style frame: a title, and only the buttons the design asks for.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // Without a control box the minimize and maximize buttons go too, whatever MinButton and
    // MaxButton say.
    if (design.ControlBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (design.ControlBox && design.MinButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (design.ControlBox && design.MaxButton)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Every image of an icon file; an empty icon for bytes that are none.
QIcon IconFrom(std::span<const std::uint8_t> file)
{
    QIcon icon;
    // fromRawData does not copy, so file has to stay alive while the reader works; the pixmaps in
    // the icon hold their own data.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                               static_cast<qsizetype>(file.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    // imageCount may be 0 when the reader cannot tell, so at least one read is tried. The reader
    // starts on the first image, hence no jump for i = 0, and an image that fails to decode is
    // left out.
    for (int i = 0, count = std::max(reader.imageCount(), 1); i < count; ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The designed place, pulled back onto the screen where the screen is smaller.
QPoint StartPosition(const FormDesign& design, QSize size)
{
    QPoint place(TwipsToPixels(design.Left), TwipsToPixels(design.Top));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is the last column inside, hence the + 1. With columns 0 to 1023
        // available, a window 800 wide designed at 300 moves to min(300, 224) = 224. The max comes
        // last, so a window wider than the screen, say 1200, goes to 0 and keeps its left edge in
        // view. The next line does the same for the height.
        place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - size.width())));
        place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - size.height())));
    }
    return place;
}

}  // namespace

void TimerImpl::SetEnabled(bool on)
{
    // Setting the value it already has must not touch the timer: start() on a running QTimer would
    // begin its period anew.
    if (on == enabled)
        return;
    enabled = on;
    // Qt fires a timer of interval 0 on every pass of the event loop, so such a timer is marked
    // enabled but not started.
    if (enabled && timer->interval() > 0)
        timer->start();
    else
        timer->stop();
}

FormImpl::FormImpl(Form& form, const FormDesign& design) : form(form), design(design)
{
    window = std::make_unique<FormWindow>(*this);
    window->setObjectName(host::ToQt(design.Name));
    window->setWindowFlags(WindowFlags(design));
    window->setWindowTitle(host::ToQt(design.Caption));
    if (!design.Icon.empty())
        window->setWindowIcon(IconFrom(design.Icon));
    // One FormFonts serves the window and all controls, so that text in the form's face has the
    // same stretch everywhere.
    const FormFonts fonts(design.Font);
    window->setFont(fonts.StandIn(design.Font));
    const QSize client(TwipsToPixels(design.ClientWidth), TwipsToPixels(design.ClientHeight));
    window->setFixedSize(client);
    window->move(StartPosition(design, client));

    for (const ControlDesign& control : design.Controls) {
        // Names have to be unique because containers, Connect and Find look controls up by name
        // and take the first match.
        for (const auto& made : controls)
            if (made->design.Name == control.Name)
                throw std::logic_error("form " + std::string(design.Name) + " has two controls named " +
                                       std::string(control.Name));
        QWidget* parent = window.get();
        if (!control.Container.empty()) {
            // Only controls already made are searched, so a frame must stand before its contents
            // in design.Controls.
            const auto container = std::find_if(controls.begin(), controls.end(), [&](const auto& made) {
                return made->design.Name == control.Container && made->design.Kind == ControlKind::Frame;
            });
            if (container == controls.end())
                throw std::logic_error("control " + std::string(control.Name) + " is in " +
                                       std::string(control.Container) + ", which is no frame designed before it");
            parent = (*container)->widget;
        }
        auto made = Kind(control.Kind).make(control, parent);
        if (made->widget) {
            made->widget->setObjectName(host::ToQt(control.Name));
            // Qt reads the position relative to the parent, so a control in a frame is placed from
            // the frame's corner, not the window's.
            made->widget->setGeometry(PixelRect(control));
            made->widget->setEnabled(control.Enabled);
            // A control without a font of its own inherits its parent's through Qt: the window's,
            // or that of the frame around it.
            if (control.Font)
                made->widget->setFont(fonts.StandIn(*control.Font));
        }
        controls.push_back(std::move(made));
    }

    // The keyboard walks the controls that take the focus in their TabIndex order.
    std::vector<ControlImpl*> walk;
    // Controls inside frames join the same walk as those directly on the window.
    for (const auto& made : controls)
        if (Kind(made->design.Kind).takesFocus)
            walk.push_back(made.get());
    // Stable, so controls with equal TabIndex keep their design order.
    std::stable_sort(walk.begin(), walk.end(),
                     [](const ControlImpl* a, const ControlImpl* b) { return a->design.TabIndex < b->design.TabIndex; });
    // Chains neighbours: for A, B, C it sets A before B, then B before C. Each call builds on the
    // one before, so the pairs must go from front to back.
    for (std::size_t i = 1; i < walk.size(); ++i)
        QWidget::setTabOrder(walk[i - 1]->widget, walk[i]->widget);
    // The window is not shown yet; Qt remembers the widget and gives it the keyboard once the
    // window becomes active.
    if (!walk.empty())
        walk.front()->widget->setFocus(Qt::OtherFocusReason);
}

// The loaded list holds plain pointers, so a form destroyed while loaded has to leave it here. If
// it was the last one, this ends the program.
FormImpl::~FormImpl()
{
    if (loaded)
        FormUnloaded(*this);
}

void FormImpl::Unload()
{
    if (!loaded)
        return;
    // Cleared before the call, so that neither a second close nor the destructor reports the form
    // again.
    loaded = false;
    FormUnloaded(*this);
}

// Accepting lets Qt hide the window without deleting it. While the program has not ended, a later
// Show finds the form unloaded and raises Load again.
void FormWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    owner.Unload();
}

}  // namespace detail

Form::Form(const FormDesign& design) : impl(std::make_unique<detail::FormImpl>(*this, design)) {}

// Defined here, where FormImpl is a complete type, as unique_ptr needs to delete it.
Form::~Form() = default;

std::string_view Form::Name() const { return impl->design.Name; }

void Form::Show()
{
    if (detail::ProgramEnded())
        return;
    if (!impl->loaded) {
        // Set before Load is raised, so that a Show called from the Load handler does not raise it
        // a second time.
        impl->loaded = true;
        detail::FormLoaded(*impl);
        detail::Raise(Event::Load, impl->load);
        // The Load handler may have ended the program or unloaded the form; the window must then
        // stay hidden.
        if (detail::ProgramEnded() || !impl->loaded)
            return;
    }
    auto& window = *impl->window;
    // Asked for on the unmapped window, the one moment the window manager reads it.
    if (!impl->design.ShowInTaskbar && !window.testAttribute(Qt::WA_WState_Created))
        detail::SkipTaskbar(window);
    window.show();
    // A form that shows is the active window, with the keyboard on its focused control,
    // without a click first; the window manager would otherwise leave a new window of
    // a program started from a terminal without it.
    window.activateWindow();
}

// Stores the handler for one event, replacing an earlier one. A wrong name or event is a mistake
// in the program and throws logic_error, which Raise does not catch.
void Form::Connect(std::string_view control, Event event, std::function<void()> handler)
{
    if (control == FORM) {
        if (event != Event::Load)
            throw std::logic_error("a form raises only Load");
        impl->load = std::move(handler);
        return;
    }
    for (const auto& made : impl->controls) {
        if (made->design.Name != control)
            continue;
        // For kinds that raise nothing, event is an empty optional, which equals no Event, so a
        // label or text box is refused here.
        if (detail::Kind(made->design.Kind).event != event)
            throw std::logic_error("control " + std::string(control) + " does not raise that event");
        made->handler = std::move(handler);
        return;
    }
    throw std::logic_error("form " + std::string(impl->design.Name) + " has no control named " + std::string(control));
}

// The kind must match as well as the name; the returned reference is valid as long as the form.
detail::ControlImpl& Form::Find(std::string_view name, ControlKind kind)
{
    for (const auto& made : impl->controls)
        if (made->design.Name == name) {
            if (made->design.Kind != kind)
                throw std::logic_error("control " + std::string(name) + " is of another kind");
            return *made;
        }
    throw std::logic_error("form " + std::string(impl->design.Name) + " has no control named " + std::string(name));
}

}  // namespace forms
