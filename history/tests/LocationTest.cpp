// Where the history lives: the default folders, and the database URIs taken or refused.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace history;
using history::test::ScopedEnv;

namespace {

TEST(LocationTest, DefaultFoldersFollowXdgAndIgnoreARelativeSetting)
{
    const ScopedEnv home("HOME", "/home/op");
    {
        const ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        const ScopedEnv state("XDG_STATE_HOME", "/srv/state");
        EXPECT_EQ(DefaultDatabasePath(), QStringLiteral("/srv/data/novr16/history.sqlite"));
        EXPECT_EQ(DefaultSpoolFolder(), QStringLiteral("/srv/state/novr16/spool"));
        QString error;
        // An empty text falls back to the default database path, here the one under XDG_DATA_HOME.
        EXPECT_EQ(ParseLocation({}, &error)->path, QStringLiteral("/srv/data/novr16/history.sqlite"));
    }
    // Both settings count as unset, the first for being relative and the second for being empty,
    // so both paths are built from HOME.
    const ScopedEnv data("XDG_DATA_HOME", "relative/data");
    const ScopedEnv state("XDG_STATE_HOME", "");
    EXPECT_EQ(DefaultDatabasePath(), QStringLiteral("/home/op/.local/share/novr16/history.sqlite"));
    EXPECT_EQ(DefaultSpoolFolder(), QStringLiteral("/home/op/.local/state/novr16/spool"));
}

TEST(LocationTest, PathIsAnSqliteFileMadeAbsolute)
{
    QString error;
    const auto location = ParseLocation(QStringLiteral("here/../h.sqlite"), &error);
    ASSERT_TRUE(location) << error.toStdString();
    EXPECT_EQ(location->engine, Location::Engine::Sqlite);
    // The .. is resolved too: here/../h.sqlite ends as h.sqlite in the current folder, though the
    // test creates no folder named here.
    EXPECT_EQ(location->path, QDir::current().absoluteFilePath(QStringLiteral("h.sqlite")));
}

TEST(LocationTest, UriGivesTheConnectionParts)
{
    QString error;
    const auto tcp = ParseLocation(
        QStringLiteral("postgresql://bench@db.example:5433/history?sslmode=require&application_name=it's"), &error);
    ASSERT_TRUE(tcp) << error.toStdString();
    EXPECT_EQ(tcp->engine, Location::Engine::Postgresql);
    EXPECT_EQ(tcp->host, QStringLiteral("db.example"));
    EXPECT_EQ(tcp->port, 5433);
    EXPECT_EQ(tcp->user, QStringLiteral("bench"));
    EXPECT_EQ(tcp->databaseName, QStringLiteral("history"));
    // Quoted as libpq reads a value, so that no value can add a keyword of its own.
    // The program's bounds follow what the URI gives.
    EXPECT_EQ(tcp->options, QStringLiteral("sslmode='require';application_name='it\\'s';connect_timeout='10';"
                                           "keepalives='1';keepalives_idle='30';keepalives_interval='10';"
                                           "keepalives_count='3'"));

    // A bound the URI gives replaces the program's.
    const auto socket = ParseLocation(
        QStringLiteral("postgres:///?host=%2Frun%2Fpg&service=line&connect_timeout=3&keepalives_idle=5&tcp_user_timeout=9000"),
        &error);
    ASSERT_TRUE(socket) << error.toStdString();
    // The part before the slash is empty, so the host comes from the host parameter, with %2F
    // decoded; libpq takes a host that starts with a slash as a socket folder.
    EXPECT_EQ(socket->host, QStringLiteral("/run/pg"));
    // A port of -1 and an empty database name mark parts the URI did not give.
    EXPECT_EQ(socket->port, -1);
    EXPECT_TRUE(socket->databaseName.isEmpty());
    // Options from the URI come first and in its order, then only the bounds it left out. So
    // connect_timeout stands once with 3, not 10, and keepalives_idle once with 5, not 30.
    EXPECT_EQ(socket->options, QStringLiteral("service='line';connect_timeout='3';keepalives_idle='5';"
                                              "tcp_user_timeout='9000';keepalives='1';keepalives_interval='10';"
                                              "keepalives_count='3'"));
}

// GoogleTest finds PrintTo by argument-dependent lookup and names a failing case by its text
// instead of dumping the struct's bytes. The says member is a fragment of the expected message,
// not the whole of it.
struct Refused {
    const char* name;
    const char* text;
    const char* says;
    friend void PrintTo(const Refused& c, std::ostream* out) { *out << c.text; }
};

// The value a%3Bb decodes to a;b, and since the option string is separated by semicolons, such a
// value is refused rather than quoted. The port 99999 is above the highest one, 65535.
const Refused REFUSED[] = {
    {"PasswordInUserInfo", "postgresql://op:s3cr3t@db/history", "~/.pgpass"},
    {"EmptyPassword", "postgresql://op:@db/history", "password in the database URI is refused"},
    {"PasswordParameter", "postgresql://db/history?password=s3cr3t", "service file"},
    {"UnknownParameter", "postgresql://db/history?sslmod=require", "unknown parameter sslmod"},
    {"SemicolonInValue", "postgresql://db/history?application_name=a%3Bb", "holds a ';'"},
    {"HostTwice", "postgresql://db/history?host=other", "host is given twice"},
    {"BadPort", "postgresql://db/history?port=99999", "is not a port"},
    {"OtherScheme", "mysql://db/history", "unknown database scheme mysql://"},
};

class RefusedLocationTest : public testing::TestWithParam<Refused> {};

TEST_P(RefusedLocationTest, SaysWhyAndNeverShowsThePassword)
{
    QString error;
    EXPECT_FALSE(ParseLocation(QString::fromUtf8(GetParam().text), &error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().says))) << error.toStdString();
    // Two rows carry s3cr3t, one in the user info and one as a parameter; their messages must
    // explain the refusal without quoting it.
    EXPECT_FALSE(error.contains(QLatin1String("s3cr3t"))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locations, RefusedLocationTest, testing::ValuesIn(REFUSED),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
