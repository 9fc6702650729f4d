// The spool on its own: one process at a time, files written whole, nothing lost or
// written outside it.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace history;
using namespace history::test;

namespace {

class SpoolTest : public testing::Test {
protected:
    SpoolTest() : spool(scratch.filePath(QStringLiteral("spool"))), db(Sqlite()) {}

    Location Sqlite() const
    {
        Location location;
        location.path = scratch.filePath(QStringLiteral("history.sqlite"));
        location.display = location.path;
        return location;
    }

    QStringList Files() const { return QDir(spool.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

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
    EXPECT_EQ(Files(), QStringList{record.runId + QStringLiteral(".json")}) << "no temporary file is left";
    QFile spooled(*file);
    ASSERT_TRUE(spooled.open(QIODevice::ReadOnly));
    const QJsonObject content = QJsonDocument::fromJson(spooled.readAll()).object();
    EXPECT_EQ(content.value(QStringLiteral("record")).toString().toUtf8(), record.json);
    EXPECT_EQ(content.value(QStringLiteral("operator")).toString(), QStringLiteral("Ana"));
    // The same run spooled again replaces its file.
    ASSERT_TRUE(spool.Put(record, {}, &error));
    EXPECT_EQ(spool.Pending(), 1);
}

TEST_F(SpoolTest, RunIdThatIsNoUuidNamesNoFile)
{
    Record record = MakeRecord();
    record.runId = QStringLiteral("../../escaped");
    QString error;
    EXPECT_FALSE(spool.Put(record, {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("is not a UUID"))) << error.toStdString();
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
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    const FlushResult busy = spool.Flush(db);
    EXPECT_TRUE(busy.busy);
    EXPECT_EQ(busy.stored, 0);
    EXPECT_EQ(spool.Pending(), 1);

    ::close(other);
    const FlushResult flushed = spool.Flush(db);
    EXPECT_FALSE(flushed.busy);
    EXPECT_EQ(flushed.stored, 1);
    EXPECT_EQ(spool.Pending(), 0);
}

TEST_F(SpoolTest, FileThatCanNeverBeStoredIsKeptAsideAndTheRestStored)
{
    const Record stored = MakeRecord();
    ASSERT_EQ(db.Store(stored, {}).status, StoreStatus::Stored);
    QString error;
    // Sorted first, so that the good one behind them must still be reached.
    WriteFile(QDir(spool.folder()).filePath(QStringLiteral("00-broken.json")), "{ not json");
    const Record impostor = MakeRecord({.serial = QStringLiteral("SN-other"), .runId = stored.runId});
    ASSERT_TRUE(spool.Put(impostor, {}, &error));
    const Record good = MakeRecord({.runId = QStringLiteral("ffffffff-0000-4000-8000-000000000000")});
    ASSERT_TRUE(spool.Put(good, {}, &error));

    const FlushResult flushed = spool.Flush(db);
    EXPECT_EQ(flushed.stored, 1);
    EXPECT_EQ(flushed.rejected, 2);
    EXPECT_EQ(flushed.left, 0);
    ASSERT_EQ(flushed.errors.size(), 2);
    EXPECT_TRUE(flushed.errors[0].contains(QLatin1String("not a spooled run"))) << flushed.errors[0].toStdString();
    EXPECT_TRUE(flushed.errors[1].contains(QLatin1String("a different record"))) << flushed.errors[1].toStdString();
    EXPECT_EQ(Files(), (QStringList{QStringLiteral(".lock"), QStringLiteral("00-broken.json.rejected"),
                                    stored.runId + QStringLiteral(".json.rejected")}));
    EXPECT_TRUE(db.Run(good.runId, &error));
}

}  // namespace
