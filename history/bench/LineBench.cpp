// How long a station waits for novr16-history store on a history a line of stations
// shares: twenty stations on one PostgreSQL server, four on one SQLite file, each
// storing fifty runs one by one, all at once; with the history away for five seconds
// half way, and without. Prints the stores' p50 and p99.

#include "LineOfStations.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>

namespace {

void Measure(const char* name, std::unique_ptr<history::test::Backend> (*make)(), int stations,
             std::chrono::milliseconds outage)
{
    const std::unique_ptr<history::test::Backend> backend = make();
    const history::Location location = backend->Fresh();
    QTemporaryDir folder;
    const history::test::LineFigures line =
        history::test::RunLine(*backend, location, {.stations = stations, .runsEach = 50, .outage = outage}, folder.path());
    const int inHistory = history::test::RawConnection(location).Scalar(QStringLiteral("SELECT COUNT(DISTINCT run_id) FROM runs")).toInt();
    std::printf("%-12s %2d stations x 50, %s: p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms; %4d stored, %3d spooled, "
                "%d failed; %d of %d runs in the history after the flushes, %d left; %.1f s\n",
                name, stations, outage.count() > 0 ? "history away 5 s" : "no outage      ", line.Percentile(50),
                line.Percentile(99), line.storeMs.empty() ? 0.0 : line.storeMs.back(), line.stored, line.spooled,
                line.failed, inHistory, int(line.written.size()), line.leftInSpools, line.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    using std::chrono::milliseconds;
    Measure("postgresql", &history::test::MakePostgresqlBackend, 20, milliseconds(0));
    Measure("postgresql", &history::test::MakePostgresqlBackend, 20, milliseconds(5000));
    Measure("sqlite", &history::test::MakeSqliteBackend, 4, milliseconds(0));
    Measure("sqlite", &history::test::MakeSqliteBackend, 4, milliseconds(5000));
    return 0;
}
