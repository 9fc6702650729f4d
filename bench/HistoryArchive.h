#pragma once
// The history as the window reads it, over the history library's database.

#include "Station.h"

#include <memory>

class HistoryArchive final : public HistorySource {
public:
    // At most this many runs are listed when no serial is searched: the newest.
    static constexpr int ALL_RUNS_SHOWN = 1000;

    // database as a person gives it: empty for the default file, a path, or a URI.
    explicit HistoryArchive(const QString& database);
    ~HistoryArchive() override;

    QString problem() const override { return m_problem; }
    std::vector<history::RunSummary> find(const QString& serial) override;
    std::optional<history::SerialHistory> earlier(const QString& serial, const QString& exceptRunId) override;
    QByteArray record(const QString& runId) override;
    bool exportCsv(const std::vector<history::RunSummary>& rows, const QString& path, QString* error) override;

private:
    std::unique_ptr<history::Database> m_database;
    QString m_problem;
};
