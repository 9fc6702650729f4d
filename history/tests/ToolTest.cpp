// novr16-history as a script uses it: its commands, messages and exit statuses.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace history;
using namespace history::test;

namespace {

// Runs the built command-line tool as a separate process and checks its exit status, standard
// output and standard error, as a script would see them. Home, data and state folders point into a
// temporary folder, so the default history and spool start out absent in each test. Tests write
// record files, pass them to the tool and then look at its messages, the spool folder or the
// database itself. For a history that cannot be written, permissions are taken away and the tool
// runs as an unprivileged user. The order matters there: the history must be made first, closed to
// writing next, and opened again before a later run can store.
class ToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works with an
        // invalid folder.
        ASSERT_TRUE(scratch.isValid());
        // Readable to the unprivileged user some tests run the tool as.
        QFile::setPermissions(scratch.path(), QFile::permissions(scratch.path()) | QFileDevice::ExeOther |
                                                   QFileDevice::ReadOther | QFileDevice::ExeGroup);
        environment = QProcessEnvironment::systemEnvironment();
        // These three variables decide where the tool looks for its default history and spool.
        // Left as inherited, a test would read and write the files of the user running it.
        environment.insert(QStringLiteral("HOME"), Path("home"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), Path("state"));
    }

    QString Path(const char* name) const { return scratch.filePath(QLatin1String(name)); }

    ProcessResult Tool(const QStringList& arguments, bool unprivileged = false) const
    {
        // The environment is passed at the time of each call, so a test can change a variable
        // between two runs.
        return RunTool(arguments, environment, unprivileged);
    }

    // A record file; returns its path, and its run id through runId.
    QString RecordFile(const char* name, const RecordSpec& spec = {}, QString* runId = nullptr)
    {
        const QByteArray json = MakeRecordJson(spec);
        WriteFile(Path(name), json);
        // Read back from the JSON because a spec that names no run id still yields a record with
        // one.
        if (runId)
            *runId = QJsonDocument::fromJson(json).object().value(QStringLiteral("run_id")).toString();
        return Path(name);
    }

    // Inside the fixture this name hides the class history::Spool. The path must match the one the
    // tool derives from XDG_STATE_HOME, as must the next one for XDG_DATA_HOME.
    QString Spool() const { return Path("state") + QStringLiteral("/novr16/spool"); }
    QString DefaultDatabase() const { return Path("data") + QStringLiteral("/novr16/history.sqlite"); }

    // The default history, made with one run in it, and left so that the tool (run
    // unprivileged) can read it but not write it; its spool stays writable.
    void MakeReadOnlyHistory()
    {
        // An ordinary run of the tool makes the folders, the schema and the first run while
        // writing is still allowed.
        ASSERT_EQ(Tool({QStringLiteral("store"), RecordFile("first.json")}).exitCode, 0);
        const QString folder = QFileInfo(DefaultDatabase()).absolutePath();
        // Folders keep their execute bits, without which the database inside could not be reached.
        // They lose the write bit too, since SQLite makes its journal files beside the database.
        const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        for (const QString& path : {Path("data"), folder})
            QFile::setPermissions(path, readOnly);
        QFile::setPermissions(DefaultDatabase(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QDir().mkpath(Path("state"));
        // Without this the unprivileged tool could not make its spool either, and the run would be
        // kept nowhere instead of spooled.
        GiveToUnprivileged(Path("state"));
    }

    void MakeWritableAgain()
    {
        // The folder that holds the database is opened before the file. The data folder above it
        // stays read-only, which is enough for passing through it.
        QFile::setPermissions(QFileInfo(DefaultDatabase()).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(DefaultDatabase(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QTemporaryDir scratch;
    QProcessEnvironment environment;
};

struct Usage {
    // Used as the last part of the test's name, so it is unique and free of spaces and dashes.
    const char* name;
    QStringList arguments;
    // A part of the message expected on standard error, not the whole of it.
    const char* says;
    friend void PrintTo(const Usage& c, std::ostream* out) { *out << c.name; }
};

// Besides plain slips, the table has an option that exists but belongs to export, and a URI with a
// password in it, which is refused with a pointer to the file PostgreSQL clients read passwords
// from.
const Usage USAGES[] = {
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"frob"}, "unknown command \"frob\""},
    {"UnknownOption", {"--frob", "flush"}, "Unknown option 'frob'"},
    {"FindWithoutSerial", {"find"}, "find takes one argument"},
    {"StoreWithoutFile", {"store"}, "store takes one or more files"},
    {"ExportWithoutFormat", {"export"}, "export needs --csv"},
    {"OptionOfAnotherCommand", {"--csv", "find", "SN-1"}, "belongs to another command"},
    {"PasswordInUri", {"--database", "postgresql://op:s3cr3t@db/history", "find", "SN-1"}, "~/.pgpass"},
    {"UnknownScheme", {"--database", "sqlite://x", "find", "SN-1"}, "unknown database scheme"},
};

// ToolTest derives from the plain testing::Test, so the parameter comes in through the second
// base.
class ToolUsageTest : public ToolTest, public testing::WithParamInterface<Usage> {};

TEST_P(ToolUsageTest, ExitsTwoSayingWhy)
{
    const ProcessResult result = Tool(GetParam().arguments);
    // Status 2 is for mistakes in the command line, apart from the statuses for records, storage
    // and reading checked further down.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(QLatin1String(GetParam().says))) << result.err.toStdString();
    // Checked for every row, though one alone has the password: the refusal must not repeat it on
    // a terminal or in a log.
    EXPECT_FALSE(result.err.contains(QLatin1String("s3cr3t")));
    EXPECT_FALSE(QFileInfo::exists(DefaultDatabase())) << "a usage error touches no history";
}

INSTANTIATE_TEST_SUITE_P(Tool, ToolUsageTest, testing::ValuesIn(USAGES),
                         [](const testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

TEST_F(ToolTest, HelpAndVersion)
{
    const ProcessResult help = Tool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Each command with its argument has to be in the help, as well as the section on exit
    // statuses that scripts depend on.
    for (const char* text : {"store RECORD.json", "find SERIAL", "show RUN_ID", "export --csv", "flush", "--database",
                             "Exit status"})
        EXPECT_TRUE(help.out.contains(QLatin1String(text))) << text;
    const ProcessResult version = Tool({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QLatin1String("novr16-history "))) << version.out.toStdString();
}

TEST_F(ToolTest, StoresFindsShowsAndExports)
{
    QString passId, failId;
    // Started a day before the other run, which keeps the default start. find therefore lists the
    // failed run first, although this one is stored first.
    const QString pass = RecordFile("pass.json", {.serial = QStringLiteral("SN-7"), .started = QStringLiteral("2026-12-21T08:00:00.000Z")}, &passId);
    const QString fail = RecordFile("fail.json", {.serial = QStringLiteral("SN-7"), .outcome = QStringLiteral("fail"), .failedChannel = 3}, &failId);

    const ProcessResult stored = Tool({QStringLiteral("store"), QStringLiteral("--operator"), QStringLiteral("Ana"), pass, fail});
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    // One line per record, in the order of the arguments.
    EXPECT_EQ(stored.out, QStringLiteral("stored %1 (serial \"SN-7\", pass)\nstored %2 (serial \"SN-7\", fail)\n").arg(passId, failId));
    EXPECT_TRUE(QFileInfo::exists(DefaultDatabase())) << "the default history is made on first use";

    const ProcessResult again = Tool({QStringLiteral("store"), pass});
    // A repeated store is a success, so a script may run the same command again.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, QStringLiteral("already stored %1\n").arg(passId));

    const ProcessResult found = Tool({QStringLiteral("find"), QStringLiteral("SN-7")});
    EXPECT_EQ(found.exitCode, 0);
    // Six fields separated by tabs. A passed run has no failed channels but keeps the empty field,
    // hence the two tabs after pass, so the columns stay aligned for a script.
    EXPECT_EQ(found.out, QStringLiteral("2026-12-22T09:30:00.123Z\tfail\t3 stuck-at-1\tbench-1\tAna\t%1\n"
                                        "2026-12-21T08:00:00.000Z\tpass\t\tbench-1\tAna\t%2\n")
                             .arg(failId, passId));
    const ProcessResult none = Tool({QStringLiteral("find"), QStringLiteral("SN-8")});
    EXPECT_EQ(none.exitCode, 0);
    // Standard output stays empty and the remark goes to standard error, so a script counting
    // lines gets 0.
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains(QLatin1String("no runs of serial \"SN-8\""))) << none.err.toStdString();

    const ProcessResult shown = Tool({QStringLiteral("show"), failId});
    EXPECT_EQ(shown.exitCode, 0);
    QFile file(fail);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // show prints the record byte for byte as it was in the file, followed by one line break.
    EXPECT_EQ(shown.out.toUtf8(), file.readAll() + '\n');
    // An unknown run id has a status of its own, 6, unlike an unknown serial in find, which ends
    // with 0.
    EXPECT_EQ(Tool({QStringLiteral("show"), QStringLiteral("00000000-0000-4000-8000-000000000000")}).exitCode, 6);

    const ProcessResult exported = Tool({QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("--output"), Path("out.csv")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile csv(Path("out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // The header, two runs and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("2026-12-22T09:30:00.123Z,SN-7,fail,3 stuck-at-1,")) << lines[1].toStdString();
    const ProcessResult nowhere = Tool({QStringLiteral("export"), QStringLiteral("--csv"), QStringLiteral("--output"), Path("absent/out.csv")});
    // The missing folder is not made: an output that cannot be opened ends with 5, the status also
    // given for a history that cannot be read.
    EXPECT_EQ(nowhere.exitCode, 5);
    EXPECT_TRUE(nowhere.err.contains(QLatin1String("cannot write"))) << nowhere.err.toStdString();
}

TEST_F(ToolTest, RefusedRecordExitsThreeAndTheOthersAreStored)
{
    // Valid JSON, but not a record, so it is refused for its content and not for its syntax.
    WriteFile(Path("bad.json"), "{\"schema\": 1}");
    const QString good = RecordFile("good.json", {.serial = QStringLiteral("SN-good")});
    // The good record stands between a malformed and a missing file, so storing it shows that the
    // tool goes on after a refusal.
    const ProcessResult result = Tool({QStringLiteral("store"), Path("bad.json"), good, Path("absent.json")});
    // One refused record decides the status for the whole command, even though another was stored.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.err.contains(Path("bad.json") + QStringLiteral(": malformed record: tool is missing"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("cannot read ") + Path("absent.json"))) << result.err.toStdString();
    EXPECT_EQ(Tool({QStringLiteral("find"), QStringLiteral("SN-good")}).out.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(QDir(Spool()).exists()) << "a malformed record is not spooled: it would never store";
}

TEST_F(ToolTest, ReadOnlyHistorySpoolsAndTheNextStoreTakesTheSpool)
{
    MakeReadOnlyHistory();
    QString waitingId;
    // The last argument runs the tool unprivileged. Root is not bound by permission bits and would
    // store the run after all.
    const ProcessResult refused = Tool({QStringLiteral("store"), RecordFile("waiting.json", {.serial = QStringLiteral("SN-w")}, &waitingId)}, true);
    // Status 1 means not in the history but kept in the spool, so nothing is lost yet.
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(waitingId + QStringLiteral(" not stored: "))) << refused.err.toStdString();
    const QString spooled = QDir(Spool()).filePath(waitingId + QStringLiteral(".json"));
    EXPECT_TRUE(refused.err.contains(QStringLiteral("kept in the spool as ") + spooled)) << refused.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(spooled));

    MakeWritableAgain();
    // Stores a different record. The waiting run goes along without being named, because store
    // also empties the spool.
    const ProcessResult next = Tool({QStringLiteral("store"), RecordFile("next.json")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QLatin1String("stored 1 waiting run(s) from the spool"))) << next.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(spooled));
    EXPECT_EQ(Tool({QStringLiteral("find"), QStringLiteral("SN-w")}).out.count(QLatin1Char('\n')), 1);

    const ProcessResult flushed = Tool({QStringLiteral("flush")});
    EXPECT_EQ(flushed.exitCode, 0);
    // The store before this left nothing to do, and an empty spool is a success.
    EXPECT_EQ(flushed.out, QStringLiteral("stored 0, left 0, rejected 0\n"));
}

TEST_F(ToolTest, FlushLeavesWhatTheHistoryStillCannotTake)
{
    MakeReadOnlyHistory();
    ASSERT_EQ(Tool({QStringLiteral("store"), RecordFile("waiting.json")}, true).exitCode, 1);
    // Unprivileged again, so this flush meets the same read-only history that made the run wait.
    const ProcessResult flushed = Tool({QStringLiteral("flush")}, true);
    EXPECT_EQ(flushed.exitCode, 1);
    // The counts are on standard output even though the command ends with 1, and the run stays for
    // the next attempt.
    EXPECT_EQ(flushed.out, QStringLiteral("stored 0, left 1, rejected 0\n"));
    MakeWritableAgain();
    // With write access back, the same file is stored: the failed flush left it usable.
    EXPECT_EQ(Tool({QStringLiteral("flush")}).out, QStringLiteral("stored 1, left 0, rejected 0\n"));
}

TEST_F(ToolTest, NotStoredAndNotSpooledExitsFour)
{
    MakeReadOnlyHistory();
    WriteFile(Path("blocker"), "x");
    // The state folder is now a plain file, so no spool folder can be made beneath it. This must
    // follow MakeReadOnlyHistory, whose own store needs a state folder that works.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), Path("blocker"));
    const QString record = RecordFile("lost.json");
    const ProcessResult result = Tool({QStringLiteral("store"), record}, true);
    // Status 4 is the one that means the run is neither in the history nor in the spool. The
    // message names the input file, since that is where the record still is.
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(result.err.contains(QLatin1String("NOT STORED and kept nowhere"))) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QStringLiteral("the record stays in ") + record)) << result.err.toStdString();
}

TEST_F(ToolTest, NewerHistoryIsReportedAndNotTouched)
{
    ASSERT_EQ(Tool({QStringLiteral("store"), RecordFile("first.json")}).exitCode, 0);
    Location location;
    location.path = DefaultDatabase();
    // The connection is a temporary and closes with this statement, before the tool opens the same
    // file.
    RawConnection(location).Exec(QStringLiteral("UPDATE history_schema SET version = 7"));

    const ProcessResult found = Tool({QStringLiteral("find"), QStringLiteral("SN-1")});
    // Reading cannot fall back on anything, so find ends with 5, while store below can still spool
    // its run and ends with 1.
    EXPECT_EQ(found.exitCode, 5);
    EXPECT_TRUE(found.err.contains(QLatin1String("schema version 7, newer than this program's"))) << found.err.toStdString();
    const ProcessResult stored = Tool({QStringLiteral("store"), RecordFile("second.json")});
    EXPECT_EQ(stored.exitCode, 1) << "kept in the spool for a newer program";
    // Neither command brought the version down to its own.
    EXPECT_EQ(RawConnection(location).Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), 7);
}


TEST_F(ToolTest, ControlCharactersReachNoTerminal)
{
    // A serial, operator and station with an escape sequence, a line break and a tab:
    // shown as escapes, each run still one line with its six tab-separated fields.
    QString runId;
    // The serial holds an escape character, a tab and a backslash. The backslash matters too: it
    // is printed doubled, so that a real one cannot be mistaken for the start of an escape.
    const QString record = RecordFile("odd.json", {.serial = QStringLiteral("SN\x1b[2J\t1\\")}, &runId);
    const ProcessResult stored = Tool({QStringLiteral("store"), QStringLiteral("--operator"), QStringLiteral("Ana\nBo"),
                                       QStringLiteral("--station"), QStringLiteral("st\u009b1"), record});
    EXPECT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_EQ(stored.out, QStringLiteral("stored %1 (serial \"SN\\x1b[2J\\t1\\\\\", pass)\n").arg(runId));

    // The serial is given raw and still matches: the history keeps the real characters, and
    // escaping happens on output.
    const ProcessResult found = Tool({QStringLiteral("find"), QStringLiteral("SN\x1b[2J\t1\\")});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    // The tabs left in the line are the five separators. The line break in the operator's name is
    // shown as backslash n, so the run stays on one line.
    EXPECT_EQ(found.out, QStringLiteral("2026-12-22T09:30:00.123Z\tpass\t\tst\\u009b1\tAna\\nBo\t%1\n").arg(runId));
    // Even a serial that came from the command line is escaped when the message repeats it.
    const ProcessResult none = Tool({QStringLiteral("find"), QStringLiteral("\x1b]0;x\x07")});
    EXPECT_TRUE(none.err.contains(QLatin1String("no runs of serial \"\\x1b]0;x\\x07\""))) << none.err.toStdString();

    // The record whole, as JSON that reads back the same, with no raw control in it.
    const ProcessResult shown = Tool({QStringLiteral("show"), runId});
    EXPECT_EQ(shown.exitCode, 0);
    // The line break is the one control character let through; 0x7f is DEL, which lies above the
    // range below 0x20.
    for (const QChar c : shown.out)
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f)) << int(c.unicode());
    EXPECT_EQ(QJsonDocument::fromJson(shown.out.toUtf8()).object().value(QStringLiteral("serial")).toString(),
              QStringLiteral("SN\x1b[2J\t1\\"));
}

TEST_F(ToolTest, AStartOutsideTheYears1To9999IsRefused)
{
    // At -14:00 this start is 14 hours later in UTC, 13:59:59.999 on 1 January 10000, though the
    // year as written is 9999.
    const QString late = RecordFile("late.json", {.started = QStringLiteral("9999-12-31T23:59:59.999-14:00")});
    const ProcessResult refused = Tool({QStringLiteral("store"), late});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.err.contains(QLatin1String("started is in the year 10000 in UTC"))) << refused.err.toStdString();
    EXPECT_FALSE(QDir(Spool()).exists()) << "never spooled: it would never store";

    // The last moment of the years kept is stored, shown with its time, newest.
    QString lastId;
    const QString last = RecordFile("last.json", {.serial = QStringLiteral("SN-y"), .started = QStringLiteral("9999-12-31T23:59:59.999Z")}, &lastId);
    // The second record keeps the default start, so the run of the year 9999 must come first when
    // both are listed.
    ASSERT_EQ(Tool({QStringLiteral("store"), last, RecordFile("now.json", {.serial = QStringLiteral("SN-y")})}).exitCode, 0);
    const ProcessResult found = Tool({QStringLiteral("find"), QStringLiteral("SN-y")});
    // No operator was given, so its field is empty and two tabs stand before the run id.
    EXPECT_TRUE(found.out.startsWith(QStringLiteral("9999-12-31T23:59:59.999Z\tpass\t\tbench-1\t\t%1\n").arg(lastId)))
        << found.out.toStdString();
}

TEST_F(ToolTest, FlushWhileAnotherProcessHoldsTheSpoolExitsOneWhileRunsWait)
{
    MakeReadOnlyHistory();
    ASSERT_EQ(Tool({QStringLiteral("store"), RecordFile("waiting.json")}, true).exitCode, 1);
    MakeWritableAgain();
    // O_CREAT makes the lock file if no flush has left one. Opening it here gives this process a
    // description of its own, whose lock the tool then runs into.
    const int other = ::open(QFile::encodeName(QDir(Spool()).filePath(QStringLiteral(".lock"))).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const ProcessResult busy = Tool({QStringLiteral("flush")});
    // The status is 1 because a run still waits, not because the lock is held: the second message
    // gives the number left.
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.out.contains(QLatin1String("another process is storing the spool"))) << busy.out.toStdString();
    EXPECT_TRUE(busy.out.contains(QLatin1String("1 run(s) wait"))) << busy.out.toStdString();
    ::close(other);
    // The descriptor is closed by now, which freed the lock, and the waiting run can be stored.
    EXPECT_EQ(Tool({QStringLiteral("flush")}).exitCode, 0);
}

// A full file system under both the history and the spool: the run is kept nowhere,
// and says so with its record, never "kept in the spool" with an empty file.
TEST_F(ToolTest, FullFileSystemIsKeptNowhereWithTheRecordOnStandardError)
{
    const FullFileSystem fullDisk;
    if (!fullDisk.Mounted())
        GTEST_SKIP() << fullDisk.Why() << "; the spool's tests fail each step of its write instead";
    const QString full = fullDisk.Path();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), full + QStringLiteral("/state"));
    QString runId;
    const QString record = RecordFile("lost.json", {.serial = QStringLiteral("SN-full")}, &runId);
    QFile input(record);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Read before the tool runs, to be sent to it and then looked for in its error output.
    const QByteArray json = input.readAll();

    QProcess tool;
    tool.setProcessEnvironment(environment);
    // Started directly and not through Tool, because the dash makes the tool read the record from
    // standard input, which has to be written to it here.
    tool.start(QStringLiteral(NOVR16_HISTORY_PROGRAM),
               {QStringLiteral("--database"), full + QStringLiteral("/history.sqlite"), QStringLiteral("store"), QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write(json);
    // Gives the tool the end of its input; without it the tool would go on waiting for more.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    // The database and the spool are both on the full file system, so the fallback fails as well
    // and the status is 4.
    EXPECT_EQ(tool.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(runId + QStringLiteral(" NOT STORED and kept nowhere"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("No space left on device"))) << err.toStdString();
    // A record from standard input has no file to point to, so the error output is the last place
    // where it can be kept.
    EXPECT_TRUE(err.contains(QString::fromUtf8(json))) << "the record whole: " << err.toStdString();
    EXPECT_EQ(QDir(full + QStringLiteral("/state/novr16/spool")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Killed half way through a long store, the tool has reported every run it committed:
// a script that reads its output knows what is in the history.
TEST_F(ToolTest, EveryCommittedRunIsReportedBeforeTheNext)
{
    QStringList files;
    // Enough runs that the kill, sent after about twenty lines, comes long before the last one.
    for (int i = 0; i < 400; ++i)
        files << RecordFile(qPrintable(QStringLiteral("r%1.json").arg(i)));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(NOVR16_HISTORY_PROGRAM), QStringList{QStringLiteral("store")} + files);
    ASSERT_TRUE(tool.waitForStarted());
    QByteArray out;
    // Reads in pieces until twenty lines are there. A wait of 30 seconds with nothing new, or the
    // end of the tool, also ends the loop, and the next check then fails.
    while (out.count('\n') < 20 && tool.waitForReadyRead(30000))
        out += tool.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 20) << "the first runs are reported as they are stored, not at the end";
    // On Unix this is SIGKILL, which gives the tool no chance to write out lines it still had
    // buffered.
    tool.kill();
    tool.waitForFinished();
    // Lines written before the kill may still be in the pipe. Left unread, their runs would
    // wrongly count as unreported.
    out += tool.readAllStandardOutput();

    QSet<QString> reported;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("stored "))
            reported.insert(QString::fromUtf8(line.split(' ').value(1)));
    Location location;
    location.path = DefaultDatabase();
    // Needs a name, unlike the temporaries elsewhere, because the query goes on using its
    // connection.
    RawConnection raw(location);
    QSqlQuery query(raw.Db());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT run_id FROM runs")));
    int committed = 0, unreported = 0;
    while (query.next()) {
        ++committed;
        // Counts runs that are in the history but have no line. The other direction, a line
        // without its run, is not looked at.
        unreported += reported.contains(query.value(0).toString()) ? 0 : 1;
    }
    // If all 400 were committed, the kill came too late and the test would have proved nothing.
    EXPECT_LT(committed, files.size()) << "killed before the end";
    // The one run between its commit and its line may be caught by the kill.
    EXPECT_LE(unreported, 1) << committed << " committed, " << reported.size() << " reported";
}

}  // namespace
