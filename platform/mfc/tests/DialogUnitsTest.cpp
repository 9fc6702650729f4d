/*
 * Pins down the rounding that turns dialog units into pixels: MulDiv runs over a table of
 * quotients, MapDialogUnits over one rectangle, and GetSystemMetrics over the icon sizes. The
 * tests share no state, so their order does not matter.
 */
#include "DialogUnits.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// GoogleTest finds PrintTo through the argument's type and uses it to show a failing row as a call
// instead of raw bytes.
struct MulDivCase {
    int number, numerator, denominator, expected;
    friend void PrintTo(const MulDivCase& c, std::ostream* out) { *out << "MulDiv(" << c.number << ", " << c.numerator << ", " << c.denominator << ")"; }
};

class MulDivTest : public testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZero)
{
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

// The quotient has to fit an int, the product need not: INT_MAX * 2 / 2 succeeds, while INT_MAX *
// 2 / 1 gives -1, as a zero denominator does.
INSTANTIATE_TEST_SUITE_P(Cases, MulDivTest,
                         testing::Values(MulDivCase{7, 6, 4, 11},        // 10.5 up
                                         MulDivCase{5, 6, 4, 8},         // 7.5 up
                                         MulDivCase{177, 13, 8, 288},    // 287.625
                                         MulDivCase{193, 13, 8, 314},    // 313.625
                                         MulDivCase{59, 13, 8, 96},      // 95.875
                                         MulDivCase{-7, 6, 4, -11},      // -10.5 away from zero
                                         MulDivCase{7, -6, 4, -11},
                                         MulDivCase{-7, -6, -4, -11},
                                         MulDivCase{1, 1, 3, 0},         // 0.33 down
                                         MulDivCase{2, 1, 3, 1},         // 0.67 up
                                         MulDivCase{INT_MAX, 2, 2, INT_MAX},  // 64-bit product
                                         MulDivCase{INT_MAX, 2, 1, -1},  // result out of range
                                         MulDivCase{5, 5, 0, -1}));

TEST(MapDialogUnits, ConvertsEachEdgeNotTheSize)
{
    // 81 units wide at x = 45: the edges land on 68 and 189, so 121 px, where converting
    // the width alone would give 122 and leave a gap to a neighbour starting at 126.
    const RECT pixels = mfc::MapDialogUnits(RECT{45, 10, 126, 22}, {6, 13});
    // Base units of 6 x 13 scale x by 6/4 and y by 13/8: 45 gives 67.5, so 68, and 22 gives 35.75,
    // so 36.
    EXPECT_EQ(pixels.left, 68);
    EXPECT_EQ(pixels.top, 16);
    EXPECT_EQ(pixels.right, 189);
    EXPECT_EQ(pixels.bottom, 36);
}

TEST(GetSystemMetrics, IconSizes)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

}  // namespace
