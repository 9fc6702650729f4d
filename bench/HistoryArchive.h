#pragma once
// The history as the window reads it, over the history library's database, in a
// thread of its own so that a locked database or a server away never holds the window.

#include "Station.h"

#include <QObject>
#include <QThread>

#include <memory>

class HistoryArchive final : public HistorySource {
public:
    // At most this many runs are listed when no serial is searched: the newest.
    static constexpr int ALL_RUNS_SHOWN = 1000;

    // database as a person gives it: empty for the default file, a path, or a URI.
    explicit HistoryArchive(const QString& database);
    // Waits for the question being answered; those not begun are dropped.
    ~HistoryArchive() override;

    void find(const QString& serial, RunsDone done) override;
    void earlier(const QString& serial, const QString& exceptRunId, EarlierDone done) override;
    void record(const QString& runId, RecordDone done) override;

private:
    // Runs ask in the reading thread; reply in the caller's.
    void ask(std::function<std::function<void()>(history::Database*, QString& problem)> ask);

    QThread m_thread;
    QObject* m_reader;                // lives in m_thread
    QObject m_replies;                // lives in the caller's thread; replies die with it
    std::unique_ptr<history::Database> m_database;  // made, used and ended in m_thread
    QString m_location;
    QString m_locationProblem;
};
