// The built NOVR16 on a virtual X display of its own, driven with xdotool, its port
// traffic read back from the driver library's trace.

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
using e2e::TraceLine;
using testing::HasSubstr;

constexpr const char* FORM_TITLE = "Isolated Input/Digital Output Test/Sample";
constexpr const char* PROGRAM_TITLE = "NOVR16";
// Centres of the two buttons in the form's client area, in pixels.
constexpr int PERFORM_X = 16 + 97 / 2, PERFORM_Y = 224 + 25 / 2;
constexpr int EXIT_X = 288 + 105 / 2, EXIT_Y = 224 + 25 / 2;
constexpr auto PATIENCE = 20s;  // for start-up under a sanitizer on a busy machine
constexpr auto STEP = 20ms;     // how often a wait looks again

const e2e::DisplaySettings DISPLAY_SETTINGS{
    .screen = "1024x768x24",
    .toolSeconds = 10,
    .toolPatience = 15s,
    .toolErrorsInOutput = false,
    .windowPatience = PATIENCE,
    .windowStep = STEP,
};

class NOVR16EndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start: " << ReadFile(display.Log());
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
                       fs::path{}, Stderr());
    }

    fs::path Trace() const { return display.Directory() / "trace"; }
    fs::path Stderr() const { return display.Directory() / "stderr"; }
    std::vector<TraceLine> Lines() const { return e2e::ReadTrace(Trace()); }

    e2e::ScratchDirectory scratch{"novr16-e2e-" + std::to_string(getpid())};
    e2e::VirtualDisplay display{scratch.Path(), DISPLAY_SETTINGS};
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
    ASSERT_TRUE(e2e::WaitUntil([&] { return Lines().size() >= 9; }, 10s, STEP)) << "four steps in time";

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
                 fs::path{}, err);
    EXPECT_EQ(novr16.Wait(PATIENCE), 2);
    const std::string text = ReadFile(err);
    fs::remove(err);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_THAT(text, HasSubstr("NOVR16: no display found"));
    EXPECT_THAT(text, HasSubstr("xvfb-run -a " NOVR16_PROGRAM));
}

}  // namespace
