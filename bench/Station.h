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
#include <memory>
#include <optional>
#include <vector>

struct RunRequest {
    QString serial;
    QString operatorName;
    QString station;
    StationSettings settings;
    QString database;  // the history for this session: the settings' or the command line's
};

// Where a finished run's record went.
struct Kept {
    enum Where { Stored, Spooled, Nowhere };
    Where where = Nowhere;
    QString detail;  // the database, the spool file, or why neither took it
};

struct RunOutcome {
    bool cancelled = false;
    QString problem;  // the run was not made: settings refused, ...
    std::optional<RunRecord> record;
    Kept kept;
};

// Runs a check and stores its record; lives in the run's thread, which is the only one
// that calls it.
class Station {
public:
    virtual ~Station() = default;
    // One check of the card as request says, the record stored before this returns.
    // Returns early, cancelled, when cancel is set; every relay is off either way.
    virtual RunOutcome run(const RunRequest& request, const std::atomic<bool>& cancel, LiveLamps& lamps) = 0;
};

// The history as the window reads it, in the window's thread.
class HistorySource {
public:
    virtual ~HistorySource() = default;
    // The connection's state in words, empty when it is open.
    virtual QString problem() const = 0;
    // Runs of serial, or of every serial when it is empty, newest first.
    virtual std::vector<history::RunSummary> find(const QString& serial) = 0;
    // How often serial was tested before, leaving out the run exceptRunId; nothing
    // when the history cannot tell.
    virtual std::optional<history::SerialHistory> earlier(const QString& serial, const QString& exceptRunId) = 0;
    // A run's record as stored, empty when there is none.
    virtual QByteArray record(const QString& runId) = 0;
    // rows as CSV into path; false with why in *error.
    virtual bool exportCsv(const std::vector<history::RunSummary>& rows, const QString& path, QString* error) = 0;
};
