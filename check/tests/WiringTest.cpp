// The expected wiring as a person writes it, and the limits of the settings.

#include "Check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Joins relay:input entries in relay order, with the separator between them and none after the
// last; a caller that needs a final line end adds it itself.
std::string Pairs(const check::Wiring& wiring, const char* separator)
{
    std::string text;
    for (int n = 0; n < check::CHANNELS; ++n)
        text += (n ? separator : "") + std::to_string(n) + ":" + std::to_string(wiring[n]);
    return text;
}

// Sends relay n to input 15 - n, from 0:15 up to 15:0. No relay keeps its own number, so an
// identity wiring returned by mistake cannot pass for this one.
check::Wiring Reversed()
{
    check::Wiring wiring{};
    for (int n = 0; n < check::CHANNELS; ++n)
        wiring[n] = 15 - n;
    return wiring;
}

TEST(ParseWiring, ReadsAListOrTheLinesOfAFile)
{
    std::string error;
    EXPECT_EQ(check::ParseWiring(Pairs(check::IdentityWiring(), ","), error), check::IdentityWiring()) << error;
    EXPECT_EQ(check::ParseWiring(Pairs(Reversed(), ","), error), Reversed()) << error;
    // The separator carries a comment and a line end, so a comment follows each of the first
    // fifteen pairs; the last meets a blank line and a closing comment instead.
    const std::string file = "# bench 3 harness, rev B\n" + Pairs(Reversed(), "  # pair\n") + "\n\n# end\n";
    EXPECT_EQ(check::ParseWiring(file, error), Reversed()) << error;
    EXPECT_EQ(check::ParseWiring("0:15 1:14, 2:13\t3:12\n4:11,5:10 6:9 7:8 8:7 9:6 10:5 11:4 12:3 13:2 14:1 15:0", error),
              Reversed())
        << error;
}

// LF, CR LF and a lone CR each end a line, and so a comment: what follows is read.
TEST(ParseWiring, EveryLineEndEndsAComment)
{
    std::string error;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        std::string file = std::string("# crossed") + end + "8:9 9:8" + end;
        // Relays 8 and 9 were given above, out of order, and a second entry for either would be
        // refused.
        for (int n = 0; n < check::CHANNELS; ++n)
            if (n != 8 && n != 9)
                file += std::to_string(n) + ":" + std::to_string(n) + "  # straight" + end;
        check::Wiring crossed = check::IdentityWiring();
        std::swap(crossed[8], crossed[9]);
        EXPECT_EQ(check::ParseWiring(file, error), crossed) << error;
        const std::string twice = Pairs(check::IdentityWiring(), end) + end + "# bench A" + end + "8:9 9:8" + end;
        EXPECT_EQ(check::ParseWiring(twice, error), std::nullopt);
        EXPECT_EQ(error, "line 18: relay 8 is given twice") << "not a comment to the end of the file";
    }
}

struct BadWiring {
    std::string text;
    const char* error;
    // googletest finds this by argument-dependent lookup and labels a case with its expected
    // message, not its text, which can hold raw control bytes.
    friend void PrintTo(const BadWiring& c, std::ostream* out) { *out << c.error; }
};

class BadWirings : public testing::TestWithParam<BadWiring> {};

TEST_P(BadWirings, AreRefusedWithTheReason)
{
    std::string error;
    EXPECT_EQ(check::ParseWiring(GetParam().text, error), std::nullopt);
    EXPECT_EQ(error, GetParam().error);
}

const std::string identity = Pairs(check::IdentityWiring(), ",");

INSTANTIATE_TEST_SUITE_P(
    Cases, BadWirings,
    testing::Values(BadWiring{"", "relay 0 is missing: every relay 0..15 needs its input"},
                    BadWiring{identity.substr(0, identity.rfind(',')), "relay 15 is missing: every relay 0..15 needs its input"},
                    BadWiring{identity + ",3:3", "line 1: relay 3 is given twice"},
                    BadWiring{"0:1\n1:1", "line 2: input 1 is given twice"},
                    BadWiring{"0:16", "line 1: \"0:16\" is not RELAY:INPUT with both 0..15"},
                    BadWiring{"-1:0", "line 1: \"-1:0\" is not RELAY:INPUT with both 0..15"},
                    BadWiring{"#x\n\n3-3", "line 3: \"3-3\" is not RELAY:INPUT with both 0..15"},
                    BadWiring{"0:0:0", "line 1: \"0:0:0\" is not RELAY:INPUT with both 0..15"},
                    BadWiring{"a:b", "line 1: \"a:b\" is not RELAY:INPUT with both 0..15"},
                    // Text from a file reaches a terminal only escaped.
                    BadWiring{"\x1b[2J:0", "line 1: \"\\x1b[2J:0\" is not RELAY:INPUT with both 0..15"},
                    BadWiring{"1:\xc2\x9b", "line 1: \"1:\\x9b\" is not RELAY:INPUT with both 0..15"}));

TEST(ValidateSettings, NamesWhatIsOutOfRange)
{
    // Each case starts from default settings and changes at most one field, so a message can be
    // put down to that field. An empty message means accepted.
    const auto with = [](auto change) {
        check::Settings s;
        change(s);
        return check::ValidateSettings(s);
    };
    EXPECT_EQ(with([](auto&) {}), "");
    EXPECT_EQ(with([](auto& s) { s.cycles = 0; }), "cycles must be 1..100000, not 0");
    EXPECT_EQ(with([](auto& s) { s.timeoutMs = 0; }), "timeout must be 1..60000, not 0");
    EXPECT_EQ(with([](auto& s) { s.holdMs = 60001; }), "hold must be 0..60000, not 60001");
    EXPECT_EQ(with([](auto& s) { s.settleMs = -1; }), "settle must be 0..60000, not -1");
    EXPECT_EQ(with([](auto& s) { s.bounceMs = 70000; }), "bounce must be 0..60000, not 70000");
    EXPECT_EQ(with([](auto& s) { s.base = 0xFFFA; }), "");
    EXPECT_EQ(with([](auto& s) { s.base = 0x100; }), "");
    EXPECT_THAT(with([](auto& s) { s.base = 0xFF; }), testing::HasSubstr("ports 0..FF are the PC's own"));
    // A limit equal to the timeout is allowed. The default timeout applies here: 50 just reaches
    // it and 51 passes it, so both numbers must move if that default changes.
    EXPECT_EQ(with([](auto& s) { s.settleMs = 50; }), "");
    EXPECT_THAT(with([](auto& s) { s.settleMs = 51; }), testing::HasSubstr("settle limit (51 ms) is above the timeout"));
    EXPECT_EQ(with([](auto& s) { s.bounceMs = 50; }), "");
    EXPECT_THAT(with([](auto& s) { s.bounceMs = 51; }), testing::HasSubstr("bounce limit (51 ms) is above the timeout"));
    EXPECT_THAT(with([](auto& s) { s.base = 0xFFFB; }), testing::HasSubstr("base"));
    EXPECT_THAT(with([](auto& s) { s.map[3] = 4; }), testing::HasSubstr("map"));
}

}  // namespace
