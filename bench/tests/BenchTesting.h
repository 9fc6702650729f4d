#pragma once
// What the station's tests, its benchmark and its screenshots share: a station of its
// own in a temporary folder (settings, history, spool), the window over the real
// libraries on the simulated card, and a wait that keeps the window's events going.

#include "BenchWindow.h"

#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace benchtest {

// A temporary folder that is the station's whole world: XDG_DATA_HOME,
// XDG_STATE_HOME and XDG_CONFIG_HOME point into it while this lives. Its settings
// give the check limits a loaded machine keeps to.
class Scratch {
public:
    Scratch();
    ~Scratch();

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The history file the window is given.
    QString database() const { return path(QStringLiteral("history.sqlite")); }
    // Where the history library spools what the database does not take.
    QString spool() const;
    QSettings& settings() { return *m_settings; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};

// Chooses the card every later port call reaches: QUELD32_PORTS=ports, fresh.
void UseCard(const QString& ports);

// The window over the check's and the history's libraries, shown and active, with
// database given on its command line (empty: the scratch's file).
std::unique_ptr<BenchWindow> OpenWindow(Scratch& scratch, const QString& database = QString());

// Lets the window work until done says yes or patience runs out; whether it did.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(20));

// Types serial into the window's serial field, key by key, and presses Enter: what a
// barcode scanner does.
void Scan(BenchWindow& window, const QString& serial);

// Scans serial and waits for the result on screen; whether it came.
bool ScanAndWait(BenchWindow& window, const QString& serial);

// The runs stored at database (a path or a URI), newest first, read by a connection
// of the test's own.
std::vector<history::RunSummary> StoredRuns(const QString& database, const QString& serial = QString());

}  // namespace benchtest
