#pragma once
// The station over the real libraries: the check's library drives and judges the card
// through libQUELD32, the history library stores the record (or spools it).

#include "Station.h"

#include "History.h"

#include <memory>

class CardStation final : public Station {
public:
    CardStation();
    ~CardStation() override;

    RunOutcome run(const RunRequest& request, const std::atomic<bool>& cancel, LiveLamps& lamps) override;
    // Stores what waits in the spool, once a run has shown the database takes runs.
    void afterRun() override;

    // Why settings (as the check's library judges them) or a database cannot be used;
    // empty when they can.
    static QString settingsProblem(const StationSettings& settings);
    static QString databaseProblem(const QString& database);

private:
    Kept keep(const QByteArray& json, const RunRequest& request);
    void useDatabase(const QString& database);

    QString m_databaseText;
    bool m_databaseChosen = false;
    std::unique_ptr<history::Database> m_database;
    bool m_lastStored = false;
    QString m_databaseProblem;
    history::Spool m_spool;
};
