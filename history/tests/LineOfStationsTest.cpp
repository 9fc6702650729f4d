// A line of stations on one history, the history away for five seconds half way:
// after one flush per station, every run is stored exactly once.

#include "LineOfStations.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using namespace history;
using namespace history::test;

namespace {

// Each case pairs an engine with a number of stations, and the single test hands both to RunLine,
// which has done the storing, the outage and the flushes by the time it returns. The test then
// judges the line twice: by the exit codes RunLine tallied, and by the tables read over a separate
// raw connection.
struct LineCase {
    const char* name;
    std::unique_ptr<Backend> (*make)();
    int stations;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class LineOfStationsTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineOfStationsTest, EveryRunIsStoredOnceThroughAnOutage)
{
    const std::unique_ptr<Backend> backend = GetParam().make();
    const Location location = backend->Fresh();
    QTemporaryDir folder;
    const LineFigures line = RunLine(*backend, location, {.stations = GetParam().stations, .runsEach = 50}, folder.path());

    const int runs = GetParam().stations * 50;
    EXPECT_EQ(line.stored + line.spooled, runs) << line.failed << " stores neither stored nor spooled";
    // With no run spooled, the outage would have met no store, and the counts below would say
    // nothing about recovery.
    EXPECT_GT(line.spooled, 0) << "the outage came while stations stored";
    EXPECT_EQ(line.flushFailed, 0);
    EXPECT_EQ(line.leftInSpools, 0);

    const RawConnection raw(location);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), runs);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM channels")).toInt(), runs * 16);
    QSet<QString> stored;
    QSqlQuery query(raw.Db());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT run_id FROM runs")));
    while (query.next())
        stored.insert(query.value(0).toString());
    // A set drops repeats, so this finds a missing or foreign run id, while a run stored twice
    // shows in the row count above.
    EXPECT_EQ(stored, line.written) << "each run id once, and no other";
}

INSTANTIATE_TEST_SUITE_P(Engines, LineOfStationsTest,
                         testing::Values(LineCase{"PostgresqlTwentyStations", &MakePostgresqlBackend, 20},
                                         LineCase{"SqliteFourWritersOnOneFile", &MakeSqliteBackend, 4}),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
