/*
 * Simulates a line of test stations storing runs into one history at the same time, and measures
 * how it goes. RunLine writes all records first, then starts a thread per station that runs the
 * tool once per record, one after another, through RunStation. The calling thread meanwhile waits
 * for half the stores, takes the database away for the set outage and gives it back. When the
 * threads have ended, each station's spool is flushed and what remains in it is counted. The
 * figures come back with their times sorted, which Percentile relies on.
 */
#include "LineOfStations.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace history::test {
namespace {

using Clock = std::chrono::steady_clock;

// The tool with arguments, in the environment given as NAME=VALUE lines beside ours,
// its output to log; its exit status, and how long it took in milliseconds.
std::pair<int, double> RunStation(const QStringList& arguments, const QStringList& overrides, const QString& log)
{
    std::vector<QByteArray> texts;
    const QByteArray program = NOVR16_HISTORY_PROGRAM;
    texts.push_back(program);
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    // These pointers lead into the byte arrays of texts, so that vector must be complete before
    // this loop and live until the spawn. The loop goes by reference because a pointer into a copy
    // would dangle.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray line(*entry);
        // Keeps the equals sign, so only the whole name matches: an inherited HOME=/root gives
        // "HOME=" and is dropped when an override starts with that, while HOMEPAGE=x stays.
        const QByteArray name = line.left(line.indexOf('=') + 1);
        if (std::none_of(overrides.begin(), overrides.end(),
                         [&](const QString& o) { return o.toLocal8Bit().startsWith(name); }))
            environment.push_back(line);
    }
    for (const QString& line : overrides)
        environment.push_back(line.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& line : environment)
        envp.push_back(line.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logName = QFile::encodeName(log);
    // The order counts: standard output is opened on the log first, then standard error becomes a
    // duplicate of it. Appending keeps the output of the station's earlier runs.
    posix_spawn_file_actions_addopen(&actions, 1, logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error and does not set errno. The -1 is counted by RunLine as a
    // failed store.
    if (spawned != 0)
        return {-1, 0};
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ms};
}

}  // namespace

double LineFigures::Percentile(double p) const
{
    if (storeMs.empty())
        return 0;
    // Nearest rank, from a sorted list: with 10 times, p = 95 gives ceil(9.5) - 1 = 9, the
    // largest, and p = 50 gives index 4, the fifth.
    const size_t rank = size_t(std::ceil(p / 100.0 * double(storeMs.size()))) - 1;
    return storeMs[std::min(rank, storeMs.size() - 1)];
}

LineFigures RunLine(Backend& backend, const Location& location, const LineSettings& settings, const QString& folder)
{
    LineFigures figures;
    const QString database = backend.Text(location);
    // Each station its own spool, and its records made before the clock starts.
    std::vector<QStringList> records(size_t(settings.stations));
    for (int station = 0; station < settings.stations; ++station) {
        for (int i = 0; i < settings.runsEach; ++i) {
            const QByteArray json = MakeRecordJson({.serial = QStringLiteral("KN-%1-%2").arg(station).arg(i),
                                                    .host = QStringLiteral("st-%1").arg(station)});
            const QString path = QDir(folder).filePath(QStringLiteral("st-%1/r%2.json").arg(station).arg(i));
            WriteFile(path, json);
            records[size_t(station)] << path;
            // The id is read back from the JSON because the spec leaves it empty and
            // MakeRecordJson draws a new one.
            figures.written.insert(QJsonDocument::fromJson(json).object().value(QStringLiteral("run_id")).toString());
        }
    }
    const auto environmentOf = [&](int station) {
        // Separate state folders keep the stations' spools apart. The spool path counted after the
        // flush is built from this same layout.
        const QString home = QDir(folder).filePath(QStringLiteral("st-%1").arg(station));
        return QStringList{QStringLiteral("HOME=") + home, QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/state"),
                           QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data")};
    };
    const auto logOf = [&](int station) { return QDir(folder).filePath(QStringLiteral("st-%1/log").arg(station)); };

    std::mutex lock;
    std::atomic<int> done{0};
    // Rounded down: 3 stations with 5 runs each give 7. The wait for it is also capped at 600
    // seconds, after which the outage goes ahead regardless.
    const int half = settings.stations * settings.runsEach / 2;
    const auto start = Clock::now();
    std::vector<std::thread> line;
    for (int station = 0; station < settings.stations; ++station) {
        // The station number is captured by value because the loop changes it; everything else is
        // by reference and outlives the threads, which are joined below.
        line.emplace_back([&, station] {
            for (const QString& record : records[size_t(station)]) {
                const auto [status, ms] = RunStation({QStringLiteral("--database"), database, QStringLiteral("store"),
                                                      QStringLiteral("--station"), QStringLiteral("st-%1").arg(station),
                                                      record},
                                                     environmentOf(station), logOf(station));
                // Taken only after the tool has ended, so stores overlap and just the shared
                // figures are serialised. Exit status 0 counts as stored, 1 as spooled and
                // anything else as failed.
                const std::lock_guard<std::mutex> held(lock);
                figures.storeMs.push_back(ms);
                (status == 0 ? figures.stored : status == 1 ? figures.spooled : figures.failed)++;
                ++done;
            }
        });
    }
    // Half way through, the history goes away for a while and comes back.
    while (done.load() < half && std::chrono::duration<double>(Clock::now() - start).count() < 600)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (settings.outage.count() > 0) {
        backend.Hold(location);
        std::this_thread::sleep_for(settings.outage);
        // The database is back before the joins, so the stations finish their remaining records
        // against a working history.
        backend.Release();
    }
    for (std::thread& station : line)
        station.join();
    for (int station = 0; station < settings.stations; ++station) {
        // Runs after the joins, one station at a time, so the figures need no lock here. These
        // times are not added to storeMs.
        const auto [status, ms] = RunStation({QStringLiteral("--database"), database, QStringLiteral("flush")},
                                             environmentOf(station), logOf(station));
        figures.flushFailed += status == 0 ? 0 : 1;
        const QString spool = QDir(folder).filePath(QStringLiteral("st-%1/state/novr16/spool").arg(station));
        // A spool folder that was never made lists no files and adds 0.
        figures.leftInSpools += int(QDir(spool).entryList({QStringLiteral("*.json")}, QDir::Files).size());
    }
    // Includes the outage and the flushes, but not the writing of the records.
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(figures.storeMs.begin(), figures.storeMs.end());
    return figures;
}

}  // namespace history::test
