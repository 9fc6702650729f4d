// A station runs for weeks: ten thousand results, stored and spooled alike, leave it
// holding the files and threads it held after the first of them.

#include "LongShift.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(LongShiftTest, TenThousandResultsLeaveNoFileOrThreadBehind)
{
    // In memory where the machine offers it: what is measured is what a run leaves
    // behind, not how long the disk takes to sync.
    QTemporaryDir shared(QStringLiteral("/dev/shm/novr16-shift-XXXXXX"));
    QTemporaryDir onDisk;
    const QTemporaryDir& folder = shared.isValid() ? shared : onDisk;
    const benchtest::ShiftFigures shift = benchtest::KeepForAShift(10000, 100, folder.path());
    std::printf("10000 results in %.1f s: %d stored, %d spooled; files %d -> %d, threads %d -> %d, resident %ld -> %ld kB\n",
                shift.seconds, shift.stored, shift.spooled, shift.afterFirstCycle.openFiles, shift.atEnd.openFiles,
                shift.afterFirstCycle.threads, shift.atEnd.threads, shift.afterFirstCycle.residentKb,
                shift.atEnd.residentKb);
    EXPECT_EQ(shift.lost, 0);
    EXPECT_EQ(shift.stored, 5000);
    EXPECT_EQ(shift.spooled, 5000);
    EXPECT_EQ(shift.inHistory, 10000) << "every spooled run stored once the history came back";
    EXPECT_EQ(shift.atEnd.openFiles, shift.afterFirstCycle.openFiles);
    EXPECT_EQ(shift.atEnd.threads, shift.afterFirstCycle.threads);
}

}  // namespace
