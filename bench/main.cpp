// novr16-bench: the operator's station of the KL-NOVR-16 bench test.

#include "BenchWindow.h"
#include "CardStation.h"
#include "HistoryArchive.h"
#include "NoDisplay.h"

#include "History.h"

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_DISPLAY = 2;
constexpr const char* PROGRAM = "novr16-bench";

constexpr const char* HELP = R"(Usage: novr16-bench [--database PATH|URI]
The operator's station of the KL-NOVR-16 bench test: scan a card's serial (or type
it and press Enter), the card is checked, its verdict stored in the history and
shown; the History view finds every earlier test of a serial.

  --database PATH|URI  the history for this session: an SQLite file, or
                       postgresql://[user@][host][:port][/dbname][?service=NAME...]
                       (no password: libpq reads it from ~/.pgpass or a service
                       file); default: the database of the settings, else
                       $XDG_DATA_HOME/novr16/history.sqlite
  -h, --help           this help, then exit
  -v, --version        the version, then exit

The card is reached through libQUELD32: QUELD32_PORTS chooses the ports (sim for
the simulated card), QUELD32_TRACE=PATH records every port call.
)";

// SIGINT and SIGTERM end the station as closing its window does: a run going is stopped
// and every relay left off before the program ends. The handler only writes the
// signal's number to a socket the event loop watches.
int signalSockets[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal)
{
    stopSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalSockets[0], &byte, 1);
}

void WatchStopSignals(BenchWindow& window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        notifier->setEnabled(false);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int usageError(const QString& why)
{
    std::fprintf(stderr, "%s: %s; see %s --help\n", PROGRAM, qPrintable(why), PROGRAM);
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QString database;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            std::printf("%s %s\n", PROGRAM, NOVR16_BENCH_VERSION);
            return 0;
        }
        if (argument == QLatin1String("--database")) {
            if (++i == arguments.size())
                return usageError(QStringLiteral("--database needs a path or a URI"));
            database = arguments.at(i);
        } else if (argument.startsWith(QLatin1String("--database="))) {
            database = argument.mid(int(sizeof "--database=") - 1);
        } else {
            return usageError(QStringLiteral("unknown argument \"%1\"").arg(argument));
        }
    }
    if (!database.isEmpty()) {
        QString why;
        if (!history::ParseLocation(database, &why))
            return usageError(QStringLiteral("--database: %1").arg(why));
    }
    if (const QString reason = noDisplayReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "%s: %s; run it on a desktop, or without one on a virtual display: xvfb-run -a %s\n",
                     PROGRAM, qPrintable(reason), argv[0]);
        return EXIT_NO_DISPLAY;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("novr16"));
    QApplication::setApplicationName(QString::fromLatin1(PROGRAM));
    QApplication::setApplicationVersion(QStringLiteral(NOVR16_BENCH_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.klnovr16.bench"));

    QSettings settings;
    BenchWindow window([] { return std::make_unique<CardStation>(); },
                       [](const QString& at) { return std::make_unique<HistoryArchive>(at); }, settings, database);
    window.setChecks(CardStation::settingsProblem, CardStation::databaseProblem);
    // One line per result on standard output: the station's log, when it keeps one.
    QObject::connect(&window, &BenchWindow::runShown, [&window] {
        std::printf("%s\n", qPrintable(window.resultLine()));
        std::fflush(stdout);
    });
    WatchStopSignals(window);
    window.show();
    const int closed = QApplication::exec();
    const int status = stopSignal ? 128 + stopSignal : closed;
    // Closing the window kept every result, stored or spooled. What is left to end may
    // be held by a database that does not answer (a store or a read in hand): it is
    // waited for no longer than this, so that the program ends within a second.
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fflush(nullptr);
        _exit(status);
    }).detach();
    return status;
}
