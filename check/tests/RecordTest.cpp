// The record's own pieces: time stamps, run ids, and text escaped for each format.

#include "Check.h"
#include "Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using namespace std::chrono;

TEST(FormatUtc, IsIsoWithMillisecondsInUtc)
{
    // The times are chosen for their edges: 7 ms must be padded to .007, 29 February exists only
    // in a leap year, and 59 s plus 999 ms must not round up into the next day.
    const struct {
        sys_time<milliseconds> when;
        const char* text;
    } cases[] = {
        {sys_days{2026y / 12 / 22} + 9h + 30min + 123ms, "2026-12-22T09:30:00.123Z"},
        {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms, "2024-02-29T23:59:59.999Z"},
        {sys_days{1970y / 1 / 1} + 7ms, "1970-01-01T00:00:00.007Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check::FormatUtc(c.when), c.text);
}

TEST(MakeRunId, IsARandomVersion4Uuid)
{
    // The fixed 4 is the UUID version, and [89ab] is the variant digit, whose top two bits are 10.
    // regex_match needs the whole string to fit, so upper case or extra text fails.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // A set drops duplicates, so a size of 50 after 50 inserts means that no id repeated.
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        const std::string id = check::MakeRunId();
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
}

struct EscapeCase {
    const char* name;
    std::string_view text;
    const char *json, *xml, *line;
    friend void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, KeepsEachFormatWellFormed)
{
    const auto& c = GetParam();
    EXPECT_EQ(check::EscapeJson(c.text), c.json);
    EXPECT_EQ(check::EscapeXml(c.text), c.xml);
    EXPECT_EQ(check::QuoteLine(c.text), c.line);
}

// In InvalidUtf8 each bad byte gets its own U+FFFD: C0 AF ED A0 80 becomes five, not one for each
// broken sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    testing::Values(
        EscapeCase{"Plain", "SN-0042", "SN-0042", "SN-0042", "\"SN-0042\""},
        EscapeCase{"Markup", "a\"<b>&'c", "a\\\"<b>&'c", "a&quot;&lt;b&gt;&amp;&apos;c", "\"a\\\"<b>&'c\""},
        EscapeCase{"LineBreaks", "a\nb\r\tc\\", "a\\nb\\r\\tc\\\\", "a&#10;b&#13;&#9;c\\", "\"a\\nb\\r\\tc\\\\\""},
        EscapeCase{"Controls", std::string_view("\x01\x1f\x7f", 3), "\\u0001\\u001f\x7f", "\xEF\xBF\xBD\xEF\xBF\xBD\x7f",
                   "\"\\x01\\x1f\\x7f\""},
        EscapeCase{"Utf8", "Prüfplatz \xE2\x82\xAC \xF0\x9F\x94\x8C", "Prüfplatz \xE2\x82\xAC \xF0\x9F\x94\x8C",
                   "Prüfplatz \xE2\x82\xAC \xF0\x9F\x94\x8C", "\"Prüfplatz \xE2\x82\xAC \xF0\x9F\x94\x8C\""},
        // A stray continuation byte, a lone lead byte, an overlong '/', an encoded surrogate.
        EscapeCase{"InvalidUtf8", "\x80x\xC3 \xC0\xAF\xED\xA0\x80", "\xEF\xBF\xBDx\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                   "\xEF\xBF\xBDx\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                   "\"\xEF\xBF\xBDx\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The result's own error text is left unset, so the message in the record comes from the outcome
// alone, and Cancelled is written as "error".
TEST(MakeRecord, ACancelledRunIsAnErrorWithNoChannels)
{
    check::Result result;
    result.outcome = check::Outcome::Cancelled;
    const std::string record = check::MakeRecord(result, {"0.1.0", "id", "", "bench", "2026-12-22T09:30:00.123Z"});
    EXPECT_THAT(record, testing::HasSubstr("\"outcome\":\"error\",\"error\":\"the run was cancelled\",\"repeated_measurements\":0,\"channels\":[]"));
}

}  // namespace
