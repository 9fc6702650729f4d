#pragma once
// A line of stations sharing one history: each station a process of its own storing
// its runs one by one with novr16-history store (as a station's script does), all at
// once, the history taken away for a while half way through; then one flush per
// station. What the tests check and the benchmark prints.

#include "HistoryTestSupport.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <vector>

namespace history::test {

struct LineSettings {
    int stations = 20;
    int runsEach = 50;
    // Once half the runs are stored, the history is held (Backend::Hold) this long.
    std::chrono::milliseconds outage{5000};
};

struct LineFigures {
    std::vector<double> storeMs;  // each store's time, start to exit, sorted
    int stored = 0;               // store exit 0
    int spooled = 0;              // store exit 1
    int failed = 0;               // any other exit
    int flushFailed = 0;          // flush exit not 0
    int leftInSpools = 0;         // files still waiting after the flushes
    QSet<QString> written;        // the run ids of every record
    double seconds = 0;

    double Percentile(double p) const;
};

// Runs the line against location (on backend's engine), in folder.
LineFigures RunLine(Backend& backend, const Location& location, const LineSettings& settings, const QString& folder);

}  // namespace history::test
