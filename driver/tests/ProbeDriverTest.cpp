/*
 * Runs the start-up probe against a fake port that answers one scripted value, and collects the
 * warnings in a list instead of showing them. Each case then checks both records: the calls the
 * port saw and the boxes that were asked for.
 */
#include "FakePortDriver.h"
#include "PortDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ProbeCase {
    std::uint16_t read;
    bool warns;
    friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << "0x" << std::hex << c.read; }
};

class ProbeDriverTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeDriverTest, ReadsPort61OnceAndWarnsOnlyOnTheSentinel)
{
    FakePortDriver port;
    port.answer = [](std::int32_t) { return GetParam().read; };
    std::vector<std::pair<std::string, std::string>> boxes;

    driver::ProbeDriver(port, [&](std::string_view title, std::string_view text) {
        boxes.emplace_back(title, text);
    });

    // Comparing the whole list proves exactly one read of 0x61 and no write, whichever value came
    // back.
    EXPECT_EQ(port.calls, (std::vector<PortCall>{{'R', 0x61, GetParam().read}}));
    if (GetParam().warns) {
        // ASSERT ends the test when the count is wrong, since boxes[0] below would be out of range
        // on an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "Warning");
        EXPECT_EQ(boxes[0].second,
                  "QUELDNT.SYS not detected. Please copy QUELDNT.SYS into [NT]/system32/drivers and "
                  "re-run this sample.");
    } else {
        EXPECT_TRUE(boxes.empty());
    }
}

// Each half of the sentinel alone, its byte-swap, and ordinary system bytes.
INSTANTIATE_TEST_SUITE_P(Reads, ProbeDriverTest,
                         testing::Values(ProbeCase{0xAA55, true}, ProbeCase{0x55, false},
                                         ProbeCase{0xAA, false}, ProbeCase{0x55AA, false},
                                         ProbeCase{0x20, false}, ProbeCase{0x00, false},
                                         ProbeCase{0xFF, false}));

}  // namespace
