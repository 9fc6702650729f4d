// Makes the README's pictures of the window, offscreen, over the real libraries on the
// simulated card: a good card (PASS), a card with two wires crossed (FAIL), the
// History view that finds both, and a pass the history could not take (NOT STORED).
// Usage: bench_screenshots FOLDER

#include "BenchTesting.h"
#include "HistoryView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

bool Save(BenchWindow& window, const QString& path)
{
    QTest::qWait(200);  // the layout and the chart's animation settle
    window.statusBar()->clearMessage();  // it names this machine's temporary folder
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    benchtest::Scratch scratch;
    scratch.settings().remove(QStringLiteral("check"));  // the limits the station ships with
    scratch.settings().setValue(QStringLiteral("station/name"), QStringLiteral("bench-1"));
    benchtest::UseCard(QStringLiteral("sim"));
    auto window = benchtest::OpenWindow(scratch);
    window->operatorField()->setText(QStringLiteral("A. Operator"));
    if (!benchtest::ScanAndWait(*window, QStringLiteral("KN16-240117")) ||
        !Save(*window, folder.filePath(QStringLiteral("novr16-bench-pass.png"))))
        return 1;

    window.reset();
    benchtest::UseCard(QStringLiteral("sim:swap=3:11"));
    window = benchtest::OpenWindow(scratch);
    window->operatorField()->setText(QStringLiteral("A. Operator"));
    if (!benchtest::ScanAndWait(*window, QStringLiteral("KN16-240118")) ||
        !benchtest::ScanAndWait(*window, QStringLiteral("KN16-240118")) ||
        !Save(*window, folder.filePath(QStringLiteral("novr16-bench-fail.png"))))
        return 1;

    window->tabs()->setCurrentWidget(window->history());
    window->history()->search(QString());
    benchtest::WaitFor([&] { return window->history()->rows().size() == 3; });
    if (!Save(*window, folder.filePath(QStringLiteral("novr16-bench-history.png"))))
        return 1;

    // A history that cannot be reached: a file stands where its folder would be.
    QFile blocker(scratch.path(QStringLiteral("unreachable")));
    if (!blocker.open(QIODevice::WriteOnly))
        return 1;
    blocker.close();
    window.reset();
    benchtest::UseCard(QStringLiteral("sim"));
    window = benchtest::OpenWindow(scratch, blocker.fileName() + QStringLiteral("/history.sqlite"));
    window->operatorField()->setText(QStringLiteral("A. Operator"));
    return benchtest::ScanAndWait(*window, QStringLiteral("KN16-240119")) &&
                   Save(*window, folder.filePath(QStringLiteral("novr16-bench-not-stored.png")))
               ? 0
               : 1;
}
