// The same storage tests on both engines: a real SQLite file, and a real PostgreSQL
// server started by the test.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <thread>

using namespace history;
using namespace history::test;

namespace {

// Runs the same storage tests once for each engine in the table, through a backend that supplies a
// fresh database location and can hold the database so that storing fails. Tests store through
// Database, or through StoreOrSpool when a failed store should fall back to a spool, and read back
// through Database again. Raw SQL on a second connection then checks what the tables really hold,
// independently of the code under test. The location must come from the backend before anything is
// opened, and a held database is released at the latest when the test ends. Two tests go further
// and use a concurrent writer or two running tools.
class StorageTest : public testing::TestWithParam<EngineCase> {
protected:
    void SetUp() override
    {
        backend = GetParam().make();
        location = backend->Fresh();
    }
    // Also runs after a test that released the database itself or never held it, so Release has to
    // bear being called without a hold in force.
    void TearDown() override { backend->Release(); }

    // A database that gives up on a locked SQLite file quickly.
    std::unique_ptr<Database> Open()
    {
        auto db = std::make_unique<Database>(location);
        // Tests that hold the database on purpose would otherwise wait out the usual timeout at
        // each store.
        db->SetBusyTimeout(100);
        QString error;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The database is returned even if opening failed, with the failure already recorded.
        EXPECT_TRUE(db->Open(&error)) << error.toStdString();
        return db;
    }

    // The connection lives for this one statement, so it sees what is committed and holds no lock
    // on the database afterwards.
    qint64 Count(const QString& sql) { return RawConnection(location).Scalar(sql).toLongLong(); }

    std::unique_ptr<Backend> backend;
    Location location;
    // For spool folders and record files. The database is not put here: its place comes from the
    // backend.
    QTemporaryDir scratch;
};

TEST_P(StorageTest, SchemaIsMadeOnFirstUse)
{
    if (location.engine == Location::Engine::Sqlite) {
        // Proves that the schema found below was made by Open and was not there before. PostgreSQL
        // has no file to look for.
        ASSERT_FALSE(QFileInfo::exists(location.path));
    }
    const auto db = Open();
    EXPECT_TRUE(db->IsOpen());
    // Opened after the Database, since the tables it reads do not exist earlier.
    const RawConnection raw(location);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT version FROM history_schema")).toInt(), SCHEMA_VERSION);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 0);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM channels")).toInt(), 0);
    if (location.engine == Location::Engine::Sqlite) {
        // Write-ahead logging lets others read while one connection writes, which the test with a
        // concurrent writer relies on. The mode is stored in the file, so this separate connection
        // sees it.
        EXPECT_EQ(raw.Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    // Opening again finds the schema made and changes nothing.
    Database again(location);
    QString error;
    EXPECT_TRUE(again.Open(&error)) << error.toStdString();
    // A second row here would mean that the second Open had written its version again instead of
    // finding the first.
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM history_schema")).toInt(), 1);
}

TEST_P(StorageTest, StoredRunsReadBackNewestFirst)
{
    const auto db = Open();
    const Record oldPass = MakeRecord({.serial = QStringLiteral("SN-1"), .started = QStringLiteral("2026-12-20T08:00:00.000Z")});
    const Record failed = MakeRecord({.serial = QStringLiteral("SN-1"), .outcome = QStringLiteral("fail"),
                                      .started = QStringLiteral("2026-12-21T08:00:00.000Z"), .failedChannel = 3});
    // Started in another zone, later than the others once in UTC.
    const Record other = MakeRecord({.serial = QStringLiteral("SN-2"), .started = QStringLiteral("2026-12-22T10:00:00.000+02:00")});
    const Record error = MakeRecord({.serial = QStringLiteral(""), .outcome = QStringLiteral("error"),
                                     .started = QStringLiteral("2026-12-22T09:00:00.000Z")});
    for (const Record* record : {&oldPass, &failed, &other, &error})
        ASSERT_EQ(db->Store(*record, {QStringLiteral(""), QStringLiteral("Ana")}).status, StoreStatus::Stored);
    ASSERT_EQ(db->Store(MakeRecord({.serial = QStringLiteral("SN-3")}), {QStringLiteral("station-7"), {}}).status,
              StoreStatus::Stored);

    QString message;
    const auto all = db->Runs({}, &message);
    ASSERT_TRUE(all) << message.toStdString();
    QStringList order;
    for (const RunSummary& run : *all)
        order << run.runId;
    const QString newest = all->front().runId;  // SN-3, the same start as the others' default
    // Behind the newest come 22 December 09:00Z, 22 December 08:00Z, 21 December and 20 December,
    // which is not the order in which they were stored.
    EXPECT_EQ(order, (QStringList{newest, error.runId, other.runId, failed.runId, oldPass.runId}));
    // Index 2 is the run started at 10:00 +02:00; it reads back as the same moment in UTC.
    EXPECT_EQ(all->at(2).started, QDateTime::fromString(QStringLiteral("2026-12-22T08:00:00.000Z"), Qt::ISODateWithMs));
    EXPECT_EQ(all->at(0).station, QStringLiteral("station-7"));
    EXPECT_EQ(all->at(1).station, QStringLiteral("bench-1"));
    EXPECT_EQ(all->at(1).operatorName, QStringLiteral("Ana"));
    EXPECT_EQ(all->at(1).error, QStringLiteral("no port access"));
    EXPECT_EQ(all->at(1).serial, QStringLiteral(""));

    // No serial, at most two runs, skipping one: the runs at index 1 and 2 of the full list.
    const auto page = db->Runs({std::nullopt, 2, 1}, &message);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ(page->at(0).runId, error.runId);
    EXPECT_EQ(page->at(1).runId, other.runId);

    const auto serial = db->Runs({QStringLiteral("SN-1")}, &message);
    ASSERT_TRUE(serial);
    ASSERT_EQ(serial->size(), 2u);
    EXPECT_EQ(serial->at(0).outcome, QStringLiteral("fail"));
    ASSERT_EQ(serial->at(0).failed.size(), 1);
    EXPECT_EQ(serial->at(0).failed[0].channel, 3);
    EXPECT_EQ(serial->at(0).failed[0].verdict, QStringLiteral("stuck-at-1"));
    EXPECT_EQ(serial->at(0).failed[0].reason, QStringLiteral("input 3 reads 1 with its relay off"));
    EXPECT_TRUE(serial->at(1).failed.isEmpty());
    EXPECT_TRUE(db->Runs({QStringLiteral("SN-")}, &message)->empty()) << "a serial is matched whole";

    // With no run id given, both runs of the serial count, and the last is the failed one of 21
    // December.
    const auto earlier = db->Earlier(QStringLiteral("SN-1"), {}, &message);
    ASSERT_TRUE(earlier) << message.toStdString();
    EXPECT_EQ(earlier->count, 2);
    EXPECT_EQ(earlier->lastOutcome, QStringLiteral("fail"));
    EXPECT_EQ(earlier->lastRunId, failed.runId);
    // Given the failed run's id, that run does not count itself. What remains is the pass of 20
    // December.
    const auto beforeFailed = db->Earlier(QStringLiteral("SN-1"), failed.runId, &message);
    EXPECT_EQ(beforeFailed->count, 1);
    EXPECT_EQ(beforeFailed->lastOutcome, QStringLiteral("pass"));
    // An unknown serial is an answer with a count of 0, not a failure.
    EXPECT_EQ(db->Earlier(QStringLiteral("SN-9"), {}, &message)->count, 0);

    // The id is given in upper case on purpose: a run is found whichever case its UUID is typed
    // in.
    const auto whole = db->Run(failed.runId.toUpper(), &message);
    ASSERT_TRUE(whole) << message.toStdString();
    EXPECT_EQ(whole->record, failed.json);
    EXPECT_EQ(whole->summary.failed.size(), 1);
    EXPECT_FALSE(db->Run(QStringLiteral("00000000-0000-4000-8000-000000000000"), &message));
    // A run that does not exist gives no value and no message. The empty message is how a caller
    // tells this from a failed query.
    EXPECT_TRUE(message.isEmpty());

    // The channels as columns, nulls where nothing was measured.
    const RawConnection raw(location);
    // Five runs are stored but four have channels, sixteen each; the errored run adds no rows.
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM channels")).toInt(), 4 * 16);
    // channels.run refers to the internal key runs.id and not to the run_id text, hence the join.
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT c.operate_median_us FROM channels c JOIN runs r ON r.id = c.run "
                                        "WHERE r.outcome = 'fail' AND c.channel = 3")).toDouble(), 3003.0);
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM channels WHERE release_median_us IS NULL AND "
                                        "bounce_max_us IS NULL AND release_max_us = 900")).toInt(), 4 * 16);
    // A bare column as the condition works on both engines: PostgreSQL takes a boolean, SQLite any
    // number other than 0.
    EXPECT_EQ(raw.Scalar(QStringLiteral("SELECT COUNT(*) FROM channels WHERE marginal")).toInt(), 4);

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    ASSERT_TRUE(db->ExportCsv(csv, &message)) << message.toStdString();
    const QList<QByteArray> lines = csv.data().split('\n');
    ASSERT_EQ(lines.size(), 7);  // header, 5 runs, and after the last CRLF nothing
    EXPECT_TRUE(lines[4].startsWith("2026-12-21T08:00:00.000Z,SN-1,fail,3 stuck-at-1,,bench-1,Ana,0.1.0,"));
}

TEST_P(StorageTest, EachRunIsStoredOnce)
{
    const auto db = Open();
    const Record record = MakeRecord();
    EXPECT_EQ(db->Store(record, {}).status, StoreStatus::Stored);
    const StoreResult again = db->Store(record, {});
    // Told apart from a first store but still counted as stored, so a caller may repeat a store
    // whose outcome it does not know.
    EXPECT_EQ(again.status, StoreStatus::AlreadyStored);
    EXPECT_TRUE(again.IsStored());

    // Another record under the same run id is a fault, not the same run again.
    const Record impostor = MakeRecord({.serial = QStringLiteral("SN-other"), .runId = record.runId});
    const StoreResult clash = db->Store(impostor, {});
    EXPECT_EQ(clash.status, StoreStatus::Rejected);
    EXPECT_FALSE(clash.IsKept());
    EXPECT_TRUE(clash.reason.contains(record.runId)) << clash.reason.toStdString();

    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM runs")), 1);
    // Sixteen rows, one run's worth: neither the repeat nor the clash left channels behind.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM channels")), 16);
    QString message;
    EXPECT_EQ(db->Run(record.runId, &message)->record, record.json);
}

TEST_P(StorageTest, RunNotStoredIsSpooledAndStoredLaterOnce)
{
    // Opened before the hold, so the schema is in place and it is the store itself that fails.
    const auto db = Open();
    Spool spool(scratch.filePath(QStringLiteral("spool")));
    const Record first = MakeRecord({.serial = QStringLiteral("SN-a")});
    const Record second = MakeRecord({.serial = QStringLiteral("SN-b"), .outcome = QStringLiteral("fail"), .failedChannel = 9});

    backend->Hold(location);
    const StoreResult result = StoreOrSpool(*db, spool, first, {QStringLiteral("st-1"), QStringLiteral("Bo")});
    EXPECT_EQ(result.status, StoreStatus::Spooled);
    EXPECT_FALSE(result.IsStored());
    EXPECT_TRUE(result.IsKept());
    // Each engine words a held database differently, so the expected text comes with the engine's
    // table entry.
    EXPECT_TRUE(result.reason.contains(QLatin1String(GetParam().heldReason))) << result.reason.toStdString();
    EXPECT_EQ(result.spoolFile, QDir(spool.folder()).filePath(first.runId + QStringLiteral(".json")));
    EXPECT_EQ(StoreOrSpool(*db, spool, second, {}).status, StoreStatus::Spooled);
    EXPECT_EQ(spool.Pending(), 2);

    // Still held: nothing stored, nothing removed.
    const FlushResult held = spool.Flush(*db);
    EXPECT_EQ(held.stored, 0);
    EXPECT_EQ(held.left, 2);
    EXPECT_EQ(spool.Pending(), 2);

    backend->Release();
    const FlushResult flushed = spool.Flush(*db);
    EXPECT_EQ(flushed.stored, 2) << flushed.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(flushed.left, 0);
    EXPECT_EQ(spool.Pending(), 0);
    // Flushing an empty spool is no error and stores nothing.
    EXPECT_EQ(spool.Flush(*db).stored, 0);
    // Stored directly once more (the window retrying): still once.
    EXPECT_EQ(db->Store(first, {}).status, StoreStatus::AlreadyStored);

    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM runs")), 2);
    QString message;
    const auto stored = db->Run(first.runId, &message);
    ASSERT_TRUE(stored) << message.toStdString();
    EXPECT_EQ(stored->record, first.json) << "the record went through the spool byte for byte";
    // Station and operator are given beside the record when storing, so the spool file has to
    // carry them as well for the later store.
    EXPECT_EQ(stored->summary.station, QStringLiteral("st-1"));
    EXPECT_EQ(stored->summary.operatorName, QStringLiteral("Bo"));
    EXPECT_EQ(db->Run(second.runId, &message)->summary.failed.size(), 1);
}

TEST_P(StorageTest, RunKeptNowhereWhenTheSpoolCannotBeWrittenEither)
{
    const auto db = Open();
    // A file where the spool's folder should be: no user, root included, can make it.
    WriteFile(scratch.filePath(QStringLiteral("blocker")), "x");
    Spool spool(scratch.filePath(QStringLiteral("blocker/spool")));
    backend->Hold(location);
    const StoreResult result = StoreOrSpool(*db, spool, MakeRecord(), {});
    EXPECT_EQ(result.status, StoreStatus::KeptNowhere);
    EXPECT_FALSE(result.IsKept());
    // The reason carries both failures, the spool's here and the database's in the next check, so
    // the reader learns why neither took the run.
    EXPECT_TRUE(result.reason.contains(QLatin1String("cannot be spooled"))) << result.reason.toStdString();
    EXPECT_TRUE(result.reason.contains(QLatin1String(GetParam().heldReason))) << result.reason.toStdString();
}

TEST_P(StorageTest, NewerSchemaIsRefusedAndLeftAsItIs)
{
    {
        // The inner scope closes this connection before the version is changed behind its back.
        const auto db = Open();
        ASSERT_EQ(db->Store(MakeRecord(), {}).status, StoreStatus::Stored);
    }
    RawConnection(location).Exec(QStringLiteral("UPDATE history_schema SET version = 99"));

    Database db(location);
    QString error;
    EXPECT_FALSE(db.Open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("schema version 99, newer than this program's %1").arg(SCHEMA_VERSION)))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("left as it is")));
    // NotStored and not Rejected: the fault lies with the database, not the record, so the run can
    // still be spooled. Storing after a failed Open gives the same reason again.
    const StoreResult result = db.Store(MakeRecord(), {});
    EXPECT_EQ(result.status, StoreStatus::NotStored);
    EXPECT_TRUE(result.reason.contains(QLatin1String("newer"))) << result.reason.toStdString();
    EXPECT_FALSE(db.Runs({}, &error));

    EXPECT_EQ(Count(QStringLiteral("SELECT version FROM history_schema")), 99);
    // The run stored before the change is still there, and the refused one was not added.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM runs")), 1);
}

TEST_P(StorageTest, AHistoryIsReadWhileAnotherConnectionWrites)
{
    const Record stored = MakeRecord({.serial = QStringLiteral("SN-r")});
    // The Database is a temporary, closed at the end of this statement, before the writer begins.
    ASSERT_EQ(Open()->Store(stored, {}).status, StoreStatus::Stored);

    const RawConnection writer(location);
    // In SQLite a plain BEGIN takes no lock until the first statement needs one; IMMEDIATE takes
    // the write lock at once. PostgreSQL does not know the word.
    writer.Exec(location.engine == Location::Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                            : QStringLiteral("BEGIN"));
    // Changes no value, yet makes the transaction a real writer with an uncommitted row, also on
    // PostgreSQL.
    writer.Exec(QStringLiteral("UPDATE history_schema SET version = version"));

    Database reader(location);
    reader.SetBusyTimeout(100);
    QString error;
    // Opening happens under the writer's lock, so finding an existing schema must not itself need
    // to write.
    ASSERT_TRUE(reader.Open(&error)) << error.toStdString();
    const auto runs = reader.Runs({}, &error);
    ASSERT_TRUE(runs) << error.toStdString();
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(runs->front().runId, stored.runId);
    writer.Exec(QStringLiteral("ROLLBACK"));
}

TEST_P(StorageTest, TwoProcessesStoringAtOnceStoreEachRunOnce)
{
    // Forty runs; the two processes share runs 10..29, which both store.
    QStringList files;
    // The first process gets files 0 to 29 and the second 10 to 39. With i % 7 the runs spread
    // over seven serials, so several runs share one.
    for (int i = 0; i < 40; ++i) {
        files << scratch.filePath(QStringLiteral("r%1.json").arg(i));
        WriteFile(files.back(), MakeRecordJson({.serial = QStringLiteral("SN-%1").arg(i % 7)}));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the tools' spool inside scratch, where the last check looks for it, and away from the
    // spool of whoever runs the test.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
    const QStringList database = {QStringLiteral("--database"), backend->Text(location), QStringLiteral("store")};

    ProcessResult results[2];
    // Each thread writes its own element of results, so no lock is needed. Both are read after
    // join.
    std::thread other([&] { results[1] = RunTool(database + files.mid(10, 30), environment); });
    results[0] = RunTool(database + files.mid(0, 30), environment);
    other.join();

    for (const ProcessResult& result : results) {
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // One line per record: "stored ..." or "already stored ...".
        EXPECT_EQ(result.out.count(QLatin1Char('\n')), 30) << result.out.toStdString();
    }
    // Sixty stores for forty runs: the twenty shared ones were reported by both processes but
    // stored once.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM runs")), 40);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT run_id) FROM runs")), 40);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM channels")), 40 * 16);
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("state/novr16/spool"))))
        << "nothing had to wait in the spool";
}

INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, testing::ValuesIn(ENGINES), ENGINE_NAME);

}  // namespace
