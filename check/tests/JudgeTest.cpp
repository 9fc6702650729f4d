// The judging on hand-made timelines: what a card with each fault shows the sampler.

#include "Check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace {

using check::Verdict;
using testing::HasSubstr;

constexpr std::uint64_t PERIOD = 10;  // µs between two samples of the hand-made timelines
constexpr std::uint64_t MS = 1000;

// Writes a timeline as the sampler would: the last sample before each relay write, the
// write, each change, and the last sample of all.
class Builder {
public:
    explicit Builder(std::uint16_t baseline) { Add(baseline); }

    // The relays switch, PERIOD after the last look at the inputs.
    void Relays(std::uint16_t relays)
    {
        Add(m_inputs);
        m_relays = relays;
        m_now += PERIOD;
        Add(m_inputs);
    }
    // Time passes by us; then the inputs read inputs (a sample only if that is a change).
    void After(std::uint64_t us, std::uint16_t inputs)
    {
        m_now += us;
        if (inputs != m_inputs)
            Add(inputs);
    }
    // The same, but sampling paused for the last pause µs: what the sample shows is
    // known only to lie in that stretch.
    void AfterPause(std::uint64_t us, std::uint64_t pause, std::uint16_t inputs)
    {
        m_now += us;
        Add(inputs, m_now - pause);
    }
    void Wait(std::uint64_t us) { m_now += us; }
    std::uint16_t Inputs() const { return m_inputs; }
    // Where the next sample goes: the index of the next relay write is Next() + 1.
    std::size_t Next() const { return m_timeline.samples.size(); }
    void Retried(std::size_t write) { m_timeline.retried.push_back(write); }

    check::Timeline Finish()
    {
        Add(m_inputs);
        m_timeline.endUs = m_now;
        return m_timeline;
    }

private:
    // Hand-made samples know each change to the microsecond unless told otherwise.
    void Add(std::uint16_t inputs, std::optional<std::uint64_t> previousUs = {})
    {
        m_inputs = inputs;
        m_timeline.samples.push_back({m_now, previousUs.value_or(m_now), m_relays, inputs});
    }
    check::Timeline m_timeline;
    std::uint64_t m_now = 1'000'000;
    std::uint16_t m_relays = 0, m_inputs = 0;
};

constexpr std::uint16_t In(int n) { return static_cast<std::uint16_t>(1u << n); }

// Relay n on; its inputs (mask) rise after operate; hold; off; they fall after release; hold.
void Channel(Builder& b, int n, std::uint64_t operate = 3 * MS, std::uint64_t release = 3 * MS,
             std::uint16_t raises = 0)
{
    const std::uint16_t rest = b.Inputs();
    const std::uint16_t up = raises ? raises : In(n);
    b.Relays(In(n));
    b.After(operate, rest | up);
    // Its own input not up, the relay stays on for the timeout, as the driving does.
    b.Wait(up & In(n) ? 5 * MS : 55 * MS);
    b.Relays(0);
    b.After(release, rest & ~up);
    b.Wait(5 * MS);
}

// What a channel does differently, in a given cycle (1..).
using Odd = std::function<void(Builder&, int cycle)>;

struct JudgeCase {
    const char* name;
    std::uint16_t baseline;
    std::map<int, Odd> odd;  // every other channel behaves as a good one
    std::map<int, Verdict> expected;  // every other channel is ok
    std::map<int, const char*> reasons = {};
    int cycles = 1;
    std::map<int, bool> marginal = {};
    int bounceMs = 1;
    friend void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.name; }
};

check::Timeline Make(const JudgeCase& c)
{
    Builder b(c.baseline);
    for (int cycle = 1; cycle <= c.cycles; ++cycle)
        for (int n = 0; n < check::CHANNELS; ++n) {
            const auto odd = c.odd.find(n);
            if (odd != c.odd.end())
                odd->second(b, cycle);
            else
                Channel(b, n);
        }
    return b.Finish();
}

Odd Operate(std::uint64_t us) { return [us](Builder& b, int) { Channel(b, 3, us); }; }

// Input 3's rise seen at us, after sampling paused for pause.
Odd PausedRise(std::uint64_t us, std::uint64_t pause)
{
    return [=](Builder& b, int) {
        b.Relays(In(3));
        b.AfterPause(us, pause, In(3));
        b.Wait(5 * MS);
        b.Relays(0);
        b.After(3 * MS, 0);
        b.Wait(5 * MS);
    };
}

// Input 3 chatters for length after its rise, in turns of 250 µs, as the sim's does.
Odd Chatter(std::uint64_t length)
{
    return [=](Builder& b, int) {
        b.Relays(In(3));
        b.After(3 * MS, In(3));
        for (std::uint64_t t = 250; t <= length; t += 250)
            b.After(250, (t / 250) % 2 ? 0 : In(3));
        b.After(0, In(3));
        b.Wait(5 * MS);
        b.Relays(0);
        b.After(3 * MS, 0);
        b.Wait(5 * MS);
    };
}
Odd Release(std::uint64_t us) { return [us](Builder& b, int) { Channel(b, 3, 3 * MS, us); }; }

// Relay n on for on, then off for off, and no input changes.
Odd Unchanged(int n, std::uint64_t on, std::uint64_t off)
{
    return [=](Builder& b, int) {
        b.Relays(In(n));
        b.Wait(on);
        b.Relays(0);
        b.Wait(off);
    };
}

// Input 3 rises at 3 ms, drops at 3 ms + 300 µs and comes back at 3 ms + last.
Odd BounceOnRise(std::uint64_t last)
{
    return [last](Builder& b, int) {
        b.Relays(In(3));
        b.After(3 * MS, In(3));
        b.After(300, 0);
        b.After(last - 300, In(3));
        b.Wait(5 * MS);
        b.Relays(0);
        b.After(3 * MS, 0);
        b.Wait(5 * MS);
    };
}

class JudgeTest : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, GivesEachChannelItsVerdict)
{
    const JudgeCase& c = GetParam();
    check::Settings settings;
    settings.cycles = c.cycles;
    settings.bounceMs = c.bounceMs;
    const auto results = check::Judge(Make(c), settings);
    ASSERT_EQ(results.size(), 16u);
    for (int n = 0; n < check::CHANNELS; ++n) {
        const auto& r = results[n];
        const auto expected = c.expected.count(n) ? c.expected.at(n) : Verdict::Ok;
        EXPECT_EQ(r.channel, n);
        EXPECT_EQ(check::VerdictName(r.verdict), check::VerdictName(expected)) << "channel " << n << ": " << r.reason;
        if (c.reasons.count(n)) {
            EXPECT_THAT(r.reason, HasSubstr(c.reasons.at(n))) << "channel " << n;
        }
        EXPECT_EQ(r.reason.empty(), expected == Verdict::Ok) << "channel " << n << ": " << r.reason;
        EXPECT_EQ(r.marginal, c.marginal.count(n) && c.marginal.at(n)) << "channel " << n;
    }
}

// Channel n of a card with the wires of inputs 8 and 9 exchanged.
Odd Swapped(int n)
{
    return [n](Builder& b, int) { Channel(b, n, 3 * MS, 3 * MS, In(n == 8 ? 9 : 8)); };
}

INSTANTIATE_TEST_SUITE_P(
    Cards, JudgeTest,
    testing::Values(
        JudgeCase{"Good", 0, {}, {}},
        JudgeCase{"StuckInputFailsOnlyItsOwnChannel",
                  In(5),
                  {{5, Unchanged(5, 10 * MS, 55 * MS)}},
                  {{5, Verdict::StuckAt1}},
                  {{5, "input 5 reads 1 with every relay off"}}},
        JudgeCase{"NoResponse",
                  0,
                  {{4, Unchanged(4, 55 * MS, 5 * MS)}},
                  {{4, Verdict::NoResponse}},
                  {{4, "relay 4 did not raise input 4 within 50 ms"}}},
        JudgeCase{"RiseJustPastTheTimeout", 0, {{3, Operate(50 * MS + 1)}}, {{3, Verdict::NoResponse}},
                  {{3, "input 3 rose only 50.00 ms after relay 3 went on, past the 50 ms timeout"}}},
        JudgeCase{"RiseExactlyAtTheTimeoutIsSlow", 0, {{3, Operate(50 * MS)}}, {{3, Verdict::Slow}},
                  {{3, "relay 3 took 50.00 ms to raise input 3 (settle limit 10 ms)"}}},
        JudgeCase{"RiseJustPastTheSettleLimit", 0, {{3, Operate(10 * MS + 1)}}, {{3, Verdict::Slow}}},
        JudgeCase{"RiseExactlyAtTheSettleLimitIsMarginal", 0, {{3, Operate(10 * MS)}}, {}, {}, 1, {{3, true}}},
        JudgeCase{"RiseAtEightyPercentIsNotMarginal", 0, {{3, Operate(8 * MS)}}, {}},
        JudgeCase{"RiseJustPastEightyPercentIsMarginal", 0, {{3, Operate(8 * MS + 1)}}, {}, {}, 1, {{3, true}}},
        // Seen only at 14 ms after a 5 ms pause: the rise came between 9 and 14 ms,
        // on either side of the 10 ms limit, and no benefit of the doubt is given.
        JudgeCase{"PausedAcrossTheSettleLimitIsUnmeasured", 0, {{3, PausedRise(14 * MS, 5 * MS)}},
                  {{3, Verdict::Unmeasured}},
                  {{3, "; the PC paused for 5.00 ms in its one try"}}},
        // With a bounce limit longer than the pause, only the time is in doubt.
        JudgeCase{"PausedAcrossTheSettleLimitWithALongBounceLimit", 0, {{3, PausedRise(14 * MS, 5 * MS)}},
                  {{3, Verdict::Unmeasured}}, {{3, "operate lies between 9.00 and 14.00 ms, across the 10 ms settle limit"}},
                  1, {}, 6},
        // Between 2.5 and 4.5 ms, clear of every time limit; but a chatter of more than
        // the 1 ms bounce limit could have come and gone in those 2 ms.
        JudgeCase{"APauseAtTheRiseLeavesTheBounceOpen", 0, {{3, PausedRise(4500, 2 * MS)}}, {{3, Verdict::Unmeasured}},
                  {{3, "the bounce lies between 0.00 and 2.00 ms, across the 1 ms bounce limit"}}},
        JudgeCase{"PausedWhollyPastTheSettleLimitIsSlow", 0, {{3, PausedRise(16 * MS, 4 * MS)}}, {{3, Verdict::Slow}},
                  {{3, "relay 3 took 12.00 ms to raise input 3"}}, 1, {}, 5},
        JudgeCase{"PausedAcrossTheTimeoutIsUnmeasured", 0, {{3, PausedRise(52 * MS, 4 * MS)}}, {{3, Verdict::Unmeasured}},
                  {{3, "input 3's rise lies between 48.00 and 52.00 ms, across the 50 ms timeout"}}},
        JudgeCase{"PausedAcrossTheMarginalLineIsMarginal", 0, {{3, PausedRise(9 * MS, 2 * MS)}}, {}, {}, 1, {{3, true}}, 5},
        JudgeCase{"SlowRelease", 0, {{3, Release(12 * MS)}}, {{3, Verdict::Slow}},
                  {{3, "input 3 took 12.00 ms to fall after relay 3 went off (settle limit 10 ms)"}}},
        JudgeCase{"MarginalRelease", 0, {{3, Release(9 * MS)}}, {}, {}, 1, {{3, true}}},
        JudgeCase{"FallExactlyAtTheTimeoutIsSlow", 0, {{3, Release(50 * MS)}}, {{3, Verdict::Slow}}},
        JudgeCase{"FallJustPastTheTimeout", 0, {{3, Release(50 * MS + 1)}}, {{3, Verdict::NoRelease}},
                  {{3, "input 3 did not fall within 50 ms after relay 3 went off"}}},
        // Still up when the next relay goes on, it falls (and chatters) during that
        // channel: not its doing. A release slower than the next relay's operate.
        JudgeCase{"ReleaseSlowerThanTheNextOperate",
                  0,
                  {{6, [](Builder& b, int) {
                        b.Relays(In(6));
                        b.After(3 * MS, In(6));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.Wait(55 * MS);
                    }},
                   {7, [](Builder& b, int) {
                        b.Relays(In(7));
                        b.After(3 * MS, In(6) | In(7));
                        b.After(2 * MS, In(7));
                        b.After(250, In(6) | In(7));
                        b.After(250, In(7));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{6, Verdict::NoRelease}},
                  {{6, "input 6 did not fall within 50 ms after relay 6 went off"}}},
        // The step waited for the fall past the timeout: it came at 60 ms.
        JudgeCase{"FallSeenPastTheTimeout", 0, {{3, Release(60 * MS)}}, {{3, Verdict::NoRelease}}},
        // A measurement begun while its own input still moved proves nothing about it.
        // A try measured again begins while the first one's input still chatters
        // (its wait for rest ran out): it proves nothing about the channel.
        JudgeCase{"MeasuredAgainOnAMovingInputIsUnmeasured",
                  0,
                  {{4, [](Builder& b, int) {
                        b.Retried(b.Next() + 1);
                        b.Relays(In(4));
                        b.After(3 * MS, In(4));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.After(250, In(4));
                        b.Relays(In(4));
                        b.After(3 * MS, In(4));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{4, Verdict::Unmeasured}},
                  {{4, "input 4 had not come to rest when relay 4 switched on; the same at each of 2 tries"}}},
        // The PC paused from 0.5 ms to 5.8 ms after the write; the input read 0 on both
        // sides and rose at 6 ms, then stayed. A chatter from 3 ms on could hide in the
        // gap: neither ok nor slow is proven.
        JudgeCase{"AChatterHiddenInAGapBeforeTheRiseIsNotOk",
                  0,
                  {{7, [](Builder& b, int) {
                        b.Relays(In(7));
                        b.AfterPause(5800, 5300, 0);
                        b.After(200, In(7));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{7, Verdict::Unmeasured}},
                  {{7, "the bounce lies between 0.00 and 5.50 ms, across the 1 ms bounce limit"}}},
        JudgeCase{"ARiseFirstSeenAfterAGapIsNotSlow",
                  0,
                  {{4, [](Builder& b, int) {
                        b.Relays(In(4));
                        b.AfterPause(13300, 10400, 0);
                        b.After(200, In(4));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{4, Verdict::Unmeasured}},
                  {{4, "the bounce lies between 0.00 and 10.60 ms, across the 1 ms bounce limit"}}},
        // A chatter that outlasts the hold is followed to its end.
        JudgeCase{"ChatterPastTheHold", 0, {{3, Chatter(12 * MS)}}, {{3, Verdict::Bouncy}},
                  {{3, "input 3 changed again 12.00 ms after it switched (limit 1 ms)"}}},
        JudgeCase{"ChatterWithinTheLimit", 0, {{3, Chatter(750)}}, {}},
        // No change seen, but 2 ms went unwatched just after the rise, 1 ms of it within the
        // bounce limit: a bounce could hide there.
        JudgeCase{"GapAfterTheRiseIsUnmeasured",
                  0,
                  {{3, [](Builder& b, int) {
                        b.Relays(In(3));
                        b.After(3 * MS, In(3));
                        b.AfterPause(2 * MS, 2 * MS, In(3));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{3, Verdict::Unmeasured}},
                  {{3, "input 3 went unwatched for 1.00 ms after it switched"}}},
        JudgeCase{"Miswired", 0, {{8, Swapped(8)}, {9, Swapped(9)}}, {{8, Verdict::Miswired}, {9, Verdict::Miswired}},
                  {{8, "relay 8 raised input 9, not input 8"}, {9, "relay 9 raised input 8, not input 9"}}},
        JudgeCase{"Shorted",
                  0,
                  {{2, [](Builder& b, int) { Channel(b, 2, 3 * MS, 3 * MS, In(2) | In(5)); }},
                   {5, [](Builder& b, int) { Channel(b, 5, 3 * MS, 3 * MS, In(2) | In(5)); }}},
                  {{2, Verdict::Shorted}, {5, Verdict::Shorted}},
                  {{2, "relay 2 raised input 2 and also input 5"}, {5, "relay 5 raised input 5 and also input 2"}}},
        JudgeCase{"RaisesTwoOthers", 0, {{3, [](Builder& b, int) { Channel(b, 3, 3 * MS, 3 * MS, In(4) | In(11) | In(12)); }}},
                  {{3, Verdict::Miswired}}, {{3, "relay 3 raised inputs 4, 11 and 12, not input 3"}}},
        JudgeCase{"BounceJustLongerThanTheLimit", 0, {{3, BounceOnRise(1 * MS + 1)}}, {{3, Verdict::Bouncy}},
                  {{3, "input 3 changed again 1.00 ms after it switched (limit 1 ms)"}}},
        JudgeCase{"BounceExactlyAsLongAsTheLimit", 0, {{3, BounceOnRise(1 * MS)}}, {}},
        JudgeCase{"BounceOnTheFall",
                  0,
                  {{3, [](Builder& b, int) {
                        b.Relays(In(3));
                        b.After(3 * MS, In(3));
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.After(3 * MS, 0);
                        b.After(1 * MS, In(3));
                        b.After(1 * MS, 0);
                        b.Wait(5 * MS);
                    }}},
                  {{3, Verdict::Bouncy}}},
        JudgeCase{"FallsWhileTheRelayIsOn",
                  0,
                  {{3, [](Builder& b, int) {
                        b.Relays(In(3));
                        b.After(3 * MS, In(3));
                        b.After(200, 0);
                        b.Wait(5 * MS);
                        b.Relays(0);
                        b.Wait(5 * MS);
                    }}},
                  {{3, Verdict::Bouncy}},
                  {{3, "input 3 fell again while relay 3 was on"}}},
        JudgeCase{"TwoFaultsOnOneCard",
                  In(5),
                  {{5, Unchanged(5, 10 * MS, 55 * MS)},
                   {8, Swapped(8)},
                   {9, Swapped(9)}},
                  {{5, Verdict::StuckAt1}, {8, Verdict::Miswired}, {9, Verdict::Miswired}}},
        JudgeCase{"OneSlowCycleOfThree",
                  0,
                  {{3, [](Builder& b, int cycle) { Channel(b, 3, cycle == 2 ? 12 * MS : 3 * MS); }}},
                  {{3, Verdict::Slow}},
                  {{3, "relay 3 took 12.00 ms to raise input 3 (settle limit 10 ms) (in 1 of 3 cycles)"}},
                  3},
        // A fault one cycle proved outranks a cycle that could not be decided, which
        // outranks ok.
        JudgeCase{"ASlowCycleOutranksAnUnmeasuredOne",
                  0,
                  {{3, [](Builder& b, int cycle) {
                        if (cycle == 1)
                            PausedRise(14 * MS, 5 * MS)(b, cycle);
                        else
                            Channel(b, 3, cycle == 2 ? 12 * MS : 3 * MS);
                    }}},
                  {{3, Verdict::Slow}},
                  {{3, "(in 1 of 3 cycles)"}},
                  3},
        JudgeCase{"AnUnmeasuredCycleOutranksOk",
                  0,
                  {{3, [](Builder& b, int cycle) {
                        if (cycle == 2)
                            PausedRise(14 * MS, 5 * MS)(b, cycle);
                        else
                            Channel(b, 3);
                    }}},
                  {{3, Verdict::Unmeasured}},
                  {{3, "; the PC paused for 5.00 ms in its one try (in 1 of 3 cycles)"}},
                  3},
        JudgeCase{"TheWorstCycleCounts",
                  0,
                  {{3, [](Builder& b, int cycle) {
                        if (cycle == 3)
                            Channel(b, 3, 3 * MS, 3 * MS, In(8));
                        else
                            Channel(b, 3, 12 * MS);
                    }}},
                  {{3, Verdict::Miswired}},
                  {{3, "(in 1 of 3 cycles)"}},
                  3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JudgeTimes, AreTheMinMedianAndMaxOverTheCycles)
{
    Builder b(0);
    for (const std::uint64_t operate : {4 * MS, 3 * MS, 9 * MS, 5 * MS})
        for (int n = 0; n < check::CHANNELS; ++n)
            Channel(b, n, n == 7 ? operate : 3 * MS, 2 * MS);
    check::Settings settings;
    settings.cycles = 4;
    const auto results = check::Judge(b.Finish(), settings);
    EXPECT_EQ(results[7].operateUs, (check::TimeStats{3000.0, 4500.0, 9000.0}));
    EXPECT_EQ(results[7].releaseUs, (check::TimeStats{2000.0, 2000.0, 2000.0}));
    EXPECT_EQ(results[7].bounceUs, (check::TimeStats{0.0, 0.0, 0.0}));
    EXPECT_TRUE(results[7].marginal) << "9 ms in one cycle is past 80 % of 10 ms";
    EXPECT_EQ(results[6].operateUs, (check::TimeStats{3000.0, 3000.0, 3000.0}));
    EXPECT_EQ(results[7].spentUs, 4 * (2 * PERIOD + 5 * MS + 2 * MS + 5 * MS) + 4 * MS + 3 * MS + 9 * MS + 5 * MS);
}

TEST(JudgeTimes, NothingMeasuredIsEmpty)
{
    Builder b(0);
    for (int n = 0; n < check::CHANNELS; ++n)
        Unchanged(n, 55 * MS, 5 * MS)(b, 1);
    const auto results = check::Judge(b.Finish(), check::Settings{});
    for (const auto& r : results) {
        EXPECT_EQ(r.verdict, Verdict::NoResponse);
        EXPECT_EQ(r.operateUs, check::TimeStats{});
        EXPECT_EQ(r.releaseUs, check::TimeStats{});
        EXPECT_EQ(r.bounceUs, check::TimeStats{});
    }
}

// Times are what the samples prove: none where they prove nothing, none from an
// interval wider than the check's resolution, though its verdict may stand.
TEST(JudgeTimes, AreGivenOnlyWhereTheSamplesPinThemDown)
{
    Builder b(In(5));
    for (int n = 0; n < check::CHANNELS; ++n) {
        if (n == 5)
            Unchanged(5, 55 * MS, 5 * MS)(b, 1);
        else if (n == 3)
            PausedRise(4500, 2 * MS)(b, 1);
        else if (n == 9)
            [](Builder& builder, int) {
                builder.Relays(In(9));
                builder.AfterPause(14 * MS, 5 * MS, In(5) | In(9));
                builder.Wait(5 * MS);
                builder.Relays(0);
                builder.After(3 * MS, In(5));
                builder.Wait(5 * MS);
            }(b, 1);
        else
            Channel(b, n);
    }
    check::Settings settings;
    settings.bounceMs = 5;  // longer than the pauses: no bounce can hide in them
    const auto results = check::Judge(b.Finish(), settings);
    EXPECT_EQ(results[5].verdict, Verdict::StuckAt1);
    EXPECT_EQ(results[5].operateUs, check::TimeStats{});
    EXPECT_EQ(results[5].bounceUs, check::TimeStats{}) << "a stuck input never bounced";
    EXPECT_EQ(results[3].verdict, Verdict::Ok) << results[3].reason;
    EXPECT_EQ(results[3].operateUs, check::TimeStats{}) << "known only to lie in 2.5..4.5 ms";
    EXPECT_EQ(results[3].releaseUs, (check::TimeStats{3000.0, 3000.0, 3000.0}));
    EXPECT_EQ(results[9].verdict, Verdict::Unmeasured);
    EXPECT_EQ(results[9].operateUs, check::TimeStats{});
}

// What the driving asks before it goes on to the next channel.
TEST(CycleStands, OnlyWhenTheVerdictIsDecidedAndEveryTimeTight)
{
    Builder b(0);
    std::map<int, std::size_t> writes;
    for (int n = 0; n < check::CHANNELS; ++n) {
        writes[n] = b.Next() + 1;
        if (n == 3)
            PausedRise(4500, 2 * MS)(b, 1);
        else if (n == 4)
            PausedRise(14 * MS, 5 * MS)(b, 1);
        else if (n == 6)
            PausedRise(16 * MS, 4 * MS)(b, 1);
        else
            Channel(b, n, n == 7 ? 12 * MS : 3 * MS);
    }
    const auto timeline = b.Finish();
    check::Settings settings;
    settings.bounceMs = 5;  // longer than the pauses: no bounce can hide in them
    EXPECT_TRUE(check::CycleStands(timeline, writes[2], settings));
    EXPECT_TRUE(check::CycleStands(timeline, writes[7], settings)) << "a slow relay measured to the microsecond";
    EXPECT_FALSE(check::CycleStands(timeline, writes[3], settings)) << "ok, but its operate time is not known";
    EXPECT_FALSE(check::CycleStands(timeline, writes[4], settings)) << "undecided";
    EXPECT_FALSE(check::CycleStands(timeline, writes[6], settings)) << "slow, but by how much is not known";
    EXPECT_FALSE(check::CycleStands(timeline, 0, settings)) << "not a relay-on write";
}

// A try measured again counts for nothing but the time spent on it.
TEST(JudgeRetried, TriesMadeAgainAreLeftOut)
{
    Builder b(0);
    for (int n = 0; n < check::CHANNELS; ++n) {
        if (n == 3) {
            b.Retried(b.Next() + 1);
            Channel(b, 3, 12 * MS);
        }
        Channel(b, n);
    }
    const auto results = check::Judge(b.Finish(), check::Settings{});
    EXPECT_EQ(results[3].verdict, Verdict::Ok) << results[3].reason;
    EXPECT_EQ(results[3].operateUs, (check::TimeStats{3000.0, 3000.0, 3000.0}));
    EXPECT_EQ(results[3].spentUs, 2 * (2 * PERIOD + 10 * MS + 3 * MS) + 12 * MS + 3 * MS);
}

TEST(JudgeInputsSeen, AreTheOtherInputsThatChangedWhileOnOrReleasing)
{
    Builder b(0);
    for (int n = 0; n < check::CHANNELS; ++n)
        Channel(b, n, 3 * MS, 3 * MS, n == 2 ? In(2) | In(5) | In(14) : 0);
    const auto results = check::Judge(b.Finish(), check::Settings{});
    EXPECT_EQ(results[2].inputsSeen, (std::vector<int>{5, 14}));
    EXPECT_TRUE(results[3].inputsSeen.empty());
}

TEST(JudgeWiring, ExpectsEachRelaysInputFromTheMap)
{
    // Wired crossed on purpose: relay n raises input 15 - n, and the map says so.
    Builder b(0);
    for (int n = 0; n < check::CHANNELS; ++n)
        Channel(b, n, 3 * MS, 3 * MS, In(15 - n));
    check::Settings settings;
    for (int n = 0; n < check::CHANNELS; ++n)
        settings.map[n] = 15 - n;
    const auto timeline = b.Finish();
    for (const auto& r : check::Judge(timeline, settings)) {
        EXPECT_EQ(r.verdict, Verdict::Ok) << r.channel << ": " << r.reason;
        EXPECT_EQ(r.expectedInput, 15 - r.channel);
    }
    // The same card against the identity map: all but the two middle relays are miswired.
    const auto identity = check::Judge(timeline, check::Settings{});
    EXPECT_EQ(identity[0].verdict, Verdict::Miswired);
    EXPECT_EQ(identity[0].reason, "relay 0 raised input 15, not input 0");
}

TEST(JudgeNoCard, EveryInputUpWithTheRelaysOffIsAnEmptyBus)
{
    Builder b(0xFFFF);
    const auto timeline = b.Finish();
    EXPECT_TRUE(check::NoCardAnswers(timeline));
    for (const auto& r : check::Judge(timeline, check::Settings{}))
        EXPECT_EQ(r.verdict, Verdict::StuckAt1);
    EXPECT_FALSE(check::NoCardAnswers(Builder(0x7FFF).Finish()));
}

TEST(Verdicts, NamesAreTheReportsAndReadBack)
{
    const std::vector<std::string_view> names = {"stuck-at-1", "no-response", "miswired", "shorted", "no-release",
                                                 "bouncy",     "slow",        "unmeasured", "ok"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(check::VerdictName(static_cast<Verdict>(i)), names[i]);
        EXPECT_EQ(check::VerdictFromName(names[i]), static_cast<Verdict>(i));
    }
    EXPECT_EQ(check::VerdictFromName("OK"), std::nullopt);
}

}  // namespace
