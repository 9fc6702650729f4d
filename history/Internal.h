#pragma once
// What the history's own files share; not part of its interface.

#include "History.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

namespace history::internal {

// The CSV header line and the line of one run, each ending in CRLF.
QByteArray CsvHeaderLine();
QByteArray CsvLine(const RunSummary& run);

// Start times are kept as fixed-width ISO 8601 UTC text, which sorts as time does on
// both engines.
QString TimeText(const QDateTime& time);
QDateTime TimeFromText(const QString& text);

// Whether text is a run id in the one form the history keeps (lower-case UUID).
bool IsRunId(const QString& text);

// Prepares sql, binds values in order and runs it; false with the database's reason.
bool Exec(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error);

// The columns of a run summary, of the runs table as r, in SummaryFrom's order.
extern const char* const SUMMARY_COLUMNS;
RunSummary SummaryFrom(const QSqlQuery& query);

// The SQL condition (never empty) that chooses filter's runs from the runs table as r;
// its values are appended to *values in order.
QString FilterCondition(const RunFilter& filter, QVariantList* values);

// What Database's reading calls do, on an open connection. offset skips that many of
// the runs chosen (after the key, if given).
std::optional<std::vector<RunSummary>> ReadRuns(const QSqlDatabase& db, const RunFilter& filter,
                                                const std::optional<RunKey>& after, int limit, int offset,
                                                QString* error);
std::optional<qint64> CountRuns(const QSqlDatabase& db, const RunFilter& filter, QString* error);
std::optional<RunNames> ReadNames(const QSqlDatabase& db, QString* error);
std::optional<Statistics> ComputeStatistics(const QSqlDatabase& db, const RunFilter& filter, const QTimeZone& zone,
                                            QString* error);

// The checked steps of writing a spool file.
enum class SpoolStep { Open, Write, Sync, Close, Rename, Size, SyncFolder };

// For tests: makes step fail with error (an errno value) at every spool write from now
// on, as a full or failing disk would; nothing stops failing again.
void FailSpoolStep(std::optional<SpoolStep> step, int error = 0);

}  // namespace history::internal
