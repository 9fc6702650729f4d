// The spool on its own: one process at a time, files written whole, nothing lost or
// written outside it.

#include "HistoryTestSupport.h"
#include "Internal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace history;
using namespace history::test;

namespace {

// Exercises a spool against a SQLite database, both placed in a temporary folder made anew for
// each test. Records enter through Put, appear as files named after their run id, are counted by
// Pending and move to the database through Flush, which reports what it stored, rejected or left.
// The parameterised tests build on the same fixture and make a chosen step of the write fail
// through a switch outside the spool object, so it must be cleared again before the spool can
// write. One test runs on a full file system instead, and is skipped where none can be mounted.
class SpoolTest : public testing::Test {
protected:
    // Sqlite() is called here while the object is still being built. That works because it reads
    // nothing but scratch, which is already constructed by then.
    SpoolTest() : spool(scratch.filePath(QStringLiteral("spool"))), db(Sqlite()) {}

    Location Sqlite() const
    {
        Location location;
        location.path = scratch.filePath(QStringLiteral("history.sqlite"));
        location.display = location.path;
        return location;
    }

    // Hidden entries are listed too, since the lock is named .lock and would otherwise go unseen.
    // Sorting by name lets a test compare the whole list at once.
    QStringList Files() const { return QDir(spool.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Must stay declared before spool and db: both take their paths from it when they are built,
    // and members are destroyed in reverse order, so the folder is removed last.
    QTemporaryDir scratch;
    Spool spool;
    Database db;
};

TEST_F(SpoolTest, FileHoldsTheRecordWholeAndNothingElseIsLeft)
{
    const Record record = MakeRecord();
    QString error;
    const auto file = spool.Put(record, {QStringLiteral("st"), QStringLiteral("Ana")}, &error);
    ASSERT_TRUE(file) << error.toStdString();
    // The list holds no .lock either: Put leaves none behind, whereas a flush does.
    EXPECT_EQ(Files(), QStringList{record.runId + QStringLiteral(".json")}) << "no temporary file is left";
    QFile spooled(*file);
    ASSERT_TRUE(spooled.open(QIODevice::ReadOnly));
    const QJsonObject content = QJsonDocument::fromJson(spooled.readAll()).object();
    // The record is kept as one JSON string and not as a nested object, so its bytes come back
    // exactly, with key order and spacing unchanged.
    EXPECT_EQ(content.value(QStringLiteral("record")).toString().toUtf8(), record.json);
    EXPECT_EQ(content.value(QStringLiteral("operator")).toString(), QStringLiteral("Ana"));
    // The same run spooled again replaces its file.
    ASSERT_TRUE(spool.Put(record, {}, &error));
    EXPECT_EQ(spool.Pending(), 1);
}

TEST_F(SpoolTest, RunIdThatIsNoUuidNamesNoFile)
{
    Record record = MakeRecord();
    // The run id becomes the file name, so one with path parts in it would lead out of the folder.
    record.runId = QStringLiteral("../../escaped");
    QString error;
    EXPECT_FALSE(spool.Put(record, {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not a UUID"))) << error.toStdString();
    // The spool's folder is scratch/spool. One step up from it is scratch/escaped.json, checked
    // here; the two steps in the run id lead beside scratch itself, checked next.
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("escaped.json"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(spool.folder()).filePath(QStringLiteral("../../escaped.json"))));
}

TEST_F(SpoolTest, FlushWaitsForNoOtherFlushAndDoesNothingMeanwhile)
{
    QString error;
    ASSERT_TRUE(spool.Put(MakeRecord(), {}, &error));
    // Another process flushing: its lock, on a file description of its own.
    const int other = ::open(QFile::encodeName(QDir(spool.folder()).filePath(QStringLiteral(".lock"))).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file description, so this one conflicts with the spool's
    // own even inside one process. LOCK_NB makes the test fail at once instead of hanging if the
    // lock is already taken.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    const FlushResult busy = spool.Flush(db);
    EXPECT_TRUE(busy.busy);
    EXPECT_EQ(busy.stored, 0);
    EXPECT_EQ(spool.Pending(), 1);

    ::close(other);
    // Closing the only descriptor of that description released the lock, so the same call now gets
    // through.
    const FlushResult flushed = spool.Flush(db);
    EXPECT_FALSE(flushed.busy);
    EXPECT_EQ(flushed.stored, 1);
    EXPECT_EQ(spool.Pending(), 0);
}

TEST_F(SpoolTest, FileThatCanNeverBeStoredIsKeptAsideAndTheRestStored)
{
    const Record stored = MakeRecord();
    // Stored directly, so that the impostor below, with the same run id but another serial,
    // clashes with a run the database already has.
    ASSERT_EQ(db.Store(stored, {}).status, StoreStatus::Stored);
    QString error;
    // Sorted first, so that the good one behind them must still be reached. What
    // cannot be read stays as it is, under its own name: it still waits, for a person.
    WriteFile(QDir(spool.folder()).filePath(QStringLiteral("00-broken.json")), "{ not json");
    WriteFile(QDir(spool.folder()).filePath(QStringLiteral("01-empty.json")), "");
    const Record impostor = MakeRecord({.serial = QStringLiteral("SN-other"), .runId = stored.runId});
    ASSERT_TRUE(spool.Put(impostor, {}, &error));
    // A run id starting with f sorts behind the files named 00- and 01-, so it is reached after
    // them.
    const Record good = MakeRecord({.runId = QStringLiteral("ffffffff-0000-4000-8000-000000000000")});
    ASSERT_TRUE(spool.Put(good, {}, &error));

    const FlushResult flushed = spool.Flush(db);
    // Four files waited: one is stored, one rejected and two left. The errors number three,
    // because the stored one adds none.
    EXPECT_EQ(flushed.stored, 1);
    EXPECT_EQ(flushed.rejected, 1);
    EXPECT_EQ(flushed.left, 2);
    ASSERT_EQ(flushed.errors.size(), 3);
    EXPECT_TRUE(flushed.errors[0].contains(QLatin1String("00-broken.json: cannot be read: not a spooled run ("))) << flushed.errors[0].toStdString();
    EXPECT_TRUE(flushed.errors[0].endsWith(QLatin1String("left in place"))) << flushed.errors[0].toStdString();
    EXPECT_TRUE(flushed.errors[1].contains(QLatin1String("01-empty.json: cannot be read: not a spooled run (the file is empty)"))) << flushed.errors[1].toStdString();
    EXPECT_TRUE(flushed.errors[2].contains(QLatin1String("a different record"))) << flushed.errors[2].toStdString();
    // The flush made .lock, removed the good file and renamed the impostor's. The new ending takes
    // that file out of the count of waiting runs, so Pending gives 2 below.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral(".lock"), QStringLiteral("00-broken.json"), QStringLiteral("01-empty.json"),
                                    stored.runId + QStringLiteral(".json.rejected")}));
    EXPECT_EQ(spool.Pending(), 2);
    EXPECT_TRUE(db.Run(good.runId, &error));
}


// Each checked step of a spool write, failing as a full or broken disk makes it fail:
// no file that looks kept, the step named, and the record kept nowhere when the
// database does not take it either.
struct StepCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    internal::SpoolStep step;
    // The errno value the step is made to fail with; 0 for the size check, which reports byte
    // counts and no system error.
    int error;
    const char* says;
    // GoogleTest finds this by argument lookup and prints the name for a parameter instead of its
    // raw bytes.
    friend void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }
};

// The texts after the colon are the C library's messages for the errno values beside them. The
// Size text stops before the expected number, since that depends on the record.
const StepCase STEPS[] = {
    {"Open", internal::SpoolStep::Open, ENOSPC, "making the file: No space left on device"},
    {"Write", internal::SpoolStep::Write, ENOSPC, "writing it: No space left on device"},
    {"Sync", internal::SpoolStep::Sync, EIO, "syncing it to disk: Input/output error"},
    {"Close", internal::SpoolStep::Close, EDQUOT, "closing it: Disk quota exceeded"},
    {"Rename", internal::SpoolStep::Rename, EROFS, "renaming it into place: Read-only file system"},
    {"Size", internal::SpoolStep::Size, 0, "it holds 0 bytes, not the "},
    {"SyncFolder", internal::SpoolStep::SyncFolder, EIO, "syncing its folder to disk: Input/output error"},
};

class SpoolStepTest : public SpoolTest, public testing::WithParamInterface<StepCase> {
protected:
    // Runs even when an ASSERT ends the test early, so an injected failure cannot reach the next
    // test in the same process.
    void TearDown() override { internal::FailSpoolStep(std::nullopt); }
};

TEST_P(SpoolStepTest, AFailedStepLeavesNoFileAndTheRunIsKeptNowhere)
{
    const Record record = MakeRecord();
    internal::FailSpoolStep(GetParam().step, GetParam().error);
    QString error;
    EXPECT_FALSE(spool.Put(record, {}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write %1/%2.json: ").arg(spool.folder(), record.runId)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().says))) << error.toStdString();
    EXPECT_EQ(Files(), QStringList()) << "neither the file nor its part is left";
    EXPECT_EQ(spool.Pending(), 0);

    // A database that cannot take it either: kept nowhere, never "spooled".
    Location away;
    // The path leads through blocker, which is written as a plain file, so the database cannot be
    // opened or made there.
    away.path = scratch.filePath(QStringLiteral("blocker/history.sqlite"));
    WriteFile(scratch.filePath(QStringLiteral("blocker")), "x");
    Database none(away);
    // The injected failure is still set, so the spool write inside this call fails at the same
    // step as the direct Put above.
    const StoreResult result = StoreOrSpool(none, spool, record, {});
    EXPECT_EQ(result.status, StoreStatus::KeptNowhere);
    EXPECT_FALSE(result.IsKept());
    EXPECT_TRUE(result.reason.contains(QLatin1String(GetParam().says))) << result.reason.toStdString();

    internal::FailSpoolStep(std::nullopt);
    // The same record goes in once the failure is cleared: the failed attempts left nothing in its
    // way.
    ASSERT_TRUE(spool.Put(record, {}, &error)) << error.toStdString();
    EXPECT_EQ(spool.Flush(db).stored, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, SpoolStepTest, testing::ValuesIn(STEPS),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// A file system that really is full: a small tmpfs, where the test may mount one.
TEST_F(SpoolTest, AFullFileSystemKeepsNothingThatLooksKept)
{
    const FullFileSystem fullDisk;
    if (!fullDisk.Mounted())
        GTEST_SKIP() << fullDisk.Why() << "; the injected failure of each step stands for it";
    const QString full = fullDisk.Path();
    Spool onFull(full + QStringLiteral("/spool"));
    const Record record = MakeRecord();
    QString error;
    EXPECT_FALSE(onFull.Put(record, {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("No space left on device"))) << error.toStdString();
    EXPECT_EQ(QDir(onFull.folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // db is on the ordinary scratch folder, so the spool alone sits on the full file system here.
    EXPECT_EQ(onFull.Flush(db).left, 0) << "nothing waits that could turn out empty";
}

TEST_F(SpoolTest, SaysHowManyWaitSinceWhenAndAFlushCanBeCutShort)
{
    EXPECT_FALSE(spool.Oldest().isValid());
    QString error;
    const Record first = MakeRecord(), second = MakeRecord();
    const auto firstFile = spool.Put(first, {}, &error);
    ASSERT_TRUE(firstFile) << error.toStdString();
    // Oldest goes by the file's modification time, so moving that back an hour stands in for an
    // hour of waiting.
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    {
        // The inner scope closes the file before the spool is used again.
        QFile touched(*firstFile);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(spool.Put(second, {}, &error));
    EXPECT_EQ(spool.Pending(), 2);
    // Compared in whole seconds, because a file system may keep the time less finely than
    // QDateTime does.
    EXPECT_EQ(spool.Oldest().toSecsSinceEpoch(), earlier.toSecsSinceEpoch());

    int asked = 0;
    // The callback says whether to go on. It answers yes the first time (1 <= 1) and no the second
    // (2 <= 1), so one run is stored and the other stays for the next flush.
    const FlushResult cut = spool.Flush(db, [&] { return ++asked <= 1; });
    EXPECT_EQ(cut.stored, 1);
    EXPECT_EQ(cut.left, 1);
    EXPECT_EQ(spool.Pending(), 1);
    EXPECT_EQ(spool.Flush(db).stored, 1);
    EXPECT_FALSE(spool.Oldest().isValid());
}

}  // namespace
