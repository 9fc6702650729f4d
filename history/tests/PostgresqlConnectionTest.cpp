// A shared PostgreSQL history is reached with the password and the connection details
// where libpq keeps them, never in the URI.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace history;
using namespace history::test;

namespace {

TEST(PostgresqlConnectionTest, PasswordComesFromThePasswordFile)
{
    QTemporaryDir scratch;
    const QString passwords = scratch.filePath(QStringLiteral("pgpass"));
    WriteFile(passwords, "*:*:*:postgres:pw-in-file\n");
    // libpq ignores a password file that others may read.
    QFile::setPermissions(passwords, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ScopedEnv withFile("PGPASSFILE", passwords.toLocal8Bit());

    const auto backend = MakePasswordPostgresqlBackend(QStringLiteral("pw-in-file"));
    const Location location = backend->Fresh();
    Database db(location);
    QString error;
    ASSERT_TRUE(db.Open(&error)) << error.toStdString();
    EXPECT_EQ(db.Store(MakeRecord(), {}).status, StoreStatus::Stored);

    const ScopedEnv withoutFile("PGPASSFILE", scratch.filePath(QStringLiteral("absent")).toLocal8Bit());
    Database without(location);
    EXPECT_FALSE(without.Open(&error));
    EXPECT_TRUE(error.contains(QLatin1String("password"))) << error.toStdString();
}

TEST(PostgresqlConnectionTest, ServiceFileNamesTheServerAndDatabase)
{
    const auto backend = MakePostgresqlBackend();
    const Location direct = backend->Fresh();
    QTemporaryDir scratch;
    const QString services = scratch.filePath(QStringLiteral("pg_service.conf"));
    WriteFile(services, QStringLiteral("[line-3]\nhost=%1\ndbname=%2\nuser=postgres\n")
                            .arg(direct.host, direct.databaseName)
                            .toUtf8());
    const ScopedEnv serviceFile("PGSERVICEFILE", services.toLocal8Bit());

    QString error;
    const auto location = ParseLocation(QStringLiteral("postgresql://?service=line-3"), &error);
    ASSERT_TRUE(location) << error.toStdString();
    Database db(*location);
    ASSERT_TRUE(db.Open(&error)) << error.toStdString();
    EXPECT_EQ(db.Store(MakeRecord(), {}).status, StoreStatus::Stored);
    EXPECT_EQ(RawConnection(direct).Scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 1);
}

// A server restarted between two runs (overnight, by its admin) drops every station's
// connection; the next run must still be stored, not spooled as if the server were away.
TEST(PostgresqlConnectionTest, RestartedServerIsReachedAgainAtOnce)
{
    const auto backend = MakePostgresqlBackend();
    const Location location = backend->Fresh();
    Database db(location);
    ASSERT_EQ(db.Store(MakeRecord(), {}).status, StoreStatus::Stored);

    backend->Hold(location);
    backend->Release();
    const StoreResult stored = db.Store(MakeRecord(), {});
    EXPECT_EQ(stored.status, StoreStatus::Stored) << stored.reason.toStdString();

    backend->Hold(location);
    backend->Release();
    QString error;
    const auto runs = db.Runs({}, &error);
    ASSERT_TRUE(runs) << error.toStdString();
    EXPECT_EQ(runs->size(), 2u);
}

}  // namespace
