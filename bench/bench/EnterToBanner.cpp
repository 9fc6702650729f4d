// From Enter in the serial field to the result on screen, against the pass's own
// time: the station may add at most 100 ms to what the card takes. Prints figures; it
// is not a test.

#include "BenchTesting.h"
#include "ResultBanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    benchtest::Scratch scratch;
    // The check as the station ships: its own limits, not the tests' patient ones.
    scratch.settings().remove(QStringLiteral("check"));
    benchtest::UseCard(QStringLiteral("sim"));
    std::unique_ptr<BenchWindow> window = benchtest::OpenWindow(scratch);

    std::vector<double> totalMs, passMs, addedMs;
    QStringList notPassed;
    for (int i = 0; i < runs; ++i) {
        QTest::keyClicks(window->serialField(), QStringLiteral("KN-BENCH-%1").arg(i));
        QSignalSpy shown(window.get(), &BenchWindow::runShown);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(window->serialField(), Qt::Key_Return);
        if (!benchtest::WaitFor([&] { return !shown.isEmpty(); })) {
            std::fprintf(stderr, "run %d: no result\n", i);
            return 1;
        }
        const double total = double(clock.nsecsElapsed()) / 1e6;
        // A loaded machine can make a sample late enough for a "slow" verdict; the time
        // to the banner is the same, but the figure says so.
        if (window->banner()->state() != ResultBanner::State::Pass)
            notPassed.append(window->banner()->headline());
        const double pass =
            QJsonDocument::fromJson(window->lastRecord()->json).object().value(QLatin1String("duration_s")).toDouble() * 1000;
        totalMs.push_back(total);
        passMs.push_back(pass);
        addedMs.push_back(total - pass);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double worst = *std::max_element(addedMs.begin(), addedMs.end());
    std::printf("Enter to banner over %d runs on the simulated card (stored in SQLite):\n", runs);
    std::printf("  pass itself      median %7.1f ms\n", median(passMs));
    std::printf("  Enter to banner  median %7.1f ms\n", median(totalMs));
    std::printf("  added by station median %7.1f ms, worst %7.1f ms (limit 100 ms): %s\n", median(addedMs), worst,
                worst <= 100 ? "within" : "OVER");
    if (!notPassed.isEmpty())
        std::printf("  %d of %d runs did not show a stored PASS: %s\n", int(notPassed.size()), runs,
                    qPrintable(notPassed.join(QStringLiteral(", "))));
    return 0;
}
