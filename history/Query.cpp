/*
 * Turns run filters into SQL and reads the answers back as run summaries, counts and lists of
 * names. FilterCondition writes the condition and its values together, and both the page reader
 * and the counter use it, so a count covers the same runs as the pages. Statements go through
 * Exec, which binds values by position, so SQL text and value list must grow in step. Text from a
 * filter reaches the database as a bound value, never as part of the SQL.
 */
#include "History.h"
#include "Internal.h"

#include <QSqlDriver>
#include <QSqlError>

namespace history {
namespace {

// Qt binds a null QString as SQL NULL, which equals nothing.
QVariant Text(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Decides how an offset without a limit is written; the rest of the SQL here is the same for both
// engines.
bool IsSqlite(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

}  // namespace

// SummaryFrom reads these by position, 0 to 8. ReadRuns lists the same columns again in its outer
// SELECT and puts the channel's at 9 to 11, so a column added here must be added in all three
// places.
const char* const internal::SUMMARY_COLUMNS =
    "r.id, r.run_id, r.started, r.serial, r.outcome, r.error, r.station, r.operator, r.tool_version";

// Needs a query standing on a row. The failed channels are left empty; ReadRuns fills them from
// the joined rows.
RunSummary internal::SummaryFrom(const QSqlQuery& query)
{
    RunSummary run;
    run.id = query.value(0).toLongLong();
    run.runId = query.value(1).toString();
    run.started = TimeFromText(query.value(2).toString());
    run.serial = query.value(3).toString();
    run.outcome = query.value(4).toString();
    run.error = query.value(5).toString();
    run.station = query.value(6).toString();
    run.operatorName = query.value(7).toString();
    run.toolVersion = query.value(8).toString();
    return run;
}

bool internal::Exec(QSqlQuery& query, const QString& sql, const QVariantList& values, QString* error)
{
    if (!query.prepare(sql)) {
        *error = query.lastError().text().simplified();
        return false;
    }
    // Values take the question marks in order, the first value the first mark.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text().simplified();
        return false;
    }
    return true;
}

// A serial and the outcomes pass and fail give "r.serial = ? AND r.outcome IN (?, ?)" with three
// values.
QString internal::FilterCondition(const RunFilter& filter, QVariantList* values)
{
    QStringList parts;
    const auto equal = [&](const char* column, const std::optional<QString>& value) {
        if (value) {
            parts << QStringLiteral("r.%1 = ?").arg(QLatin1String(column));
            *values << Text(*value);
        }
    };
    equal("serial", filter.serial);
    equal("station", filter.station);
    equal("operator", filter.operatorName);
    // Start times are fixed-width UTC text, so comparing the text compares the times.
    if (filter.from.isValid()) {
        parts << QStringLiteral("r.started >= ?");
        *values << TimeText(filter.from);
    }
    // The end is exclusive while the start is inclusive, so back-to-back periods share no run.
    if (filter.to.isValid()) {
        parts << QStringLiteral("r.started < ?");
        *values << TimeText(filter.to);
    }
    if (!filter.outcomes.isEmpty()) {
        QStringList marks;
        for (const QString& outcome : filter.outcomes) {
            marks << QStringLiteral("?");
            *values << Text(outcome);
        }
        parts << QStringLiteral("r.outcome IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    // Callers put this after WHERE and may add " AND ..." to it, so an empty filter still has to
    // yield a condition.
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

std::optional<std::vector<RunSummary>> internal::ReadRuns(const QSqlDatabase& db, const RunFilter& filter,
                                                          const std::optional<RunKey>& after, int limit, int offset,
                                                          QString* error)
{
    QVariantList values;
    QString inner = QStringLiteral("SELECT %1 FROM runs r WHERE %2")
                        .arg(QLatin1String(SUMMARY_COLUMNS), FilterCondition(filter, &values));
    // A page starts after the last run of the one before, found through the index on
    // (started, id): no run before it is read again, as OFFSET would.
    if (after) {
        // Pairs compare by start time first and by id when the times are equal, the same order as
        // the sort below, so runs started together are neither skipped nor repeated between pages.
        inner += QStringLiteral(" AND (r.started, r.id) < (?, ?)");
        values << TimeText(after->started) << after->id;
    }
    inner += QStringLiteral(" ORDER BY r.started DESC, r.id DESC");
    if (limit > 0) {
        inner += QStringLiteral(" LIMIT ? OFFSET ?");
        values << limit << std::max(0, offset);
    } else if (offset > 0) {
        // SQLite takes OFFSET only after a LIMIT, where -1 means no limit; PostgreSQL takes OFFSET
        // alone.
        inner += IsSqlite(db) ? QStringLiteral(" LIMIT -1 OFFSET ?") : QStringLiteral(" OFFSET ?");
        values << offset;
    }
    // The limit sits in the inner query so that it counts runs: a run with three failed channels
    // comes back as three rows. The verdict test belongs to the join, as in a WHERE it would drop
    // runs with no failed channel. The outer ORDER BY is needed because a join need not keep the
    // inner order.
    const QString sql = QStringLiteral(
                            "SELECT r.id, r.run_id, r.started, r.serial, r.outcome, r.error, r.station, "
                            "r.operator, r.tool_version, c.channel, c.verdict, c.reason FROM (%1) r "
                            "LEFT JOIN channels c ON c.run = r.id AND c.verdict <> 'ok' "
                            "ORDER BY r.started DESC, r.id DESC, c.channel")
                            .arg(inner);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Exec(query, sql, values, error))
        return std::nullopt;
    std::vector<RunSummary> runs;
    while (query.next()) {
        // Rows of one run are adjacent, so a changed id means a new run.
        if (runs.empty() || runs.back().id != query.value(0).toLongLong())
            runs.push_back(SummaryFrom(query));
        // A null channel is the join's row for a run with no failed channel.
        if (!query.value(9).isNull())
            runs.back().failed.push_back({query.value(9).toInt(), query.value(10).toString(), query.value(11).toString()});
    }
    return runs;
}

std::optional<qint64> internal::CountRuns(const QSqlDatabase& db, const RunFilter& filter, QString* error)
{
    QVariantList values;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM runs r WHERE ") + FilterCondition(filter, &values);
    QSqlQuery query(db);
    if (!Exec(query, sql, values, error) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<RunNames> internal::ReadNames(const QSqlDatabase& db, QString* error)
{
    RunNames names;
    const std::pair<const char*, QStringList*> COLUMNS[] = {
        {"station", &names.stations}, {"operator", &names.operators}, {"outcome", &names.outcomes}};
    QSqlQuery query(db);
    query.setForwardOnly(true);
    for (const auto& [column, list] : COLUMNS) {
        // A column name cannot be a bound value; these come from the fixed table above.
        if (!Exec(query, QStringLiteral("SELECT DISTINCT %1 FROM runs ORDER BY %1").arg(QLatin1String(column)), {},
                  error))
            return std::nullopt;
        while (query.next())
            list->append(query.value(0).toString());
    }
    return names;
}

}  // namespace history
