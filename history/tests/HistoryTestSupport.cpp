/*
 * Builds test records, runs child processes, and gives the storage tests a throwaway database on
 * SQLite or PostgreSQL. Processes started through QProcess all go through Run, which turns every
 * failure to start or finish into a test failure and an exit code of -1. Each backend hands out
 * locations through Fresh, and RawConnection opens those locations directly, both for the backends
 * and for FillRuns. A PostgreSQL backend owns one server for its whole life and makes a new
 * database in it per Fresh call, so Hold and Freeze affect all of its databases at once. The
 * remaining classes change the machine for one scope (a full disk, busy cores, an environment
 * variable) and undo it in their destructors.
 */
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace history {
void PrintTo(StoreStatus status, std::ostream* out)
{
    // Indexed by the numeric value of StoreStatus, so the names must stay in the order of its
    // enumerators, with one entry for each.
    static const char* const NAMES[] = {"Stored", "AlreadyStored", "NotStored", "Spooled", "Rejected", "KeptNowhere"};
    *out << NAMES[static_cast<int>(status)];
}
}  // namespace history

namespace history::test {
namespace {

// Numbers the connections of RawConnection across the whole process, so that no two get the same
// Qt connection name.
std::atomic<int> rawCount{0};

// Blocks until the program ends, for at most 10 seconds to start and 2 minutes to finish. An empty
// folder leaves the child in the current directory.
ProcessResult Run(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const QString& folder = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not run: " << process.errorString().toStdString();
        // The second wait reaps the killed child before the QProcess goes out of scope. The result
        // returned still has its default exit code of -1 and empty output.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A child ended by a signal has no meaningful exit code, so it is given -1, which no normal
    // exit on Unix can produce.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Fails the test unless the program exits with 0. The ASSERT leaves only this function, so the
// caller goes on with its next statement.
void MustRun(const QString& program, const QStringList& arguments, const QString& folder, const QString& log = {})
{
    // As root the list starts with setpriv and the real program becomes one of its arguments;
    // otherwise the prefix is empty and takeFirst gives back the program itself.
    QStringList command = AsUnprivileged() + QStringList{program} + arguments;
    const QString first = command.takeFirst();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // initdb takes the cluster's locale from the environment, so fixing it here gives the same
    // sort order and message language on every machine.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const ProcessResult result = Run(first, command, environment, folder);
    // The log is opened only if the assertion fails, since the streamed message is not evaluated
    // otherwise. With no log given, the open fails and adds nothing.
    QFile logFile(log);
    ASSERT_EQ(result.exitCode, 0) << program.toStdString() << " failed:\n"
                                  << result.out.toStdString() << result.err.toStdString()
                                  << (logFile.open(QIODevice::ReadOnly) ? logFile.readAll().toStdString() : std::string());
}

// A PostgreSQL server of this test process's own: its own folder, reached only on a
// Unix socket in that folder (no TCP), run as an unprivileged user when we are root,
// since the server refuses to run as root.
class PostgresServer {
public:
    // With a password, every connection must give it (SCRAM); without, none is asked.
    explicit PostgresServer(const QString& password)
        : m_folder(QDir::tempPath() + QStringLiteral("/novr16-pg-XXXXXX"))
    {
        EXPECT_TRUE(m_folder.isValid());
        // Skipping the sync here, like fsync=off in Start, trades crash durability for speed; the
        // data does not outlive the test.
        QStringList arguments = {QStringLiteral("-D"), Data(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                 QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")};
        if (password.isEmpty()) {
            arguments << QStringLiteral("-A") << QStringLiteral("trust");
        } else {
            // initdb reads the superuser's password from this file, so it has to exist before the
            // folder changes owner and initdb runs.
            const QString passwordFile = m_folder.filePath(QStringLiteral("password"));
            WriteFile(passwordFile, password.toUtf8());
            arguments << QStringLiteral("-A") << QStringLiteral("scram-sha-256")
                      << QStringLiteral("--pwfile=") + passwordFile;
        }
        // Must come after the last file written as root and before initdb: a QTemporaryDir is open
        // to its owner alone, so the unprivileged user could not otherwise enter it.
        GiveToUnprivileged(m_folder.path());
        MustRun(Tool("initdb"), arguments, m_folder.path());
        Start();
    }
    ~PostgresServer()
    {
        // The server has to be down before m_folder, destroyed after this body, removes the files
        // under it. Immediate mode skips the shutdown checkpoint, which is only needed by data
        // that will be used again.
        if (m_running)
            MustRun(Tool("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                     QStringLiteral("-w"), QStringLiteral("stop")},
                    m_folder.path());
    }

    // Also brings the server back after Stop, on the same data folder, so databases made earlier
    // are still there. With -w, pg_ctl returns once the server accepts connections.
    void Start()
    {
        MustRun(Tool("pg_ctl"),
                {QStringLiteral("-D"), Data(), QStringLiteral("-l"), m_folder.filePath(QStringLiteral("log")),
                 QStringLiteral("-w"), QStringLiteral("-o"),
                 QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off").arg(m_folder.path()),
                 QStringLiteral("start")},
                m_folder.path(), m_folder.filePath(QStringLiteral("log")));
        m_running = true;
    }

    void Stop()
    {
        // Fast mode ends open sessions and rolls back their transactions instead of waiting for
        // clients to leave; -w returns only when the server is down.
        MustRun(Tool("pg_ctl"),
                {QStringLiteral("-D"), Data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                 QStringLiteral("stop")},
                m_folder.path());
        m_running = false;
    }

    QString SocketFolder() const { return m_folder.path(); }

    // The server's processes: its postmaster, named in its pid file, and the
    // postmaster's children (a backend per connection, and its helpers).
    std::vector<pid_t> Processes() const
    {
        // The postmaster writes this file in its data folder and removes it on a clean shutdown,
        // so a stopped server gives an empty list.
        QFile pidFile(QDir(Data()).filePath(QStringLiteral("postmaster.pid")));
        if (!pidFile.open(QIODevice::ReadOnly))
            return {};
        const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
        // The postmaster goes first, so Freeze stops it before its children. The list is a
        // snapshot: a backend started later is not in it.
        std::vector<pid_t> processes{postmaster};
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
            // Skips the entries of /proc that are not processes, and processes that ended between
            // the listing and this open.
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            // The fourth field is the parent; the second, the name in parentheses, may hold blanks.
            const QByteArray text = stat.readAll();
            // Cutting after the last parenthesis copes with names that hold parentheses
            // themselves. From "71 (a) b) S 45 ..." what is left is "S 45 ...", so fields[1] is
            // the parent, 45.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && pid_t(fields[1].toInt()) == postmaster)
                processes.push_back(pid);
        }
        return processes;
    }

private:
    static QString Tool(const char* name)
    {
        // POSTGRESQL_BIN_DIR must be a string literal, since it is joined to the slash at compile
        // time. The full path means PATH plays no part in which server is run.
        return QStringLiteral(POSTGRESQL_BIN_DIR "/") + QLatin1String(name);
    }
    QString Data() const { return m_folder.filePath(QStringLiteral("data")); }

    QTemporaryDir m_folder;
    bool m_running = false;
};

class SqliteBackend final : public Backend {
public:
    const char* Name() const override { return "sqlite"; }

    Location Fresh() override
    {
        // Each call names a folder of its own (h1, h2 and so on) but creates neither folder nor
        // file. The engine stays at Location's default.
        Location location;
        location.path = m_folder.filePath(QStringLiteral("h%1/history.sqlite").arg(++m_count));
        location.display = location.path;
        return location;
    }

    QString Text(const Location& location) const override { return location.path; }

    void Hold(const Location& location) override
    {
        m_holder = std::make_unique<RawConnection>(location);
        // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take none until its
        // first write, and other writers could still get in.
        m_holder->Exec(QStringLiteral("BEGIN IMMEDIATE"));
    }

    void Release() override
    {
        // Rolling back leaves the file as it was, and the reset then closes the connection.
        // Without a holder both steps are skipped.
        if (m_holder)
            m_holder->Exec(QStringLiteral("ROLLBACK"));
        m_holder.reset();
    }

private:
    QTemporaryDir m_folder;
    int m_count = 0;
    // Declared after m_folder, so a lock still held at the end is dropped with its connection
    // before the folder is deleted.
    std::unique_ptr<RawConnection> m_holder;
};

class PostgresqlBackend final : public Backend {
public:
    explicit PostgresqlBackend(const QString& password) : m_server(password) {}

    const char* Name() const override { return "postgresql"; }

    Location Fresh() override
    {
        // A client must be connected to some database to create another, so this goes through the
        // built-in postgres database. The temporary connection closes at the end of its statement.
        Location location = On(QStringLiteral("postgres"));
        const QString name = QStringLiteral("history_%1").arg(++m_count);
        RawConnection(location).Exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        return On(name);
    }

    QString Text(const Location& location) const override
    {
        // The host part is left empty and the socket folder goes in the host parameter, because a
        // path with slashes cannot stand before the database name.
        return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(location.databaseName, location.host);
    }

    void Hold(const Location&) override
    {
        // Stops the server for every database of this backend, whichever location is passed.
        m_server.Stop();
        m_held = true;
    }
    void Release() override
    {
        // Thawing comes first because stopped processes act on nothing until they are continued.
        // The server is started only if Hold stopped it; pg_ctl would fail on one already running.
        Thaw();
        if (m_held)
            m_server.Start();
        m_held = false;
    }

    bool Freeze() override
    {
        // The list is kept so that Thaw continues exactly the processes stopped here, without
        // asking a server that cannot answer.
        m_frozen = m_server.Processes();
        for (const pid_t pid : m_frozen)
            ::kill(pid, SIGSTOP);
        return !m_frozen.empty();
    }

    void Thaw() override
    {
        for (const pid_t pid : m_frozen)
            ::kill(pid, SIGCONT);
        // Once cleared, a second Thaw sends no signals to process ids that may by then belong to
        // other programs.
        m_frozen.clear();
    }

private:
    Location On(const QString& name) const
    {
        QString error;
        // Goes through the library's own parser, so tests work with a Location like one read from
        // text. If parsing fails, the test is marked failed and gets an empty Location.
        const auto location = ParseLocation(
            QStringLiteral("postgresql://postgres@/%1?host=%2").arg(name, m_server.SocketFolder()), &error);
        EXPECT_TRUE(location) << error.toStdString();
        return location.value_or(Location{});
    }

    PostgresServer m_server;
    int m_count = 0;
    bool m_held = false;
    std::vector<pid_t> m_frozen;
};

}  // namespace

QByteArray MakeRecordJson(const RecordSpec& spec)
{
    QJsonArray channels;
    // The channels vary on purpose within fixed values: fractional and whole times, null medians
    // and bounces, and channel 5 marginal. With failedChannel at -1 no channel matches; setting it
    // does not change the outcome, which the caller must set as well.
    for (int i = 0; i < 16; ++i) {
        const bool failed = i == spec.failedChannel;
        channels.append(QJsonObject{
            {QStringLiteral("channel"), i},
            {QStringLiteral("expected_input"), i},
            {QStringLiteral("verdict"), failed ? QStringLiteral("stuck-at-1") : QStringLiteral("ok")},
            {QStringLiteral("marginal"), i == 5},
            {QStringLiteral("reason"), failed ? QStringLiteral("input %1 reads 1 with its relay off").arg(i) : QString()},
            {QStringLiteral("operate_us"),
             QJsonObject{{QStringLiteral("min"), 2900.5 + i}, {QStringLiteral("median"), 3000 + i},
                         {QStringLiteral("max"), 3100 + i}}},
            {QStringLiteral("release_us"),
             QJsonObject{{QStringLiteral("min"), 800}, {QStringLiteral("median"), QJsonValue::Null},
                         {QStringLiteral("max"), 900}}},
            {QStringLiteral("bounce_us"), QJsonValue::Null},
            {QStringLiteral("inputs_seen"), QJsonArray{}},
        });
    }
    QJsonArray map;
    for (int i = 0; i < 16; ++i)
        map.append(i);
    // An "error" outcome changes the shape of the record: it carries an error text and an empty
    // channel list, where any other outcome has a null error and all 16 channels.
    const QJsonObject record = {
        {QStringLiteral("schema"), 1},
        {QStringLiteral("tool"), QStringLiteral("novr16-check")},
        {QStringLiteral("tool_version"), QStringLiteral("0.1.0")},
        {QStringLiteral("run_id"),
         spec.runId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : spec.runId},
        {QStringLiteral("serial"), spec.serial},
        {QStringLiteral("host"), spec.host},
        {QStringLiteral("started"), spec.started},
        {QStringLiteral("duration_s"), 2.5},
        {QStringLiteral("base"), QStringLiteral("300")},
        {QStringLiteral("settings"),
         QJsonObject{{QStringLiteral("cycles"), 3}, {QStringLiteral("settle_ms"), 10},
                     {QStringLiteral("timeout_ms"), 100}, {QStringLiteral("bounce_ms"), 5},
                     {QStringLiteral("hold_ms"), 20}, {QStringLiteral("map"), map}}},
        {QStringLiteral("outcome"), spec.outcome},
        {QStringLiteral("error"),
         spec.outcome == QLatin1String("error") ? QJsonValue(QStringLiteral("no port access")) : QJsonValue::Null},
        {QStringLiteral("channels"), spec.outcome == QLatin1String("error") ? QJsonArray{} : channels},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

Record MakeRecord(const RecordSpec& spec)
{
    QString error;
    // A record that the parser refuses marks the test failed and comes back as an empty Record, so
    // the caller can go on without reading an empty optional.
    const auto record = ParseRecord(MakeRecordJson(spec), &error);
    EXPECT_TRUE(record) << error.toStdString();
    return record.value_or(Record{});
}

void FillRuns(const Location& location, int count)
{
    const RawConnection raw(location);
    // One transaction around all rows avoids a commit per insert. If an ASSERT below returns
    // early, closing the connection discards the rows inserted so far.
    raw.Exec(QStringLiteral("BEGIN"));
    QSqlQuery run(raw.Db());
    ASSERT_TRUE(run.prepare(QStringLiteral(
        "INSERT INTO runs (id, run_id, started, serial, outcome, station, operator, tool_version, error, "
        "settings, record) VALUES (?, ?, ?, ?, ?, ?, ?, '0.1.0', NULL, '{}', '{}')")));
    QSqlQuery channel(raw.Db());
    ASSERT_TRUE(channel.prepare(QStringLiteral(
        "INSERT INTO channels (run, channel, expected_input, verdict, marginal, reason) VALUES (?, ?, ?, ?, ?, '')")));
    const QStringList operators = {QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Cy"),
                                   QStringLiteral("Di")};
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        // The error test comes first, so a run divisible by both 11 and 5, such as 0 or 55, is an
        // error and not a failure.
        const QString outcome = i % 11 == 0 ? QStringLiteral("error")
                                : i % 5 == 0 ? QStringLiteral("fail")
                                             : QStringLiteral("pass");
        // 7 and count share no factor for the counts the tests use: each minute gets three.
        const int minute = (i * 7) % count / 3;
        // In the order of the placeholders above. With count 100, run 1 starts at minute 7 / 3 = 2
        // and run 15 at minute 105 % 100 / 3 = 1, so the higher id has the earlier start. The run
        // id is i as 8 hex digits in UUID form, so run 10 begins with 0000000a.
        const QVariantList values = {
            i + 1, QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')),
            start.addSecs(60 * minute).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")),
            QStringLiteral("SN-%1").arg(i % 50), outcome, QStringLiteral("st-%1").arg(i % 3), operators[i % 4]};
        for (int v = 0; v < values.size(); ++v)
            run.bindValue(v, values[v]);
        ASSERT_TRUE(run.exec()) << run.lastError().text().toStdString();
        // Error runs get no channel rows, matching the records of MakeRecordJson. In a failed run
        // one channel is slow: run 20 has it on channel 20 % 16 = 4.
        for (int c = 0; c < 16 && outcome != QLatin1String("error"); ++c) {
            const bool failed = outcome == QLatin1String("fail") && c == i % 16;
            const QVariantList cells = {i + 1, c, c, failed ? QStringLiteral("slow") : QStringLiteral("ok"), false};
            for (int v = 0; v < cells.size(); ++v)
                channel.bindValue(v, cells[v]);
            ASSERT_TRUE(channel.exec()) << channel.lastError().text().toStdString();
        }
    }
    raw.Exec(QStringLiteral("COMMIT"));
    if (location.engine == Location::Engine::Postgresql) {
        // The rows were given their ids: the identity goes on after them.
        raw.Exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('runs', 'id'), (SELECT MAX(id) FROM runs))"));
    }
}

void WriteFile(const QString& path, const QByteArray& text)
{
    // Makes missing parent folders too, and does no harm when they exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

ProcessResult RunTool(const QStringList& arguments, const QProcessEnvironment& environment, bool unprivileged)
{
    // The given environment replaces the inherited one entirely; setpriv passes it on to the tool
    // unchanged.
    QStringList command = (unprivileged ? AsUnprivileged() : QStringList{}) +
                          QStringList{QStringLiteral(NOVR16_HISTORY_PROGRAM)} + arguments;
    const QString program = command.takeFirst();
    return Run(program, command, environment);
}

// Keeps the pointer and not a copy of the name, so name must outlive this object, as a string
// literal does. The old value is read before the body overwrites it.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    // qgetenv returns an empty value both for an unset variable and for one set to nothing; m_had
    // tells them apart.
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

std::unique_ptr<Backend> MakeSqliteBackend()
{
    return std::make_unique<SqliteBackend>();
}

std::unique_ptr<Backend> MakePostgresqlBackend()
{
    return std::make_unique<PostgresqlBackend>(QString());
}

std::unique_ptr<Backend> MakePasswordPostgresqlBackend(const QString& password)
{
    return std::make_unique<PostgresqlBackend>(password);
}

RawConnection::RawConnection(const Location& location)
    : m_name(QStringLiteral("raw-%1").arg(rawCount.fetch_add(1)))
{
    const bool sqlite = location.engine == Location::Engine::Sqlite;
    // Adding a connection under a name in use would replace the other one, hence the counter in
    // m_name.
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
    if (sqlite) {
        // SQLite creates a missing database file but not its folder.
        QDir().mkpath(QFileInfo(location.path).absolutePath());
        db.setDatabaseName(location.path);
    } else {
        // No password is set, so for a server that asks for one libpq has to find it elsewhere,
        // such as in PGPASSWORD.
        db.setHostName(location.host);
        db.setDatabaseName(location.databaseName);
        db.setUserName(location.user);
    }
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

RawConnection::~RawConnection()
{
    // The false keeps Qt from reopening a closed connection. Copies from Db and queries on them
    // must be gone before this runs; in FillRuns they are declared after the connection and so are
    // destroyed first.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase RawConnection::Db() const
{
    return QSqlDatabase::database(m_name, false);
}

QVariant RawConnection::Scalar(const QString& sql) const
{
    QSqlQuery query(Db());
    // A statement that returns no row fails the test just as an error does, and gives an invalid
    // QVariant. A row holding NULL passes.
    const bool done = query.exec(sql) && query.next();
    EXPECT_TRUE(done) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return done ? query.value(0) : QVariant();
}

void RawConnection::Exec(const QString& sql) const
{
    QSqlQuery query(Db());
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

FullFileSystem::FullFileSystem()
{
    // Mode 0777 lets the unprivileged user write here too, so what stops a write is the lack of
    // space and not a permission.
    if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=64k,mode=0777") != 0) {
        m_why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
    QFile filler(m_folder.filePath(QStringLiteral("filler")));
    // At most 16 blocks of 4096 bytes fit in 64k. Flushing each one makes the failure show at
    // once, since QFile would otherwise take the write into its buffer.
    const QByteArray block(4096, 'x');
    if (filler.open(QIODevice::WriteOnly))
        while (filler.write(block) == block.size() && filler.flush()) {
        }
}

FullFileSystem::~FullFileSystem()
{
    // Has to happen before m_folder is destroyed, as a mount point cannot be removed. Detaching
    // works even while a file on it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

CpuBurners::CpuBurners()
{
    // sysconf gives -1 when it cannot tell, which becomes one burner.
    const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < cores; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child never leaves this loop, so it runs no test code and no destructors. The
            // volatile counter keeps the compiler from dropping the loop.
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        if (child > 0)
            m_children.push_back(child);
    }
}

CpuBurners::~CpuBurners()
{
    // All are killed before any is waited for, so the load ends at once; the waits then clear the
    // zombies.
    for (const pid_t child : m_children)
        ::kill(child, SIGKILL);
    for (const pid_t child : m_children)
        ::waitpid(child, nullptr, 0);
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList AsUnprivileged()
{
    if (!RunningAsRoot())
        return {};
    // Root's supplementary groups would survive a change of user and group alone, so they are
    // cleared. setpriv replaces itself with the program, whose exit status therefore reaches Run
    // directly.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups")};
}

void GiveToUnprivileged(const QString& path)
{
    if (!RunningAsRoot())
        return;
    // Covers only what exists now: files that root adds later belong to root again.
    const ProcessResult result = Run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), path});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
}

}  // namespace history::test
