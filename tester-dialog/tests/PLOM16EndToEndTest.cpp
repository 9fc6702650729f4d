// The built PLOM16 on an X display of each test's own (Xvfb, no window manager), driven
// with xdotool; what it sent to the simulated card read back from the library's trace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EndToEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::NowMicroseconds;
using e2e::ReadFile;
using e2e::ReadTrace;
using e2e::TraceLine;
using testing::HasSubstr;

constexpr const char* DIALOG_TITLE = "KL-NOVR16 Sample 0";
// The centre of "Perform I/O" in the client area: (11, 288) 103 x 26 px.
constexpr int PERFORM_X = 11 + 103 / 2;
constexpr int PERFORM_Y = 288 + 26 / 2;
constexpr auto PATIENCE = 30s;  // start-up under the sanitizers on a busy machine
constexpr auto STEP = 10ms;     // how often a wait looks again

// Tools get their own time limit, and what they say on stderr explains a failed one.
const e2e::DisplaySettings DISPLAY_SETTINGS{
    .screen = "800x600x24",
    .toolSeconds = 20,
    .toolPatience = PATIENCE,
    .toolErrorsInOutput = true,
    .windowPatience = PATIENCE,
    .windowStep = STEP,
};

// A scratch directory, and an X server on a display number it picked itself.
class Plom16EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_scratch.emplace("plom16-e2e-" + std::to_string(getpid()) + "-" + info->name());
    }
    void TearDown() override
    {
        m_display.reset();
        m_scratch.reset();
    }

    void StartDisplay()
    {
        m_display.emplace(m_scratch->Path(), DISPLAY_SETTINGS);
        ASSERT_FALSE(m_display->Name().empty()) << ReadFile(m_display->Log());
    }

    // PLOM16 on the test's display and the simulated card, with its trace.
    e2e::Child& StartPlom16(std::map<std::string, std::optional<std::string>> changes = {})
    {
        changes.try_emplace("DISPLAY", m_display ? m_display->Name() : std::string{});
        changes.try_emplace("QUELD32_PORTS", "sim");
        changes.try_emplace("QUELD32_TRACE", TracePath().string());
        changes.try_emplace("QT_QPA_PLATFORM", std::nullopt);
        changes.try_emplace("WAYLAND_DISPLAY", std::nullopt);
        // Its stdout and stderr into one file, in the order it wrote them.
        m_program.emplace(std::vector<std::string>{PLOM16_PROGRAM}, e2e::Environment(changes), OutputPath(),
                          OutputPath());
        return *m_program;
    }

    // Runs an X tool on the test's display to its end; its output. A tool that is to
    // succeed and fails fails the test.
    std::string Tool(const std::vector<std::string>& argv, bool mustSucceed = true)
    {
        const e2e::VirtualDisplay::ToolRun run = m_display.value().Run(argv);
        if (mustSucceed) {
            EXPECT_EQ(run.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << run.output;
        }
        return run.output;
    }

    // Waits for a visible window of that exact title, by xdotool's own wait under the
    // tools' time limit; its id.
    std::string WaitForWindow(const std::string& title)
    {
        std::string found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found.substr(0, found.find('\n'));
    }

    fs::path TracePath() const { return m_scratch->Path() / "ports.trace"; }
    fs::path OutputPath() const { return m_scratch->Path() / "plom16.out"; }

    std::optional<e2e::ScratchDirectory> m_scratch;
    std::optional<e2e::VirtualDisplay> m_display;
    std::optional<e2e::Child> m_program;
};

TEST_F(Plom16EndToEnd, PerformIoWalksASecondAfterTheClickAndSettlesBeforeReading)
{
    StartDisplay();
    e2e::Child& plom16 = StartPlom16();
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty()) << ReadFile(OutputPath());
    Tool({"xdotool", "windowfocus", "--sync", window});

    const std::int64_t beforeClick = NowMicroseconds();
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(PERFORM_X), std::to_string(PERFORM_Y), "click",
          "1"});
    const std::int64_t afterClick = NowMicroseconds();

    ASSERT_TRUE(e2e::WaitUntil([&] { return ReadTrace(TracePath()).size() >= 3; }, PATIENCE, STEP))
        << ReadFile(TracePath());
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
    EXPECT_EQ(plom16.Wait(PATIENCE), 0) << ReadFile(OutputPath());
}

TEST_F(Plom16EndToEnd, EnterRightAfterStartEndsTheProgram)
{
    StartDisplay();
    e2e::Child& plom16 = StartPlom16();
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty()) << ReadFile(OutputPath());
    Tool({"xdotool", "windowfocus", "--sync", window});
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(plom16.Wait(PATIENCE), 0) << ReadFile(OutputPath());
    // Only the probe reached the card.
    ASSERT_EQ(ReadTrace(TracePath()).size(), 1u);
}

TEST_F(Plom16EndToEnd, MissingKernelDriverIsReportedBeforeTheDialogShows)
{
    StartDisplay();
    e2e::Child& plom16 = StartPlom16({{"QUELD32_PORTS", "sim:absent"}});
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
    EXPECT_EQ(plom16.Wait(PATIENCE), 0) << ReadFile(OutputPath());
}

TEST_F(Plom16EndToEnd, LibraryWithoutTheWriteEntryKeepsItFromStarting)
{
    // No display at all: the loader stops the program before any of its code runs.
    e2e::Child& plom16 = StartPlom16({{"LD_LIBRARY_PATH", QUELD32_NOWRITE_DIR}, {"DISPLAY", std::nullopt}});
    EXPECT_EQ(plom16.Wait(PATIENCE), 127);
    const std::string said = ReadFile(OutputPath());
    EXPECT_THAT(said, HasSubstr("undefined symbol: WritePortByte"));
    EXPECT_THAT(said, testing::Not(HasSubstr("display")));
    EXPECT_FALSE(fs::exists(TracePath()));
}

struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;
    const char* reason;
    friend void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }
};

class Plom16NoDisplay : public Plom16EndToEnd, public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(Plom16NoDisplay, SaysInOneLineHowToRunIt)
{
    e2e::Child& plom16 = StartPlom16({{"DISPLAY", GetParam().display}});
    EXPECT_EQ(plom16.Wait(PATIENCE), 2);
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
