#include "Mfc.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr std::int32_t UNTOUCHED = 0x5A5A5A5A;

struct ScanCase {
    const char* text;
    int returned;
    std::int32_t value;  // UNTOUCHED when nothing may be stored
    friend void PrintTo(const ScanCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class ScanHexTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanHexTest, ScansLikePercentX)
{
    const ScanCase& c = GetParam();
    std::int32_t value = UNTOUCHED;
    EXPECT_EQ(ScanHex(c.text, &value), c.returned) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanHexTest,
    testing::Values(ScanCase{"300", 1, 0x300}, ScanCase{"0x300", 1, 0x300}, ScanCase{"0X1f", 1, 0x1F},
                    ScanCase{" \t310", 1, 0x310},          // leading blanks
                    ScanCase{"310 ", 1, 0x310},            // what follows the number is left
                    ScanCase{"3g0", 1, 0x3},               // up to the first non-digit
                    ScanCase{"12300", 1, 0x12300},
                    ScanCase{"FFFFFFFF", 1, -1},           // eight digits: the bit pattern
                    ScanCase{"80000000", 1, INT32_MIN},
                    ScanCase{"123456789", 1, 0x23456789},  // low 32 bits of nine digits
                    ScanCase{"00000000000000000000300", 1, 0x300},  // leading zeros are no overflow
                    ScanCase{"1234567890ABCDEF12345678", 1, 0x12345678},
                    ScanCase{"-10", 1, -16},               // a sign negates modulo 2^32
                    ScanCase{"+0x10", 1, 0x10},
                    ScanCase{"-0", 1, 0},
                    ScanCase{"0", 1, 0},
                    ScanCase{"xyz", 0, UNTOUCHED},
                    ScanCase{"0x", 0, UNTOUCHED},          // a prefix without digits is no number
                    ScanCase{"0xg", 0, UNTOUCHED},
                    ScanCase{"-", 0, UNTOUCHED},
                    ScanCase{"- 5", 0, UNTOUCHED},         // no blank between sign and digits
                    ScanCase{"", EOF, UNTOUCHED},
                    ScanCase{"  \n", EOF, UNTOUCHED}));

TEST(ScanHex, NullTextIsEmpty)
{
    std::int32_t value = UNTOUCHED;
    EXPECT_EQ(ScanHex(nullptr, &value), EOF);
    EXPECT_EQ(value, UNTOUCHED);
}

}  // namespace
