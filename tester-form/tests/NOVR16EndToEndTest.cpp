// The built NOVR16 on a virtual X display of its own, driven with xdotool, its port
// traffic read back from the driver library's trace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <algorithm>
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

constexpr const char* FORM_TITLE = "Isolated Input/Digital Output Test/Sample";
constexpr const char* PROGRAM_TITLE = "NOVR16";
// Centres of the two buttons in the form's client area, in pixels.
constexpr int PERFORM_X = 16 + 97 / 2, PERFORM_Y = 224 + 25 / 2;
constexpr int EXIT_X = 288 + 105 / 2, EXIT_Y = 224 + 25 / 2;
constexpr auto PATIENCE = 20s;  // for start-up under a sanitizer on a busy machine

std::int64_t NowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The environment of this process with the named variables replaced or, given no
// value, removed.
std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// A child process; killed, if it still runs, when this goes.
class Child {
public:
    // Runs argv[0] (looked up on PATH) with env; its stdout and stderr go to the files
    // named, or to /dev/null.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out = {},
          const std::string& err = {}, int keepFd = -1)
    {
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            const auto redirect = [](const std::string& path, int fd) {
                const int file = open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(file, fd);
                close(file);
            };
            redirect(out, 1);
            redirect(err, 2);
            if (keepFd >= 0)
                fcntl(keepFd, F_SETFD, 0);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status once it has ended within patience, -1 if it was killed by a
    // signal, nothing if it still runs.
    std::optional<int> Wait(std::chrono::milliseconds patience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!status) {
            int raw = 0;
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid)
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            else if (std::chrono::steady_clock::now() > deadline)
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status;
    }
    void Terminate() { kill(pid, SIGTERM); }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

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
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct TraceLine {
    std::int64_t micros;
    char kind;
    std::string port;
    std::string value;
};

std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> lines;
    std::istringstream text(ReadFile(path));
    TraceLine line;
    while (text >> line.micros >> line.kind >> line.port >> line.value)
        lines.push_back(line);
    return lines;
}

// An X server of the test's own on a display it picks, with no window manager.
class VirtualDisplay {
public:
    VirtualDisplay() : directory(fs::temp_directory_path() / ("novr16-e2e-" + std::to_string(getpid())))
    {
        fs::create_directories(directory);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                "1024x768x24", "-nolisten", "tcp"},
                       Environment({}), std::string{}, (directory / "xvfb.log").string(), fds[1]);
        close(fds[1]);
        // Xvfb writes the display's number once it accepts connections.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            name = ":" + number;
    }
    ~VirtualDisplay()
    {
        server.reset();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    const std::string& Name() const { return name; }
    const fs::path& Directory() const { return directory; }

    // Runs an X client tool to its end under a time limit; its standard output.
    std::string Tool(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), {"timeout", "10"});
        const fs::path out = directory / "tool.out";
        Child tool(argv, Environment({{"DISPLAY", name}}), out.string());
        tool.Wait(15s);
        return ReadFile(out);
    }

    // The mapped windows titled exactly title.
    std::vector<std::string> Windows(const std::string& title) const
    {
        std::istringstream ids(Tool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}));
        std::vector<std::string> found;
        for (std::string id; ids >> id;)
            found.push_back(id);
        return found;
    }
    std::string WaitForWindow(const std::string& title) const
    {
        std::string id;
        WaitUntil([&] {
            const auto found = Windows(title);
            if (!found.empty())
                id = found.front();
            return !id.empty();
        });
        return id;
    }
    void Click(const std::string& window, int x, int y) const
    {
        Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
    // Gives window the keyboard and presses Return in it: what closes a message box.
    void PressReturnIn(const std::string& window) const
    {
        Tool({"xdotool", "windowfocus", "--sync", window});
        Tool({"xdotool", "key", "Return"});
    }

private:
    fs::path directory;
    std::optional<Child> server;
    std::string name;
};

class NOVR16EndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start: " << ReadFile(display.Directory() / "xvfb.log");
    }

    // Starts program (the built NOVR16 unless told) on the display with the sim card
    // and a trace; libraryPath, if given, becomes LD_LIBRARY_PATH, which is otherwise unset.
    void Launch(const std::string& ports, std::optional<std::string> libraryPath = std::nullopt,
                const std::string& program = NOVR16_PROGRAM)
    {
        novr16.emplace(std::vector<std::string>{program},
                       Environment({{"DISPLAY", display.Name()},
                                    {"QUELD32_PORTS", ports},
                                    {"QUELD32_TRACE", Trace().string()},
                                    {"LD_LIBRARY_PATH", libraryPath},
                                    {"QT_QPA_PLATFORM", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt}}),
                       std::string{}, Stderr().string());
    }

    fs::path Trace() const { return display.Directory() / "trace"; }
    fs::path Stderr() const { return display.Directory() / "stderr"; }
    std::vector<TraceLine> Lines() const { return ReadTrace(Trace()); }

    VirtualDisplay display;
    std::optional<Child> novr16;
};

TEST_F(NOVR16EndToEndTest, WalksOnTheSimulatedCardOneStepASecond)
{
    Launch("sim");
    const std::string form = display.WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty()) << ReadFile(Stderr());

    // The probe has read port 0x61, and nothing else has gone to the card.
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 'R');
    EXPECT_EQ(lines[0].port, "0x61");
    EXPECT_THAT(display.Tool({"xprop", "-id", form, "_NET_WM_STATE"}), HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));

    const std::int64_t beforeClick = NowMicroseconds();
    display.Click(form, PERFORM_X, PERFORM_Y);
    const std::int64_t afterClick = NowMicroseconds();
    ASSERT_TRUE(WaitUntil([&] { return Lines().size() >= 9; }, 10s)) << "four steps in time";

    lines = Lines();
    const struct {
        const char* written;
        const char* read;
    } steps[] = {{"0x01", "0x01"}, {"0x02", "0x02"}, {"0x04", "0x04"}, {"0x08", "0x08"}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const TraceLine& write = lines[1 + 2 * i];
        const TraceLine& read = lines[2 + 2 * i];
        EXPECT_EQ(write.kind, 'W');
        EXPECT_EQ(write.port, "0x300");
        EXPECT_EQ(write.value, steps[i].written);
        EXPECT_EQ(read.kind, 'R');
        EXPECT_EQ(read.port, "0x301");
        EXPECT_EQ(read.value, steps[i].read);  // the loopback wiring brings the relay back
        // The relay is given its settle time; a 1 ms counter makes 10 ms at least 9.
        EXPECT_GE(read.micros - write.micros, 9000);
    }
    // The first step comes one period after the press, not at it.
    EXPECT_GE(lines[1].micros, beforeClick + 950000);
    EXPECT_LE(lines[1].micros, afterClick + 1300000);
    // The period holds without drift: three periods later, within a few tens of ms.
    EXPECT_NEAR(static_cast<double>(lines[7].micros - lines[1].micros), 3000000.0, 60000.0);

    display.Click(form, EXIT_X, EXIT_Y);
    EXPECT_EQ(novr16->Wait(PATIENCE), 0) << ReadFile(Stderr());
}

TEST_F(NOVR16EndToEndTest, WarnsOfAnAbsentDriverBeforeTheFormShows)
{
    Launch("sim:absent");
    const std::string warning = display.WaitForWindow("Warning");
    ASSERT_FALSE(warning.empty()) << ReadFile(Stderr());
    EXPECT_TRUE(display.Windows(FORM_TITLE).empty());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].port, "0x61");
    EXPECT_EQ(lines[0].value, "0xaa55");

    display.PressReturnIn(warning);
    const std::string form = display.WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty());
    display.Click(form, EXIT_X, EXIT_Y);
    EXPECT_EQ(novr16->Wait(PATIENCE), 0);
}

TEST_F(NOVR16EndToEndTest, AMissingLibraryEndsTheProgramDuringLoad)
{
    // A copy of the program with no lib directory beside it, and no library path.
    const fs::path bin = display.Directory() / "bin";
    fs::create_directories(bin);
    fs::copy_file(NOVR16_PROGRAM, bin / "NOVR16");
    Launch("sim", std::nullopt, (bin / "NOVR16").string());

    const std::string box = display.WaitForWindow(PROGRAM_TITLE);
    ASSERT_FALSE(box.empty()) << ReadFile(Stderr());
    EXPECT_TRUE(display.Windows(FORM_TITLE).empty());
    display.PressReturnIn(box);
    EXPECT_EQ(novr16->Wait(PATIENCE), 1);
    EXPECT_THAT(ReadFile(Stderr()), HasSubstr("NOVR16: run-time error: Library not found: libQUELD32.so"));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(NOVR16EndToEndTest, ALibraryWithoutTheWriteEntryEndsTheProgramAtTheFirstStep)
{
    Launch("sim", NOVR16_NOWRITE_DIR);
    const std::string form = display.WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty()) << ReadFile(Stderr());
    ASSERT_EQ(Lines().size(), 1u);  // the read entry exists: the probe went through

    const std::int64_t beforeClick = NowMicroseconds();
    display.Click(form, PERFORM_X, PERFORM_Y);
    const std::string box = display.WaitForWindow(PROGRAM_TITLE);
    ASSERT_FALSE(box.empty());
    // The press binds nothing; the first step, a period later, binds the write.
    EXPECT_GE(NowMicroseconds(), beforeClick + 950000);
    display.PressReturnIn(box);
    EXPECT_EQ(novr16->Wait(PATIENCE), 1);
    EXPECT_THAT(ReadFile(Stderr()),
                HasSubstr("NOVR16: run-time error: Entry point not found: libQUELD32.so has no entry WritePortByte."));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].port, "0x61");
}

TEST(NOVR16WithoutDisplay, SaysSoInOneLineAndHowToRunIt)
{
    const fs::path err = fs::temp_directory_path() / ("novr16-nodisplay-" + std::to_string(getpid()));
    Child novr16({NOVR16_PROGRAM},
                 Environment({{"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"QT_QPA_PLATFORM", std::nullopt},
                              {"QUELD32_PORTS", "sim"}}),
                 std::string{}, err.string());
    EXPECT_EQ(novr16.Wait(PATIENCE), 2);
    const std::string text = ReadFile(err);
    fs::remove(err);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_THAT(text, HasSubstr("NOVR16: no display found"));
    EXPECT_THAT(text, HasSubstr("xvfb-run -a " NOVR16_PROGRAM));
}

}  // namespace
