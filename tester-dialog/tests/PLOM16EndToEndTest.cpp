// The built PLOM16 on an X display of each test's own (Xvfb, bare or with a window
// manager as on a desktop), driven with xdotool; what it sent to the simulated card
// read back from the library's trace.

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
using testing::HasSubstr;

constexpr const char* DIALOG_TITLE = "KL-NOVR16 Sample 0";
constexpr const char* BOX_TITLE = "PLOM16";
// Where controls are in the client area, in pixels: "Perform I/O" at (11, 288)
// 103 x 26, the address field at (273, 93) 60 x 22, the description at (11, 195) 459 x 85.
constexpr int PERFORM_X = 11 + 103 / 2;
constexpr int PERFORM_Y = 288 + 26 / 2;
constexpr int ADDRESS_X = 273 + 60 / 2, ADDRESS_Y = 93 + 22 / 2;
constexpr int DESCRIPTION_X = 11, DESCRIPTION_Y = 195, DESCRIPTION_WIDTH = 459, DESCRIPTION_HEIGHT = 85;
constexpr auto PATIENCE = 30s;  // start-up under the sanitizers on a busy machine
constexpr auto STEP = 50ms;     // how often a wait looks again
// A walk's first step comes a second after the press; this leaves room for load.
constexpr auto FIRST_STEP_PATIENCE = 5s;

using trace::IsWrite;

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
        m_program.reset();
        m_display.reset();
        m_scratch.reset();
    }

    // A bare server, or one with a window manager as on a desktop.
    void StartDisplay(bool windowManager = false)
    {
        m_display.emplace(m_scratch->Path(), e2e::TesterSettings("800x600x24", windowManager));
        ASSERT_FALSE(m_display->Name().empty()) << m_display->Failure();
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
        m_program.emplace(std::vector<std::string>{TESTER_PROGRAM}, e2e::Environment(changes), OutputPath(),
                          OutputPath());
        return *m_program;
    }

    // PLOM16 on a desktop's display (or a bare one) and the sim card, its dialog once
    // it is mapped; empty (and the test failed) if it never came.
    std::string StartDialog(bool windowManager = true)
    {
        StartDisplay(windowManager);
        if (!m_display || m_display->Name().empty())
            return {};
        StartPlom16();
        return WaitForWindow(DIALOG_TITLE);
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

    // A visible window of that exact title once one is mapped; its id, or empty (and
    // the test failed) if none came.
    std::string WaitForWindow(const std::string& title)
    {
        const std::string found = m_display.value().WaitForWindow(title);
        EXPECT_FALSE(found.empty()) << "no window \"" << title << "\": " << ReadFile(OutputPath()) << "\n"
                                    << m_display->Describe();
        return found;
    }

    // Types text over the address field's content, after a click into it.
    void TypeAddress(const std::string& window, const std::string& text)
    {
        m_display->Click(window, ADDRESS_X, ADDRESS_Y);
        m_display->Keys({"ctrl+a"});
        m_display->Type(text);
    }

    std::vector<trace::Call> Trace() const { return trace::Read(TracePath()); }
    fs::path TracePath() const { return m_scratch->Path() / "ports.trace"; }
    fs::path OutputPath() const { return m_scratch->Path() / "plom16.out"; }

    std::optional<e2e::ScratchDirectory> m_scratch;
    std::optional<e2e::VirtualDisplay> m_display;
    std::optional<e2e::Child> m_program;
};

// The cases that hold on a bare server and under a window manager alike.
class Plom16Desktops : public Plom16EndToEnd, public testing::WithParamInterface<bool> {
protected:
    bool WindowManager() const { return GetParam(); }
    // Without a window manager nothing gives a window the keyboard; the test does.
    void FocusOnBareX(const std::string& window)
    {
        if (!WindowManager())
            m_display->Focus(window);
    }
};

TEST_P(Plom16Desktops, PerformIoWalksASecondAfterTheClickAndSettlesBeforeReading)
{
    const std::string window = StartDialog(WindowManager());
    ASSERT_FALSE(window.empty());
    FocusOnBareX(window);

    const std::int64_t beforeClick = NowMicroseconds();
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(PERFORM_X), std::to_string(PERFORM_Y), "click",
          "1"});
    const std::int64_t afterClick = NowMicroseconds();

    ASSERT_TRUE(e2e::WaitUntil([&] { return Trace().size() >= 3; }, PATIENCE, STEP)) << ReadFile(TracePath());
    const std::vector<trace::Call> lines = Trace();
    // The start-up probe, then the first step: relay 0 on, and its input after the settle.
    EXPECT_EQ(lines[0].kind, 'R');
    EXPECT_EQ(lines[0].port, 0x61);
    EXPECT_LT(lines[0].microseconds, beforeClick);
    EXPECT_EQ(lines[1].kind, 'W');
    EXPECT_EQ(lines[1].port, 0x300);
    EXPECT_EQ(lines[1].value, 0x01u);
    EXPECT_EQ(lines[2].kind, 'R');
    EXPECT_EQ(lines[2].port, 0x301);
    EXPECT_EQ(lines[2].value, 0x01u);  // loopback wiring: the input follows its relay
    EXPECT_GE(lines[1].microseconds - beforeClick, 990'000);
    EXPECT_LE(lines[1].microseconds - afterClick, 1'400'000);
    EXPECT_GE(lines[2].microseconds - lines[1].microseconds, 9'000);

    m_display->Keys({"Escape"});
    EXPECT_EQ(m_program->Wait(PATIENCE), 0) << ReadFile(OutputPath());
}

// Under a window manager the dialog is the active window from the start, with the
// focus on "Exit Program", so Enter alone ends the program.
TEST_P(Plom16Desktops, EnterRightAfterStartEndsTheProgram)
{
    const std::string window = StartDialog(WindowManager());
    ASSERT_FALSE(window.empty());
    FocusOnBareX(window);
    if (WindowManager())  // it hands a new window the keyboard a moment after mapping it
        e2e::WaitUntil([&] { return m_display->ActiveWindow() == window; }, 10s, STEP);
    m_display->Keys({"Return"});
    EXPECT_EQ(m_program->Wait(PATIENCE), 0) << ReadFile(OutputPath());
    // Only the probe reached the card.
    ASSERT_EQ(Trace().size(), 1u);
}

TEST_P(Plom16Desktops, MissingKernelDriverIsReportedBeforeTheDialogShows)
{
    StartDisplay(WindowManager());
    e2e::Child& plom16 = StartPlom16({{"QUELD32_PORTS", "sim:absent"}});
    const std::string warning = WaitForWindow("Warning");
    ASSERT_FALSE(warning.empty());
    EXPECT_TRUE(m_display->Windows(DIALOG_TITLE).empty());
    m_display->PressReturnIn(warning);
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty());
    m_display->Focus(window);
    m_display->Keys({"Escape"});
    EXPECT_EQ(plom16.Wait(PATIENCE), 0) << ReadFile(OutputPath());
}

INSTANTIATE_TEST_SUITE_P(Desktops, Plom16Desktops, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "BareX"; });

// Closing a message box gives the focus back to the control that had it: here "Perform
// I/O", so Space presses it again and, the address still bad, brings the box back.
TEST_F(Plom16EndToEnd, TheFocusComesBackToTheButtonAfterAMessageBox)
{
    const std::string window = StartDialog();
    ASSERT_FALSE(window.empty());
    TypeAddress(window, "zz");
    m_display->Click(window, PERFORM_X, PERFORM_Y);
    const std::string box = WaitForWindow(BOX_TITLE);
    ASSERT_FALSE(box.empty()) << "an address without a digit gives a box";
    m_display->PressReturnIn(box);
    ASSERT_TRUE(m_display->WaitUntilGone(BOX_TITLE));

    m_display->Keys({"space"});
    EXPECT_TRUE(m_display->Appears(BOX_TITLE, 10s)) << "the focus did not come back to Perform I/O after the box closed";
}

// Text copied with its line break: the field takes it up to the break.
TEST_F(Plom16EndToEnd, APastedAddressIsTakenUpToItsLineBreak)
{
    const std::string window = StartDialog();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(m_display->SetClipboard("310\n"));
    m_display->Click(window, ADDRESS_X, ADDRESS_Y);
    m_display->Keys({"ctrl+a", "ctrl+v"});
    m_display->Click(window, PERFORM_X, PERFORM_Y);

    const std::optional<trace::Call> write = e2e::WaitForCall(TracePath(), IsWrite, FIRST_STEP_PATIENCE);
    ASSERT_TRUE(write) << "the pasted address started no walk";
    EXPECT_EQ(write->port, 0x310);
}

// The address field has no ES_AUTOHSCROLL: once its text fills its width it takes no
// more. Sixty zeros fill it; the "310" after them is refused, so the walk is at 0.
TEST_F(Plom16EndToEnd, TheAddressFieldRefusesTypingBeyondItsWidth)
{
    const std::string window = StartDialog();
    ASSERT_FALSE(window.empty());
    TypeAddress(window, std::string(60, '0') + "310");
    m_display->Click(window, PERFORM_X, PERFORM_Y);

    const std::optional<trace::Call> write = e2e::WaitForCall(TracePath(), IsWrite, FIRST_STEP_PATIENCE);
    ASSERT_TRUE(write) << "the typed address started no walk";
    EXPECT_EQ(write->port, 0x0) << "the address field took more characters than fit its width";
}

// The description box paints its selection only while it has the focus.
TEST_F(Plom16EndToEnd, TheDescriptionHidesItsSelectionWhenTheFocusLeaves)
{
    const std::string window = StartDialog();
    ASSERT_FALSE(window.empty());
    m_display->Click(window, ADDRESS_X, ADDRESS_Y);
    // Inside its frame, which shows the focus.
    const auto description = [&] {
        return m_display->Screenshot(window).Crop(DESCRIPTION_X + 3, DESCRIPTION_Y + 3, DESCRIPTION_WIDTH - 6,
                                                  DESCRIPTION_HEIGHT - 6);
    };
    const e2e::Image unselected = description();
    ASSERT_GT(unselected.width, 0);

    m_display->Drag(window, DESCRIPTION_X + 6, DESCRIPTION_Y + 9, DESCRIPTION_X + 200, DESCRIPTION_Y + 9);
    ASSERT_TRUE(e2e::WaitUntil([&] { return description() != unselected; }, PATIENCE, STEP))
        << "the drag selected nothing";
    m_display->Click(window, ADDRESS_X, ADDRESS_Y);
    EXPECT_TRUE(e2e::WaitUntil([&] { return description() == unselected; }, 5s, STEP))
        << "the description still paints its selection after the focus left it";
}

// The buttons of a message box show their caption only, in every box the program shows.
class Plom16MessageBox : public Plom16EndToEnd, public testing::WithParamInterface<e2e::MessageBoxCase> {};

TEST_P(Plom16MessageBox, ItsButtonShowsNoIcon)
{
    StartDisplay(true);
    StartPlom16({{"QUELD32_PORTS", GetParam().ports}});
    if (GetParam().badAddress) {
        const std::string window = WaitForWindow(DIALOG_TITLE);
        ASSERT_FALSE(window.empty());
        TypeAddress(window, "zz");
        m_display->Click(window, PERFORM_X, PERFORM_Y);
    }
    const std::string box = WaitForWindow(GetParam().title);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(m_display->ButtonIconPixels(box), 0)
        << "the message box's button shows an icon, or no screenshot of it came";
}

INSTANTIATE_TEST_SUITE_P(Boxes, Plom16MessageBox,
                         testing::ValuesIn(e2e::TesterMessageBoxes("NoDigit", BOX_TITLE)),
                         [](const testing::TestParamInfo<e2e::MessageBoxCase>& info) { return info.param.name; });

// The arrow keys move the focus within a group of controls, as the dialog manager
// does: from "Exit Program", Down reaches "Perform I/O" and Up comes back; Up from
// "Exit Program", the first of its group, wraps to the group's last control, never
// into the address field's group. Where the focus ends shows in what the keys after
// the arrows do: Enter and Space press the focused button, digits type into an edit.
struct ArrowCase {
    const char* name;
    std::vector<std::string> keys;  // pressed with the focus on "Exit Program"
    bool thenClickPerform;          // "Perform I/O" is clicked after the keys
    std::optional<int> walkPort;    // where the walk writes; none: the program ends
    friend void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }
};

class Plom16ArrowKeys : public Plom16EndToEnd, public testing::WithParamInterface<ArrowCase> {};

TEST_P(Plom16ArrowKeys, MoveTheFocusWithinTheGroup)
{
    const ArrowCase& c = GetParam();
    const std::string window = StartDialog();
    ASSERT_FALSE(window.empty());
    m_display->Focus(window);
    m_display->Keys(c.keys);
    if (c.thenClickPerform)
        m_display->Click(window, PERFORM_X, PERFORM_Y);
    if (c.walkPort) {
        const std::optional<trace::Call> write = e2e::WaitForCall(TracePath(), IsWrite, FIRST_STEP_PATIENCE);
        ASSERT_TRUE(write) << "the keys did not press Perform I/O";
        EXPECT_EQ(write->port, *c.walkPort) << "the arrow keys took the focus out of its group";
        EXPECT_FALSE(m_program->Ended());
    } else {
        EXPECT_EQ(m_program->Wait(PATIENCE), 0) << "the focus was not back on Exit Program";
        EXPECT_TRUE(trace::Writes(Trace()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Plom16ArrowKeys,
    testing::Values(ArrowCase{"DownThenReturnPressesPerformIo", {"Down", "Return"}, false, 0x300},
                    ArrowCase{"DownThenSpacePressesPerformIo", {"Down", "space"}, false, 0x300},
                    ArrowCase{"DownThenUpComesBackToExit", {"Down", "Up", "Return"}, false, std::nullopt},
                    ArrowCase{"UpFromExitStaysInItsGroup", {"Up", "3", "1", "0"}, true, 0x300}),
    [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

// The window carries its icon for the title bar and the task switcher. On a bare
// server, where no window manager adds one of its own.
TEST_F(Plom16EndToEnd, TheWindowHasAnIcon)
{
    StartDisplay(false);
    StartPlom16();
    const std::string window = WaitForWindow(DIALOG_TITLE);
    ASSERT_FALSE(window.empty());
    EXPECT_THAT(m_display->Property(window, "_NET_WM_ICON"), HasSubstr("Icon ("))
        << "the window has no icon of its own";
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
