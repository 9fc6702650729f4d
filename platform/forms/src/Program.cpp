/*
 * Runs a program from its startup form to its exit status and keeps the state its forms share. Run
 * sets up Qt, shows the form and enters the event loop; handlers are called through Raise, which
 * turns an uncaught RunTimeError into the end of the program. The program also ends when End is
 * called or the last loaded form goes. The first end fixes the exit status.
 */
#include "Program.h"

#include "Display.h"
#include "FormImpl.h"
#include "FormsTesting.h"
#include "MessageBox.h"
#include "ProgramState.h"
#include "RunTimeError.h"
#include "Text.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace forms {

static_assert(EXIT_NO_DISPLAY == host::EXIT_NO_DISPLAY);

namespace detail {
namespace {

struct ProgramState {
    std::string title = "Project";
    bool ended = false;
    int status = 0;
    // Depth of nested handlers; above 0, timer ticks are dropped.
    int handlersRunning = 0;
    bool inMainLoop = false;
    // In order of loading, not owned; forms remove themselves when they close or are destroyed.
    std::vector<FormImpl*> loaded;
};

ProgramState& State()
{
    static ProgramState state;
    return state;
}

// Hides the forms and leaves the event loop; the state says the program has ended.
void Finish()
{
    // Walks a copy, so a change to the list meanwhile cannot upset the loop.
    for (FormImpl* form : std::vector<FormImpl*>(State().loaded))
        form->window->hide();
    // Only a running main loop is left: asked outside it, Qt would make every event
    // loop started later (a message box's) return at once.
    if (State().inMainLoop)
        QCoreApplication::exit(State().status);
}

void EndWith(int status)
{
    auto& state = State();
    // The first end wins: unloading the last form after a run-time error does not reset the status
    // to 0.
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
    // Keeps the report on a single line of stderr.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "%s: run-time error: %s\n", state.title.c_str(), line.c_str());
    // Ended before the box shows: no tick or other event of the program runs while it
    // is up, nor after.
    state.ended = true;
    state.status = EXIT_RUN_TIME_ERROR;
    MsgBox("Run-time error: " + error.Message());
    // Called directly, because EndWith would return at once with ended already set.
    Finish();
}

}  // namespace

void Raise(Event event, const std::function<void()>& handler)
{
    auto& state = State();
    if (state.ended || !handler)
        return;
    // Only ticks are dropped; a Load raised by a Show inside a Click handler still runs, nested.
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
    // A form can be missing here after BeginProgram has emptied the list.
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
    host::ShowMessageBox(detail::MessageOwner(), shownTitle, prompt);
}

int Run(int& argc, char** argv, const Project& project, const FormFactory& makeStartupForm)
{
    const std::string title(project.Title);
    // Checked before QApplication is built, since Qt aborts the process when it finds no display.
    if (!host::DisplayAvailable(title, argc > 0 ? argv[0] : title.c_str()))
        return EXIT_NO_DISPLAY;
    QApplication application(argc, argv);
    QApplication::setApplicationName(host::ToQt(project.Title));
    QApplication::setApplicationVersion(host::ToQt(project.Version.ProductVersion));
    // The run time decides when the program ends, from its forms and End.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::BeginProgram(project);

    std::unique_ptr<Form> form = makeStartupForm();
    form->Show();
    int status = detail::State().status;
    // If the Load handler ended the program, the loop is never entered.
    if (!detail::ProgramEnded()) {
        detail::State().inMainLoop = true;
        status = QApplication::exec();
        detail::State().inMainLoop = false;
    }
    // Widgets must be destroyed while the QApplication still exists. A form still loaded leaves
    // the list here, which can itself end the program, so the status is read afterwards.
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

// Raises a tick without waiting for the interval, under the same rules as a real one; a disabled
// timer raises nothing. The local class derives from Timer to reach its impl.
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
