#pragma once
// A station's weeks in minutes: many results kept one after the other through the
// station's store path (no window, no card), the history away for a stretch and back,
// again and again, so that what leaks per run (files, threads, memory) shows.

#include <QString>

namespace benchtest {

// What the process holds at one moment.
struct ProcessFigures {
    int openFiles = 0;  // entries of /proc/self/fd
    int threads = 0;    // entries of /proc/self/task
    long residentKb = 0;
};

ProcessFigures ProcessNow();

struct ShiftFigures {
    ProcessFigures afterFirstCycle;  // once every path has run once: the level to stay at
    ProcessFigures atEnd;
    int stored = 0;   // stored at once
    int spooled = 0;  // spooled, then stored when the history came back
    int lost = 0;     // kept nowhere, or no answer
    int inHistory = 0;
    double seconds = 0;
};

// Keeps runs results in folder's history through a ResultKeeper, in turns of cycle
// runs spooled (the history away) and cycle runs stored (back, and the spool stored
// too), ending with a stored turn.
ShiftFigures KeepForAShift(int runs, int cycle, const QString& folder);

}  // namespace benchtest
