// Reading the history back on both engines: runs chosen by filters, page after page
// by key, counted, exported, and figured (yields, failures per channel) against
// figures counted by hand.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

using namespace history;
using namespace history::test;

namespace {

// Compares what Database reads back with answers reached another way, once per engine in ENGINES.
// ReadingTest opens a fresh history, and its tests fill it with generated runs and check pages,
// counts and exports against plain SQL sent over a raw connection. StatisticsTest builds on that
// fixture, stores the eight runs of KNOWN and compares yields and failures with constants, first
// through Stats and then through the command-line tool run as a process. The last test turns the
// schema back to its first version and opens the history again.
QDateTime Utc(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toUTC();
}

class ReadingTest : public testing::TestWithParam<EngineCase> {
protected:
    void SetUp() override
    {
        backend = GetParam().make();
        location = backend->Fresh();
        db = std::make_unique<Database>(location);
        QString error;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // db without checking it.
        ASSERT_TRUE(db->Open(&error)) << error.toStdString();
    }

    bool IsSqlite() const { return location.engine == Location::Engine::Sqlite; }

    void Fill(int count) { FillRuns(location, count); }

    // The run ids sql chooses, in its order, through a connection of the test's own.
    QStringList RunIds(const QString& where) const
    {
        const RawConnection raw(location);
        QSqlQuery query(raw.Db());
        // The same order the pages must have: newest first, with the higher id first among runs
        // that started at the same time.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT run_id FROM runs WHERE %1 ORDER BY started DESC, id DESC").arg(where)))
            << query.lastError().text().toStdString();
        QStringList ids;
        while (query.next())
            ids << query.value(0).toString();
        return ids;
    }

    // Every run filter chooses, a page of pageSize at a time, each page after the last
    // run of the one before.
    QStringList Paged(const RunFilter& filter, int pageSize)
    {
        QStringList ids;
        std::optional<RunKey> after;
        // The bound stops a key that never advances from looping forever. Real use stays far below
        // it: 1500 runs in pages of 7 take 215 pages.
        for (int pages = 0; pages < 10000; ++pages) {
            QString error;
            const auto page = db->Runs(filter, after, pageSize, &error);
            EXPECT_TRUE(page) << error.toStdString();
            if (!page)
                break;
            for (const RunSummary& run : *page)
                ids << run.runId;
            // A short page is the last one. When the page size divides the total, one more call
            // returns an empty page and ends the loop here, so back() below is never called on an
            // empty page.
            if (int(page->size()) < pageSize)
                break;
            // The key needs the id as well as the time, because runs may share a start time; by
            // time alone, a page ending among them would lose or repeat some.
            after = RunKey{page->back().started, page->back().id};
        }
        return ids;
    }

    // Members are destroyed in reverse order, so db goes before the backend that made its
    // location. Keep db declared after backend.
    std::unique_ptr<Backend> backend;
    Location location;
    std::unique_ptr<Database> db;
};

struct FilterCase {
    const char* name;
    RunFilter filter;
    const char* where;  // the same choice in SQL
};

// The lower bound is inclusive and the upper one exclusive, as the SQL shows with >= and <. Utc
// turns 00:30 at +01:00 into 23:30 UTC of the day before, which is why that row's SQL starts on
// 2026-11-30. The two-outcome row relies on pass, fail and error being the only outcomes.
const FilterCase FILTERS[] = {
    {"every run", {}, "1 = 1"},
    {"serial", {.serial = QStringLiteral("SN-7")}, "serial = 'SN-7'"},
    {"station", {.station = QStringLiteral("st-1")}, "station = 'st-1'"},
    {"operator", {.operatorName = QStringLiteral("Bo")}, "operator = 'Bo'"},
    {"one outcome", {.outcomes = {QStringLiteral("fail")}}, "outcome = 'fail'"},
    {"two outcomes", {.outcomes = {QStringLiteral("fail"), QStringLiteral("error")}}, "outcome <> 'pass'"},
    {"from a time on", {.from = Utc("2026-12-01T02:00:00.000Z")}, "started >= '2026-12-01T02:00:00.000Z'"},
    {"before a time", {.to = Utc("2026-12-01T01:00:00.000Z")}, "started < '2026-12-01T01:00:00.000Z'"},
    {"a period, a station and an outcome",
     {.from = Utc("2026-12-01T00:30:00.000+01:00"), .to = Utc("2026-12-01T03:10:00.000Z"),
      .outcomes = {QStringLiteral("pass")}, .station = QStringLiteral("st-2")},
     "started >= '2026-11-30T23:30:00.000Z' AND started < '2026-12-01T03:10:00.000Z' AND outcome = 'pass' AND "
     "station = 'st-2'"},
    {"nothing", {.station = QStringLiteral("nowhere")}, "station = 'nowhere'"},
};

TEST_P(ReadingTest, FiltersChooseWhatTheirSqlChoosesAndPagesReachEveryRunOnce)
{
    constexpr int RUNS = 1500;  // more than one page of the export
    Fill(RUNS);
    for (const FilterCase& c : FILTERS) {
        SCOPED_TRACE(c.name);
        const QStringList expected = RunIds(QLatin1String(c.where));
        QString error;
        // A failed count becomes -1, which no list size equals, so an error cannot pass for the
        // zero runs of the last case.
        EXPECT_EQ(db->Count(c.filter, &error).value_or(-1), expected.size()) << error.toStdString();
        // Pages of a size that divides nothing, so that pages end inside runs of ties.
        EXPECT_EQ(Paged(c.filter, 7), expected);
        // 100 divides the 1500 runs of the first case, so there the fifteenth full page is
        // followed by an empty sixteenth.
        EXPECT_EQ(Paged(c.filter, 100), expected);

        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        ASSERT_TRUE(db->ExportCsv(csv, &error, c.filter)) << error.toStdString();
        QList<QByteArray> lines = csv.data().split('\n');
        // The export ends with a newline, so the split leaves an empty last piece. Taking it off
        // leaves the header and one line per run.
        ASSERT_EQ(lines.takeLast(), QByteArray());
        ASSERT_EQ(lines.size(), expected.size() + 1);
        QStringList exported;
        // Skips the header. The run id is the last column, so a comma in an earlier field would
        // not matter, and trimmed removes a carriage return left by the split.
        for (const QByteArray& line : lines.mid(1))
            exported << QString::fromUtf8(line.trimmed().split(',').last());
        EXPECT_EQ(exported, expected) << "every run chosen, once, newest first";
    }
    QString error;
    const auto all = db->Runs(RunFilter{}, std::nullopt, 0, &error);
    ASSERT_TRUE(all);
    EXPECT_EQ(int(all->size()), RUNS) << "no limit";
    // The list is newest first, so this finds the newest run with a failed channel; its summary
    // must carry the verdict along.
    const auto slow = std::find_if(all->begin(), all->end(), [](const RunSummary& run) { return !run.failed.isEmpty(); });
    ASSERT_NE(slow, all->end());
    EXPECT_EQ(slow->failed.front().verdict, QStringLiteral("slow"));
}

TEST_P(ReadingTest, NamesAreTheStoredStationsOperatorsAndOutcomes)
{
    Fill(40);
    QString error;
    const auto names = db->Names(&error);
    ASSERT_TRUE(names) << error.toStdString();
    // Each name appears once and in sorted order, however many of the 40 runs share it.
    EXPECT_EQ(names->stations, (QStringList{"st-0", "st-1", "st-2"}));
    EXPECT_EQ(names->operators, (QStringList{"Ana", "Bo", "Cy", "Di"}));
    EXPECT_EQ(names->outcomes, (QStringList{"error", "fail", "pass"}));
}

// A small history whose figures are counted by hand below.
struct KnownRun {
    const char* serial;
    const char* started;
    const char* outcome;
    // -1 when no channel failed, which holds for the runs that passed and for the one that ended
    // in error.
    int failedChannel;
    const char* station;
    const char* operatorName;
};

// StatisticsTest::SetUp stores these rows by index, so a new row also needs its index in that
// list, and it changes the hand counts in the tests. Row 7 starts at 23:30 UTC, late enough to
// fall on the next day in a zone slightly to the east.
const KnownRun KNOWN[] = {
    {"SN-1", "2026-12-20T10:00:00.000Z", "fail", 3, "st-A", "Ana"},
    {"SN-1", "2026-12-20T11:00:00.000Z", "pass", -1, "st-A", "Ana"},
    {"SN-2", "2026-12-20T12:00:00.000Z", "pass", -1, "st-A", "Ana"},
    {"SN-3", "2026-12-21T08:00:00.000Z", "fail", 3, "st-B", "Bo"},
    {"SN-3", "2026-12-21T08:30:00.000Z", "fail", 7, "st-B", "Bo"},
    {"SN-1", "2026-12-21T09:00:00.000Z", "pass", -1, "st-B", "Bo"},
    {"", "2026-12-21T10:00:00.000Z", "error", -1, "st-A", "Ana"},
    {"SN-4", "2026-12-21T23:30:00.000Z", "pass", -1, "st-A", "Bo"},
};

class StatisticsTest : public ReadingTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the location and opens the db that the loop stores through.
        ReadingTest::SetUp();
        // Stored in another order than their times: first and last go by time.
        for (const int i : {5, 0, 7, 1, 3, 6, 2, 4}) {
            const KnownRun& run = KNOWN[i];
            const Record record = MakeRecord({.serial = QLatin1String(run.serial), .outcome = QLatin1String(run.outcome),
                                              .started = QLatin1String(run.started), .failedChannel = run.failedChannel});
            // Station and operator are not part of the record; they are handed to Store beside it.
            ASSERT_EQ(db->Store(record, {QLatin1String(run.station), QLatin1String(run.operatorName)}).status,
                      StoreStatus::Stored);
        }
    }

    Statistics Stats(const RunFilter& filter, const QTimeZone& zone = QTimeZone::utc())
    {
        QString error;
        const auto statistics = db->Stats(filter, zone, &error);
        EXPECT_TRUE(statistics) << error.toStdString();
        // A failed query has been reported by now. Empty statistics let the caller go on without
        // reading an empty optional, which is also why the tests assert the size of failures
        // before indexing it.
        return statistics.value_or(Statistics{});
    }
};

// name, runs, cards, first pass, final pass
using Row = std::tuple<QString, qint64, qint64, qint64, qint64>;

// Turns figures into tuples that EXPECT_EQ can compare as a whole list, so the order of the rows
// is checked along with their numbers.
std::vector<Row> Rows(const std::vector<Figures>& figures)
{
    std::vector<Row> rows;
    for (const Figures& f : figures)
        rows.emplace_back(f.name, f.runs, f.cards, f.firstPass, f.finalPass);
    return rows;
}

Row RowOf(const Figures& f)
{
    return {f.name, f.runs, f.cards, f.firstPass, f.finalPass};
}

TEST_P(StatisticsTest, FiguresMatchTheHandCount)
{
    const Statistics all = Stats({});
    // SN-1 failed first and passed at its retest, SN-3 failed twice, SN-2 and SN-4
    // passed; the run without a serial is a run, not a card.
    EXPECT_EQ(RowOf(all.total), (Row{"", 8, 4, 2, 3}));
    EXPECT_DOUBLE_EQ(all.total.FirstPassYield(), 0.5);
    EXPECT_DOUBLE_EQ(all.total.FinalYield(), 0.75);
    EXPECT_EQ(all.outcomes, (QList<std::pair<QString, qint64>>{{"error", 1}, {"fail", 3}, {"pass", 4}}));
    // Each day judges a card by that day's runs alone. On the 20th SN-1 fails and then passes, so
    // of two cards one passes first and two finally. On the 21st SN-1 and SN-4 pass at once and
    // SN-3 never does: three cards, two and two.
    EXPECT_EQ(Rows(all.days), (std::vector<Row>{{"2026-12-20", 3, 2, 1, 2}, {"2026-12-21", 5, 3, 2, 2}}));
    // SN-1 ran at both stations and counts as a card at each, so the cards here add up to 5 while
    // the total has 4.
    EXPECT_EQ(Rows(all.stations), (std::vector<Row>{{"st-A", 5, 3, 2, 3}, {"st-B", 3, 2, 1, 1}}));
    EXPECT_EQ(Rows(all.operators), (std::vector<Row>{{"Ana", 4, 2, 1, 2}, {"Bo", 4, 3, 2, 2}}));
    ASSERT_EQ(all.failures.size(), 2u);
    // Channel 3 failed in one run each of SN-1 and SN-3, channel 7 only in the second run of SN-3.
    // Runs are counted, not cards, and the more frequent failure comes first.
    EXPECT_EQ(all.failures[0].channel, 3);
    EXPECT_EQ(all.failures[0].verdict, QStringLiteral("stuck-at-1"));
    EXPECT_EQ(all.failures[0].runs, 2);
    EXPECT_EQ(all.failures[1].channel, 7);
    EXPECT_EQ(all.failures[1].runs, 1);
}

TEST_P(StatisticsTest, DaysAreTheZonesWholeDays)
{
    // Half an hour east of UTC the late run of 12-21 starts 12-22 at midnight sharp.
    const Statistics east = Stats({}, QTimeZone(1800));
    // The run of SN-4 moves to a day of its own and takes one run, one card and one pass with it:
    // 5, 3, 2, 2 on the 21st becomes 4, 2, 1, 1.
    EXPECT_EQ(Rows(east.days),
              (std::vector<Row>{{"2026-12-20", 3, 2, 1, 2}, {"2026-12-21", 4, 2, 1, 1}, {"2026-12-22", 1, 1, 1, 1}}));
    // A period's days are those of its runs.
    const Statistics period = Stats({.from = Utc("2026-12-19T00:00:00.000Z"), .to = Utc("2026-12-21T00:00:00.000Z")});
    // The 19th lies in the period but has no run, so it gets no row of zeros.
    EXPECT_EQ(Rows(period.days), (std::vector<Row>{{"2026-12-20", 3, 2, 1, 2}}));
}

TEST_P(StatisticsTest, FiltersNarrowEveryFigure)
{
    const Statistics atB = Stats({.station = QStringLiteral("st-B")});
    // Yields are worked out on the filtered runs. SN-1 first failed at st-A, but its only run at
    // st-B passed, so here it counts as a first pass.
    EXPECT_EQ(RowOf(atB.total), (Row{"", 3, 2, 1, 1}));
    EXPECT_EQ(Rows(atB.stations), (std::vector<Row>{{"st-B", 3, 2, 1, 1}}));
    ASSERT_EQ(atB.failures.size(), 2u);
    EXPECT_EQ(atB.failures[0].runs, 1);

    // The second day alone: SN-1's retest is its first run there.
    const Statistics second = Stats({.from = Utc("2026-12-21T00:00:00.000Z"), .to = Utc("2026-12-22T00:00:00.000Z")});
    EXPECT_EQ(RowOf(second.total), (Row{"", 5, 3, 2, 2}));

    const Statistics failedOnly = Stats({.outcomes = {QStringLiteral("fail")}});
    // The filter removes the passing retest of SN-1 as well, so both remaining cards, SN-1 and
    // SN-3, count as failed to the end.
    EXPECT_EQ(RowOf(failedOnly.total), (Row{"", 3, 2, 0, 0}));

    const Statistics none = Stats({.serial = QStringLiteral("SN-none")});
    EXPECT_EQ(RowOf(none.total), (Row{"", 0, 0, 0, 0}));
    // With no cards the yield is 0, not the NaN of 0 / 0, which would fail this comparison.
    EXPECT_DOUBLE_EQ(none.total.FirstPassYield(), 0.0);
    EXPECT_TRUE(none.days.empty());
    EXPECT_TRUE(none.failures.empty());
}

TEST_P(StatisticsTest, TheToolPrintsTheFigures)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pins the time zone of the child process, so its days match the UTC figures above whatever
    // zone the machine is set to.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const QString database = backend->Text(location);

    const ProcessResult csv = RunTool({QStringLiteral("--database"), database, QStringLiteral("stats"),
                                       QStringLiteral("--format"), QStringLiteral("csv")},
                                      environment);
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("section,name,verdict,runs,cards,first_pass,final_pass,first_pass_yield,final_yield"));
    // All sections share one set of columns and leave empty what does not apply: the total has no
    // name or verdict, a failure no cards or yields. Yields have four decimals, so 2 of 3 cards
    // prints as 0.6667.
    EXPECT_EQ(lines.value(1), QStringLiteral("total,,,8,4,2,3,0.5000,0.7500"));
    EXPECT_TRUE(lines.contains(QStringLiteral("day,2026-12-21,,5,3,2,2,0.6667,0.6667"))) << csv.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("failure,3,stuck-at-1,2,,,,,"))) << csv.out.toStdString();

    // On the command line --to names a day that is itself included, unlike the exclusive upper
    // bound of RunFilter: the same day given twice still yields the three runs of st-B on the
    // 21st.
    const ProcessResult json = RunTool({QStringLiteral("--database"), database, QStringLiteral("stats"),
                                        QStringLiteral("--station"), QStringLiteral("st-B"), QStringLiteral("--from"),
                                        QStringLiteral("2026-12-21"), QStringLiteral("--to"),
                                        QStringLiteral("2026-12-21"), QStringLiteral("--format"),
                                        QStringLiteral("json")},
                                       environment);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(object.value(QLatin1String("runs")).toInt(), 3);
    EXPECT_EQ(object.value(QLatin1String("cards")).toInt(), 2);
    EXPECT_DOUBLE_EQ(object.value(QLatin1String("first_pass_yield")).toDouble(), 0.5);
    EXPECT_EQ(object.value(QLatin1String("days")).toArray().size(), 1);
    const QJsonArray failures = object.value(QLatin1String("failures")).toArray();
    ASSERT_EQ(failures.size(), 2);
    // At st-B both channels failed in one run each, and on such a tie the lower channel comes
    // first, leaving 7 second.
    EXPECT_EQ(failures[1].toObject().value(QLatin1String("channel")).toInt(), 7);
    EXPECT_EQ(failures[1].toObject().value(QLatin1String("verdict")).toString(), QStringLiteral("stuck-at-1"));

    const ProcessResult text = RunTool({QStringLiteral("--database"), database, QStringLiteral("stats")}, environment);
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Only the two opening lines are compared; whatever the tool prints after them is left open.
    EXPECT_TRUE(text.out.startsWith(QStringLiteral(
        "runs 8, cards 4, first-pass yield 50.0 % (2 of 4), final yield 75.0 % (3 of 4)\noutcomes: error 1, fail 3, pass 4\n")))
        << text.out.toStdString();

    struct Refused {
        QStringList arguments;
        const char* says;
    };
    // A bad value, a day in another notation, a period turned around, and an option the tool knows
    // but stats does not take. Each must end in exit code 2 with its reason on the error output.
    const Refused REFUSED[] = {
        {{QStringLiteral("--format"), QStringLiteral("xml")}, "--format takes text, csv or json"},
        {{QStringLiteral("--from"), QStringLiteral("21.12.2026")}, "--from takes a day as YYYY-MM-DD"},
        {{QStringLiteral("--from"), QStringLiteral("2026-12-22"), QStringLiteral("--to"), QStringLiteral("2026-12-20")},
         "--from is after --to"},
        {{QStringLiteral("--csv")}, "belongs to another command"},
    };
    for (const Refused& refused : REFUSED) {
        const ProcessResult result =
            RunTool(QStringList{QStringLiteral("--database"), database, QStringLiteral("stats")} + refused.arguments,
                    environment);
        EXPECT_EQ(result.exitCode, 2) << refused.says;
        EXPECT_TRUE(result.err.contains(QLatin1String(refused.says))) << result.err.toStdString();
    }
}

TEST_P(ReadingTest, AnOlderHistoryGainsTheIndexesOfTheReadingsOnce)
{
    // The first schema's indexes and version, as a history made by the earlier program.
    {
        // This connection lives only inside the block, so it is gone before the history is opened
        // again below.
        const RawConnection raw(location);
        for (const char* index : {"runs_newest", "runs_by_serial", "runs_by_station", "runs_by_operator",
                                  "runs_by_outcome", "channels_not_ok"})
            raw.Exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        raw.Exec(QStringLiteral("CREATE INDEX runs_by_time ON runs (started)"));
        // Both schema versions use the name runs_by_serial, so the upgrade meets an index of that
        // name already in place and has to cope with it.
        raw.Exec(QStringLiteral("CREATE INDEX runs_by_serial ON runs (serial, started)"));
        raw.Exec(QStringLiteral("UPDATE history_schema SET version = 1"));
    }
    // The Database from SetUp was opened before the version was set back, so a new one is needed
    // to meet the older schema.
    db = std::make_unique<Database>(location);
    QString error;
    ASSERT_TRUE(db->Open(&error)) << error.toStdString();
    const RawConnection raw(location);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), SCHEMA_VERSION);
    // Each engine lists its indexes in a catalogue of its own; the name goes in at %1.
    const QString indexes = IsSqlite() ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                                       : QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = '%1'");
    EXPECT_EQ(raw.Scalar(indexes.arg(QLatin1String("runs_newest"))).toInt(), 1);
    EXPECT_EQ(raw.Scalar(indexes.arg(QLatin1String("channels_not_ok"))).toInt(), 1);
    // This index belongs to the first schema only, so the upgrade has to drop it and not just add
    // the new ones.
    EXPECT_EQ(raw.Scalar(indexes.arg(QLatin1String("runs_by_time"))).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadingTest, testing::ValuesIn(ENGINES), ENGINE_NAME);
// A derived fixture is a suite of its own and needs its own instantiation; it does not run the
// tests of ReadingTest again.
INSTANTIATE_TEST_SUITE_P(Engines, StatisticsTest, testing::ValuesIn(ENGINES), ENGINE_NAME);

}  // namespace
