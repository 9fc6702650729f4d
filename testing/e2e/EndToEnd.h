#pragma once
// Helpers for tests that run a built program as its user would: in a process of its
// own, on an X server of the test's own, with the driver library's trace read back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

#include "TraceReader.h"

namespace e2e {

// CLOCK_MONOTONIC in microseconds: the clock the driver library stamps its trace with.
std::int64_t NowMicroseconds();

// The whole text of a file; empty if it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Asks done every step until it says yes or patience runs out; whether it said yes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience,
               std::chrono::milliseconds step);

// The first call in the trace file that match accepts, once one is there within
// patience; nothing if none came.
std::optional<trace::Call> WaitForCall(const std::filesystem::path& trace,
                                       const std::function<bool(const trace::Call&)>& match,
                                       std::chrono::milliseconds patience);

// This process's environment with the named variables set or, where the value is an
// empty optional, removed.
std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes);

// A child process, stopped (see Stop) if it still runs when this goes.
class Child {
public:
    // Runs argv[0], looked up on PATH, with env. Its standard output goes to out and
    // its standard error to err, each truncated first; an empty path is /dev/null,
    // and err equal to out shares the one file. inheritFd, if given, stays open in it.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& out, const std::filesystem::path& err, int inheritFd = -1);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status once it has ended within patience, -1 if a signal ended it,
    // nothing if it still runs. A program that could not be started exits with 126,
    // which keeps 127 for the dynamic loader refusing it.
    std::optional<int> Wait(std::chrono::milliseconds patience);
    // Whether it has ended, without waiting.
    bool Ended() { return Wait(std::chrono::milliseconds(0)).has_value(); }
    // Asks it to end (SIGTERM) and waits for it; killed (SIGKILL) only if it is still
    // there after patience. An X server so stopped takes its lock file and socket with it.
    void Stop(std::chrono::milliseconds patience);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// A new directory of its own under the system's temporary one, named after name (any
// '/' made '-') with a unique ending, removed with all it holds when this goes.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// How a VirtualDisplay is set up and how long its X client tools may take; a test
// sets every field.
struct DisplaySettings {
    // Screen 0 of the server, "WIDTHxHEIGHTxDEPTH".
    std::string screen;
    // The `timeout` in seconds each tool runs under, and how long a run is waited for.
    int toolSeconds;
    std::chrono::milliseconds toolPatience;
    // Whether a tool's standard error joins its output; otherwise it is dropped.
    bool toolErrorsInOutput;
    // How long WaitForWindow looks, and how often.
    std::chrono::milliseconds windowPatience;
    std::chrono::milliseconds windowStep;
    // Whether a window manager (openbox) runs on the display, as on a desktop.
    bool windowManager = false;
};

// Settings for the testers' tests on a screen of that size: limits generous enough for
// a start-up under the sanitizers on a busy machine, tools' errors in their output.
DisplaySettings TesterSettings(const std::string& screen, bool windowManager);

// An RGB picture, e.g. a screenshot of a window.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height pixels, three bytes each, rows top first

    // The part at (x, y), w x h pixels, clipped to the picture.
    Image Crop(int x, int y, int w, int h) const;
    // Whether the pixel at (x, y) is no shade of grey: its channels differ by more
    // than tolerance. Plain controls and text are grey; icons and highlights are not.
    bool Coloured(int x, int y, int tolerance) const;
    // The coloured pixels more than inset pixels inside the box around all coloured
    // ones. A focused button is outlined in the highlight colour: what this counts is
    // then what its face shows in colour, e.g. an icon.
    int ColouredInsideOutline(int tolerance, int inset) const;
    friend bool operator==(const Image&, const Image&) = default;
};

// A message box a tester shows, for the cases every box of the program must pass.
struct MessageBoxCase {
    const char* name;
    const char* ports;  // QUELD32_PORTS the program starts with
    const char* title;
    bool badAddress;    // the box comes from pressing "Perform I/O" on one
    friend void PrintTo(const MessageBoxCase& c, std::ostream* out) { *out << c.name; }
};

// Every message box a tester shows: the one for a bad address, titled with the
// program's title, and the warning at start-up when the kernel driver is absent.
// badAddressCase names the first case after what makes the tester's address bad.
std::vector<MessageBoxCase> TesterMessageBoxes(const char* badAddressCase, const char* programTitle);

// The picture in a binary PPM (P6, maxval 255) file; empty if it is not one.
Image ReadPpm(const std::filesystem::path& path);

// An X server (Xvfb) of the test's own on a display number the server picks itself
// (one no other server holds), with or without a window manager, and the X client
// tools (xdotool, xprop, import, xclip) run against it.
class VirtualDisplay {
public:
    // Starts the server and waits until it accepts connections, then the window
    // manager, if asked for, and waits until it manages the screen. Their messages go
    // to Log() and WindowManagerLog() in directory, which also holds the tools' output.
    VirtualDisplay(const std::filesystem::path& directory, DisplaySettings settings);
    // Stops the clipboard's owner, the window manager and the server, each with
    // SIGTERM, and waits for them; the directory stays, its owner removes it.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The display's name, ":N"; empty if the server (or the window manager asked
    // for) did not start.
    const std::string& Name() const { return m_name; }
    // Why Name() is empty: what the server or the window manager said.
    std::string Failure() const;
    // What is on the display, for a failure's message: whether the window manager
    // still runs and what it said, and the tree of windows with their names.
    std::string Describe();
    // The directory it was given, for the test's own files too.
    const std::filesystem::path& Directory() const { return m_directory; }
    std::filesystem::path Log() const { return m_directory / "xvfb.log"; }
    std::filesystem::path WindowManagerLog() const { return m_directory / "openbox.log"; }

    // What a tool run gave: its exit status (none if it outlived the patience) and
    // its output.
    struct ToolRun {
        std::optional<int> status;
        std::string output;
    };
    // Runs an X client tool on this display to its end under the time limit.
    ToolRun Run(std::vector<std::string> argv) const;
    // The same, only its output.
    std::string Tool(const std::vector<std::string>& argv) const;

    // The ids of the mapped windows titled exactly title.
    std::vector<std::string> Windows(const std::string& title) const;
    // The first window titled exactly title once one is mapped; empty if none came.
    std::string WaitForWindow(const std::string& title) const;
    // The window the window manager has made the active one (_NET_ACTIVE_WINDOW); empty if none.
    std::string ActiveWindow() const;
    // Whether no mapped window is titled exactly title any more, within the window patience.
    bool WaitUntilGone(const std::string& title) const;
    // Whether a window titled exactly title is mapped within patience: for a window
    // that should come at once, where the window patience would be long to wait.
    bool Appears(const std::string& title, std::chrono::milliseconds patience) const;
    // Clicks the left button at (x, y) of window's client area; with a window manager,
    // once the window is the active one.
    void Click(const std::string& window, int x, int y) const;
    // Drags with the left button from (x1, y1) to (x2, y2) of window's client area.
    void Drag(const std::string& window, int x1, int y1, int x2, int y2) const;
    // Gives window the keyboard: with a window manager as a user would (it activates
    // and raises the window), without one by setting the input focus.
    void Focus(const std::string& window) const;
    // Presses keys (xdotool's names, e.g. "Return", "ctrl+a") in whatever has the
    // keyboard, without giving it to anything first.
    void Keys(const std::vector<std::string>& keys) const;
    // Types text, character by character, into whatever has the keyboard.
    void Type(const std::string& text) const;
    // Gives window the keyboard and presses Return in it: what closes a message box.
    void PressReturnIn(const std::string& window) const;
    // Makes text the clipboard's content, owned by a tool that runs until this goes,
    // and waits until the clipboard gives it back; whether it does.
    bool SetClipboard(const std::string& text);
    // What window (its client area) shows now; empty if it could not be taken.
    Image Screenshot(const std::string& window) const;
    // The coloured pixels inside the focus outline of the message box window's button,
    // once a screenshot of it comes within the window patience; nothing if none came.
    // The box's words are grey on grey: what this counts is an icon.
    std::optional<int> ButtonIconPixels(const std::string& box) const;
    // The window's property as xprop says it, e.g. "_NET_WM_ICON".
    std::string Property(const std::string& window, const std::string& name) const;

private:
    void StartServer();
    void StartWindowManager();

    std::filesystem::path m_directory;
    DisplaySettings m_settings;
    std::optional<Child> m_server;
    std::optional<Child> m_windowManager;
    std::optional<Child> m_clipboardOwner;
    std::string m_name;
    std::string m_failure;
};

}  // namespace e2e
