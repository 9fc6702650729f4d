// The built NOVR16 on a virtual X display of its own, bare or with a window manager as
// on a desktop, driven with xdotool, its port traffic read back from the driver
// library's trace.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EndToEnd.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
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

constexpr const char* FORM_TITLE = "Isolated Input/Digital Output Test/Sample";
constexpr const char* PROGRAM_TITLE = "NOVR16";
// Where controls are in the form's client area, in pixels: the centres of the two
// buttons and the address field, and the description box (Memo1).
constexpr int PERFORM_X = 16 + 97 / 2, PERFORM_Y = 224 + 25 / 2;
constexpr int EXIT_X = 288 + 105 / 2, EXIT_Y = 224 + 25 / 2;
constexpr int ADDRESS_X = 232 + 57 / 2, ADDRESS_Y = 40 + 19 / 2;
constexpr int MEMO_X = 16, MEMO_Y = 120, MEMO_WIDTH = 377, MEMO_HEIGHT = 89;
constexpr auto PATIENCE = 30s;  // for start-up under a sanitizer on a busy machine
constexpr auto STEP = 50ms;     // how often a wait looks again
// A walk's first step comes a second after the press; this leaves room for load.
constexpr auto FIRST_STEP_PATIENCE = 5s;

using trace::IsWrite;

class NOVR16Fixture : public testing::Test {
protected:
    explicit NOVR16Fixture(bool windowManager)
        : display(scratch.Path(), e2e::TesterSettings("1024x768x24", windowManager))
    {
    }

    void SetUp() override { ASSERT_FALSE(display.Name().empty()) << display.Failure(); }

    // Starts program (the built NOVR16 unless told) on the display with the sim card
    // and a trace; libraryPath, if given, becomes LD_LIBRARY_PATH, which is otherwise unset.
    void Launch(const std::string& ports, std::optional<std::string> libraryPath = std::nullopt,
                const std::string& program = TESTER_PROGRAM)
    {
        novr16.emplace(std::vector<std::string>{program},
                       Environment({{"DISPLAY", display.Name()},
                                    {"QUELD32_PORTS", ports},
                                    {"QUELD32_TRACE", Trace().string()},
                                    {"LD_LIBRARY_PATH", libraryPath},
                                    {"QT_QPA_PLATFORM", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt}}),
                       fs::path{}, Stderr());
    }

    // NOVR16 on the sim card, its form once it is mapped; empty (and the test failed)
    // if it never came.
    std::string StartForm()
    {
        Launch("sim");
        return WaitForWindow(FORM_TITLE);
    }

    // Types text over the address field's content, after a click into it (which also
    // makes the form the active window).
    void TypeAddress(const std::string& form, const std::string& text) const
    {
        display.Click(form, ADDRESS_X, ADDRESS_Y);
        display.Keys({"ctrl+a"});
        display.Type(text);
    }

    // A visible window of that exact title once one is mapped; its id, or empty (and
    // the test failed) if none came.
    std::string WaitForWindow(const std::string& title)
    {
        const std::string found = display.WaitForWindow(title);
        EXPECT_FALSE(found.empty()) << "no window \"" << title << "\": " << ReadFile(Stderr()) << "\n"
                                    << display.Describe();
        return found;
    }

    fs::path Trace() const { return display.Directory() / "trace"; }
    fs::path Stderr() const { return display.Directory() / "stderr"; }
    std::vector<trace::Call> Lines() const { return trace::Read(Trace()); }

    e2e::ScratchDirectory scratch{"novr16-e2e-" + std::to_string(getpid())};
    e2e::VirtualDisplay display;
    std::optional<Child> novr16;
};

// The cases that hold on a bare server and under a window manager alike.
class NOVR16EndToEndTest : public NOVR16Fixture, public testing::WithParamInterface<bool> {
protected:
    NOVR16EndToEndTest() : NOVR16Fixture(GetParam()) {}
};

// What a person sees on a desktop: a window manager on the display.
class NOVR16OnOpenbox : public NOVR16Fixture {
protected:
    NOVR16OnOpenbox() : NOVR16Fixture(true) {}
};

// What the program itself sets on its window, where no window manager adds its own.
class NOVR16OnBareX : public NOVR16Fixture {
protected:
    NOVR16OnBareX() : NOVR16Fixture(false) {}
};

TEST_P(NOVR16EndToEndTest, WalksOnTheSimulatedCardOneStepASecond)
{
    Launch("sim");
    const std::string form = WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty()) << ReadFile(Stderr());

    // The probe has read port 0x61, and nothing else has gone to the card.
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 'R');
    EXPECT_EQ(lines[0].port, 0x61);
    EXPECT_THAT(display.Tool({"xprop", "-id", form, "_NET_WM_STATE"}), HasSubstr("_NET_WM_STATE_SKIP_TASKBAR"));

    const std::int64_t beforeClick = NowMicroseconds();
    display.Click(form, PERFORM_X, PERFORM_Y);
    const std::int64_t afterClick = NowMicroseconds();
    ASSERT_TRUE(e2e::WaitUntil([&] { return Lines().size() >= 9; }, 10s, STEP)) << "four steps in time";

    lines = Lines();
    const unsigned steps[] = {0x01, 0x02, 0x04, 0x08};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const trace::Call& write = lines[1 + 2 * i];
        const trace::Call& read = lines[2 + 2 * i];
        EXPECT_EQ(write.kind, 'W');
        EXPECT_EQ(write.port, 0x300);
        EXPECT_EQ(write.value, steps[i]);
        EXPECT_EQ(read.kind, 'R');
        EXPECT_EQ(read.port, 0x301);
        EXPECT_EQ(read.value, steps[i]);  // the loopback wiring brings the relay back
        // The relay is given its settle time; a 1 ms counter makes 10 ms at least 9.
        EXPECT_GE(read.microseconds - write.microseconds, 9000);
    }
    // The first step comes one period after the press, not at it.
    EXPECT_GE(lines[1].microseconds, beforeClick + 950000);
    EXPECT_LE(lines[1].microseconds, afterClick + 1300000);
    // The period holds without drift: three periods later, within a few tens of ms.
    EXPECT_NEAR(static_cast<double>(lines[7].microseconds - lines[1].microseconds), 3000000.0, 60000.0);

    display.Click(form, EXIT_X, EXIT_Y);
    EXPECT_EQ(novr16->Wait(PATIENCE), 0) << ReadFile(Stderr());
}

TEST_P(NOVR16EndToEndTest, WarnsOfAnAbsentDriverBeforeTheFormShows)
{
    Launch("sim:absent");
    const std::string warning = WaitForWindow("Warning");
    ASSERT_FALSE(warning.empty()) << ReadFile(Stderr());
    EXPECT_TRUE(display.Windows(FORM_TITLE).empty());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].port, 0x61);
    EXPECT_EQ(lines[0].value, 0xaa55u);

    display.PressReturnIn(warning);
    const std::string form = WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty());
    display.Click(form, EXIT_X, EXIT_Y);
    EXPECT_EQ(novr16->Wait(PATIENCE), 0);
}

TEST_P(NOVR16EndToEndTest, AMissingLibraryEndsTheProgramDuringLoad)
{
    // A copy of the program with no lib directory beside it, and no library path.
    const fs::path bin = display.Directory() / "bin";
    fs::create_directories(bin);
    fs::copy_file(TESTER_PROGRAM, bin / "NOVR16");
    Launch("sim", std::nullopt, (bin / "NOVR16").string());

    const std::string box = WaitForWindow(PROGRAM_TITLE);
    ASSERT_FALSE(box.empty()) << ReadFile(Stderr());
    EXPECT_TRUE(display.Windows(FORM_TITLE).empty());
    display.PressReturnIn(box);
    EXPECT_EQ(novr16->Wait(PATIENCE), 1);
    EXPECT_THAT(ReadFile(Stderr()), HasSubstr("NOVR16: run-time error: Library not found: libQUELD32.so"));
    EXPECT_TRUE(Lines().empty());
}

TEST_P(NOVR16EndToEndTest, ALibraryWithoutTheWriteEntryEndsTheProgramAtTheFirstStep)
{
    Launch("sim", QUELD32_NOWRITE_DIR);
    const std::string form = WaitForWindow(FORM_TITLE);
    ASSERT_FALSE(form.empty()) << ReadFile(Stderr());
    ASSERT_EQ(Lines().size(), 1u);  // the read entry exists: the probe went through

    const std::int64_t beforeClick = NowMicroseconds();
    display.Click(form, PERFORM_X, PERFORM_Y);
    const std::string box = WaitForWindow(PROGRAM_TITLE);
    ASSERT_FALSE(box.empty());
    // The press binds nothing; the first step, a period later, binds the write.
    EXPECT_GE(NowMicroseconds(), beforeClick + 950000);
    display.PressReturnIn(box);
    EXPECT_EQ(novr16->Wait(PATIENCE), 1);
    EXPECT_THAT(ReadFile(Stderr()),
                HasSubstr("NOVR16: run-time error: Entry point not found: libQUELD32.so has no entry WritePortByte."));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].port, 0x61);
}

INSTANTIATE_TEST_SUITE_P(Desktops, NOVR16EndToEndTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "BareX"; });

// Enter right after start-up presses "Perform I/O", without a click first: the first
// window a program shows becomes the active one, with the focus on its first control.
TEST_F(NOVR16OnOpenbox, EnterRightAfterStartPressesPerformIo)
{
    const std::string form = StartForm();
    ASSERT_FALSE(form.empty());
    // The window manager hands a new window the keyboard a moment after mapping it.
    e2e::WaitUntil([&] { return display.ActiveWindow() == form; }, 10s, STEP);
    display.Keys({"Return"});
    EXPECT_TRUE(e2e::WaitForCall(Trace(), IsWrite, FIRST_STEP_PATIENCE))
        << "Enter right after start did not press Perform I/O";
}

// Closing a message box gives the focus back to the control that had it: here "Perform
// I/O", so Space presses it again and, the address still bad, brings the box back.
TEST_F(NOVR16OnOpenbox, TheFocusComesBackToTheButtonAfterAMessageBox)
{
    const std::string form = StartForm();
    ASSERT_FALSE(form.empty());
    TypeAddress(form, "3G0");
    display.Keys({"Tab", "space"});  // Tab from the address field reaches "Perform I/O"
    const std::string box = WaitForWindow(PROGRAM_TITLE);
    ASSERT_FALSE(box.empty()) << "a bad address gives a box";
    display.PressReturnIn(box);
    ASSERT_TRUE(display.WaitUntilGone(PROGRAM_TITLE));

    display.Keys({"space"});
    EXPECT_TRUE(display.Appears(PROGRAM_TITLE, 10s)) << "the focus did not come back to Perform I/O after the box closed";
}

// Text copied with its line break, from a terminal or a file: a single-line field
// takes it up to the break.
TEST_F(NOVR16OnOpenbox, APastedAddressIsTakenUpToItsLineBreak)
{
    const std::string form = StartForm();
    ASSERT_FALSE(form.empty());
    ASSERT_TRUE(display.SetClipboard("310\n"));
    display.Click(form, ADDRESS_X, ADDRESS_Y);
    display.Keys({"ctrl+a", "ctrl+v"});
    display.Click(form, PERFORM_X, PERFORM_Y);

    const std::optional<trace::Call> write = e2e::WaitForCall(Trace(), IsWrite, FIRST_STEP_PATIENCE);
    ASSERT_TRUE(write) << "the pasted address started no walk"
                       << (display.Windows(PROGRAM_TITLE).empty() ? "" : ", a message box came instead");
    EXPECT_EQ(write->port, 0x310);
}

// The buttons of a message box show their caption only, in every box the program shows.
class NOVR16MessageBox : public NOVR16OnOpenbox, public testing::WithParamInterface<e2e::MessageBoxCase> {};

TEST_P(NOVR16MessageBox, ItsButtonShowsNoIcon)
{
    Launch(GetParam().ports);
    if (GetParam().badAddress) {
        const std::string form = WaitForWindow(FORM_TITLE);
        ASSERT_FALSE(form.empty()) << ReadFile(Stderr());
        TypeAddress(form, "3G0");
        display.Click(form, PERFORM_X, PERFORM_Y);
    }
    const std::string box = WaitForWindow(GetParam().title);
    ASSERT_FALSE(box.empty()) << ReadFile(Stderr());
    EXPECT_EQ(display.ButtonIconPixels(box), 0)
        << "the message box's button shows an icon, or no screenshot of it came";
}

INSTANTIATE_TEST_SUITE_P(Boxes, NOVR16MessageBox,
                         testing::ValuesIn(e2e::TesterMessageBoxes("TypeMismatch", PROGRAM_TITLE)),
                         [](const testing::TestParamInfo<e2e::MessageBoxCase>& info) { return info.param.name; });

// The description box paints its selection only while it has the focus.
TEST_F(NOVR16OnOpenbox, TheDescriptionHidesItsSelectionWhenTheFocusLeaves)
{
    const std::string form = StartForm();
    ASSERT_FALSE(form.empty());
    display.Click(form, ADDRESS_X, ADDRESS_Y);
    // Inside its frame, which shows the focus, and left of its scroll bar.
    const auto description = [&] {
        return display.Screenshot(form).Crop(MEMO_X + 3, MEMO_Y + 3, MEMO_WIDTH - 24, MEMO_HEIGHT - 6);
    };
    const e2e::Image unselected = description();
    ASSERT_GT(unselected.width, 0);

    display.Drag(form, MEMO_X + 6, MEMO_Y + 11, MEMO_X + 200, MEMO_Y + 11);
    ASSERT_TRUE(e2e::WaitUntil([&] { return description() != unselected; }, PATIENCE, STEP))
        << "the drag selected nothing";
    display.Click(form, ADDRESS_X, ADDRESS_Y);
    EXPECT_TRUE(e2e::WaitUntil([&] { return description() == unselected; }, 5s, STEP))
        << "the description still paints its selection after the focus left it";
}

// The window carries an icon of its own for the title bar and the task switcher.
TEST_F(NOVR16OnBareX, TheWindowHasAnIcon)
{
    const std::string form = StartForm();
    ASSERT_FALSE(form.empty());
    EXPECT_THAT(display.Property(form, "_NET_WM_ICON"), HasSubstr("Icon ("))
        << "the window has no icon of its own";
}

TEST(NOVR16WithoutDisplay, SaysSoInOneLineAndHowToRunIt)
{
    const e2e::ScratchDirectory scratch("novr16-nodisplay");
    const fs::path err = scratch.Path() / "stderr";
    Child novr16({TESTER_PROGRAM},
                 Environment({{"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"QT_QPA_PLATFORM", std::nullopt},
                              {"QUELD32_PORTS", "sim"}}),
                 fs::path{}, err);
    EXPECT_EQ(novr16.Wait(PATIENCE), 2);
    const std::string text = ReadFile(err);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_THAT(text, HasSubstr("NOVR16: no display found"));
    EXPECT_THAT(text, HasSubstr("xvfb-run -a " TESTER_PROGRAM));
}

}  // namespace
