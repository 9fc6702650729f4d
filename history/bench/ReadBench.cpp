// How long reading 100,000 runs back takes on each engine, as the History and
// Statistics views and the export ask: the first page with the exact count, a filter,
// every page down to the oldest run, the statistics, and the export of all runs and of
// a quarter and a half of them (the times of a linear export grow with the runs).
// Prints the times; judges nothing. Usage: history_read_bench [sqlite|postgresql]...

#include "History.h"
#include "HistoryTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using history::Location;

constexpr int RUNS = 100000;
constexpr int PAGE = 200;  // as the view reads

// Runs one statement and ends the whole benchmark with status 1 if it fails, so no time is
// measured on a history that was filled in part. The values are bound in list order to the ? marks
// in sql.
void Must(QSqlQuery& query, const QString& sql, const QVariantList& values = {})
{
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);  // BEGIN and VACUUM cannot be prepared
    } else {
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        // The insert statements run to hundreds of characters, so only their first 80 are quoted
        // beside the database's message.
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(80)), qPrintable(query.lastError().text()));
        std::exit(1);
    }
}

// RUNS runs over 100 days (one each 86 s) of 20,000 serials, 4 stations and 6
// operators; every 10th failed with one slow channel, every 50th an error.
void Fill(const Location& location)
{
    const bool sqlite = location.engine == Location::Engine::Sqlite;
    history::test::RawConnection raw(location);
    QSqlQuery query(raw.Db());
    // Both inserts share one transaction, so the runs and their channels become visible together.
    // When Must exits in between, nothing has been committed.
    Must(query, QStringLiteral("BEGIN"));
    // The test for 50 has to come before the test for 10, because each multiple of 50 is also a
    // multiple of 10: i = 100 gives an error, i = 110 a fail. Over 100,000 runs this makes 2,000
    // errors, 8,000 fails and 90,000 passes.
    const QString outcome = QStringLiteral(
        "CASE WHEN i % 50 = 0 THEN 'error' WHEN i % 10 = 0 THEN 'fail' ELSE 'pass' END");
    if (sqlite) {
        // The recursive table counts i from 0 to RUNS - 1. The last run starts 99,999 * 86 s after
        // the first, on 2026-12-09, which is what the date filters in Measure rely on. One bound
        // record is shared by all rows.
        Must(query,
             QStringLiteral("INSERT INTO runs (run_id, started, serial, outcome, station, operator, tool_version, "
                            "error, settings, record) "
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                            "SELECT printf('%08x-0000-4000-8000-%012x', i, i), "
                            "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-09-01 00:00:00', '+' || (i * 86) || ' seconds'), "
                            "printf('SN-%05d', i % 20000), %2, 'bench-' || (i % 4), 'op-' || (i % 6), '0.1.0', "
                            "NULL, '{}', ? FROM n")
                 .arg(RUNS)
                 .arg(outcome),
             {QString::fromUtf8(history::test::MakeRecordJson())});
        // Each run that is not an error gets 16 channel rows, so 98,000 runs make 1,568,000 rows.
        // A failed run has its one slow channel at id % 16, which spreads the failures over the
        // channels.
        Must(query, QStringLiteral(
            "INSERT INTO channels (run, channel, expected_input, verdict, marginal, reason, operate_min_us, "
            "operate_median_us, operate_max_us) "
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 15) "
            "SELECT r.id, c.i, c.i, CASE WHEN r.outcome = 'fail' AND c.i = r.id % 16 THEN 'slow' ELSE 'ok' END, 0, "
            "'', 2900, 3000, 3100 FROM runs r CROSS JOIN c WHERE r.outcome <> 'error'"));
    } else {
        // The same rows in PostgreSQL's dialect. generate_series includes both of its ends, hence
        // the - 1. A change to the data has to be made in both branches, or the two engines are no
        // longer timed on the same history.
        Must(query,
             QStringLiteral("INSERT INTO runs (run_id, started, serial, outcome, station, operator, tool_version, "
                            "error, settings, record) "
                            "SELECT (lpad(to_hex(i), 8, '0') || '-0000-4000-8000-' || lpad(to_hex(i), 12, '0'))::uuid, "
                            "to_char(timestamp '2026-09-01' + i * interval '86 seconds', "
                            "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
                            "'SN-' || lpad((i % 20000)::text, 5, '0'), %2, 'bench-' || (i % 4), 'op-' || (i % 6), "
                            "'0.1.0', NULL, '{}', ? FROM generate_series(0, %1 - 1) i")
                 .arg(RUNS)
                 .arg(outcome),
             {QString::fromUtf8(history::test::MakeRecordJson())});
        Must(query, QStringLiteral(
            "INSERT INTO channels (run, channel, expected_input, verdict, marginal, reason, operate_min_us, "
            "operate_median_us, operate_max_us) "
            "SELECT r.id, c, c, CASE WHEN r.outcome = 'fail' AND c = r.id % 16 THEN 'slow' ELSE 'ok' END, false, "
            "'', 2900, 3000, 3100 FROM runs r CROSS JOIN generate_series(0, 15) c WHERE r.outcome <> 'error'"));
    }
    // The commit must come before the next statement, as PostgreSQL refuses VACUUM inside a
    // transaction block.
    Must(query, QStringLiteral("COMMIT"));
    // Refreshes the planner's statistics after the bulk insert, so that the readings are timed
    // with query plans that fit the filled tables.
    Must(query, sqlite ? QStringLiteral("ANALYZE") : QStringLiteral("VACUUM ANALYZE"));
}

// The median of a few runs of work, in milliseconds; the first run warms the caches.
double Milliseconds(int repeats, const std::function<bool()>& work)
{
    // Work is called repeats + 1 times and the first time is dropped. With 9 repeats, index 4 is
    // the true middle; with 4 or 2, size / 2 picks the upper of the two middle values. At least
    // one repeat is needed, or the vector stays empty and the index is out of range.
    std::vector<double> times;
    for (int i = 0; i <= repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        // False also means an answer that differs from the expected one, so a reading that is
        // quick but wrong stops the benchmark instead of being reported.
        if (!work()) {
            std::fprintf(stderr, "a reading failed\n");
            std::exit(1);
        }
        if (i > 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QDateTime Utc(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

void Measure(const char* engine, const Location& location)
{
    QElapsedTimer filling;
    filling.start();
    {
        // This first Database lives in its own block, so it is destroyed before Fill writes
        // through a raw connection. The readings below use a second one.
        history::Database made(location);
        QString error;
        if (!made.Open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::exit(1);
        }
    }
    Fill(location);
    std::printf("%s: %d runs made in %.1f s\n", engine, RUNS, double(filling.elapsed()) / 1000.0);

    history::Database db(location);
    QString error;
    const auto report = [&](const char* what, double ms) { std::printf("  %-58s %9.1f ms\n", what, ms); };
    // Returns the work for Milliseconds to repeat. The filter and the expected count are captured
    // by value because they are parameters that are gone once firstPage returns. A negative
    // expected count leaves the number unchecked, but the page must still hold a run.
    const auto firstPage = [&](const history::RunFilter& filter, qint64 expected) {
        return [&db, &error, filter, expected] {
            const auto count = db.Count(filter, &error);
            const auto page = db.Runs(filter, std::nullopt, PAGE, &error);
            return count && page && (expected < 0 || *count == expected) && !page->empty();
        };
    };

    report("first page of every run, with the exact count", Milliseconds(9, firstPage({}, RUNS)));
    // Fails fall on multiples of 10, which are even, so they occur at bench-0 and bench-2 alone.
    // bench-2 has those with i % 20 = 10, less the ones that are errors: 4,000 runs.
    const history::RunFilter stationFails = {.outcomes = {QStringLiteral("fail")}, .station = QStringLiteral("bench-2")};
    report("filter: one station's failures, first page and count", Milliseconds(9, firstPage(stationFails, -1)));
    const history::RunFilter week = {.from = Utc("2026-10-05T00:00:00Z"), .to = Utc("2026-10-12T00:00:00Z")};
    report("filter: a week, first page and count", Milliseconds(9, firstPage(week, -1)));
    // Serials repeat every 20,000 runs, so this one belongs to i = 1234, 21234, 41234, 61234 and
    // 81234: the five runs expected below.
    const history::RunFilter serial = {.serial = QStringLiteral("SN-01234")};
    report("filter: a serial, first page and count", Milliseconds(9, firstPage(serial, 5)));

    // Each page starts after the started time and id of the last run on the page before, not at a
    // row offset. As 100,000 is an exact multiple of 200, the loop ends on an empty page after the
    // 500 full ones. back() is reached only for a full page, and the total shows a page that was
    // skipped or read twice.
    report("every page down to the oldest run (500 pages of 200)", Milliseconds(2, [&] {
        std::optional<history::RunKey> after;
        int read = 0;
        for (;;) {
            const auto page = db.Runs({}, after, PAGE, &error);
            if (!page)
                return false;
            read += int(page->size());
            if (int(page->size()) < PAGE)
                break;
            after = history::RunKey{page->back().started, page->back().id};
        }
        return read == RUNS;
    }));

    const auto statistics = [&](const history::RunFilter& filter) {
        return [&db, &error, filter] { return db.Stats(filter, QTimeZone::utc(), &error).has_value(); };
    };
    report("statistics of every run (100 days)", Milliseconds(4, statistics({})));
    report("statistics of a week", Milliseconds(4, statistics(week)));
    // bench-1 has the runs with odd i = 1, 5, 9 and so on, none a multiple of 10, so this covers
    // 25,000 passes.
    report("statistics of one station", Milliseconds(4, statistics({.station = QStringLiteral("bench-1")})));

    QTemporaryDir folder;
    const auto exportCsv = [&](const history::RunFilter& filter) {
        return [&db, &error, &folder, filter] {
            // The file is closed when the lambda returns, before the timer is read, so writing out
            // its buffer counts in the time.
            QFile out(folder.filePath(QStringLiteral("export.csv")));
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && db.ExportCsv(out, &error, filter);
        };
    };
    report("export of the first quarter (about 25,000 runs)", Milliseconds(2, exportCsv({.to = Utc("2026-09-26T00:00:00Z")})));
    report("export of the first half (about 50,000 runs)", Milliseconds(2, exportCsv({.to = Utc("2026-10-21T00:00:00Z")})));
    report("export of every run (100,000)", Milliseconds(2, exportCsv({})));
    report("export of one station's failures", Milliseconds(2, exportCsv(stationFails)));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList engines = app.arguments().mid(1);
    if (engines.isEmpty())
        engines = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    for (const QString& engine : engines) {
        if (engine == QLatin1String("sqlite")) {
            // The backend stays in scope until Measure has returned, since the location it made is
            // in use for all of that time.
            const auto backend = history::test::MakeSqliteBackend();
            Measure("SQLite", backend->Fresh());
        } else if (engine == QLatin1String("postgresql")) {
            const auto backend = history::test::MakePostgresqlBackend();
            Measure("PostgreSQL", backend->Fresh());
        } else {
            // Names are checked as the loop reaches them, so engines listed before an unknown one
            // have already been measured.
            std::fprintf(stderr, "usage: history_read_bench [sqlite|postgresql]...\n");
            return 2;
        }
    }
    return 0;
}
