// Makes the README's pictures of the window, offscreen, over the real libraries on the
// simulated card: a good card (PASS), a card with two wires crossed (FAIL), the
// History view that finds both, one run opened, the Statistics view over a few more
// cards, and a pass the history could not take (NOT STORED).
// Usage: bench_screenshots FOLDER

#include "BenchTesting.h"
#include "HistoryView.h"
#include "RunDialog.h"
#include "StatisticsView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

bool Save(QWidget& window, const QString& path)
{
    QTest::qWait(200);  // the layout and the chart's animation settle
    if (auto* main = qobject_cast<BenchWindow*>(&window))
        main->statusBar()->clearMessage();  // it names this machine's temporary folder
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

    QSignalSpy opened(window->history(), &HistoryView::opened);
    window->history()->openRow(0);
    if (!benchtest::WaitFor([&] { return !opened.isEmpty(); }))
        return 1;
    QDialog* run = opened.front().front().value<QDialog*>();
    if (!Save(*run, folder.filePath(QStringLiteral("novr16-bench-run.png"))))
        return 1;
    run->close();

    // A few more cards, two of them faulty, one passing at its second test.
    const struct {
        const char* ports;
        const char* serial;
    } MORE[] = {{"sim", "KN16-240120"}, {"sim:stuck=5:1", "KN16-240121"}, {"sim", "KN16-240121"},
                {"sim:swap=3:11", "KN16-240122"}, {"sim", "KN16-240123"}};
    for (const auto& card : MORE) {
        window.reset();
        benchtest::UseCard(QLatin1String(card.ports));
        window = benchtest::OpenWindow(scratch);
        window->operatorField()->setText(QStringLiteral("A. Operator"));
        if (!benchtest::ScanAndWait(*window, QLatin1String(card.serial)))
            return 1;
    }
    QSignalSpy figured(window->statistics(), &StatisticsView::shown);
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    if (!benchtest::WaitFor([&] { return !figured.isEmpty(); }) ||
        !Save(*window, folder.filePath(QStringLiteral("novr16-bench-statistics.png"))))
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
