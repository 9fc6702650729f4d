/*
 * Checks the walk step, its settle wait and its bit strings without a card or real time. The step
 * tests drive a fake driver and a clock that moves only when read, then compare the driver's call
 * list, the returned strings and the state. Tests of behaviour common to both widths run once per
 * state type, while the port arithmetic, where the widths differ, has a case table for each. The
 * settle and bit string tests call their functions directly.
 */
#include "FakePortDriver.h"
#include "Walk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using walk::WalkState16;
using walk::WalkState32;

// A tick source that advances by a fixed step per reading and logs each reading in
// the driver's call list, so the order of write, wait and read can be checked.
struct SteppingClock {
    std::uint32_t now;
    std::uint32_t step;
    std::vector<PortCall>* log = nullptr;
    std::uint32_t operator()()
    {
        // The reading is taken before the clock advances, so a clock of {1000, 3} gives 1000,
        // 1003, 1006 and so on.
        const std::uint32_t reading = now;
        now += step;
        // Without a log, readings leave no trace and the call list holds port traffic alone.
        if (log)
            log->push_back({'T', 0, reading});
        return reading;
    }
};

template <class State>
class WalkStepTest : public testing::Test {
protected:
    State state{.Address = 0x300};
    FakePortDriver port;
    SteppingClock clock{0, 1};

    // Passed by reference so that the clock runs on from step to step; a copy would start each
    // step from the same reading.
    walk::WalkStepResult Step() { return walk::WalkStep(state, port, std::ref(clock)); }

    // The I/O of the calls so far, tick readings left out.
    std::vector<PortCall> PortTraffic() const
    {
        std::vector<PortCall> io;
        for (const auto& c : port.calls)
            if (c.kind != 'T')
                io.push_back(c);
        return io;
    }
};

using States = testing::Types<WalkState16, WalkState32>;
// Each TYPED_TEST below runs for both state types. Fixture members need this-> there, since the
// base class depends on the type.
TYPED_TEST_SUITE(WalkStepTest, States);

TYPED_TEST(WalkStepTest, FollowsTheCycleTable)
{
    struct Row {
        int tick;
        std::int32_t writePort;
        std::uint32_t value;
        std::int32_t readPort;
        const char* relayOut;
    };
    // Ticks count from 1, so tick 8 drives bit 7 (0x80) at base + 0 and tick 9 drives bit 8, which
    // is 0x01 at base + 4. Tick 17 is back at bit 0.
    const Row rows[] = {
        {1, 0x300, 0x01, 0x301, "0000000000000001"},  {2, 0x300, 0x02, 0x301, "0000000000000010"},
        {8, 0x300, 0x80, 0x301, "0000000010000000"},  {9, 0x304, 0x01, 0x305, "0000000100000000"},
        {16, 0x304, 0x80, 0x305, "1000000000000000"}, {17, 0x300, 0x01, 0x301, "0000000000000001"},
    };
    int tick = 0;
    for (const Row& row : rows) {
        walk::WalkStepResult result;
        // Steps on to the row's tick, clearing the list before each step so that only the last one
        // is compared.
        while (tick < row.tick) {
            this->port.calls.clear();
            result = this->Step();
            ++tick;
        }
        SCOPED_TRACE("tick " + std::to_string(row.tick));
        EXPECT_EQ(this->PortTraffic(),
                  (std::vector<PortCall>{{'W', row.writePort, row.value}, {'R', row.readPort, 0}}));
        EXPECT_EQ(result.RelayOut, row.relayOut);
        EXPECT_EQ(result.OptoIn, "0000000000000000");
        EXPECT_FALSE(result.Overflow);
    }
}

// Over several cycles each step drives exactly bit i mod 16, in its own register only,
// and the inputs read back are shown in the matching half.
TYPED_TEST(WalkStepTest, WalksOneBitPerStepOverSeveralCycles)
{
    // Answers with the port's own low byte, 0x01 for 0x301 and 0x05 for 0x305, so a read from the
    // wrong register would show in the input string.
    this->port.answer = [](std::int32_t p) -> std::uint16_t { return static_cast<std::uint16_t>(p & 0xFF); };
    for (int i = 0; i < 16 * 3; ++i) {
        const int n = i % 16;
        ASSERT_EQ(this->state.MyIndex, n);
        this->port.calls.clear();
        const auto result = this->Step();

        const bool low = n < 8;
        const std::int32_t readPort = 0x300 + (low ? 1 : 5);
        ASSERT_EQ(this->PortTraffic(),
                  (std::vector<PortCall>{{'W', 0x300 + (low ? 0 : 4), 1u << (n % 8)},
                                         {'R', readPort, static_cast<std::uint32_t>(readPort & 0xFF)}}));
        std::string expectedOut(16, '0');
        // Bit 15 comes first in the string, so bit n is at index 15 - n: bit 9 is at index 6.
        expectedOut[15 - n] = '1';
        EXPECT_EQ(result.RelayOut, expectedOut) << "step " << i;
        // The high argument is 0, so the last eight characters are the read byte alone.
        const auto readByte = walk::FormatBitString(0, readPort & 0xFF).substr(8);
        EXPECT_EQ(result.OptoIn, low ? "00000000" + readByte : readByte + "00000000") << "step " << i;
        // The half not driven must be zero for both the relay and the input bytes, whatever the
        // previous step stored there.
        EXPECT_EQ(this->state.PortData[low ? 1 : 0], 0);
        EXPECT_EQ(this->state.PortData[low ? 3 : 2], 0);
    }
}

TYPED_TEST(WalkStepTest, CrossesFromTheLowToTheHighRegisterAndWrapsTheIndex)
{
    this->state.MyIndex = 7;
    this->Step();
    EXPECT_EQ(this->state.MyIndex, 8);
    EXPECT_EQ(this->PortTraffic(), (std::vector<PortCall>{{'W', 0x300, 0x80}, {'R', 0x301, 0}}));

    this->port.calls.clear();
    this->Step();
    EXPECT_EQ(this->PortTraffic(), (std::vector<PortCall>{{'W', 0x304, 0x01}, {'R', 0x305, 0}}));

    this->state.MyIndex = 15;
    this->Step();
    EXPECT_EQ(this->state.MyIndex, 0);
}

// Stopping is the program's business: the state alone carries the walk on.
TYPED_TEST(WalkStepTest, ContinuesFromWhereTheStateLeftOff)
{
    // Five steps drive bits 0 to 4, so the sixth must write bit 5, 0x20.
    for (int i = 0; i < 5; ++i)
        this->Step();
    this->port.calls.clear();
    this->Step();
    EXPECT_EQ(this->PortTraffic(), (std::vector<PortCall>{{'W', 0x300, 0x20}, {'R', 0x301, 0}}));
}

TYPED_TEST(WalkStepTest, WritesThenWaitsTenTicksThenReads)
{
    // With steps of 3 from 1000, t0 is 1000 and the wait reads 1003, 1006, 1009 and 1012, ending
    // at a difference of 12.
    this->clock = {1000, 3, &this->port.calls};
    this->Step();
    const auto& calls = this->port.calls;
    // The fewest possible entries are the write, t0, one reading of the wait and the read.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front().kind, 'W');
    EXPECT_EQ(calls.back().kind, 'R');
    // t0 right after the write; the read follows the first reading 10 or more past it.
    const std::uint32_t t0 = calls[1].value;
    for (std::size_t i = 2; i + 1 < calls.size(); ++i) {
        ASSERT_EQ(calls[i].kind, 'T');
        // Only the last reading before the port read may be 10 or more past t0, which rules out
        // both an early end and a needless extra reading.
        EXPECT_EQ(calls[i].value - t0 >= 10, i + 2 == calls.size()) << "reading " << i;
    }
}

TYPED_TEST(WalkStepTest, StoresTheWholeReadButShowsOnlyItsLowByte)
{
    this->port.answer = [](std::int32_t) -> std::uint16_t { return 0xAA55; };
    const bool is16 = std::is_same_v<TypeParam, WalkState16>;
    // 0xAA55 is 43605; kept as signed 16-bit it is 43605 - 65536 = -21931. Both have the low byte
    // 0x55, so the shown bits are the same.
    const std::int32_t stored = is16 ? -21931 : 43605;

    auto result = this->Step();
    EXPECT_EQ(this->state.PortData[2], stored);
    EXPECT_EQ(this->state.PortData[3], 0);
    EXPECT_EQ(result.OptoIn, "0000000001010101");

    // Index 8 moves to the high half, where the step must also clear the input stored in the low
    // half.
    this->state.MyIndex = 8;
    result = this->Step();
    EXPECT_EQ(this->state.PortData[2], 0);
    EXPECT_EQ(this->state.PortData[3], stored);
    EXPECT_EQ(result.OptoIn, "0101010100000000");
}

// One base address and bit with the two ports expected. An index of 0 selects offsets 0 and 1, an
// index of 8 offsets 4 and 5.
struct PortCase {
    const char* name;
    std::int32_t address;
    int myIndex;
    std::int32_t writePort;  // 0 and readPort 0: the step must overflow and do nothing
    std::int32_t readPort;
    friend void PrintTo(const PortCase& c, std::ostream* out) { *out << c.name; }
};

// Takes the state by value, so each case starts fresh, and keeps a copy to show that an
// overflowing step changes neither the index nor the stored bytes.
void CheckPorts(const PortCase& c, auto state)
{
    state.Address = c.address;
    state.MyIndex = static_cast<decltype(state.MyIndex)>(c.myIndex);
    const auto before = state;
    FakePortDriver port;
    SteppingClock clock{0, 1};
    const auto result = walk::WalkStep(state, port, std::ref(clock));
    if (c.writePort == 0 && c.readPort == 0) {
        EXPECT_TRUE(result.Overflow);
        EXPECT_TRUE(port.calls.empty());
        EXPECT_EQ(state.MyIndex, before.MyIndex);
        EXPECT_EQ(state.PortData, before.PortData);
    } else {
        EXPECT_FALSE(result.Overflow);
        ASSERT_EQ(port.calls.size(), 2u);
        EXPECT_EQ(port.calls[0].port, c.writePort);
        EXPECT_EQ(port.calls[1].port, c.readPort);
    }
}

class Ports16 : public testing::TestWithParam<PortCase> {};
class Ports32 : public testing::TestWithParam<PortCase> {};

TEST_P(Ports16, AreBasePlusOffsetOnTheSigned32BitAddress) { CheckPorts(GetParam(), WalkState16{}); }
TEST_P(Ports32, AreTheLow16BitsOfTheAddressPlusOffsetNotReducedAgain) { CheckPorts(GetParam(), WalkState32{}); }

// At 0x7FFFFFFB with index 8 the write port is 0x7FFFFFFF and still fits, but the read port does
// not; the step must then skip the write too. One higher, the write port overflows as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ports16,
    testing::Values(PortCase{"Default", 0x300, 0, 0x300, 0x301},
                    PortCase{"AboveSixteenBits", 0x12300, 8, 0x12304, 0x12305},
                    PortCase{"Negative", -10, 8, -6, -5},
                    PortCase{"HighestWithoutOverflowLow", 0x7FFFFFFE, 0, 0x7FFFFFFE, 0x7FFFFFFF},
                    PortCase{"HighestWithoutOverflowHigh", 0x7FFFFFFA, 8, 0x7FFFFFFE, 0x7FFFFFFF},
                    PortCase{"ReadOverflowsLow", 0x7FFFFFFF, 0, 0, 0},
                    PortCase{"ReadOverflowsHigh", 0x7FFFFFFB, 8, 0, 0},
                    PortCase{"WriteOverflowsHigh", 0x7FFFFFFC, 8, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The base is masked first and the offset added after: 0xFFFE + 4 stays 0x10002, and -1 becomes
// 0xFFFF with its read port at 0x10000. A masked base plus a small offset cannot overflow, so no
// case here expects it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ports32,
    testing::Values(PortCase{"Default", 0x300, 0, 0x300, 0x301},
                    PortCase{"OnlyLow16BitsCount", 0x12300, 8, 0x2304, 0x2305},
                    PortCase{"SumNotReducedAgain", 0xFFFE, 8, 0x10002, 0x10003},
                    PortCase{"NegativeKeepsLow16Bits", -1, 0, 0xFFFF, 0x10000},
                    PortCase{"LargestAddress", 0x7FFFFFFF, 8, 0x10003, 0x10004}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettleCase {
    const char* name;
    std::uint32_t t0;
    std::uint32_t step;
    int readings;  // how many readings after t0 the wait takes
    friend void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }
};

class SettleTest : public testing::TestWithParam<SettleCase> {};

TEST_P(SettleTest, EndsAtTheFirstReadingTenOrMorePastT0)
{
    const auto& c = GetParam();
    // t0 counts as already read, so the clock starts one step past it.
    SteppingClock clock{c.t0 + c.step, c.step};
    int readings = 0;
    walk::Settle(c.t0, [&] {
        // A clock that stands still must keep the wait going; release it after 100.
        ++readings;
        // Reading 101 returns t0 + 10 and ends the wait, which is why the case with step 0 expects
        // 101.
        return readings > 100 ? c.t0 + 10 : clock();
    });
    EXPECT_EQ(readings, c.readings);
}

// From 0xFFFFFFFE in steps of 7 the readings are 5 and 12, which are 7 and 14 past t0 in unsigned
// arithmetic, so two are needed. "JustShort" reads 109, only 9 past, and must go on to 118.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettleTest,
    testing::Values(SettleCase{"OneMillisecondTicks", 5000, 1, 10},
                    SettleCase{"CoarseTicks", 5000, 16, 1},
                    SettleCase{"NoTickBetween", 5000, 0, 101},
                    SettleCase{"AcrossTheWrap", 0xFFFFFFFA, 1, 10},
                    SettleCase{"FromTheLastValue", 0xFFFFFFFF, 1, 10},
                    SettleCase{"CoarseAcrossTheWrap", 0xFFFFFFFE, 7, 2},
                    SettleCase{"JustShort", 100, 9, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The difference is 1000 at the first reading, so the wait takes that one and no more.
TEST(SettleTest, TakesAtLeastOneMoreReadingEvenWhenTheClockIsAlreadyPast)
{
    int readings = 0;
    walk::Settle(0, [&] {
        ++readings;
        return 1000u;
    });
    EXPECT_EQ(readings, 1);
}

TEST(FormatBitStringTest, MatchesTheBitsOfEveryBytePair)
{
    for (int high = 0; high < 256; ++high) {
        for (int low = 0; low < 256; ++low) {
            const std::string bits = walk::FormatBitString(high, low);
            ASSERT_EQ(bits.size(), 16u);
            // Puts the pair into one 16-bit word, so that bit i of the word can be compared with
            // character 15 - i.
            const int word = high << 8 | low;
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(bits[15 - i], (word >> i) & 1 ? '1' : '0') << high << "," << low << " bit " << i;
        }
    }
}

TEST(FormatBitStringTest, IgnoresBitsAboveTheLowByte)
{
    // The low bytes are 0x00 and 0x55. Negative arguments count by their two's complement bits, so
    // -1 below gives eight ones.
    EXPECT_EQ(walk::FormatBitString(0x1FF00, -21931), "0000000001010101");
    EXPECT_EQ(walk::FormatBitString(-1, 0x100), "1111111100000000");
}

}  // namespace
