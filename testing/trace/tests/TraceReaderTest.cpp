// The trace reader against lines as the library writes them and near misses of them:
// every test that looks at port traffic relies on it rejecting what is not a call.

#include "TraceReader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// An empty call means that ParseLine must reject the line. PrintTo makes gtest show the case by
// its name.
struct LineCase {
    const char* name;
    const char* line;
    std::optional<trace::Call> call;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class ParseLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, TakesExactlyTheLibrarysForm)
{
    // Comparing the optionals catches a line wrongly taken or refused as well as a wrong field.
    EXPECT_EQ(trace::ParseLine(GetParam().line), GetParam().call);
}

// Rejected lines stop at different checks: "TwoBlanks" yields an empty kind, "CutShort" an empty
// value field, and "PaddedPort" has a leading zero before further digits. "PortZero" passes
// because a lone zero digit is no padding. The names become part of the test names, so they must
// be unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    testing::Values(LineCase{"Read", "812345678 R 0x301 0x01", trace::Call{812345678, 'R', 0x301, 0x01}},
                    LineCase{"Write", "5 W 0x304 0x80", trace::Call{5, 'W', 0x304, 0x80}},
                    LineCase{"WideValue", "7 R 0x10000 0xaa55", trace::Call{7, 'R', 0x10000, 0xaa55}},
                    LineCase{"NegativePort", "9 W -0x5 0x07", trace::Call{9, 'W', -5, 0x07}},
                    LineCase{"PortZero", "9 W 0x0 0x01", trace::Call{9, 'W', 0, 0x01}},
                    LineCase{"Empty", "", std::nullopt},
                    LineCase{"OtherKind", "5 X 0x300 0x01", std::nullopt},
                    LineCase{"UpperCaseHex", "5 W 0x30A 0x01", std::nullopt},
                    LineCase{"OneDigitValue", "5 W 0x300 0x1", std::nullopt},
                    LineCase{"PaddedWideValue", "5 R 0x300 0x0aa5", std::nullopt},
                    LineCase{"PaddedPort", "5 W 0x0300 0x01", std::nullopt},
                    LineCase{"DecimalPort", "5 W 300 0x01", std::nullopt},
                    LineCase{"NegativeStamp", "-5 W 0x300 0x01", std::nullopt},
                    LineCase{"TwoBlanks", "5  W 0x300 0x01", std::nullopt},
                    LineCase{"TrailingText", "5 W 0x300 0x01 x", std::nullopt},
                    LineCase{"CutShort", "5 W 0x300", std::nullopt},
                    LineCase{"CarriageReturn", "5 W 0x300 0x01\r", std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Gives each test a trace file of its own to write and read. The process id in the name keeps test
// processes that run at the same time from sharing a file.
class ReadTest : public testing::Test {
protected:
    // Removing a file that was never written is no error, which the missing-file test relies on.
    void TearDown() override { std::filesystem::remove(path); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Read opens it.
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                 ("trace-reader-" + std::to_string(getpid()) + ".trace");
};

TEST_F(ReadTest, AMissingFileIsNoCalls) { EXPECT_TRUE(trace::Read(path).empty()); }

TEST_F(ReadTest, TakesWholeLinesOnlyOldestFirst)
{
    // The library is still writing the third line.
    Write("1 R 0x61 0x20\n2 W 0x300 0x01\n3 R 0x3");
    const std::vector<trace::Call> calls = trace::Read(path);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (trace::Call{1, 'R', 0x61, 0x20}));
    EXPECT_EQ(calls[1], (trace::Call{2, 'W', 0x300, 0x01}));
    EXPECT_EQ(trace::Writes(calls), std::vector<trace::Call>{calls[1]});
}

TEST_F(ReadTest, AWholeLineThatIsNoCallFailsTheTestAndIsLeftOut)
{
    Write("1 R 0x61 0x20\nearlier\n2 W 0x300 0x01\n");
    std::vector<trace::Call> calls;
    // Catches the failure that Read reports, so this test passes only if there is exactly one and
    // it quotes the line. calls is declared outside the macro to be usable after it.
    EXPECT_NONFATAL_FAILURE(calls = trace::Read(path), "not a traced call: \"earlier\"");
    // The calls before and after the bad line are both kept, so reading went on past it.
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
