#include "Fonts.h"

#include <gtest/gtest.h>

namespace {

TEST(PointsToPixels, At96DpiHalvesAwayFromZero)
{
    EXPECT_EQ(host::PointsToPixels(8), 11);      // 10.67
    EXPECT_EQ(host::PointsToPixels(9), 12);      // exactly
    EXPECT_EQ(host::PointsToPixels(13.5), 18);   // exactly
    EXPECT_EQ(host::PointsToPixels(10.125), 14);  // 13.5
}

struct NarrowingCase {
    const char* name;
    host::Narrowing way;
};

class NarrowedToWidth : public testing::TestWithParam<NarrowingCase> {};

// The stand-in ends as wide as the designed face allows and no narrower: one step less
// of the narrowing would be too wide. The other dimension is left as it was.
TEST_P(NarrowedToWidth, FitsTheDesignedWidthAndNoMore)
{
    const QFont standIn = host::StandInFont({.face = "MS Sans Serif", .points = 8});
    ASSERT_EQ(standIn.pixelSize(), 11);
    const int target = host::DesignedMetrics("MS Sans Serif", 8).value().averageCharWidth;
    ASSERT_GT(host::AverageCharWidth(standIn), target) << "the stand-in needs no narrowing here";

    const QFont narrowed = host::NarrowedToWidth(standIn, target, GetParam().way);
    EXPECT_LE(host::AverageCharWidth(narrowed), target);
    QFont oneStepLess = narrowed;
    if (GetParam().way == host::Narrowing::Stretch) {
        EXPECT_EQ(narrowed.pixelSize(), 11);
        oneStepLess.setStretch(narrowed.stretch() + 1);
    } else {
        EXPECT_EQ(narrowed.stretch(), standIn.stretch());
        oneStepLess.setPixelSize(narrowed.pixelSize() + 1);
    }
    EXPECT_GT(host::AverageCharWidth(oneStepLess), target);
}

INSTANTIATE_TEST_SUITE_P(Ways, NarrowedToWidth,
                         testing::Values(NarrowingCase{"Stretch", host::Narrowing::Stretch},
                                         NarrowingCase{"SmallerSize", host::Narrowing::SmallerSize}),
                         [](const testing::TestParamInfo<NarrowingCase>& info) { return info.param.name; });

TEST(NarrowedToWidth, LeavesAFontThatFitsAlone)
{
    const QFont standIn = host::StandInFont({.face = "MS Sans Serif", .points = 8});
    const QFont same = host::NarrowedToWidth(standIn, 100, host::Narrowing::Stretch);
    EXPECT_EQ(same, standIn);
}

TEST(DesignedMetrics, KnowsTheDesignedFontOnlyWithoutCase)
{
    const auto metrics = host::DesignedMetrics("ms sans serif", 8);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->averageCharWidth, 6);
    EXPECT_EQ(metrics->height, 13);
    EXPECT_FALSE(host::DesignedMetrics("MS Sans Serif", 10));
    EXPECT_FALSE(host::DesignedMetrics("DejaVu Sans", 8));
}

}  // namespace
