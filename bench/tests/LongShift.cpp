#include "LongShift.h"

#include "ResultKeeper.h"

#include "HistoryTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTest>

namespace benchtest {
namespace {

int Entries(const char* folder)
{
    return int(QDir(QLatin1String(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

}  // namespace

ProcessFigures ProcessNow()
{
    ProcessFigures figures;
    figures.openFiles = Entries("/proc/self/fd");
    figures.threads = Entries("/proc/self/task");
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                figures.residentKb = line.mid(6).trimmed().split(' ').value(0).toLong();
    return figures;
}

ShiftFigures KeepForAShift(int runs, int cycle, const QString& folder)
{
    const QString good = QDir(folder).filePath(QStringLiteral("history.sqlite"));
    // A file where the history's folder would be: the history is away, at once.
    QFile blocker(QDir(folder).filePath(QStringLiteral("away")));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    const QString away = blocker.fileName() + QStringLiteral("/history.sqlite");

    ShiftFigures figures;
    QElapsedTimer clock;
    clock.start();
    {
        ResultKeeper keeper(QDir(folder).filePath(QStringLiteral("spool")));
        int turn = -1;
        for (int i = 0; i < runs; ++i) {
            // Turns alternate, the last one stored: spooled first when runs / cycle is even.
            const int nowTurn = i / cycle;
            const bool stored = (nowTurn % 2) == ((runs / cycle - 1) % 2);
            if (nowTurn != turn) {
                // Back to an empty spool before the history goes away again, as a
                // station's idle minute between two outages gives it: a run waiting
                // for its store comes before the spool (see ResultKeeper::drain).
                if (!stored) {
                    keeper.drain();
                    // A spool left behind shows as runs missing from the history.
                    (void)QTest::qWaitFor([&] { return keeper.waiting() == 0; }, 30000);
                }
                if (turn == 1)
                    figures.afterFirstCycle = ProcessNow();
                turn = nowTurn;
                keeper.setDatabase(stored ? good : away);
            }
            bool done = false;
            QEventLoop loop;
            keeper.keep(history::test::MakeRecordJson({.serial = QStringLiteral("KN-%1").arg(i % 97)}),
                        {QStringLiteral("line-1"), QStringLiteral("Ana")}, [&](const Kept& kept) {
                            done = true;
                            loop.quit();
                            if (kept.where == Kept::Stored)
                                ++figures.stored;
                            else if (kept.where == Kept::Spooled)
                                ++figures.spooled;
                            else
                                ++figures.lost;
                        });
            // Woken by the answer at once: a poll would make the shift last hours.
            if (!done) {
                QTimer::singleShot(30000, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (!done)
                ++figures.lost;
        }
        (void)QTest::qWaitFor([&] { return keeper.waiting() == 0; }, 30000);
        figures.atEnd = ProcessNow();
    }
    figures.seconds = clock.elapsed() / 1000.0;
    history::Location location;
    location.path = good;
    location.display = good;
    history::Database db(location);
    QString error;
    if (const auto all = db.Runs({std::nullopt, 0, 0}, &error))
        figures.inHistory = int(all->size());
    return figures;
}

}  // namespace benchtest
