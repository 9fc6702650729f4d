/*
 * Drives the QUELD32 port library through ReadPortByte and WritePortByte and checks the values
 * read, the messages on standard error and the trace file. Each fixture test picks a backend by
 * putting QUELD32_PORTS in the environment and resetting the library, which then acts on the
 * setting at its next port call. Time in the simulated card comes from a counter that the tests
 * move by hand, so relay timing is checked to the microsecond without waiting. The device-file
 * backend runs on a temporary file, the real port backend on injected errors, in a forked child
 * without the right to it, or with a single probe read. The last test loads two built variants of
 * the library and compares what they export.
 */
#include "QUELD32.h"
#include "QUELD32_test.h"
#include "TraceReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <linux/capability.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace {

using testing::HasSubstr;

// In microseconds. It sits at namespace scope because the library takes the clock as a plain
// function pointer, which can carry no state of its own.
std::uint64_t fakeNow = 0;
std::uint64_t FakeClock() { return fakeNow; }

// A file that is missing or cannot be opened gives an empty string rather than a failure, so a
// test on a trace that was not written sees zero lines.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh library per test: the setting is read again and the sim starts with all
// relays off on the test's own clock.
class Queld32Test : public testing::Test {
protected:
    // Environment and clock are set before the reset, so the fresh library cannot pick up a trace
    // path from the shell that runs the tests. QUELD32_PORTS is left as it is here: a test must
    // choose its backend itself, mostly through Use, before its first port call.
    void SetUp() override
    {
        unsetenv("QUELD32_TRACE");
        fakeNow = 1'000'000;
        QUELD32_TestSetClock(&FakeClock);
        QUELD32_TestReset();
    }
    // The library, clock, injected errno and environment are shared by the whole process, so all
    // four are put back here; otherwise a fault or setting from one test could reach the next.
    void TearDown() override
    {
        QUELD32_TestReset();
        QUELD32_TestSetClock(nullptr);
        QUELD32_TestInjectSetupErrno(0);
        unsetenv("QUELD32_PORTS");
        unsetenv("QUELD32_TRACE");
    }

    // The variable has to change before the reset, since the reset is what makes the library read
    // it again. It may be called several times in one test, each time giving a card with its
    // relays off; fakeNow runs on across such calls.
    static void Use(const char* setting)
    {
        setenv("QUELD32_PORTS", setting, 1);
        QUELD32_TestReset();
    }

    // What the first call prints on stderr.
    static std::string FirstCallMessage(std::int32_t port = 0x61)
    {
        // Works because set-up is put off until the first port call: Use can run before the
        // capture starts and the message still lands in it. Any port call between Use and this one
        // would use the message up.
        testing::internal::CaptureStderr();
        ReadPortByte(port);
        return testing::internal::GetCapturedStderr();
    }

    // The process id keeps test processes that run side by side from sharing a file. Nothing is
    // created here; the fixtures that use the path remove the file.
    std::string TempPath(const char* name) const
    {
        return testing::TempDir() + "queld32_" + name + "_" + std::to_string(getpid());
    }
};

// Relays 0 to 7 are written at base+0 and their inputs read at base+1; relays 8 to 15 use base+4
// and base+5. With the default 3 ms, a write at time 0 still reads as open at 2999 µs and as
// closed at 3000 µs, so the limit itself counts as operated.
TEST_F(Queld32Test, SimLoopbackFollowsEachRelayAfterItsOperateTime)
{
    Use("sim");
    WritePortByte(0x300, 0x01);
    EXPECT_EQ(ReadPortByte(0x301), 0x00) << "contact closed before the relay operated";
    fakeNow += 2999;
    EXPECT_EQ(ReadPortByte(0x301), 0x00);
    fakeNow += 1;
    EXPECT_EQ(ReadPortByte(0x301), 0x01);

    // Moving the bit: the old relay releases and the new one operates, both in 3 ms.
    WritePortByte(0x300, 0x02);
    // No time has passed since the write, so relay 0 is still closed and relay 1 still open.
    EXPECT_EQ(ReadPortByte(0x301), 0x01);
    fakeNow += 3000;
    EXPECT_EQ(ReadPortByte(0x301), 0x02);

    // Bit 7 of the high register is relay 15. The low register is not written again, which shows
    // that the two bytes are latched apart.
    WritePortByte(0x304, 0x80);
    fakeNow += 3000;
    EXPECT_EQ(ReadPortByte(0x305), 0x80);
    EXPECT_EQ(ReadPortByte(0x301), 0x02) << "the low register keeps its last byte";
}

// 20 ms is 20,000 µs, so the input changes between 19,999 and 20,000. With 0 ms the contact
// follows within the same microsecond, which other tests use when timing is not their subject.
TEST_F(Queld32Test, SimOperateTimeIsASetting)
{
    Use("sim:operate_ms=20");
    WritePortByte(0x304, 0x10);
    fakeNow += 19'999;
    EXPECT_EQ(ReadPortByte(0x305), 0x00);
    fakeNow += 1;
    EXPECT_EQ(ReadPortByte(0x305), 0x10);

    Use("sim:operate_ms=0");
    WritePortByte(0x300, 0x40);
    EXPECT_EQ(ReadPortByte(0x301), 0x40);
}

// The clock stands still here, so the values come from the latch and not from the contacts, which
// have not moved yet. The high register makes up bits 8 to 15 of the relay word: 0xC3 and 0x5A
// give 0xC35A.
TEST_F(Queld32Test, SimReadsBackTheLatchedRelayBytes)
{
    Use("sim");
    WritePortByte(0x300, 0x5A);
    WritePortByte(0x304, 0xC3);
    EXPECT_EQ(ReadPortByte(0x300), 0x5A);
    EXPECT_EQ(ReadPortByte(0x304), 0xC3);
    EXPECT_EQ(QUELD32_TestSimRelays(), 0xC35A);
}

// The expected value is 16 bits wide because the answer of an absent driver, 0xAA55, does not fit
// in a byte.
struct SimReadCase {
    const char* name;
    const char* setting;
    std::uint8_t low, high;  // written to base+0 and base+4 (base 0x300 unless the setting moves it)
    std::int32_t port;
    std::uint16_t expected;
    friend void PrintTo(const SimReadCase& c, std::ostream* out) { *out << c.name; }
};

class SimReads : public Queld32Test, public testing::WithParamInterface<SimReadCase> {};

// Both registers are written even when the case reads some other port, so a read that strayed into
// the card would show relay bits.
TEST_P(SimReads, AnswerAsTheCardAndTheBusWould)
{
    const auto& c = GetParam();
    Use(c.setting);
    // Looks for the digits in the setting text, so it finds both base=310 and base=0x310. A case
    // with another base needs this line extended, or its writes go to 0x300.
    const std::int32_t base = std::string(c.setting).find("310") != std::string::npos ? 0x310 : 0x300;
    WritePortByte(base, c.low);
    WritePortByte(base + 4, c.high);
    // One second is far beyond the operate times in these cases, so contacts have settled and only
    // wiring and addressing decide the answer.
    fakeNow += 1'000'000;
    EXPECT_EQ(ReadPortByte(c.port), c.expected);
}

// Three kinds of nothing are kept apart: an open input reads 0x00, a port with no card reads 0xFF,
// and an absent driver gives 0xAA55. Relay and input numbers run across both bytes, so input 9 is
// bit 1 of the high byte: with swap=0:9, writing 0x01 low closes relay 0 and shows as 0x02 at
// 0x305. In StuckLow relay 9 is on, yet its input reads 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimReads,
    testing::Values(SimReadCase{"LoopbackLow", "sim", 0x81, 0x00, 0x301, 0x81},
                    SimReadCase{"LoopbackHigh", "sim:wiring=loopback", 0x00, 0x24, 0x305, 0x24},
                    SimReadCase{"OpenWiringReadsZero", "sim:wiring=open", 0xFF, 0xFF, 0x301, 0x00},
                    SimReadCase{"OpenWiringKeepsReadback", "sim:wiring=open", 0xFF, 0x0F, 0x304, 0x0F},
                    SimReadCase{"OtherCardRegister", "sim", 0x01, 0x01, 0x302, 0xFF},
                    SimReadCase{"NoCardAtPort", "sim", 0x01, 0x01, 0x200, 0xFF},
                    SimReadCase{"SystemPort", "sim", 0x00, 0x00, 0x61, 0x20},
                    SimReadCase{"AnotherBase", "sim:base=310", 0x08, 0x00, 0x311, 0x08},
                    SimReadCase{"AnotherBaseLeavesDefaultEmpty", "sim:base=310", 0x08, 0x00, 0x301, 0xFF},
                    SimReadCase{"HexPrefixedBase", "sim:base=0x310,operate_ms=1", 0x00, 0x02, 0x315, 0x02},
                    SimReadCase{"StuckHigh", "sim:stuck=3:1", 0x00, 0x00, 0x301, 0x08},
                    SimReadCase{"StuckLow", "sim:stuck=9:0", 0x00, 0x02, 0x305, 0x00},
                    SimReadCase{"SwappedWires", "sim:swap=0:9", 0x01, 0x00, 0x305, 0x02},
                    SimReadCase{"AbsentDriver", "sim:absent", 0x01, 0x00, 0x301, 0xAA55},
                    SimReadCase{"AbsentDriverSystemPort", "sim:absent", 0x00, 0x00, 0x61, 0xAA55}),
    [](const auto& info) { return std::string(info.param.name); });

// A script of writes and reads at given times on a fresh card: what a relay's contact,
// its wire and its input do over time.
struct SimStep {
    // Counted from the start of the run, not from the step before. Steps must be in rising order;
    // those with equal times run in list order with the clock standing still.
    std::uint64_t at;  // µs from the start
    char kind;         // 'W' write value, 'R' read and expect value
    std::int32_t port;
    std::uint16_t value;
};

struct SimScript {
    const char* name;
    const char* setting;
    std::vector<SimStep> steps;
    friend void PrintTo(const SimScript& c, std::ostream* out) { *out << c.name; }
};

class SimScripts : public Queld32Test, public testing::WithParamInterface<SimScript> {};

// Use gives the fresh card and start is taken after it, so the second run replays the same offsets
// at a later clock time. Results that hung on absolute time or on leftover relay state would
// differ between the runs.
TEST_P(SimScripts, ReadAsTheHarnessWouldOverTime)
{
    // Twice, each on a fresh card: a bouncing input must read the same both times.
    for (int run = 1; run <= 2; ++run) {
        Use(GetParam().setting);
        const std::uint64_t start = fakeNow;
        for (const SimStep& step : GetParam().steps) {
            fakeNow = start + step.at;
            if (step.kind == 'W')
                WritePortByte(step.port, static_cast<std::uint8_t>(step.value));
            else
                EXPECT_EQ(ReadPortByte(step.port), step.value)
                    << "run " << run << ", port 0x" << std::hex << step.port << " at " << std::dec << step.at << " us";
        }
        // Moves the second run's start well past the last step of the first.
        fakeNow += 1'000'000;
    }
}

// A write restarts the travel time. Switched on at 0, off at 1000 and on again at 2000, a 3 ms
// relay closes at 5000, not 3000. In the other direction, a closed relay switched off at 4000
// would open at 7000, but switching it on at 5000 cancels that. Shorts join inputs so that either
// relay raises both, and they chain: with 1:2 and 2:3, relay 3 alone gives 0x0E, while relay 0
// stays apart as 0x01. A stuck input keeps its level without pulling its shorted partner down.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimScripts,
    testing::Values(
        // Both wires move: relay 0 reaches only input 9, relay 9 only input 0.
        SimScript{"SwapExchangesBothInputs", "sim:swap=0:9,operate_ms=0",
                  {{0, 'W', 0x300, 0x01}, {1, 'R', 0x301, 0x00}, {1, 'R', 0x305, 0x02},
                   {2, 'W', 0x300, 0x00}, {2, 'W', 0x304, 0x02}, {3, 'R', 0x301, 0x01}, {3, 'R', 0x305, 0x00}}},
        SimScript{"SwapBackAgainIsLoopback", "sim:swap=2:5,swap=5:2,operate_ms=0",
                  {{0, 'W', 0x300, 0x04}, {1, 'R', 0x301, 0x04}}},
        SimScript{"OffBeforeTheContactMovedNeverCloses", "sim",
                  {{0, 'W', 0x300, 0x08}, {1000, 'W', 0x300, 0x00}, {3000, 'R', 0x301, 0x00}, {4000, 'R', 0x301, 0x00},
                   {60000, 'R', 0x301, 0x00}}},
        SimScript{"OnAgainMidTravelOperatesFromTheLastWrite", "sim",
                  {{0, 'W', 0x300, 0x08}, {1000, 'W', 0x300, 0x00}, {2000, 'W', 0x300, 0x08}, {3000, 'R', 0x301, 0x00},
                   {4999, 'R', 0x301, 0x00}, {5000, 'R', 0x301, 0x08}}},
        SimScript{"OnAgainWhileReleasingStaysClosed", "sim",
                  {{0, 'W', 0x300, 0x08}, {3000, 'R', 0x301, 0x08}, {4000, 'W', 0x300, 0x00}, {5000, 'W', 0x300, 0x08},
                   {6500, 'R', 0x301, 0x08}, {7000, 'R', 0x301, 0x08}, {20000, 'R', 0x301, 0x08}}},
        SimScript{"SlowRelayOperatesAndReleasesLate", "sim:slow=3:20",
                  {{0, 'W', 0x300, 0x0C}, {3000, 'R', 0x301, 0x04}, {19999, 'R', 0x301, 0x04}, {20000, 'R', 0x301, 0x0C},
                   {30000, 'W', 0x300, 0x00}, {33000, 'R', 0x301, 0x08}, {49999, 'R', 0x301, 0x08},
                   {50000, 'R', 0x301, 0x00}}},
        SimScript{"SlowReleaseApart", "sim:slow=6:2:30",
                  {{0, 'W', 0x300, 0x40}, {2000, 'R', 0x301, 0x40}, {5000, 'W', 0x300, 0x00}, {34999, 'R', 0x301, 0x40},
                   {35000, 'R', 0x301, 0x00}}},
        SimScript{"SlowIsRepeatableAndPerRelay", "sim:slow=3:20,slow=12:1",
                  {{0, 'W', 0x300, 0x08}, {0, 'W', 0x304, 0x10}, {1000, 'R', 0x305, 0x10}, {1000, 'R', 0x301, 0x00},
                   {20000, 'R', 0x301, 0x08}}},
        // In turns of 250 µs after the contact moves, for 1 ms: new, old, new, old, then new.
        SimScript{"BounceChattersAfterEachMove", "sim:bounce=4:1",
                  {{0, 'W', 0x300, 0x10}, {2999, 'R', 0x301, 0x00}, {3000, 'R', 0x301, 0x10}, {3250, 'R', 0x301, 0x00},
                   {3500, 'R', 0x301, 0x10}, {3999, 'R', 0x301, 0x00}, {4000, 'R', 0x301, 0x10}, {9000, 'R', 0x301, 0x10},
                   {10000, 'W', 0x300, 0x00}, {13000, 'R', 0x301, 0x00}, {13250, 'R', 0x301, 0x10},
                   {14000, 'R', 0x301, 0x00}, {20000, 'R', 0x301, 0x00}}},
        // Input 9 hangs on relay 8 and chatters; input 8, on relay 9, does not.
        SimScript{"BounceIsTheInputsNotTheRelays", "sim:bounce=9:2,swap=8:9",
                  {{0, 'W', 0x304, 0x01}, {3250, 'R', 0x305, 0x00}, {4500, 'R', 0x305, 0x02}, {5000, 'R', 0x305, 0x02},
                   {6000, 'W', 0x304, 0x02}, {9250, 'R', 0x305, 0x03}, {9500, 'R', 0x305, 0x01},
                   {9750, 'R', 0x305, 0x03}, {11000, 'R', 0x305, 0x01}}},
        // Switched off mid-chatter: the chatter runs on until the contact moves again.
        SimScript{"ChatterOutlastsASwitchMidBounce", "sim:bounce=4:1",
                  {{0, 'W', 0x300, 0x10}, {3100, 'W', 0x300, 0x00}, {3300, 'R', 0x301, 0x00}, {3500, 'R', 0x301, 0x10},
                   {4100, 'R', 0x301, 0x10}, {6100, 'R', 0x301, 0x00}, {6350, 'R', 0x301, 0x10},
                   {7100, 'R', 0x301, 0x00}}},
        SimScript{"ShortJoinsTwoInputs", "sim:short=2:13,operate_ms=0",
                  {{0, 'W', 0x300, 0x04}, {1, 'R', 0x301, 0x04}, {1, 'R', 0x305, 0x20}, {2, 'W', 0x300, 0x00},
                   {3, 'R', 0x305, 0x00}, {4, 'W', 0x304, 0x20}, {5, 'R', 0x301, 0x04}, {5, 'R', 0x305, 0x20}}},
        SimScript{"ShortsChainInEitherOrder", "sim:short=1:2,short=2:3,operate_ms=0",
                  {{0, 'W', 0x300, 0x08}, {1, 'R', 0x301, 0x0E}, {2, 'W', 0x300, 0x02}, {3, 'R', 0x301, 0x0E},
                   {4, 'W', 0x300, 0x01}, {5, 'R', 0x301, 0x01}}},
        SimScript{"StuckWinsOverAShort", "sim:short=1:2,stuck=2:0,operate_ms=0",
                  {{0, 'W', 0x300, 0x02}, {1, 'R', 0x301, 0x02}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The setting is still the simulator's, so the relay word can be asked for and is 0; a setting
// that fails to parse gives -1 instead.
TEST_F(Queld32Test, SimAbsentDriverIgnoresWrites)
{
    Use("sim:absent");
    WritePortByte(0x300, 0xFF);
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
}

// A port the library cannot reach must not wrap round onto a real one.
TEST_F(Queld32Test, PortsOutsideTheSixteenBitRangeAreUnreachable)
{
    // Base 0 makes wrapping visible: cut to 16 bits, 0x10000 would be port 0 and 0x10004 port 4,
    // the two relay registers, and the 0xFF written would appear in the relay word. INT32_MIN
    // would also land on port 0.
    Use("sim:base=0,operate_ms=0");
    for (const std::int32_t port : {-1, 0x10000, 0x10004, INT32_MIN, INT32_MAX}) {
        WritePortByte(port, 0xFF);
        EXPECT_EQ(ReadPortByte(port), 0xAA55) << port;
    }
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
    // The highest port in range is an ordinary empty one and gives 0xFF, so the limit lies just
    // above it.
    EXPECT_EQ(ReadPortByte(0xFFFF), 0xFF);
}

// The reason is matched as a substring of the message. Most rows hold only its start; a few hold
// the full wording, including the option quoted back.
struct BadSetting {
    const char* setting;
    const char* reason;
    friend void PrintTo(const BadSetting& c, std::ostream* out) { *out << c.setting; }
};

class BadSettings : public Queld32Test, public testing::WithParamInterface<BadSetting> {};

// The complaint must be one line, come with the first call only, and leave a library that answers
// 0xAA55 even at a register just written.
TEST_P(BadSettings, SayWhyOnceAndBehaveAsAbsent)
{
    Use(GetParam().setting);
    const std::string message = FirstCallMessage();
    EXPECT_THAT(message, HasSubstr(std::string("QUELD32: cannot parse QUELD32_PORTS=\"") + GetParam().setting + "\""));
    EXPECT_THAT(message, HasSubstr(GetParam().reason));
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
    WritePortByte(0x300, 0x01);
    EXPECT_EQ(ReadPortByte(0x300), 0xAA55);
    // -1 means that no simulator is running. A typing error must not turn into simulated readings
    // that look like a working card.
    EXPECT_EQ(QUELD32_TestSimRelays(), -1) << "fell back to the sim";

    testing::internal::CaptureStderr();
    ReadPortByte(0x61);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said twice";
}

// Many rows sit one step outside a limit: relay or input 16 and -1 against 0..15, and 60001
// against a top of 60000 ms. The base is read as hexadecimal, so 10000 is 0x10000, one past the
// last port. Backend names are case-sensitive. In a list, only the failing option is quoted:
// slow=3:5,bounce=3:x reports bounce=3:x.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    testing::Values(BadSetting{"simulated", "unknown backend"}, BadSetting{"SIM", "unknown backend"},
                    BadSetting{"ioperm:x", "unknown backend"}, BadSetting{"sim:", "wants options"},
                    BadSetting{"sim:base=", "base wants"}, BadSetting{"sim:base=10000", "base wants"},
                    BadSetting{"sim:base=3g0", "base wants"}, BadSetting{"sim:wiring=crossed", "wiring is"},
                    BadSetting{"sim:operate_ms=-1", "operate_ms wants"},
                    BadSetting{"sim:operate_ms=99999999999", "operate_ms wants"},
                    BadSetting{"sim:stuck=16:1", "stuck wants"}, BadSetting{"sim:stuck=3", "stuck wants"},
                    BadSetting{"sim:swap=1:x", "swap wants"}, BadSetting{"sim:swap=16:1", "swap wants A:B with inputs 0..15"},
                    BadSetting{"sim:swap=1:16", "swap wants"}, BadSetting{"sim:swap=-1:2", "swap wants"},
                    BadSetting{"sim:stuck=-1:1", "stuck wants"},
                    BadSetting{"sim:slow=16:5", "slow wants RELAY:MS or RELAY:OPERATE_MS:RELEASE_MS with RELAY 0..15 and times 0..60000, not \"slow=16:5\""},
                    BadSetting{"sim:slow=3:5:60001", "slow wants"}, BadSetting{"sim:slow=3:5:", "slow wants"},
                    BadSetting{"sim:slow=3:5:1:1", "slow wants"},
                    BadSetting{"sim:slow=3:60001", "slow wants"}, BadSetting{"sim:slow=3", "slow wants"},
                    BadSetting{"sim:slow=3:5,bounce=3:x", "bounce wants INPUT:MS with INPUT 0..15 and MS 0..60000, not \"bounce=3:x\""},
                    BadSetting{"sim:bounce=16:1", "bounce wants"}, BadSetting{"sim:bounce=2:-1", "bounce wants"},
                    BadSetting{"sim:short=3:3", "short wants A:B with two different inputs 0..15, not \"short=3:3\""},
                    BadSetting{"sim:short=3:16", "short wants"}, BadSetting{"sim:short", "short wants"},
                    BadSetting{"sim:absent=1", "unknown sim option"},
                    BadSetting{"sim:loud", "unknown sim option"}, BadSetting{"sim:base=310,", "empty option"},
                    BadSetting{"sim:,absent", "empty option"}, BadSetting{"devport:", "wants a path"}));

// Stands in for the port device with a file of 0x400 bytes, in which the offset is the port
// number. Byte i holds the low eight bits of 7 * i, so neighbouring ports differ and a read at a
// wrong offset shows: port 0x61 holds 0xA7, from 97 * 7 = 679 = 0x2A7.
class DevPortTest : public Queld32Test {
protected:
    void SetUp() override
    {
        Queld32Test::SetUp();
        path = TempPath("ports");
        std::string bytes(0x400, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the library opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void TearDown() override
    {
        unlink(path.c_str());
        Queld32Test::TearDown();
    }
    std::string path;
};

// The write is checked twice, through the library and in the file itself, so a value merely
// remembered by the library would not pass. Port 0x400 is the first offset beyond the file; the
// failed read gives 0xAA55.
TEST_F(DevPortTest, ReadsAndWritesOneByteAtOffsetPort)
{
    Use(("devport:" + path).c_str());
    EXPECT_EQ(ReadPortByte(0x61), (0x61 * 7) & 0xFF);
    WritePortByte(0x300, 0xA5);
    EXPECT_EQ(ReadPortByte(0x300), 0xA5);
    EXPECT_EQ(static_cast<unsigned char>(ReadFile(path)[0x300]), 0xA5);
    EXPECT_EQ(ReadPortByte(0x400), 0xAA55) << "past the end of the port space";
}

struct SetupFault {
    const char* setting;  // "devport" gets the fixture's path
    int err;
    const char* reason;
    friend void PrintTo(const SetupFault& c, std::ostream* out) { *out << c.setting << " " << strerrorname_np(c.err) << ": " << c.reason; }
};

// Built on DevPortTest so that the devport rows have a file that does open; the failure then comes
// from the injected errno alone. The ioperm rows do not use the file.
class SetupFaults : public DevPortTest, public testing::WithParamInterface<SetupFault> {};

TEST_P(SetupFaults, NameTheRealCauseAndBehaveAsAbsent)
{
    const auto& f = GetParam();
    const std::string setting = std::string(f.setting) == "devport" ? "devport:" + path : f.setting;
    Use(setting.c_str());
    // Set after Use and before the first port call, the moment at which the backend is set up and
    // the injected errno takes effect.
    QUELD32_TestInjectSetupErrno(f.err);
    const std::string message = FirstCallMessage();
    // The message must carry the explanation, the symbolic errno name and the consequence for the
    // caller, all from the one captured call.
    EXPECT_THAT(message, testing::StartsWith("QUELD32: "));
    EXPECT_THAT(message, HasSubstr(f.reason));
    EXPECT_THAT(message, HasSubstr(strerrorname_np(f.err)));
    EXPECT_THAT(message, HasSubstr("every read gives 0xAA55"));
    EXPECT_EQ(ReadPortByte(0x61), 0xAA55);
}

#if defined(__x86_64__) || defined(__i386__)
// EPERM appears twice for ioperm because one message has to name both possible causes, the missing
// right and lockdown. ENOMEM has no wording of its own and is expected to carry the system's error
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFaults,
    testing::Values(SetupFault{"ioperm", EPERM, "needs root or CAP_SYS_RAWIO"},
                    SetupFault{"ioperm", EPERM, "lockdown"},
                    SetupFault{"ioperm", ENOSYS, "built without I/O port access"},
                    SetupFault{"ioperm", EINVAL, "refused the request as invalid"},
                    SetupFault{"ioperm", ENOMEM, "Cannot allocate memory"},
                    SetupFault{"devport", EPERM, "needs root or CAP_SYS_RAWIO"},
                    SetupFault{"devport", EACCES, "needs root or CAP_SYS_RAWIO"},
                    SetupFault{"devport", ENOENT, "no /dev/port"}));
#endif

// Nothing is injected here: the path was never created, so the open itself fails, and the message
// must name the path that was tried.
TEST_F(Queld32Test, DevPortOnAMissingFileSaysSo)
{
    const std::string missing = TempPath("missing");
    Use(("devport:" + missing).c_str());
    const std::string message = FirstCallMessage();
    EXPECT_THAT(message, HasSubstr("devport: " + missing + ": no such file"));
    EXPECT_THAT(message, HasSubstr("ENOENT"));
    EXPECT_EQ(ReadPortByte(0x61), 0xAA55);
}

#if defined(__x86_64__) || defined(__i386__)
// Drops CAP_SYS_RAWIO from every set of this process, for good.
bool DropRawIo()
{
    // The bounding set only matters across exec, and dropping from it needs
    // CAP_SETPCAP, which a container may not grant: try, but do not insist.
    prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
    // Pid 0 means the caller. Version 3 of this interface splits each capability set into two
    // 32-bit words, hence the two data entries; passing one would let the kernel write past it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // The present sets are read first so that capset changes only the one bit and leaves the other
    // capabilities as they were.
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (auto& d : data) {
        d.effective &= ~(1u << CAP_SYS_RAWIO);
        // Clearing the permitted bit is what makes the drop last: a capability that is only gone
        // from the effective set could be raised again.
        d.permitted &= ~(1u << CAP_SYS_RAWIO);
        d.inheritable &= ~(1u << CAP_SYS_RAWIO);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// The real call, in a child that has given up the right to it: whatever this kernel
// answers (EPERM where port access exists, ENOSYS where it was built out), the
// library must behave as absent and say that very cause.
TEST_F(Queld32Test, IoPermWithoutTheRightBehavesAsAbsentAndSaysWhy)
{
    // The child's standard error goes into this pipe, and its exit code names the step that
    // failed: 10 the drop, 11 access still granted, 12 a read other than 0xAA55. It leaves by
    // _exit, so the copied test runner does not run its exit handlers or report results a second
    // time.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        dup2(out[1], STDERR_FILENO);
        if (!DropRawIo())
            _exit(10);
        // Learn this kernel's answer without touching a port: a grant of zero ports.
        errno = 0;
        if (ioperm(0x80, 1, 1) == 0)
            _exit(11);  // still allowed: the drop did not take, so touch nothing
        // Saved at once, since the calls that follow may change errno.
        const int err = errno;
        // dprintf writes straight to the descriptor, so this line comes before the library's
        // message; the parent counts on that order.
        dprintf(STDERR_FILENO, "errno=%s\n", strerrorname_np(err));
        setenv("QUELD32_PORTS", "ioperm", 1);
        QUELD32_TestReset();
        const std::uint16_t first = ReadPortByte(0x61);
        const std::uint16_t second = ReadPortByte(0x300);
        _exit(first == 0xAA55 && second == 0xAA55 ? 0 : 12);
    }
    // The parent must give up its own write end, or the read loop would not see end of file once
    // the child has gone. Reading to the end before waitpid also keeps the child from blocking on
    // a full pipe.
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << text;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("errno=(E[A-Z]+)\n"))) << text;
    const std::string err = match[1];
    // Cuts off the child's errno line, which stands first, by its length: "errno=EPERM" and its
    // newline are 12 characters. What remains is the library's message, which the regex must match
    // from start to end.
    const std::string line = text.substr(match.length(0));
    EXPECT_THAT(line, testing::MatchesRegex("QUELD32: ioperm: ports 0..0xFFFF: .* \\(" + err +
                                            "\\); every read gives 0xAA55\n"));
    EXPECT_THAT(line, HasSubstr(err == "EPERM" ? "CAP_SYS_RAWIO" : err == "ENOSYS" ? "built without" : ""));
}

// The backend a program gets when nobody chose one: real ports. Only its start-up
// probe is made (a read of the system port), never a write, so that on a machine
// with port access the test touches nothing that matters.
class DefaultBackend : public Queld32Test, public testing::WithParamInterface<const char*> {};

// The expected outcome is worked out at run time, so the test holds both with and without port
// access: the process asks for the probe's port itself, then compares the library's answer with
// what it was told.
TEST_P(DefaultBackend, IsIoPermAndItsProbeSaysWhatThisMachineAllows)
{
    if (GetParam())
        setenv("QUELD32_PORTS", GetParam(), 1);
    else
        unsetenv("QUELD32_PORTS");
    QUELD32_TestReset();
    // This process's own answer, learnt from a grant of the one port the probe reads.
    errno = 0;
    const bool allowed = ioperm(0x61, 1, 1) == 0;
    const int err = errno;
    // The grant is handed back so that the library's read depends on the access it obtains for
    // itself.
    if (allowed)
        ioperm(0x61, 1, 0);

    const std::string said = FirstCallMessage(0x61);
    EXPECT_EQ(QUELD32_TestSimRelays(), -1) << "not the sim";
    testing::internal::CaptureStderr();
    const std::uint16_t again = ReadPortByte(0x61);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said twice";
    if (allowed) {
        EXPECT_EQ(said, "");
        // With access the port's content is not known, only that it is a byte, which also rules
        // out 0xAA55.
        EXPECT_LE(again, 0xFF);
        return;
    }
    EXPECT_EQ(again, 0xAA55);
    EXPECT_THAT(said, testing::MatchesRegex(std::string("QUELD32: ioperm: ports 0\\.\\.0xFFFF: .* \\(") +
                                            strerrorname_np(err) + "\\); every read gives 0xAA55\n"));
    EXPECT_THAT(said, HasSubstr(err == ENOSYS ? "this kernel was built without I/O port access"
                                : err == EPERM ? "needs root or CAP_SYS_RAWIO"
                                               : ""));
}

// The null pointer stands for removing the variable, and the name generator tests for it before
// building a string.
INSTANTIATE_TEST_SUITE_P(UnsetOrEmpty, DefaultBackend, testing::Values(nullptr, ""),
                         [](const auto& info) { return std::string(info.param ? "Empty" : "Unset"); });
#endif

class TraceTest : public Queld32Test {
protected:
    void SetUp() override
    {
        // The base set-up clears QUELD32_TRACE, so a test sets the variable in its own body,
        // before Use resets the library.
        Queld32Test::SetUp();
        path = TempPath("trace");
        // The library appends to an existing trace, so a leftover file would add lines to the
        // counts.
        unlink(path.c_str());
    }
    void TearDown() override
    {
        unlink(path.c_str());
        Queld32Test::TearDown();
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(path));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string path;
};

// Calls that reach no port are recorded too: the read at 0x10000 with its 0xaa55, and the write at
// -5 with its sign kept in front of the hex digits.
TEST_F(TraceTest, RecordsEveryCallAsItHappens)
{
    setenv("QUELD32_TRACE", path.c_str(), 1);
    Use("sim:operate_ms=0");
    ReadPortByte(0x61);
    WritePortByte(0x300, 0x01);
    // Read while the library still has the trace in use, so both lines must already have reached
    // the file.
    EXPECT_EQ(Lines().size(), 2u) << "not flushed at once";
    ReadPortByte(0x301);
    WritePortByte(0x304, 0x80);
    ReadPortByte(0x10000);
    WritePortByte(-5, 0x7);

    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> expected = {"R 0x61 0x20",   "W 0x300 0x01",     "R 0x301 0x01",
                                               "W 0x304 0x80",  "R 0x10000 0xaa55", "W -0x5 0x07"};
    ASSERT_EQ(lines.size(), expected.size());
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<trace::Call> call = trace::ParseLine(lines[i]);
        ASSERT_TRUE(call) << lines[i];
        // The time in front of the first space varies from run to run, so it is cut off before the
        // comparison and checked only for order.
        EXPECT_EQ(lines[i].substr(lines[i].find(' ') + 1), expected[i]);
        const auto time = static_cast<std::uint64_t>(call->microseconds);
        // Equal times are allowed, since two calls can fall within the same microsecond.
        EXPECT_GE(time, previous);
        previous = time;
    }
}

TEST_F(TraceTest, AppendsToWhatIsThere)
{
    // The temporary stream closes at the end of the statement, so the old line is in the file
    // before the library opens it.
    std::ofstream(path) << "earlier\n";
    setenv("QUELD32_TRACE", path.c_str(), 1);
    Use("sim");
    ReadPortByte(0x61);
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0], "earlier");
}

TEST_F(TraceTest, AnUnopenableTraceIsSaidOnceAndTheCallsGoOn)
{
    // SetUp has removed the file at path, so the first part of this name does not exist and the
    // open fails with ENOENT. Were path a regular file, the error would be ENOTDIR and the exact
    // text below would not match.
    const std::string bad = path + "/no/such/dir";
    setenv("QUELD32_TRACE", bad.c_str(), 1);
    Use("sim:operate_ms=0");
    testing::internal::CaptureStderr();
    WritePortByte(0x300, 0x04);
    EXPECT_EQ(ReadPortByte(0x301), 0x04);
    // Comparing the whole captured text over two calls shows both the wording and that it is said
    // once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QUELD32: cannot open QUELD32_TRACE=\"" + bad + "\": No such file or directory; calls go on untraced\n");
}

TEST(Queld32Variants, TheTestVariantLacksOnlyTheWriteEntry)
{
    for (const auto& [file, hasWrite] : {std::pair{QUELD32_FULL, true}, std::pair{QUELD32_NOWRITE, false}}) {
        // RTLD_NOW resolves every symbol at load, so an incomplete variant fails here and not in a
        // later call. RTLD_LOCAL keeps one variant's symbols from serving the other, and lookups
        // go through the handle, so the library linked into this test does not answer for them.
        void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        EXPECT_NE(dlsym(lib, "ReadPortByte"), nullptr) << file;
        EXPECT_EQ(dlsym(lib, "WritePortByte") != nullptr, hasWrite) << file;
        // The internal function has to be asked for by its mangled C++ name, as dlsym compares
        // plain symbol names; the two entry points are found under their bare names. A changed
        // signature changes this string, and the check would then pass without testing anything.
        EXPECT_EQ(dlsym(lib, "_ZN7queld3213ParseSettingESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr)
            << "internal symbols must stay hidden";
        dlclose(lib);
    }
}

}  // namespace
