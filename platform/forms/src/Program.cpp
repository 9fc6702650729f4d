#include "Program.h"

#include "FormImpl.h"
#include "FormsTesting.h"
#include "RunTimeError.h"
#include "Runtime.h"

#include <QApplication>
#include <QMessageBox>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace forms {
namespace detail {
namespace {

struct ProgramState {
    std::string title = "Project";
    bool ended = false;
    int status = 0;
    int handlersRunning = 0;
    std::vector<FormImpl*> loaded;
    testing::MsgBoxHook msgBoxHook;
};

ProgramState& State()
{
    static ProgramState state;
    return state;
}

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Hides the forms and leaves the event loop; the state says the program has ended.
void Finish()
{
    for (FormImpl* form : std::vector<FormImpl*>(State().loaded))
        form->window->hide();
    QCoreApplication::exit(State().status);
}

void EndWith(int status)
{
    auto& state = State();
    if (state.ended)
        return;
    state.ended = true;
    state.status = status;
    Finish();
}

void Unhandled(const RunTimeError& error)
{
    auto& state = State();
    std::string line = error.what();
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: run-time error: %s\n", state.title.c_str(), line.c_str());
    // Ended before the box shows: no tick or other event of the program runs while it
    // is up, nor after.
    state.ended = true;
    state.status = EXIT_RUN_TIME_ERROR;
    MsgBox("Run-time error: " + error.Message());
    Finish();
}

// Why the program cannot show a window, or nothing when it can. Qt's own answer to a
// missing display is an abort with a message about platform plugins, which sends its
// reader the wrong way.
std::optional<std::string> NoDisplay()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // A platform chosen by name is trusted, unless it is X11's, which needs a server.
    if (set("QT_QPA_PLATFORM") && std::string_view(std::getenv("QT_QPA_PLATFORM")).substr(0, 3) != "xcb")
        return std::nullopt;
    if (!set("QT_QPA_PLATFORM") && set("WAYLAND_DISPLAY"))
        return std::nullopt;
    if (!set("DISPLAY"))
        return "no display found (DISPLAY and WAYLAND_DISPLAY are not set)";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (reached)
        return std::nullopt;
    return std::string("cannot open the display \"") + std::getenv("DISPLAY") + "\"";
}

}  // namespace

void Raise(Event event, const std::function<void()>& handler)
{
    auto& state = State();
    if (state.ended || !handler)
        return;
    if (event == Event::Timer && state.handlersRunning > 0)
        return;
    ++state.handlersRunning;
    try {
        handler();
    } catch (const RunTimeError& error) {
        Unhandled(error);
    }
    --state.handlersRunning;
}

bool ProgramEnded() { return State().ended; }

void FormLoaded(FormImpl& form) { State().loaded.push_back(&form); }

void FormUnloaded(FormImpl& form)
{
    auto& loaded = State().loaded;
    const auto found = std::find(loaded.begin(), loaded.end(), &form);
    if (found == loaded.end())
        return;
    loaded.erase(found);
    if (loaded.empty())
        EndWith(0);
}

QWidget* MessageOwner()
{
    for (FormImpl* form : State().loaded)
        if (form->window->isVisible())
            return form->window.get();
    return nullptr;
}

}  // namespace detail

void End() { detail::EndWith(0); }

void MsgBox(std::string_view prompt, std::string_view title)
{
    auto& state = detail::State();
    const std::string shownTitle = title.empty() ? state.title : std::string(title);
    if (state.msgBoxHook) {
        state.msgBoxHook(shownTitle, prompt);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, detail::ToQString(shownTitle), detail::ToQString(prompt), QMessageBox::Ok,
                    detail::MessageOwner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int Run(int& argc, char** argv, const Project& project, const FormFactory& makeStartupForm)
{
    const std::string title(project.Title);
    if (const auto reason = detail::NoDisplay()) {
        const char* program = argc > 0 ? argv[0] : title.c_str();
        std::fprintf(stderr,
                     "%s: %s; run it on a desktop, or without one on a virtual display: xvfb-run -a %s\n",
                     title.c_str(), reason->c_str(), program);
        return EXIT_NO_DISPLAY;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(detail::ToQString(project.Title));
    QApplication::setApplicationVersion(detail::ToQString(project.Version.ProductVersion));
    // The run time decides when the program ends, from its forms and End.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::BeginProgram(project);

    std::unique_ptr<Form> form = makeStartupForm();
    form->Show();
    const int status = detail::ProgramEnded() ? detail::State().status : QApplication::exec();
    form.reset();
    return detail::ProgramEnded() ? detail::State().status : status;
}

namespace testing {

void BeginProgram(const Project& project)
{
    auto& state = detail::State();
    state.title = std::string(project.Title);
    state.ended = false;
    state.status = 0;
    state.handlersRunning = 0;
    state.loaded.clear();
}

bool Ended() { return detail::State().ended; }

int ExitStatus() { return detail::State().status; }

void InterceptMsgBox(MsgBoxHook hook) { detail::State().msgBoxHook = std::move(hook); }

void RaiseTimer(Form& form, std::string_view timerName)
{
    struct TimerAccess : Timer {
        using Timer::Timer;
        const std::function<void()>& Handler() const { return impl.handler; }
    };
    const TimerAccess timer(form, timerName);
    if (timer.Enabled())
        detail::Raise(Event::Timer, timer.Handler());
}

}  // namespace testing
}  // namespace forms
