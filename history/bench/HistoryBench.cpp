// How long the history takes where an operator waits on it: storing one run in SQLite
// (the verdict is shown as stored only after it), and finding a serial's runs among
// 100,000 (when a card is scanned again).

#include "History.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// The names of the benchmarks below spell this number out, so a change here needs new names there.
constexpr int STORED_RUNS = 100000;
// Must divide STORED_RUNS evenly: the lookups expect exactly 100000 / 20000 = 5 runs of each
// serial they ask for.
constexpr int SERIALS = 20000;  // five runs of each serial

// A record of the size the check writes: 16 channels with their times.
history::Record MakeRecord(const QString& serial)
{
    QJsonArray channels;
    for (int i = 0; i < 16; ++i) {
        const QJsonObject times = {{"min", 2900.5 + i}, {"median", 3000 + i}, {"max", 3100 + i}};
        channels.append(QJsonObject{{"channel", i}, {"expected_input", i}, {"verdict", "ok"}, {"marginal", false},
                                    {"reason", ""}, {"operate_us", times}, {"release_us", times},
                                    {"bounce_us", times}, {"inputs_seen", QJsonArray{}}});
    }
    QJsonArray map;
    for (int i = 0; i < 16; ++i)
        map.append(i);
    const QJsonObject record = {
        {"schema", 1}, {"tool", "novr16-check"}, {"tool_version", "0.1.0"},
        {"run_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"serial", serial}, {"host", "bench-1"},
        {"started", "2026-12-22T09:30:00.123Z"}, {"duration_s", 2.5}, {"base", "300"},
        {"settings", QJsonObject{{"cycles", 3}, {"settle_ms", 10}, {"timeout_ms", 100}, {"bounce_ms", 5},
                                 {"hold_ms", 20}, {"map", map}}},
        {"outcome", "pass"}, {"error", QJsonValue::Null}, {"channels", channels}};
    QString error;
    auto parsed = history::ParseRecord(QJsonDocument(record).toJson(), &error);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::abort();
    }
    return *parsed;
}

history::Location InFolder(const QTemporaryDir& folder)
{
    history::Location location;
    location.path = folder.filePath(QStringLiteral("history.sqlite"));
    location.display = location.path;
    return location;
}

// Ends the program on an error, since times taken on a partly filled history would mean nothing.
void Exec(QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
        std::abort();
    }
}

// A history of STORED_RUNS runs, each with 16 channels and a record of the real size,
// filled in one statement per table rather than through Store, which would take minutes.
class FullHistory {
public:
    FullHistory() : m_db(InFolder(m_folder))
    {
        QString error;
        // Open comes before the fill: nothing here creates the tables that the inserts below write
        // to.
        if (!m_db.Open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
        {
            // A second connection to the same file, for plain SQL. The block around it ends the
            // life of raw and query before removeDatabase, which needs the connection to be out of
            // use.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            raw.setDatabaseName(m_db.location().path);
            raw.open();
            QSqlQuery query(raw);
            // One transaction for both tables spares a sync to disk after each statement.
            Exec(query, QStringLiteral("BEGIN"));
            // n counts from 0 to 99999, one run each. Run 7 gets the serial SN-00007, started on
            // 2026-08-08 at 07:07 and passed; runs 20007, 40007, 60007 and 80007 share its serial.
            // Each tenth run fails, from run 0 on.
            query.prepare(QStringLiteral(
                "INSERT INTO runs (run_id, started, serial, outcome, station, operator, tool_version, error, settings, record) "
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                "SELECT printf('%08x-0000-4000-8000-%012x', i, i), "
                "printf('2026-%02d-%02dT%02d:%02d:00.000Z', 1 + i % 12, 1 + i % 28, i % 24, i % 60), "
                "printf('SN-%05d', i % ?), CASE WHEN i % 10 = 0 THEN 'fail' ELSE 'pass' END, 'bench-1', 'Ana', "
                "'0.1.0', NULL, '{}', ? FROM n"));
            // Bound in the order of the question marks: the number of runs, the number of serials,
            // then the record.
            query.addBindValue(STORED_RUNS);
            query.addBindValue(SERIALS);
            // All runs carry the same text, so the id and serial inside it differ from their
            // columns; it is there for its size.
            query.addBindValue(QString::fromUtf8(MakeRecord(QStringLiteral("SN-x")).json));
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                std::abort();
            }
            // Crosses each run with the channels 0 to 15, which makes 1,600,000 rows. In a failed
            // run channel 3 is slow, and the others are ok.
            Exec(query, QStringLiteral(
                "INSERT INTO channels (run, channel, expected_input, verdict, marginal, reason, "
                "operate_min_us, operate_median_us, operate_max_us) "
                "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 15) "
                "SELECT r.id, c.i, c.i, CASE WHEN r.outcome = 'fail' AND c.i = 3 THEN 'slow' ELSE 'ok' END, 0, '', "
                "2900, 3000, 3100 FROM runs r CROSS JOIN c"));
            Exec(query, QStringLiteral("COMMIT"));
            // Gives SQLite's query planner figures on the filled tables, from which it chooses its
            // indexes.
            Exec(query, QStringLiteral("ANALYZE"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }

    history::Database& Db() { return m_db; }

private:
    // Declared before m_db, because the database's path lies in it; members are destroyed in
    // reverse order, so the database goes first and the folder after it.
    QTemporaryDir m_folder;
    history::Database m_db;
};

// Each iteration stores one new run, so the history grows as the benchmark goes on.
void StoreRunInSqlite(benchmark::State& state)
{
    QTemporaryDir folder;
    history::Database db(InFolder(folder));
    QString error;
    db.Open(&error);
    for (auto _ : state) {
        // Making and parsing the record is kept out of the time, which leaves the store alone.
        state.PauseTiming();
        const history::Record record = MakeRecord(QStringLiteral("SN-1"));
        state.ResumeTiming();
        if (db.Store(record, {}).status != history::StoreStatus::Stored)
            state.SkipWithError("not stored");
    }
}
BENCHMARK(StoreRunInSqlite)->Unit(benchmark::kMillisecond);

// Filled on the first call and shared by the benchmarks that read it. A run of the program that
// selects none of them does not pay for the fill.
FullHistory& Full()
{
    static FullHistory full;
    return full;
}

// Times answers on a serial drawn at random from those the full history holds, which
// answered says are right.
template <class Answered>
void OnRandomSerials(benchmark::State& state, unsigned seed, const char* wrong, Answered answered)
{
    // Taken before the loop, so that filling the history is not timed.
    history::Database& db = Full().Db();
    // A fixed seed draws the same serials in each run of the program, which keeps the times
    // comparable.
    std::mt19937 random(seed);
    for (auto _ : state) {
        // Must match the format the fill used: a draw of 42 gives "SN-00042". Building the text is
        // part of the time measured.
        const QString serial = QStringLiteral("SN-%1").arg(random() % SERIALS, 5, 10, QLatin1Char('0'));
        if (!answered(db, serial))
            state.SkipWithError(wrong);
    }
}

void FindSerialAmong100000(benchmark::State& state)
{
    QString error;
    OnRandomSerials(state, 12, "wrong runs", [&](history::Database& db, const QString& serial) {
        const auto runs = db.Runs({serial}, &error);
        // An empty result means that the query failed, and any number but 5 that it found the
        // wrong runs.
        return runs && runs->size() == STORED_RUNS / SERIALS;
    });
}
BENCHMARK(FindSerialAmong100000)->Unit(benchmark::kMillisecond);

void EarlierTestsOfSerialAmong100000(benchmark::State& state)
{
    QString error;
    OnRandomSerials(state, 34, "wrong count", [&](history::Database& db, const QString& serial) {
        const auto earlier = db.Earlier(serial, {}, &error);
        // Asks for the count, where the benchmark above fetches the runs themselves.
        return earlier && earlier->count == STORED_RUNS / SERIALS;
    });
}
BENCHMARK(EarlierTestsOfSerialAmong100000)->Unit(benchmark::kMillisecond);

void NewestPageAmong100000(benchmark::State& state)
{
    history::Database& db = Full().Db();
    QString error;
    for (auto _ : state) {
        // No serial is given, so the choice is among all the runs. The check below looks at how
        // many came back, not at which ones.
        const auto runs = db.Runs({std::nullopt, 100, 0}, &error);
        if (!runs || runs->size() != 100)
            state.SkipWithError("wrong page");
    }
}
BENCHMARK(NewestPageAmong100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    // Qt loads its SQL drivers as plugins and needs the application object for that, so it is made
    // before any benchmark runs.
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own options, such as a filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
