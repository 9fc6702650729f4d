/*
 * Sets up the station the tests drive. A Scratch points the XDG folders and the settings into a
 * temporary folder, UseCard picks the simulated card through the environment, and OpenWindow
 * builds a window over both. Scan feeds that window a serial; ScanAndWait and WaitFor keep its
 * events running until a condition holds. The environment belongs to the whole process, so the
 * Scratch comes first and must outlive the window.
 */
#include "BenchTesting.h"

#include "CardStation.h"
#include "HistoryArchive.h"
#include "QUELD32_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace benchtest {
namespace {

const char* const XDG_VARIABLES[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"};

}  // namespace

Scratch::Scratch()
{
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", path(QStringLiteral("state")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
    // Declared after the folder in the class, so it is destroyed first and can still write its
    // file.
    m_settings = std::make_unique<QSettings>(path(QStringLiteral("novr16-bench.conf")), QSettings::IniFormat);
    // The sim's relays take 3 ms; limits well above it keep a busy machine (the tests
    // run in parallel) from turning a late sample into a "slow" channel.
    m_settings->setValue(QStringLiteral("check/settle_ms"), 40);
    m_settings->setValue(QStringLiteral("check/timeout_ms"), 150);
}

Scratch::~Scratch()
{
    for (const char* name : XDG_VARIABLES)
        qunsetenv(name);
}

QString Scratch::spool() const { return path(QStringLiteral("state/novr16/spool")); }

void UseCard(const QString& ports)
{
    qputenv("QUELD32_PORTS", ports.toLocal8Bit());
    QUELD32_TestReset();
}

std::unique_ptr<BenchWindow> OpenWindow(Scratch& scratch, const QString& database)
{
    auto window = std::make_unique<BenchWindow>([] { return std::make_unique<CardStation>(); },
                                                [](const QString& at) { return std::make_unique<HistoryArchive>(at); },
                                                scratch.settings(), database.isEmpty() ? scratch.database() : database);
    window->setChecks(CardStation::settingsProblem, CardStation::databaseProblem);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    return window;
}

// Looks at done before the clock, so a condition that already holds returns true without handling
// an event.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void Scan(BenchWindow& window, const QString& serial)
{
    QTest::keyClicks(window.serialField(), serial);
    QTest::keyClick(window.serialField(), Qt::Key_Return);
}

bool ScanAndWait(BenchWindow& window, const QString& serial)
{
    // Listens before the scan, so that a quick result is not missed.
    QSignalSpy shown(&window, &BenchWindow::runShown);
    Scan(window, serial);
    return WaitFor([&] { return !shown.isEmpty(); });
}

std::vector<history::RunSummary> StoredRuns(const QString& database, const QString& serial)
{
    history::Database stored(*history::ParseLocation(database, nullptr));
    history::RunQuery query;
    if (!serial.isEmpty())
        query.serial = serial;
    // Zero lifts the limit: the scroll test reads 1001 runs through here.
    query.limit = 0;
    QString error;
    // A history that cannot be read comes back as an empty list, told apart only by the warning.
    auto runs = stored.Runs(query, &error);
    if (!runs)
        qWarning("the history cannot be read: %s", qPrintable(error));
    return runs ? *runs : std::vector<history::RunSummary>();
}

}  // namespace benchtest
