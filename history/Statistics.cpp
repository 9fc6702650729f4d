#include "History.h"
#include "Internal.h"

namespace history {
namespace {

// The figures of each group of the chosen runs, in one query. A run is its card's
// first (or last) in its group when no run of the same serial in the group started
// before (after) it; ties of time go by the order of storing.
std::optional<std::vector<Figures>> GroupFigures(const QSqlDatabase& db, const QString& with, const QString& from,
                                                 const QString& group, const RunFilter& filter, QVariantList values,
                                                 QString* error)
{
    const QString condition = internal::FilterCondition(filter, &values);
    // The whole set is one group of no name; a constant is no column to group by.
    const QString partition = group.isEmpty() ? QStringLiteral("r.serial") : group + QStringLiteral(", r.serial");
    const QString sql =
        QStringLiteral(
            "%1SELECT %7, COUNT(*),"
            " SUM(CASE WHEN serial <> '' AND first_of_card = 1 THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN serial <> '' AND first_of_card = 1 AND outcome = 'pass' THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN serial <> '' AND last_of_card = 1 AND outcome = 'pass' THEN 1 ELSE 0 END)"
            " FROM (SELECT %3 AS g, r.serial, r.outcome,"
            " ROW_NUMBER() OVER (PARTITION BY %5 ORDER BY r.started, r.id) AS first_of_card,"
            " ROW_NUMBER() OVER (PARTITION BY %5 ORDER BY r.started DESC, r.id DESC) AS last_of_card"
            " FROM %2 WHERE %4) chosen%6")
            .arg(with, from, group.isEmpty() ? QStringLiteral("''") : group, condition, partition,
                 group.isEmpty() ? QString() : QStringLiteral(" GROUP BY g ORDER BY g"),
                 group.isEmpty() ? QStringLiteral("''") : QStringLiteral("g"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!internal::Exec(query, sql, values, error))
        return std::nullopt;
    std::vector<Figures> groups;
    while (query.next())
        groups.push_back({query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                          query.value(3).toLongLong(), query.value(4).toLongLong()});
    return groups;
}

// The whole days of zone from the first to the last chosen run (or the filter's
// limits), at most MAX_STATISTICS_DAYS of them, the newest: each as its name and the
// UTC times it starts and ends at, so that the database needs no time zone of its own.
std::optional<QVariantList> Days(const QSqlDatabase& db, const RunFilter& filter, const QTimeZone& zone,
                                 QString* error)
{
    QVariantList values;
    QSqlQuery query(db);
    if (!internal::Exec(query,
                        QStringLiteral("SELECT MIN(r.started), MAX(r.started) FROM runs r WHERE ") +
                            internal::FilterCondition(filter, &values),
                        values, error) ||
        !query.next())
        return std::nullopt;
    if (query.value(0).isNull())
        return QVariantList();
    const QDate first = internal::TimeFromText(query.value(0).toString()).toTimeZone(zone).date();
    QDate last = internal::TimeFromText(query.value(1).toString()).toTimeZone(zone).date();
    QVariantList days;
    for (QDate day = std::max(first, last.addDays(1 - MAX_STATISTICS_DAYS)); day <= last; day = day.addDays(1)) {
        days << day.toString(Qt::ISODate)
             << internal::TimeText(QDateTime(day, QTime(0, 0), zone))
             << internal::TimeText(QDateTime(day.addDays(1), QTime(0, 0), zone));
    }
    return days;
}

}  // namespace

std::optional<Statistics> internal::ComputeStatistics(const QSqlDatabase& db, const RunFilter& filter,
                                                      const QTimeZone& zone, QString* error)
{
    Statistics statistics;
    const auto total = GroupFigures(db, {}, QStringLiteral("runs r"), {}, filter, {}, error);
    if (!total)
        return std::nullopt;
    if (!total->empty())
        statistics.total = total->front();
    statistics.total.name.clear();

    const auto days = Days(db, filter, zone, error);
    if (!days)
        return std::nullopt;
    if (!days->isEmpty()) {
        QStringList rows;
        for (int i = 0; i < days->size(); i += 3)
            rows << QStringLiteral("(CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT))");
        const QString with =
            QStringLiteral("WITH days (day, day_start, day_end) AS (VALUES %1) ").arg(rows.join(QStringLiteral(", ")));
        auto perDay = GroupFigures(db, with,
                                   QStringLiteral("days d JOIN runs r ON r.started >= d.day_start AND r.started < d.day_end"),
                                   QStringLiteral("d.day"), filter, *days, error);
        if (!perDay)
            return std::nullopt;
        statistics.days = std::move(*perDay);
    }

    const std::pair<const char*, std::vector<Figures>*> GROUPS[] = {{"r.station", &statistics.stations},
                                                                   {"r.operator", &statistics.operators}};
    for (const auto& [column, groups] : GROUPS) {
        auto figures = GroupFigures(db, {}, QStringLiteral("runs r"), QLatin1String(column), filter, {}, error);
        if (!figures)
            return std::nullopt;
        *groups = std::move(*figures);
    }

    QVariantList values;
    const QString condition = FilterCondition(filter, &values);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Exec(query, QStringLiteral("SELECT r.outcome, COUNT(*) FROM runs r WHERE %1 GROUP BY r.outcome ORDER BY r.outcome")
                         .arg(condition),
              values, error))
        return std::nullopt;
    while (query.next())
        statistics.outcomes.append({query.value(0).toString(), query.value(1).toLongLong()});

    if (!Exec(query,
              QStringLiteral("SELECT c.channel, c.verdict, COUNT(*) FROM runs r JOIN channels c ON c.run = r.id "
                             "AND c.verdict <> 'ok' WHERE %1 GROUP BY c.channel, c.verdict "
                             "ORDER BY c.channel, c.verdict")
                  .arg(condition),
              values, error))
        return std::nullopt;
    while (query.next())
        statistics.failures.push_back({query.value(0).toInt(), query.value(1).toString(), query.value(2).toLongLong()});
    return statistics;
}

}  // namespace history
