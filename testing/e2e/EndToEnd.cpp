#include "EndToEnd.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::int64_t NowMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience, std::chrono::milliseconds step)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

std::optional<trace::Call> WaitForCall(const fs::path& trace, const std::function<bool(const trace::Call&)>& match,
                                       std::chrono::milliseconds patience)
{
    std::optional<trace::Call> found;
    WaitUntil(
        [&] {
            const std::vector<trace::Call> calls = trace::Read(trace);
            const auto call = std::find_if(calls.begin(), calls.end(), match);
            if (call != calls.end())
                found = *call;
            return found.has_value();
        },
        patience, 20ms);
    return found;
}

std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            env.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
             const fs::path& err, int inheritFd)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Everything the child needs is worked out here: after fork it only makes calls.
    const char* outPath = out.empty() ? "/dev/null" : out.c_str();
    const char* errPath = err.empty() ? "/dev/null" : err.c_str();
    const bool shared = !out.empty() && out == err;

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // A test killed for its time (ctest's limit) takes its servers and programs
        // with it rather than leaving them to hold displays and files.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(126);
        const auto redirect = [](const char* path, int fd) {
            const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, fd);
            if (file > STDERR_FILENO)
                close(file);
        };
        redirect(outPath, STDOUT_FILENO);
        // Opened twice, the one file would have two offsets, each writing over the other.
        if (shared)
            dup2(STDOUT_FILENO, STDERR_FILENO);
        else
            redirect(errPath, STDERR_FILENO);
        if (inheritFd >= 0)
            fcntl(inheritFd, F_SETFD, 0);
        execvpe(args[0], args.data(), envp.data());
        _exit(126);
    }
}

Child::~Child()
{
    Stop(5s);
}

void Child::Stop(std::chrono::milliseconds patience)
{
    if (m_pid <= 0 || Ended())
        return;
    kill(m_pid, SIGTERM);
    if (Wait(patience))
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_status = -1;
}

std::optional<int> Child::Wait(std::chrono::milliseconds patience)
{
    WaitUntil(
        [this] {
            int raw = 0;
            if (waitpid(m_pid, &raw, WNOHANG) == m_pid)
                m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            return m_status.has_value();
        },
        patience, 10ms);
    return m_status;
}

namespace {

// A parameterised test's name has a '/' in it; kept, it would make a directory inside
// another, and removing the inner one would leave the outer behind.
std::string OneLevel(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

}  // namespace

ScratchDirectory::ScratchDirectory(const std::string& name)
{
    // A new directory each time: one left by a run that was killed, under a process
    // id used again, would hand this test its files (an old trace, appended to).
    std::string path = (fs::temp_directory_path() / (OneLevel(name) + "-XXXXXX")).string();
    if (mkdtemp(path.data()))
        m_path = path;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

DisplaySettings TesterSettings(const std::string& screen, bool windowManager)
{
    return {
        .screen = screen,
        .toolSeconds = 30,
        .toolPatience = 40s,
        .toolErrorsInOutput = true,
        .windowPatience = 30s,
        .windowStep = 50ms,
        .windowManager = windowManager,
    };
}

std::vector<MessageBoxCase> TesterMessageBoxes(const char* badAddressCase, const char* programTitle)
{
    return {{badAddressCase, "sim", programTitle, true}, {"AbsentDriver", "sim:absent", "Warning", false}};
}

Image Image::Crop(int x, int y, int w, int h) const
{
    Image part;
    const int left = std::clamp(x, 0, width), top = std::clamp(y, 0, height);
    part.width = std::clamp(x + w, 0, width) - left;
    part.height = std::clamp(y + h, 0, height) - top;
    for (int row = top; row < top + part.height; ++row) {
        const auto start = rgb.begin() + 3 * (static_cast<std::ptrdiff_t>(row) * width + left);
        part.rgb.insert(part.rgb.end(), start, start + 3 * part.width);
    }
    return part;
}

bool Image::Coloured(int x, int y, int tolerance) const
{
    const auto* pixel = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    const auto [low, high] = std::minmax({pixel[0], pixel[1], pixel[2]});
    return high - low > tolerance;
}

int Image::ColouredInsideOutline(int tolerance, int inset) const
{
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Coloured(x, y, tolerance)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    int inside = 0;
    for (int y = top + inset + 1; y < bottom - inset; ++y)
        for (int x = left + inset + 1; x < right - inset; ++x)
            inside += Coloured(x, y, tolerance);
    return inside;
}

Image ReadPpm(const fs::path& path)
{
    const std::string data = ReadFile(path);
    std::size_t at = 0;
    // The header: "P6", width, height and maxval, separated by blanks or comments,
    // then one blank before the pixels.
    const auto number = [&]() -> long {
        while (at < data.size() && (std::isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#')
                at = data.find('\n', at);
            if (at == std::string::npos)
                return -1;
            ++at;
        }
        long value = -1;
        for (; at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])); ++at)
            value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
        return value;
    };
    if (!data.starts_with("P6"))
        return {};
    at = 2;
    const long width = number(), height = number(), maxval = number();
    if (width <= 0 || height <= 0 || maxval != 255 || at >= data.size())
        return {};
    ++at;
    const std::size_t size = static_cast<std::size_t>(width * height * 3);
    if (data.size() - at < size)
        return {};
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + size));
    return image;
}

VirtualDisplay::VirtualDisplay(const fs::path& directory, DisplaySettings settings)
    : m_directory(directory), m_settings(std::move(settings))
{
    StartServer();
    if (!m_name.empty() && m_settings.windowManager)
        StartWindowManager();
}

void VirtualDisplay::StartServer()
{
    // A server that loses the race for a display number to another one starting at
    // the same moment ends at once; the next try picks another.
    for (int attempt = 0; attempt < 5 && m_name.empty(); ++attempt) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            m_failure = "no pipe for -displayfd";
            return;
        }
        m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                  m_settings.screen, "-nolisten", "tcp", "-noreset"},
                         Environment({}), Log(), Log(), fds[1]);
        close(fds[1]);
        // Xvfb writes the display's number once it accepts connections; if it dies
        // first, the pipe just closes.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + m_settings.windowPatience;
        pollfd ready{.fd = fds[0], .events = POLLIN, .revents = 0};
        while (std::chrono::steady_clock::now() < deadline && poll(&ready, 1, 100) >= 0) {
            char c = 0;
            if (ready.revents == 0)
                continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty() && !m_server->Ended()) {
            m_name = ":" + number;
            return;
        }
        m_server->Stop(5s);
        m_failure = "Xvfb did not start: " + ReadFile(Log());
        m_server.reset();
    }
}

void VirtualDisplay::StartWindowManager()
{
    // Its settings from the system alone, and whatever it keeps in the test's directory.
    const fs::path home = m_directory / "openbox-home";
    fs::create_directories(home);
    m_windowManager.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                            Environment({{"DISPLAY", m_name},
                                         {"XDG_CONFIG_HOME", (home / "config").string()},
                                         {"XDG_CACHE_HOME", (home / "cache").string()},
                                         {"XDG_DATA_HOME", (home / "data").string()},
                                         {"XDG_STATE_HOME", (home / "state").string()}}),
                            WindowManagerLog(), WindowManagerLog());
    // It names its check window on the root window once it holds the screen, but a
    // window mapped in the moments after that can be left unmapped and unmanaged for
    // good (seen under load). So it counts as ready once it has framed a window mapped
    // now: a probe's WM_STATE is set by the window manager alone. A probe it missed is
    // replaced by another.
    const auto until = [this](const std::function<bool()>& done, std::chrono::milliseconds patience) {
        return WaitUntil([&] { return m_windowManager->Ended() || done(); }, patience, m_settings.windowStep) &&
               !m_windowManager->Ended();
    };
    bool managing = until(
        [&] { return Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id #") != std::string::npos; },
        m_settings.windowPatience);
    const std::string probeTitle = "window-manager-probe";
    bool framed = false;
    for (int attempt = 0; managing && !framed && attempt < 5; ++attempt) {
        Child probe({"xmessage", "-title", probeTitle, probeTitle}, Environment({{"DISPLAY", m_name}}), {}, {});
        framed = until([&] { return Tool({"xprop", "-name", probeTitle, "WM_STATE"}).find("Normal") != std::string::npos; },
                       6s);
        probe.Stop(5s);
    }
    managing = framed && WaitUntilGone(probeTitle);
    if (managing)
        return;
    m_failure = "openbox did not start: " + ReadFile(WindowManagerLog());
    m_name.clear();
}

VirtualDisplay::~VirtualDisplay()
{
    // Clients first, so the server ends with nobody holding on to it.
    if (m_clipboardOwner)
        m_clipboardOwner->Stop(5s);
    if (m_windowManager)
        m_windowManager->Stop(5s);
    if (m_server)
        m_server->Stop(10s);
}

std::string VirtualDisplay::Failure() const
{
    return m_failure;
}

std::string VirtualDisplay::Describe()
{
    std::string text = "display " + m_name;
    if (m_windowManager)
        text += std::string(", openbox ") + (m_windowManager->Ended() ? "ended" : "runs") + ", said: \"" +
                ReadFile(WindowManagerLog()) + "\"";
    return text + "\n" + Run({"xwininfo", "-root", "-tree"}).output;
}

VirtualDisplay::ToolRun VirtualDisplay::Run(std::vector<std::string> argv) const
{
    argv.insert(argv.begin(), {"timeout", std::to_string(m_settings.toolSeconds)});
    const fs::path output = m_directory / "tool.out";
    Child tool(argv, Environment({{"DISPLAY", m_name}}), output, m_settings.toolErrorsInOutput ? output : fs::path{});
    ToolRun run;
    run.status = tool.Wait(m_settings.toolPatience);
    run.output = ReadFile(output);
    return run;
}

std::string VirtualDisplay::Tool(const std::vector<std::string>& argv) const
{
    return Run(argv).output;
}

std::vector<std::string> VirtualDisplay::Windows(const std::string& title) const
{
    std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
    // Only the ids: what else a tool says on stderr is among them.
    std::vector<std::string> found;
    for (std::string id; ids >> id;)
        if (std::all_of(id.begin(), id.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            found.push_back(id);
    return found;
}

std::string VirtualDisplay::WaitForWindow(const std::string& title) const
{
    std::string id;
    WaitUntil(
        [&] {
            const auto found = Windows(title);
            if (!found.empty())
                id = found.front();
            return !id.empty();
        },
        m_settings.windowPatience, m_settings.windowStep);
    return id;
}

std::string VirtualDisplay::ActiveWindow() const
{
    std::istringstream id(Run({"xdotool", "getactivewindow"}).output);
    std::string first;
    id >> first;
    return std::all_of(first.begin(), first.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })
               ? first
               : std::string{};
}

bool VirtualDisplay::WaitUntilGone(const std::string& title) const
{
    return WaitUntil([&] { return Windows(title).empty(); }, m_settings.windowPatience, m_settings.windowStep);
}

bool VirtualDisplay::Appears(const std::string& title, std::chrono::milliseconds patience) const
{
    return WaitUntil([&] { return !Windows(title).empty(); }, patience, m_settings.windowStep);
}

void VirtualDisplay::Click(const std::string& window, int x, int y) const
{
    // A click on a window the window manager has not yet activated goes through the
    // manager's own handling of it first; under load one such click was seen lost.
    if (m_settings.windowManager)
        Focus(window);
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void VirtualDisplay::Drag(const std::string& window, int x1, int y1, int x2, int y2) const
{
    // Through the middle and with pauses, so the program sees the button held while
    // the pointer moves.
    const auto at = [&](int x, int y) {
        return std::vector<std::string>{"mousemove", "--window", window, std::to_string(x), std::to_string(y),
                                        "sleep", "0.2"};
    };
    std::vector<std::string> argv{"xdotool"};
    for (const auto& part : {at(x1, y1), {"mousedown", "1", "sleep", "0.2"}, at((x1 + x2) / 2, (y1 + y2) / 2),
                             at(x2, y2), {"mouseup", "1"}})
        argv.insert(argv.end(), part.begin(), part.end());
    Tool(argv);
}

void VirtualDisplay::Focus(const std::string& window) const
{
    Tool({"xdotool", m_settings.windowManager ? "windowactivate" : "windowfocus", "--sync", window});
}

void VirtualDisplay::Keys(const std::vector<std::string>& keys) const
{
    std::vector<std::string> argv{"xdotool", "key", "--delay", "50"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Tool(argv);
}

void VirtualDisplay::Type(const std::string& text) const
{
    Tool({"xdotool", "type", "--delay", "30", text});
}

void VirtualDisplay::PressReturnIn(const std::string& window) const
{
    Focus(window);
    Keys({"Return"});
}

bool VirtualDisplay::SetClipboard(const std::string& text)
{
    const fs::path file = m_directory / "clipboard";
    std::ofstream(file, std::ios::binary) << text;
    if (m_clipboardOwner)
        m_clipboardOwner->Stop(5s);
    // -quiet keeps it in the foreground, where it serves the selection until stopped.
    m_clipboardOwner.emplace(std::vector<std::string>{"xclip", "-selection", "clipboard", "-quiet", file.string()},
                             Environment({{"DISPLAY", m_name}}), m_directory / "xclip.log",
                             m_directory / "xclip.log");
    return WaitUntil([&] { return Tool({"xclip", "-selection", "clipboard", "-o"}) == text; },
                     m_settings.windowPatience, m_settings.windowStep);
}

Image VirtualDisplay::Screenshot(const std::string& window) const
{
    const fs::path file = m_directory / "screenshot.ppm";
    fs::remove(file);
    Tool({"import", "-silent", "-window", window, "-depth", "8", "ppm:" + file.string()});
    return ReadPpm(file);
}

std::optional<int> VirtualDisplay::ButtonIconPixels(const std::string& box) const
{
    Image shot;
    if (!WaitUntil([&] { return (shot = Screenshot(box)).width > 0; }, m_settings.windowPatience,
                   m_settings.windowStep))
        return std::nullopt;
    return shot.ColouredInsideOutline(24, 2);
}

std::string VirtualDisplay::Property(const std::string& window, const std::string& name) const
{
    return Tool({"xprop", "-id", window, name});
}

}  // namespace e2e
