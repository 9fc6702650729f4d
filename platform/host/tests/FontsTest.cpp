#include "Fonts.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

TEST(PointsToPixels, At96DpiHalvesAwayFromZero)
{
    EXPECT_EQ(host::PointsToPixels(8), 11);       // 10.67
    EXPECT_EQ(host::PointsToPixels(9), 12);       // exactly
    EXPECT_EQ(host::PointsToPixels(13.5), 18);    // exactly
    EXPECT_EQ(host::PointsToPixels(10.125), 14);  // 13.5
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

// Each fit in the table is what measuring the installed face gives: the widest stretch
// and the largest size whose average letter is no wider than the designed one; one step
// more would be too wide. A face that changes with an update fails here, not on screen.
TEST(StandInFits, AreTheWidestThatFitTheDesignedWidth)
{
    const int designed = host::DesignedMetrics("MS Sans Serif", 8).value().averageCharWidth;
    int measured = 0;
    for (const host::StandInFit& fit : host::KnownFits("MS Sans Serif", 8)) {
        const QString face = QString::fromLatin1(fit.standIn.data(), static_cast<qsizetype>(fit.standIn.size()));
        if (!QFontDatabase::hasFamily(face))
            continue;
        SCOPED_TRACE(fit.standIn);
        ++measured;
        QFont font(face);
        font.setPixelSize(host::PointsToPixels(8));
        ASSERT_GT(host::AverageCharWidth(font), designed) << "this stand-in needs no narrowing";
        font.setStretch(fit.stretch);
        EXPECT_LE(host::AverageCharWidth(font), designed);
        font.setStretch(fit.stretch + 1);
        EXPECT_GT(host::AverageCharWidth(font), designed);

        QFont smaller(face);
        smaller.setPixelSize(fit.pixelSize);
        EXPECT_LE(host::AverageCharWidth(smaller), designed);
        smaller.setPixelSize(fit.pixelSize + 1);
        EXPECT_GT(host::AverageCharWidth(smaller), designed);
    }
    EXPECT_GT(measured, 0) << "none of the stand-ins is installed";
}

struct NarrowingCase {
    const char* name;
    host::Narrowing way;
    int stretch;  // what the font comes with: 0 for the face's own (unstretched)
    int pixelSize;
};

class StandInFont : public testing::TestWithParam<NarrowingCase> {};

TEST_P(StandInFont, NarrowsTheDesignedFontTheWayAsked)
{
    const auto fit = host::FitFor("MS Sans Serif", 8);
    ASSERT_TRUE(fit);
    const QFont font = host::StandInFont({.face = "MS Sans Serif", .points = 8}, GetParam().way);
    EXPECT_EQ(font.family().toStdString(), fit->standIn);
    const int stretch = GetParam().stretch < 0 ? fit->stretch : GetParam().stretch;
    const int pixelSize = GetParam().pixelSize < 0 ? fit->pixelSize : GetParam().pixelSize;
    EXPECT_EQ(font.stretch(), stretch);
    EXPECT_EQ(font.pixelSize(), pixelSize);
}

// -1: the fit's own value.
INSTANTIATE_TEST_SUITE_P(Ways, StandInFont,
                         testing::Values(NarrowingCase{"None", host::Narrowing::None, 0, 11},
                                         NarrowingCase{"Stretch", host::Narrowing::Stretch, -1, 11},
                                         NarrowingCase{"SmallerSize", host::Narrowing::SmallerSize, 0, -1}),
                         [](const testing::TestParamInfo<NarrowingCase>& info) { return info.param.name; });

TEST(StandInFontOutsideTheTable, IsNotNarrowed)
{
    // Bold, or a size whose metrics are not known: no fit applies.
    const QFont bold = host::StandInFont({.face = "MS Sans Serif", .points = 8, .weight = 700}, host::Narrowing::Stretch);
    EXPECT_EQ(bold.stretch(), 0);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    const QFont large = host::StandInFont({.face = "MS Sans Serif", .points = 13.5}, host::Narrowing::SmallerSize);
    EXPECT_EQ(large.pixelSize(), 18);
}

}  // namespace
