// The built PLOM16 on an X display of each test's own (Xvfb, no window manager), driven
// with xdotool; what it sent to the simulated card read back from the library's trace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr const char* DIALOG_TITLE = "KL-NOVR16 Sample 0";
// The centre of "Perform I/O" in the client area: (11, 288) 103 x 26 px.
constexpr int PERFORM_X = 11 + 103 / 2;
constexpr int PERFORM_Y = 288 + 26 / 2;
constexpr auto PATIENCE = 30s;  // start-up under the sanitizers on a busy machine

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

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = PATIENCE)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// This process's environment with some variables set and, where the value is empty
// optional, removed.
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

// A child process, killed when this goes if it still runs.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output,
            int inheritFd = -1)
    {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            if (inheritFd >= 0)
                fcntl(inheritFd, F_SETFD, 0);
            execvpe(args[0], args.data(), envp.data());
            _exit(126);
        }
    }
    ~Process()
    {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit status, or -1 for a signal, once it has ended within patience.
    std::optional<int> Wait(std::chrono::milliseconds patience = PATIENCE)
    {
        WaitUntil(
            [this] {
                int raw = 0;
                if (waitpid(m_pid, &raw, WNOHANG) == m_pid)
                    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                return m_status.has_value();
            },
            patience);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct TraceLine {
    std::int64_t microseconds = 0;
    char kind = '?';
    std::string port;
    std::string value;
};

std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> lines;
    std::istringstream text(ReadFile(path));
    TraceLine line;
    while (text >> line.microseconds >> line.kind >> line.port >> line.value)
        lines.push_back(line);
    return lines;
}

// A scratch directory, and an X server on a display number it picked itself.
class Plom16EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_directory = fs::temp_directory_path() / ("plom16-e2e-" + std::to_string(getpid()) + "-" + info->name());
        fs::create_directories(m_directory);
    }
    void TearDown() override
    {
        m_xserver.reset();
        std::error_code ignored;
        fs::remove_all(m_directory, ignored);
    }

    void StartDisplay()
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_xserver.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                   "800x600x24", "-nolisten", "tcp"},
                          Environment({}), m_directory / "xvfb.log", fds[1]);
        close(fds[1]);
        // The number comes once the server accepts connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << ReadFile(m_directory / "xvfb.log");
        m_display = ":" + number;
    }

    // PLOM16 on the test's display and the simulated card, with its trace.
    Process& StartPlom16(std::map<std::string, std::optional<std::string>> changes = {})
    {
        changes.try_emplace("DISPLAY", m_display);
        changes.try_emplace("QUELD32_PORTS", "sim");
        changes.try_emplace("QUELD32_TRACE", TracePath().string());
        changes.try_emplace("QT_QPA_PLATFORM", std::nullopt);
        changes.try_emplace("WAYLAND_DISPLAY", std::nullopt);
        m_program.emplace(std::vector<std::string>{PLOM16_PROGRAM}, Environment(changes), OutputPath());
        return *m_program;
    }

    // Runs an X tool on the test's display to its end; its output. A tool that is to
    // succeed and fails fails the test.
    std::string Tool(const std::vector<std::string>& argv, bool mustSucceed = true)
    {
        std::vector<std::string> limited{"timeout", "20"};
        limited.insert(limited.end(), argv.begin(), argv.end());
        const fs::path output = m_directory / "tool.out";
        Process tool(limited, Environment({{"DISPLAY", m_display}}), output);
        const std::optional<int> status = tool.Wait();
        if (mustSucceed) {
            EXPECT_EQ(status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << ReadFile(output);
        }
        return ReadFile(output);
    }

    // Waits for a visible window of that exact title; its id.
    std::string WaitForWindow(const std::string& title)
    {
        std::string found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found.substr(0, found.find('\n'));
    }

    fs::path TracePath() const { return m_directory / "ports.trace"; }
    fs::path OutputPath() const { return m_directory / "plom16.out"; }

    fs::path m_directory;
    std::string m_display;
    std::optional<Process> m_xserver;
    std::optional<Process> m_program;
};

TEST_F(Plom16EndToEnd, PerformIoWalksASecondAfterTheClickAndSettlesBeforeReading)
{
    StartDisplay();
    Process& plom16 = StartPlom16();
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty()) << ReadFile(OutputPath());
    Tool({"xdotool", "windowfocus", "--sync", window});

    const std::int64_t beforeClick = NowMicroseconds();
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(PERFORM_X), std::to_string(PERFORM_Y), "click",
          "1"});
    const std::int64_t afterClick = NowMicroseconds();

    ASSERT_TRUE(WaitUntil([&] { return ReadTrace(TracePath()).size() >= 3; })) << ReadFile(TracePath());
    const std::vector<TraceLine> lines = ReadTrace(TracePath());
    // The start-up probe, then the first step: relay 0 on, and its input after the settle.
    EXPECT_EQ(lines[0].kind, 'R');
    EXPECT_EQ(lines[0].port, "0x61");
    EXPECT_LT(lines[0].microseconds, beforeClick);
    EXPECT_EQ(lines[1].kind, 'W');
    EXPECT_EQ(lines[1].port, "0x300");
    EXPECT_EQ(lines[1].value, "0x01");
    EXPECT_EQ(lines[2].kind, 'R');
    EXPECT_EQ(lines[2].port, "0x301");
    EXPECT_EQ(lines[2].value, "0x01");  // loopback wiring: the input follows its relay
    EXPECT_GE(lines[1].microseconds - beforeClick, 990'000);
    EXPECT_LE(lines[1].microseconds - afterClick, 1'400'000);
    EXPECT_GE(lines[2].microseconds - lines[1].microseconds, 9'000);

    Tool({"xdotool", "key", "Escape"});
    EXPECT_EQ(plom16.Wait(), 0) << ReadFile(OutputPath());
}

TEST_F(Plom16EndToEnd, EnterRightAfterStartEndsTheProgram)
{
    StartDisplay();
    Process& plom16 = StartPlom16();
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty()) << ReadFile(OutputPath());
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(plom16.Wait(), 0) << ReadFile(OutputPath());
    // Only the probe reached the card.
    ASSERT_EQ(ReadTrace(TracePath()).size(), 1u);
}

TEST_F(Plom16EndToEnd, MissingKernelDriverIsReportedBeforeTheDialogShows)
{
    StartDisplay();
    Process& plom16 = StartPlom16({{"QUELD32_PORTS", "sim:absent"}});
    const std::string warning = WaitForWindow("Warning");
    ASSERT_FALSE(warning.empty()) << ReadFile(OutputPath());
    EXPECT_THAT(Tool({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + DIALOG_TITLE + "$"}, false),
                testing::IsEmpty());
    Tool({"xdotool", "windowfocus", "--sync", warning});
    Tool({"xdotool", "key", "Return"});
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty());
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "key", "Escape"});
    EXPECT_EQ(plom16.Wait(), 0) << ReadFile(OutputPath());
}

TEST_F(Plom16EndToEnd, LibraryWithoutTheWriteEntryKeepsItFromStarting)
{
    // No display at all: the loader stops the program before any of its code runs.
    Process& plom16 = StartPlom16({{"LD_LIBRARY_PATH", QUELD32_NOWRITE_DIR}, {"DISPLAY", std::nullopt}});
    EXPECT_EQ(plom16.Wait(), 127);
    const std::string said = ReadFile(OutputPath());
    EXPECT_THAT(said, HasSubstr("undefined symbol: WritePortByte"));
    EXPECT_THAT(said, testing::Not(HasSubstr("display")));
    EXPECT_FALSE(fs::exists(TracePath()));
}

struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;
    const char* reason;
};

class Plom16NoDisplay : public Plom16EndToEnd, public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(Plom16NoDisplay, SaysInOneLineHowToRunIt)
{
    Process& plom16 = StartPlom16({{"DISPLAY", GetParam().display}});
    EXPECT_EQ(plom16.Wait(), 1);
    const std::string said = ReadFile(OutputPath());
    EXPECT_THAT(said, testing::StartsWith(std::string("PLOM16: ") + GetParam().reason +
                                          "; run it on an X display, e.g. xvfb-run -a "));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(fs::exists(TracePath()));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, Plom16NoDisplay,
    testing::Values(NoDisplayCase{"Unset", std::nullopt, "no display found (DISPLAY is not set)"},
                    NoDisplayCase{"Unreachable", ":4711", "no display found (cannot open display \":4711\")"}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

}  // namespace
