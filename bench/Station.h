#pragma once
// What the window asks of the card and of the history, behind two small interfaces so
// that the window is the same over the real libraries and in its tests.

#include "LiveLamps.h"
#include "RunRecord.h"
#include "StationSettings.h"

#include "History.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RunRequest {
    QString serial;
    QString operatorName;
    QString station;
    StationSettings settings;
};

// Where a finished run's record went.
struct Kept {
    enum Where { Stored, Spooled, Nowhere };
    Where where = Nowhere;
    QString place;   // the database (Stored) or the spool file (Spooled)
    QString reason;  // why the database did not take it, unless Stored
};

struct RunOutcome {
    bool cancelled = false;
    QString problem;  // the run was not made: settings refused, ...
    std::optional<RunRecord> record;
    Kept kept;        // where the record went, once it is kept
};

// Runs a check of the card; lives in the run's thread, which is the only one that
// calls it. Its record is kept elsewhere (see ResultKeeper).
class Station {
public:
    virtual ~Station() = default;
    // One check of the card as request says. Returns early, cancelled, when cancel is
    // set; every relay is off either way.
    virtual RunOutcome run(const RunRequest& request, const std::atomic<bool>& cancel, LiveLamps& lamps) = 0;
};

// The history as the window reads it. A database may keep a caller waiting (another
// writer's lock, a server away), so each question is answered later: done is called
// in the window's thread, unless the source is gone by then.
class HistorySource {
public:
    virtual ~HistorySource() = default;

    // A page of the runs filter chooses, newest first: at most limit of them, after the
    // run at after (from the newest when unset); problem says why there are none when
    // the history could not be read.
    using RunsDone = std::function<void(const std::vector<history::RunSummary>& runs, const QString& problem)>;
    virtual void page(const history::RunFilter& filter, const std::optional<history::RunKey>& after, int limit,
                      RunsDone done) = 0;
    // How many runs filter chooses; nothing when the history cannot tell.
    using CountDone = std::function<void(std::optional<qint64> count, const QString& problem)>;
    virtual void count(const history::RunFilter& filter, CountDone done) = 0;
    // The stations, operators and outcomes a filter can choose from.
    using NamesDone = std::function<void(const history::RunNames& names, const QString& problem)>;
    virtual void names(NamesDone done) = 0;
    // The figures of the runs filter chooses, days in the local time zone.
    using StatisticsDone =
        std::function<void(const std::optional<history::Statistics>& statistics, const QString& problem)>;
    virtual void statistics(const history::RunFilter& filter, StatisticsDone done) = 0;
    // Every run filter chooses as CSV into path, whole or not at all; problem is empty
    // when it is written.
    using ExportDone = std::function<void(const QString& problem)>;
    virtual void exportCsv(const history::RunFilter& filter, const QString& path, ExportDone done) = 0;
    // How often serial was tested before, leaving out the run exceptRunId; nothing
    // when the history cannot tell.
    using EarlierDone = std::function<void(const std::optional<history::SerialHistory>& earlier, const QString& problem)>;
    virtual void earlier(const QString& serial, const QString& exceptRunId, EarlierDone done) = 0;
    // A run's record as stored; empty, with the problem, when it cannot be read.
    using RecordDone = std::function<void(const QByteArray& record, const QString& problem)>;
    virtual void record(const QString& runId, RecordDone done) = 0;
};
