// The driving on the library's simulated card, on a clock the test owns: every step of
// the method is deterministic and takes no real time.

#include "Check.h"
#include "QUELD32.h"
#include "QUELD32_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sched.h>
#include <stdexcept>

namespace {

using check::Verdict;
using testing::HasSubstr;

// Each look at the clock, by the check or by the sim, moves it on by STEP µs.
constexpr std::uint64_t STEP = 7;
// In microseconds, and shared by the check and the sim, so the sim's delays and the check's time
// stamps are on one scale.
std::uint64_t fakeNow = 0;
std::uint64_t pauseAt = 0;  // when set, the clock jumps by PAUSE once it gets there: the process was not running
constexpr std::uint64_t PAUSE = 10000;
// A pause fires once and disarms itself. With pauseAt at 5,001,000, the first reading to reach
// that value comes back 10,000 µs later than it would have, and the readings after it go on in
// steps of 7.
std::uint64_t Tick()
{
    fakeNow += STEP;
    if (pauseAt && fakeNow >= pauseAt) {
        fakeNow += PAUSE;
        pauseAt = 0;
    }
    return fakeNow;
}

struct Write {
    std::int32_t port;
    std::uint8_t value;
    bool operator==(const Write&) const = default;
};

// The sim through the library's entries, with the writes kept and, when asked, the
// sentinel for every read after the first failAfter.
class SimPort : public driver::PortDriver {
public:
    std::vector<Write> writes;
    // Negative means the port never fails. The test in ReadPortByte then short-circuits, so reads
    // is counted only while a limit is set. With 2000, the first 2000 reads go through and the
    // 2001st returns the sentinel.
    long failAfter = -1;
    long reads = 0;

    std::uint16_t ReadPortByte(std::int32_t port) override
    {
        if (failAfter >= 0 && reads++ >= failAfter)
            return driver::DRIVER_ABSENT;
        // The leading :: picks the library's entry; without it the method would call itself
        // without end.
        return ::ReadPortByte(port);
    }
    void WritePortByte(std::int32_t port, std::uint8_t value) override
    {
        writes.push_back({port, value});
        ::WritePortByte(port, value);
    }
    // Both output ports must get their zero as the very last two writes, base first and base + 4
    // second. The size is tested first because the index size() - 2 would wrap round on a shorter
    // list.
    bool EndsWithRelaysOff(std::int32_t base = 0x300) const
    {
        return writes.size() >= 2 && writes[writes.size() - 2] == Write{base, 0} && writes.back() == Write{base + 4, 0};
    }
};

// A test calls Use to choose the simulated card and then RunCheck to drive it. The clock, the
// environment and the library's state are global to the process, so SetUp and TearDown put them
// back around each test.
class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("QUELD32_TRACE");
        fakeNow = 5'000'000;
        // A pause that one test armed but never reached would otherwise go off in the next.
        pauseAt = 0;
        QUELD32_TestSetClock(&Tick);
    }
    void TearDown() override
    {
        QUELD32_TestReset();
        QUELD32_TestSetClock(nullptr);
        unsetenv("QUELD32_PORTS");
    }
    // The setting goes into the environment before the reset, so what the library held for the
    // previous card is dropped with the new one already in place.
    static void Use(const char* setting)
    {
        setenv("QUELD32_PORTS", setting, 1);
        QUELD32_TestReset();
    }
    // Run gets the same Tick that SetUp gave the library. With two separate clocks the measured
    // times could not be compared with the sim's settings.
    check::Result RunCheck(const check::Settings& settings = {}, const check::RunOptions& options = {})
    {
        return check::Run(port, Tick, settings, options);
    }
    SimPort port;
};

// The expected map holds only the exceptions, and an empty one also means that the whole run
// should pass. The default for options leaves the settings as they are.
struct SimCard {
    const char* name;
    const char* setting;
    std::map<int, Verdict> expected;  // every other channel ok
    std::function<void(check::Settings&)> options = [](check::Settings&) {};
    friend void PrintTo(const SimCard& c, std::ostream* out) { *out << c.setting; }
};

class SimCards : public RunTest, public testing::WithParamInterface<SimCard> {};

// Checking all 16 channels, not just the faulty ones, catches a fault that is also blamed on a
// neighbour.
TEST_P(SimCards, GetTheirVerdictsAndEndWithEveryRelayOff)
{
    Use(GetParam().setting);
    check::Settings settings;
    GetParam().options(settings);
    const check::Result result = RunCheck(settings);
    // A run that ends in an error has no channels, so the test stops here and shows the error
    // instead of passing an empty loop.
    ASSERT_EQ(result.channels.size(), 16u) << result.error;
    for (const auto& c : result.channels) {
        const auto expected = GetParam().expected.count(c.channel) ? GetParam().expected.at(c.channel) : Verdict::Ok;
        EXPECT_EQ(check::VerdictName(c.verdict), check::VerdictName(expected)) << c.channel << ": " << c.reason;
    }
    EXPECT_EQ(check::OutcomeName(result.outcome), GetParam().expected.empty() ? "pass" : "fail");
    EXPECT_EQ(result.repeatedSteps, 0) << "a clock that never pauses leaves nothing to measure again";
    // The relays are checked in two ways: here by the state the sim holds, and below by the last
    // writes that went through the port.
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
    EXPECT_TRUE(port.EndsWithRelaysOff());
}

// The numbers sit on either side of the limits. An operate time of 12 ms is past the 10 ms settle
// limit and gives Slow, while 60 ms is past the timeout and gives NoResponse. A bounce of 6 ms
// passes only because its case raises the limit to 8, and slow=6:3:80 operates in 3 ms but takes
// 80 to release.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCards,
    testing::Values(SimCard{"Good", "sim", {}},
                    SimCard{"StuckAndSwapped", "sim:stuck=5:1,swap=8:9",
                            {{5, Verdict::StuckAt1}, {8, Verdict::Miswired}, {9, Verdict::Miswired}}},
                    SimCard{"StuckLow", "sim:stuck=12:0", {{12, Verdict::NoResponse}}},
                    SimCard{"SlowRelay", "sim:slow=3:12", {{3, Verdict::Slow}}},
                    SimCard{"RelayPastTheTimeout", "sim:slow=3:60", {{3, Verdict::NoResponse}}},
                    SimCard{"SlowRelease", "sim:slow=6:3:80", {{6, Verdict::NoRelease}}},
                    SimCard{"Bouncy", "sim:bounce=4:3", {{4, Verdict::Bouncy}}},
                    // Each fault on its own channel, never on the next one's.
                    SimCard{"ChatterLongerThanTheHold", "sim:bounce=4:12", {{4, Verdict::Bouncy}}},
                    SimCard{"ChatterWithinALongerLimit", "sim:bounce=4:6", {},
                            [](check::Settings& s) { s.bounceMs = 8; }},
                    SimCard{"ChatterWithNoHold", "sim:bounce=7:3", {{7, Verdict::Bouncy}},
                            [](check::Settings& s) { s.holdMs = 0; }},
                    SimCard{"NoReleaseThatChattersLater", "sim:slow=6:3:60,bounce=6:2", {{6, Verdict::NoRelease}}},
                    // Still up long after the next relays' turns: held against none of them.
                    SimCard{"NeverReleasesWithinTheRun", "sim:slow=6:3:1000", {{6, Verdict::NoRelease}}},
                    SimCard{"Shorted", "sim:short=2:13", {{2, Verdict::Shorted}, {13, Verdict::Shorted}}},
                    SimCard{"AllSlow", "sim:operate_ms=12",
                            [] {
                                std::map<int, Verdict> all;
                                for (int n = 0; n < 16; ++n)
                                    all[n] = Verdict::Slow;
                                return all;
                            }()}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample takes four clock steps, 28 µs, so the tolerance of 8 * STEP is two samples, 56 µs.
TEST_F(RunTest, MeasuresTheSimsOperateTimeAndWaitsNoLongerThanTheMethodNeeds)
{
    Use("sim:operate_ms=3");
    const check::Result result = RunCheck();
    ASSERT_EQ(result.outcome, check::Outcome::Pass);
    for (const auto& c : result.channels) {
        // The shortest time the samples allow lies within two samples (two port reads
        // and two clock readings each) of the sim's own.
        EXPECT_NEAR(*c.operateUs.median, 3000, 8 * STEP) << c.channel;
        EXPECT_NEAR(*c.releaseUs.median, 3000, 8 * STEP) << c.channel;
        EXPECT_EQ(c.bounceUs.max, 0.0);
        EXPECT_TRUE(c.inputsSeen.empty());
    }
    // 16 x (operate + hold + release + hold), and no fixed waits besides.
    EXPECT_GE(result.durationUs, 256'000u);
    // Each channel takes 3 + 5 + 3 + 5 = 16 ms, which makes 256 ms for 16 of them. The slack
    // allows 56 µs for each of the 64 phases, 3,584 µs in all, so even one added wait of 4 ms
    // would fail.
    EXPECT_LE(result.durationUs, 256'000u + 16 * 4 * 8 * STEP);
}

TEST_F(RunTest, CyclesRepeatThePassAndTheCallbacksSeeItAsItGoes)
{
    Use("sim");
    check::Settings settings;
    settings.cycles = 2;
    std::vector<check::Sample> seen;
    std::vector<std::pair<int, int>> channels;
    check::RunOptions options;
    options.onSample = [&](const check::Sample& s) { seen.push_back(s); };
    options.onChannel = [&](int cycle, int channel) { channels.emplace_back(cycle, channel); };
    const check::Result result = RunCheck(settings, options);
    ASSERT_EQ(result.outcome, check::Outcome::Pass);
    // Equal lists mean that the callback got each sample of the timeline once and in the same
    // order.
    EXPECT_EQ(seen, result.timeline.samples);
    ASSERT_EQ(channels.size(), 32u);
    // Cycles count from 1 and channels from 0: i = 17 is cycle 2, channel 1.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(channels[i], std::pair(i / 16 + 1, i % 16));
    // Each channel: on and off, in order, cycle after cycle; its input rises after
    // the one and falls after the other.
    std::vector<std::uint16_t> writes;
    // The relay state is in every sample, so only a change from the sample before counts as a
    // write. Two cycles of 16 channels, on and off, make 64.
    for (std::size_t k = 1; k < result.timeline.samples.size(); ++k)
        if (result.timeline.samples[k].relays != result.timeline.samples[k - 1].relays)
            writes.push_back(result.timeline.samples[k].relays);
    ASSERT_EQ(writes.size(), 64u);
    // Even entries switch one relay on and odd ones switch it off. For i = 34, 34 / 2 % 16 is 1,
    // so relay 1 is expected, in the second cycle.
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i], i % 2 ? 0 : 1u << (i / 2 % 16)) << i;
    EXPECT_EQ(result.timeline.samples.front().relays, 0);
}

// The next relay goes on only once the last one's input is back at rest and has been
// unchanged for the bounce limit, even past the timeout.
TEST_F(RunTest, TheNextRelayWaitsForEveryInputToComeToRest)
{
    // Relay 6 operates in 3 ms, releases only after 60 and bounces for 2, so its input is still
    // moving long after its turn would normally be over.
    Use("sim:slow=6:3:60,bounce=6:2");
    const check::Result result = RunCheck();
    const auto& s = result.timeline.samples;
    const auto on7 = std::find_if(s.begin(), s.end(), [](const check::Sample& x) { return x.relays == 1u << 7; });
    ASSERT_NE(on7, s.end());
    std::uint64_t lastChangeOf6 = 0;
    // XOR leaves the bits that differ between neighbouring samples, and the mask keeps input 6.
    // The last hit before relay 7 goes on is the end of its chatter.
    for (auto k = s.begin() + 1; k != on7; ++k)
        if ((k->inputs ^ (k - 1)->inputs) & (1u << 6))
            lastChangeOf6 = k->us;
    EXPECT_EQ(on7[-1].inputs, 0) << "every input at rest";
    EXPECT_GE(on7->previousUs - lastChangeOf6, 1000u) << "and quiet for the bounce limit";
    EXPECT_EQ(result.channels[6].verdict, Verdict::NoRelease);
    EXPECT_NEAR(*result.channels[6].releaseUs.median, 60000, 8 * STEP) << "the fall is measured, past the timeout";
}

// The bounce is measured whole, not cut at the hold.
TEST_F(RunTest, AChatterIsFollowedToItsEnd)
{
    // A chatter of 12 ms outlasts the 5 ms hold, so a measurement that stopped at the hold would
    // come out far too short.
    Use("sim:bounce=4:12");
    const check::Result result = RunCheck();
    EXPECT_EQ(result.channels[4].verdict, Verdict::Bouncy);
    EXPECT_NEAR(*result.channels[4].bounceUs.max, 12000, 16 * STEP) << "its shortest within two samples";
    EXPECT_NEAR(*result.channels[4].releaseUs.max, 3000, 8 * STEP) << "the fall, not a turn of the chatter";
}

// A pause 1 ms into relay 2's operate time hides its rise until 11 ms: it came
// between 1 and 11 ms, on either side of the 10 ms settle limit. The channel is
// measured again; when every try pauses so, it is unmeasured and the run an error
// that says why, never a pass.
class PausedSampling : public RunTest, public testing::WithParamInterface<bool> {};

TEST_P(PausedSampling, MeasuresTheChannelAgain)
{
    const bool everyAttempt = GetParam();
    Use("sim");
    check::RunOptions options;
    bool paused = false;
    // The pause is armed from inside the run, while relay 2 is on and no input is up yet. In the
    // single case the paused flag limits this to the first such sample, so the jump goes over the
    // rise at 3 ms and the second try runs undisturbed.
    options.onSample = [&](const check::Sample& s) {
        if (s.relays == 1u << 2 && s.inputs == 0 && (everyAttempt || !paused)) {
            pauseAt = s.us + 1000;
            paused = true;
        }
    };
    const check::Result result = RunCheck({}, options);
    const auto& c = result.channels.at(2);
    // Counts how often relay 2 goes from off to on, which is once for each try. The scan starts at
    // the second sample and k is raised first, so samples[k - 1] is the one just before s. The
    // lambda is mutable because it keeps k between calls.
    const auto tries = std::count_if(result.timeline.samples.begin() + 1, result.timeline.samples.end(),
                                     [&, k = std::size_t(0)](const check::Sample& s) mutable {
                                         ++k;
                                         return s.relays == 1u << 2 && result.timeline.samples[k - 1].relays == 0;
                                     });
    EXPECT_EQ(std::size_t(tries), result.timeline.retried.size() + 1) << "every try is in the timeline, marked";
    if (everyAttempt) {
        EXPECT_EQ(result.repeatedSteps, check::ATTEMPTS - 1);
        EXPECT_EQ(result.outcome, check::Outcome::Error);
        EXPECT_EQ(c.verdict, Verdict::Unmeasured);
        EXPECT_EQ(c.operateUs, check::TimeStats{}) << "no time is given for it";
        // The last decimal is left open because ordinary clock steps add a few hundredths of a
        // millisecond to the 10 ms jump.
        EXPECT_THAT(c.reason, testing::MatchesRegex(".*; the PC paused for 10\\.0. ms at each of 5 tries"));
        EXPECT_THAT(result.error, testing::StartsWith("could not measure channel 2: "));
        EXPECT_THAT(result.error, testing::EndsWith("; test again"));
        // An unmeasured channel counts among the failed ones, although the outcome is Error and
        // not Fail.
        EXPECT_EQ(check::FailedChannels(result), std::vector<int>{2});
    } else {
        EXPECT_EQ(result.repeatedSteps, 1);
        EXPECT_EQ(result.outcome, check::Outcome::Pass);
        EXPECT_FALSE(c.marginal);
        // The maximum is checked, not the median, because a time kept from the paused try would
        // show up there.
        EXPECT_NEAR(*c.operateUs.max, 3000.0, 8 * STEP);
    }
}

INSTANTIATE_TEST_SUITE_P(Pauses, PausedSampling, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "EveryAttempt" : "Once"); });

// SCHED_FIFO, where it is allowed, is the sampling thread's for the run only.
TEST_F(RunTest, TheRealTimePriorityLastsTheRunOnly)
{
    Use("sim");
    const int before = sched_getscheduler(0);
    // Not a valid policy, so the comparison below fails if the callback never runs.
    int during = -1;
    check::RunOptions options;
    options.onChannel = [&](int, int) { during = sched_getscheduler(0); };
    const check::Result result = RunCheck({}, options);
    // The callback runs on the sampling thread, so it sees that thread's policy. Where SCHED_FIFO
    // is refused, realTime is false and the policy must be unchanged, so the test holds with or
    // without the privilege.
    EXPECT_EQ(during, result.realTime ? SCHED_FIFO : before);
    EXPECT_EQ(sched_getscheduler(0), before);
    options.realTime = false;
    EXPECT_FALSE(RunCheck({}, options).realTime);
    // The second run used the same callback, so this value is from the run with realTime switched
    // off.
    EXPECT_EQ(during, before);
}

// The sim crosses inputs 0 and 1 and the map crosses them too, so they agree. With the default map
// the same kind of swap is reported as Miswired.
TEST_F(RunTest, ExpectsTheMappedInput)
{
    Use("sim:swap=0:1");
    check::Settings settings;
    settings.map[0] = 1;
    settings.map[1] = 0;
    const check::Result result = RunCheck(settings);
    EXPECT_EQ(result.outcome, check::Outcome::Pass) << result.channels[0].reason;
}

TEST_F(RunTest, SettingsOutOfRangeTouchNoPort)
{
    Use("sim");
    check::Settings settings;
    // Relay 1 keeps its default input 1, so two relays now claim the same one. Each value is
    // within 0..15; it is the duplicate that is refused.
    settings.map[0] = 1;
    const check::Result result = RunCheck(settings);
    EXPECT_EQ(result.outcome, check::Outcome::Error);
    EXPECT_EQ(result.error, "cannot run: the map must give every relay its own input 0..15");
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(check::Judge(result.timeline, settings).empty());
}

TEST_F(RunTest, NoPortAccessAtTheProbeWritesNothing)
{
    Use("sim:absent");
    const check::Result result = RunCheck();
    EXPECT_EQ(result.outcome, check::Outcome::Error);
    EXPECT_THAT(result.error, HasSubstr("no port access"));
    EXPECT_TRUE(result.channels.empty());
    // Not even the closing zeros are written when the probe finds no port access.
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(RunTest, TheSentinelDuringTheRunIsAnErrorNotVerdicts)
{
    Use("sim");
    // The limit lies well past the probe, so the reads fail while relays are being driven. The
    // error may name 0x301 or 0x305, whichever input port is read first after it.
    port.failAfter = 2000;
    const check::Result result = RunCheck();
    EXPECT_EQ(result.outcome, check::Outcome::Error);
    EXPECT_THAT(result.error, testing::MatchesRegex("no port access: .* port 0x30[15] during the run"));
    EXPECT_TRUE(result.channels.empty());
    EXPECT_TRUE(port.EndsWithRelaysOff());
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
}

// The flag is raised as channel 5 starts, so channels 0 to 5 make six starts and there is no
// seventh. The channels already measured are not reported either.
TEST_F(RunTest, CancelStopsSoonWithEveryRelayOff)
{
    Use("sim");
    std::atomic<bool> cancel{false};
    check::RunOptions options;
    options.cancel = &cancel;
    int started = 0;
    options.onChannel = [&](int, int channel) {
        ++started;
        if (channel == 5)
            cancel = true;
    };
    const check::Result result = RunCheck({}, options);
    EXPECT_EQ(result.outcome, check::Outcome::Cancelled);
    EXPECT_EQ(started, 6);
    EXPECT_TRUE(result.channels.empty());
    EXPECT_TRUE(port.EndsWithRelaysOff());
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
}

TEST_F(RunTest, ACallbackThatThrowsStillLeavesEveryRelayOff)
{
    Use("sim");
    check::RunOptions options;
    options.onSample = [](const check::Sample& s) {
        // Input 4 is up only while relay 4 is on, so the exception leaves Run with a relay
        // energised. No result comes back, so the port and the sim are what shows that it was
        // switched off on the way out.
        if (s.inputs == 1u << 4)
            throw std::runtime_error("window gone");
    };
    EXPECT_THROW(RunCheck({}, options), std::runtime_error);
    EXPECT_TRUE(port.EndsWithRelaysOff());
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
}

// The sim answers at 0x300 and the check looks at 0x310. A missing card is a Fail with noCard set,
// not an Error, and all 16 channels count as failed.
TEST_F(RunTest, NoCardAtTheBaseSaysSoAndDrivesNothing)
{
    Use("sim");
    check::Settings settings;
    settings.base = 0x310;
    const check::Result result = RunCheck(settings);
    EXPECT_EQ(result.outcome, check::Outcome::Fail);
    EXPECT_TRUE(result.noCard);
    EXPECT_EQ(check::FailedChannels(result).size(), 16u);
    // Writing zeros is allowed here; any other value would have switched a relay on at an address
    // where no card was found.
    for (const auto& w : port.writes)
        EXPECT_EQ(w.value, 0) << "a relay switched on at 0x" << std::hex << w.port;
}

}  // namespace
