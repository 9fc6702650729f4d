#include "EndToEnd.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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

    m_pid = fork();
    if (m_pid == 0) {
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
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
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

std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> lines;
    std::istringstream text(ReadFile(path));
    TraceLine line;
    while (text >> line.microseconds >> line.kind >> line.port >> line.value)
        lines.push_back(line);
    return lines;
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

ScratchDirectory::ScratchDirectory(const std::string& name) : m_path(fs::temp_directory_path() / OneLevel(name))
{
    fs::create_directories(m_path);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

VirtualDisplay::VirtualDisplay(const fs::path& directory, DisplaySettings settings)
    : m_directory(directory), m_settings(std::move(settings))
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                              m_settings.screen, "-nolisten", "tcp"},
                     Environment({}), Log(), Log(), fds[1]);
    close(fds[1]);
    // Xvfb writes the display's number once it accepts connections; if it dies first,
    // the pipe just closes.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay() = default;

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
    std::vector<std::string> found;
    for (std::string id; ids >> id;)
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

void VirtualDisplay::Click(const std::string& window, int x, int y) const
{
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void VirtualDisplay::PressReturnIn(const std::string& window) const
{
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "key", "Return"});
}

}  // namespace e2e
