// What a station holds after a long shift of results, stored and spooled alike,
// against what it held after the first of them: open files, threads, resident memory.
// Prints figures; it is not a test.

#include "LongShift.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(200, std::atoi(argv[1])) : 10000;
    QTemporaryDir shared(QStringLiteral("/dev/shm/novr16-shift-XXXXXX"));
    QTemporaryDir onDisk;
    const QTemporaryDir& folder = shared.isValid() ? shared : onDisk;
    const benchtest::ShiftFigures shift = benchtest::KeepForAShift(runs, 100, folder.path());
    std::printf("%d results through the station's store path in %.1f s (%.2f ms each), %s:\n", runs, shift.seconds,
                shift.seconds * 1000 / runs, shared.isValid() ? "history and spool in memory" : "on disk");
    std::printf("  %d stored at once, %d spooled then stored, %d lost; %d in the history\n", shift.stored, shift.spooled,
                shift.lost, shift.inHistory);
    std::printf("  open files  %5d after the first 200, %5d at the end\n", shift.afterFirstCycle.openFiles,
                shift.atEnd.openFiles);
    std::printf("  threads     %5d after the first 200, %5d at the end\n", shift.afterFirstCycle.threads,
                shift.atEnd.threads);
    std::printf("  resident    %5ld kB after the first 200, %5ld kB at the end (%+.1f B a run)\n",
                shift.afterFirstCycle.residentKb, shift.atEnd.residentKb,
                double(shift.atEnd.residentKb - shift.afterFirstCycle.residentKb) * 1024 / (runs - 200));
    return shift.lost == 0 ? 0 : 1;
}
