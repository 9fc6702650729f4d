// The built novr16-bench as an operator meets it: on an X display of the test's own,
// a serial typed with Enter as a barcode scanner types it, the simulated card behind
// it, the driver library's trace and the history file read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EndToEnd.h"
#include "History.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <sstream>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Child;
using e2e::Environment;
using e2e::NowMicroseconds;
using e2e::ReadFile;
using testing::HasSubstr;

constexpr const char* TITLE = "KL-NOVR-16 Bench";
constexpr auto PATIENCE = 20s;  // start-up under a sanitizer on a busy machine
constexpr auto STEP = 5ms;      // how often a wait looks again: the precision of the figure below

const e2e::DisplaySettings DISPLAY_SETTINGS{
    .screen = "1280x900x24",
    .toolSeconds = 10,
    .toolPatience = 15s,
    .toolErrorsInOutput = false,
    .windowPatience = PATIENCE,
    .windowStep = 20ms,
};

// The station's own folders under directory: nothing of the user's is read or written.
std::map<std::string, std::optional<std::string>> StationEnvironment(const fs::path& directory)
{
    return {{"XDG_DATA_HOME", (directory / "data").string()},
            {"XDG_STATE_HOME", (directory / "state").string()},
            {"XDG_CONFIG_HOME", (directory / "config").string()},
            {"QUELD32_TRACE", (directory / "trace").string()},
            {"QUELD32_PORTS", "sim"}};
}

class BenchEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start: " << ReadFile(display.Log());
    }

    void Launch(const std::string& ports, const std::string& database = {})
    {
        auto environment = StationEnvironment(display.Directory());
        environment["QUELD32_PORTS"] = ports;
        environment["DISPLAY"] = display.Name();
        environment["QT_QPA_PLATFORM"] = std::nullopt;
        environment["WAYLAND_DISPLAY"] = std::nullopt;
        bench.emplace(std::vector<std::string>{NOVR16_BENCH_PROGRAM, "--database",
                                               database.empty() ? Database().string() : database},
                      Environment(environment), Stdout(), Stderr());
    }

    // Types serial with Enter into the window once it is mapped, as a barcode scanner
    // types it: the serial field has the focus from the start, so no click. Whether
    // the window came.
    bool Scan(const std::string& serial)
    {
        const std::string window = display.WaitForWindow(TITLE);
        if (window.empty())
            return false;
        display.Tool({"xdotool", "windowfocus", "--sync", window});
        display.Tool({"xdotool", "type", "--delay", "5", serial});
        display.Tool({"xdotool", "key", "Return"});
        return true;
    }

    fs::path Database() const { return display.Directory() / "history.sqlite"; }
    fs::path Trace() const { return display.Directory() / "trace"; }
    fs::path Stdout() const { return display.Directory() / "stdout"; }
    fs::path Stderr() const { return display.Directory() / "stderr"; }

    e2e::ScratchDirectory scratch{"novr16-bench-e2e-" + std::to_string(getpid())};
    e2e::VirtualDisplay display{scratch.Path(), DISPLAY_SETTINGS};
    std::optional<Child> bench;
};

TEST_F(BenchEndToEndTest, AScannedSerialShowsPassWithinASecondOfThePassAndIsStored)
{
    Launch("sim");
    ASSERT_TRUE(Scan("KN-E2E-0001")) << "no window: " << ReadFile(Stderr());

    std::int64_t shownUs = 0;
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            if (ReadFile(Stdout()).find("KN-E2E-0001: PASS, stored") == std::string::npos)
                return false;
            shownUs = NowMicroseconds();
            return true;
        },
        PATIENCE, STEP))
        << ReadFile(Stdout()) << ReadFile(Stderr());

    // The pass ends with its last port call: every relay switched off.
    const std::vector<trace::Call> calls = trace::Read(Trace());
    ASSERT_GE(calls.size(), 64u);
    const trace::Call& last = calls.back();
    EXPECT_EQ(last.kind, 'W');
    EXPECT_EQ(last.value, 0u);
    const double lagMs = double(shownUs - last.microseconds) / 1000.0;
    std::printf("PASS shown %.1f ms after the pass's last port call\n", lagMs);
    EXPECT_LT(lagMs, 1000.0);

    history::Database stored(*history::ParseLocation(QString::fromStdString(Database().string()), nullptr));
    history::RunQuery query;
    query.serial = QStringLiteral("KN-E2E-0001");
    QString error;
    const auto runs = stored.Runs(query, &error);
    ASSERT_TRUE(runs) << error.toStdString();
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(runs->front().outcome, QStringLiteral("pass"));

    display.Tool({"xdotool", "key", "ctrl+q"});
    EXPECT_EQ(bench->Wait(PATIENCE), 0) << ReadFile(Stderr());
}

// A PostgreSQL server's socket in folder that takes every connection and never
// answers: a hung server, as the station meets it.
class SilentServer {
public:
    explicit SilentServer(const fs::path& folder) : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / ".s.PGSQL.5432").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, 16) != 0)
            ADD_FAILURE() << "no socket at " << path << ": " << std::strerror(errno);
        m_accepting = std::thread([this] {
            for (int client; (client = accept(m_fd, nullptr, nullptr)) >= 0;)
                m_clients.push_back(client);
        });
    }
    ~SilentServer()
    {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_accepting.join();
        for (const int client : m_clients)
            close(client);
    }

private:
    int m_fd;
    std::vector<int> m_clients;
    std::thread m_accepting;
};

TEST_F(BenchEndToEndTest, CtrlQWhileAHungHistoryHoldsTheStoreEndsAtOnceWithTheRunSpooled)
{
    const SilentServer server(display.Directory());
    Launch("sim", "postgresql://?host=" + display.Directory().string());
    ASSERT_TRUE(Scan("KN-HUNG")) << "no window: " << ReadFile(Stderr());
    // The card's run has ended once every relay is off after it went through them all.
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            const auto calls = trace::Read(Trace());
            return calls.size() >= 64 && calls.back().kind == 'W' && calls.back().value == 0;
        },
        PATIENCE, STEP))
        << ReadFile(Stderr());
    std::this_thread::sleep_for(300ms);  // the store is in hand, waiting on the silent server
    ASSERT_EQ(ReadFile(Stdout()), "") << "no result yet: the server has not answered";

    display.Tool({"xdotool", "key", "ctrl+q"});
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(bench->Wait(PATIENCE), 0) << ReadFile(Stderr());
    const double endedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    std::printf("ended %.0f ms after Ctrl+Q, the history hung\n", endedMs);
    EXPECT_LT(endedMs, 5000) << "it waited for the server (whose connection gives up only after 10 s)";
    EXPECT_THAT(ReadFile(Stdout()), HasSubstr("KN-HUNG: PASS, NOT STORED, spooled in"));
    const fs::path spool = display.Directory() / "state" / "novr16" / "spool";
    ASSERT_TRUE(fs::exists(spool));
    EXPECT_EQ(std::count_if(fs::directory_iterator(spool), fs::directory_iterator(),
                            [](const fs::directory_entry& entry) { return entry.path().extension() == ".json"; }),
              1)
        << "the run kept, once";
}

// The pid of this process's child running program, or -1.
pid_t ChildRunning(const fs::path& program)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != fs::canonical(program))
            continue;
        // The fourth field of stat is the parent; the second, the name, has no blank here.
        std::istringstream stat(ReadFile(entry.path() / "stat"));
        std::string pid, comm, state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == getpid())
            return static_cast<pid_t>(std::stoi(pid));
    }
    return -1;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& signal, std::ostream* out) { *out << signal.name; }

class StopSignalTest : public BenchEndToEndTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(StopSignalTest, EndsARunWithEveryRelayOffAndExits128PlusTheSignal)
{
    // Relays slow enough that the signal comes during the run: 16 x (40 + 5 + 40 + 5) ms.
    Launch("sim:operate_ms=40");
    ASSERT_TRUE(Scan("KN-SIGNAL")) << "no window: " << ReadFile(Stderr());
    const auto relayOn = [&] {
        const auto calls = trace::Read(Trace());
        return std::any_of(calls.begin(), calls.end(),
                           [](const trace::Call& line) { return line.kind == 'W' && line.value != 0; });
    };
    ASSERT_TRUE(e2e::WaitUntil(relayOn, PATIENCE, STEP)) << ReadFile(Stderr());
    const pid_t pid = ChildRunning(NOVR16_BENCH_PROGRAM);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, GetParam().signal), 0);

    EXPECT_EQ(bench->Wait(PATIENCE), 128 + GetParam().signal) << ReadFile(Stderr());
    const std::vector<trace::Call> calls = trace::Read(Trace());
    ASSERT_GE(calls.size(), 2u);
    for (const trace::Call* write : {&calls[calls.size() - 2], &calls.back()}) {
        EXPECT_EQ(write->kind, 'W');
        EXPECT_EQ(write->value, 0u) << "relays off at " << write->port;
    }
    EXPECT_EQ(ReadFile(Stdout()), "KN-SIGNAL: stopped, nothing stored\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// How the program answers its command line, before any window or port.
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* output;  // in standard output
    const char* error;   // in standard error, which is one line when not empty
};

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

class CommandLineTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, AnswersWithoutADisplayOrThePorts)
{
    const CommandCase& command = GetParam();
    e2e::ScratchDirectory directory("novr16-bench-cli-" + std::to_string(getpid()) + "-" + command.name);
    auto environment = StationEnvironment(directory.Path());
    environment["DISPLAY"] = std::nullopt;
    environment["WAYLAND_DISPLAY"] = std::nullopt;
    environment["QT_QPA_PLATFORM"] = std::nullopt;
    std::vector<std::string> argv{NOVR16_BENCH_PROGRAM};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    Child bench(argv, Environment(environment), directory.Path() / "out", directory.Path() / "err");

    EXPECT_EQ(bench.Wait(PATIENCE), command.status);
    const std::string out = ReadFile(directory.Path() / "out"), err = ReadFile(directory.Path() / "err");
    EXPECT_THAT(out, HasSubstr(command.output));
    if (*command.error) {
        EXPECT_THAT(err, HasSubstr(command.error));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(ReadFile(directory.Path() / "trace"), "") << "no port touched";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLineTest,
    testing::Values(
        CommandCase{"Help", {"--help"}, 0, "Usage: novr16-bench [--database PATH|URI]", ""},
        CommandCase{"Version", {"--version"}, 0, "novr16-bench " NOVR16_BENCH_VERSION "\n", ""},
        CommandCase{"UnknownOption", {"--bogus"}, 2, "", "novr16-bench: unknown argument \"--bogus\"; see novr16-bench --help"},
        CommandCase{"DatabaseWithoutValue", {"--database"}, 2, "", "--database needs a path or a URI"},
        CommandCase{"PasswordInTheUri", {"--database", "postgresql://tester:secret@db.example/history"}, 2, "", "password"},
        CommandCase{"NoDisplay", {}, 2, "",
                    "novr16-bench: no display found (DISPLAY and WAYLAND_DISPLAY are not set); run it on a desktop, "
                    "or without one on a virtual display: xvfb-run -a " NOVR16_BENCH_PROGRAM}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
