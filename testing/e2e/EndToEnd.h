#pragma once
// Helpers for tests that run a built program as its user would: in a process of its
// own, on an X server of the test's own, with the driver library's trace read back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// CLOCK_MONOTONIC in microseconds: the clock the driver library stamps its trace with.
std::int64_t NowMicroseconds();

// The whole text of a file; empty if it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Asks done every step until it says yes or patience runs out; whether it said yes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience,
               std::chrono::milliseconds step);

// This process's environment with the named variables set or, where the value is an
// empty optional, removed.
std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes);

// A child process, killed if it still runs when this goes.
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

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// One call the driver library traced: "<microseconds> <R|W> 0x<port> 0x<value>".
struct TraceLine {
    std::int64_t microseconds = 0;
    char kind = '?';
    std::string port;
    std::string value;
};

// The calls in a trace file, oldest first; none if it does not exist.
std::vector<TraceLine> ReadTrace(const std::filesystem::path& path);

// A directory of its own under the system's temporary one, named name with any '/'
// made '-', removed with all it holds when this goes.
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
};

// An X server (Xvfb) of the test's own on a display number it picks itself, with no
// window manager, and the X client tools (xdotool, xprop) run against it.
class VirtualDisplay {
public:
    // Starts the server and waits until it accepts connections. Its messages go to
    // Log() in directory, which also holds the tools' output.
    VirtualDisplay(const std::filesystem::path& directory, DisplaySettings settings);
    // Kills the server; the directory stays, its owner removes it.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The display's name, ":N"; empty if the server did not start.
    const std::string& Name() const { return m_name; }
    // The directory it was given, for the test's own files too.
    const std::filesystem::path& Directory() const { return m_directory; }
    std::filesystem::path Log() const { return m_directory / "xvfb.log"; }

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
    // Clicks the left button at (x, y) of window's client area.
    void Click(const std::string& window, int x, int y) const;
    // Gives window the keyboard and presses Return in it: what closes a message box.
    void PressReturnIn(const std::string& window) const;

private:
    std::filesystem::path m_directory;
    DisplaySettings m_settings;
    std::optional<Child> m_server;
    std::string m_name;
};

}  // namespace e2e
