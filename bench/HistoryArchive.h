#pragma once
// The history as the window reads it, over the history library's database, in a
// thread of its own so that a locked database or a server away never holds the window.

#include "Station.h"

#include <QObject>
#include <QThread>

#include <memory>

class HistoryArchive final : public HistorySource {
public:
    // database as a person gives it: empty for the default file, a path, or a URI.
    explicit HistoryArchive(const QString& database);
    // Waits for the question being answered; those not begun are dropped.
    ~HistoryArchive() override;

    void page(const history::RunFilter& filter, const std::optional<history::RunKey>& after, int limit,
              RunsDone done) override;
    void count(const history::RunFilter& filter, CountDone done) override;
    void names(NamesDone done) override;
    void statistics(const history::RunFilter& filter, StatisticsDone done) override;
    void exportCsv(const history::RunFilter& filter, const QString& path, ExportDone done) override;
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
