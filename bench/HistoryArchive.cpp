#include "HistoryArchive.h"

#include <QSaveFile>

HistoryArchive::HistoryArchive(const QString& database)
{
    const std::optional<history::Location> location = history::ParseLocation(database, &m_problem);
    if (!location)
        return;
    m_database = std::make_unique<history::Database>(*location);
    if (m_database->Open(&m_problem))
        m_problem.clear();
}

HistoryArchive::~HistoryArchive() = default;

std::vector<history::RunSummary> HistoryArchive::find(const QString& serial)
{
    if (!m_database)
        return {};
    history::RunQuery query;
    if (!serial.isEmpty())
        query.serial = serial;
    query.limit = serial.isEmpty() ? ALL_RUNS_SHOWN : 0;
    QString error;
    std::optional<std::vector<history::RunSummary>> runs = m_database->Runs(query, &error);
    m_problem = runs ? QString() : error;
    return runs ? std::move(*runs) : std::vector<history::RunSummary>();
}

std::optional<history::SerialHistory> HistoryArchive::earlier(const QString& serial, const QString& exceptRunId)
{
    if (!m_database)
        return std::nullopt;
    QString error;
    std::optional<history::SerialHistory> found = m_database->Earlier(serial, exceptRunId, &error);
    m_problem = found ? QString() : error;
    return found;
}

QByteArray HistoryArchive::record(const QString& runId)
{
    if (!m_database)
        return {};
    QString error;
    const std::optional<history::StoredRun> run = m_database->Run(runId, &error);
    if (!run && !error.isEmpty())
        m_problem = error;
    return run ? run->record : QByteArray();
}

bool HistoryArchive::exportCsv(const std::vector<history::RunSummary>& rows, const QString& path, QString* error)
{
    // Written whole or not at all: a half export would pass for the whole history.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(history::RunsToCsv(rows)) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
