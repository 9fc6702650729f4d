#pragma once
// What the history's tests share: check records made to order, the two engines
// behind one interface (a fresh SQLite file, or a database on a PostgreSQL server of
// the test's own), and the tool run as a child process.

#include "History.h"

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>
#include <ostream>
#include <optional>

namespace history {
// Names the status in test failures.
void PrintTo(StoreStatus status, std::ostream* out);
}  // namespace history

namespace history::test {

// What a made record says; every run gets a new run id unless one is given.
struct RecordSpec {
    QString serial = QStringLiteral("SN-1");
    QString outcome = QStringLiteral("pass");
    QString started = QStringLiteral("2026-12-22T09:30:00.123Z");
    QString runId;            // "" makes a new one
    int failedChannel = -1;   // this channel "stuck-at-1" (with outcome "fail")
    QString host = QStringLiteral("bench-1");
};

QByteArray MakeRecordJson(const RecordSpec& spec = {});
Record MakeRecord(const RecordSpec& spec = {});

// Stores count runs straight into the tables of the history at location (made
// already), many sharing a start time so that a page ends inside a run of ties: run i
// is station st-(i % 3), operator Ana, Bo, Cy or Di (i % 4), serial SN-(i % 50); every
// 5th failed (channel i % 16 slow), every 11th an error; three runs a minute from
// 2026-12-01 00:00 UTC, stored out of time order.
void FillRuns(const Location& location, int count);

// Writes text to path, making its folder; fails the test when it cannot.
void WriteFile(const QString& path, const QByteArray& text);

// The run's whole output of a child process.
struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built novr16-history with arguments in environment; unprivileged: as the
// unprivileged user when the tests run as root (see AsUnprivileged).
ProcessResult RunTool(const QStringList& arguments, const QProcessEnvironment& environment, bool unprivileged = false);

// A database engine the storage tests run on.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // A new, empty history (nothing made in it yet).
    virtual Location Fresh() = 0;
    // The --database text for location.
    virtual QString Text(const Location& location) const = 0;
    // Until Release (which does nothing unless held), the database cannot take a run: SQLite locked by another writer,
    // PostgreSQL's server stopped.
    virtual void Hold(const Location& location) = 0;
    virtual void Release() = 0;
    // Until Thaw, the server's processes are stopped (SIGSTOP): connected or not, it
    // takes every byte and answers none, as a hung server does. False where the
    // engine has no server.
    virtual bool Freeze() { return false; }
    virtual void Thaw() {}
};

// A small tmpfs of its own, filled to the last byte, for as long as this lives: a full
// disk. Where the test may not mount one (not root, a container), Mounted() is false
// and Why() says why.
class FullFileSystem {
public:
    FullFileSystem();
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Why() const { return m_why; }
    QString Path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// Keeps every core busy while it lives: timing-dependent behaviour on a loaded machine.
class CpuBurners {
public:
    CpuBurners();
    ~CpuBurners();
    CpuBurners(const CpuBurners&) = delete;
    CpuBurners& operator=(const CpuBurners&) = delete;

private:
    std::vector<pid_t> m_children;
};

std::unique_ptr<Backend> MakeSqliteBackend();
std::unique_ptr<Backend> MakePostgresqlBackend();

// Each engine the history keeps runs in, made fresh for a test that runs on both.
struct EngineCase {
    const char* name;
    std::unique_ptr<Backend> (*make)();
    const char* heldReason;  // what the database says while another holds it
    friend void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }
};

inline constexpr EngineCase ENGINES[] = {
    {"sqlite", &MakeSqliteBackend, "locked"},
    {"postgresql", &MakePostgresqlBackend, "connection"},
};

// Names a case of ENGINES in the test's name.
inline constexpr auto ENGINE_NAME = [](const auto& info) { return std::string(info.param.name); };
// A server that asks for the password of user postgres (SCRAM), which is password.
std::unique_ptr<Backend> MakePasswordPostgresqlBackend(const QString& password);

// A connection of the test's own to location, for looking behind the library.
class RawConnection {
public:
    explicit RawConnection(const Location& location);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    QSqlDatabase Db() const;
    // The first column of the first row of sql; fails the test on an error.
    QVariant Scalar(const QString& sql) const;
    void Exec(const QString& sql) const;

private:
    QString m_name;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Whether the tests run as root, where file modes do not stop a writer.
bool RunningAsRoot();

// The command prefix that runs a program as the unprivileged user when root.
QStringList AsUnprivileged();

// Gives path (a folder, recursively) to the unprivileged user when running as root.
void GiveToUnprivileged(const QString& path);

}  // namespace history::test
