#include "History.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace history {
namespace {

// A relative XDG variable is to be ignored, as if unset.
QString XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome));
}

const QString PASSWORD_ADVICE = QStringLiteral(
    "a password in the database URI is refused: it would show in the process list, the "
    "settings and the history. Leave it out and put it in ~/.pgpass (or the file PGPASSFILE "
    "names, mode 0600), or use a service file (~/.pg_service.conf or PGSERVICEFILE) with "
    "?service=NAME");

// libpq keywords a URI may carry beside host, port, dbname and user. Anything else is
// refused rather than passed on, so that a typo is said and not silently ignored.
const QStringList PASSED_ON = {
    QStringLiteral("service"),     QStringLiteral("sslmode"),         QStringLiteral("sslrootcert"),
    QStringLiteral("sslcert"),     QStringLiteral("sslkey"),          QStringLiteral("connect_timeout"),
    QStringLiteral("passfile"),    QStringLiteral("application_name"), QStringLiteral("target_session_attrs"),
    QStringLiteral("hostaddr"),    QStringLiteral("keepalives"),      QStringLiteral("keepalives_idle"),
    QStringLiteral("keepalives_interval"), QStringLiteral("keepalives_count"), QStringLiteral("tcp_user_timeout"),
};

// What the program sets unless the URI says otherwise: a connection attempt gives up
// after 10 s, and a server gone from the network (cable out, host down) is noticed in
// about a minute rather than the system's two hours.
const std::pair<const char*, const char*> DEFAULTS[] = {
    {"connect_timeout", "10"},
    {"keepalives", "1"},
    {"keepalives_idle", "30"},
    {"keepalives_interval", "10"},
    {"keepalives_count", "3"},
};

// The quoting of a libpq connection string value.
QString QuoteValue(QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

std::optional<Location> ParseUri(const QString& text, QString* error)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString shown = url.toDisplayString(QUrl::RemovePassword);
    if (!url.isValid()) {
        *error = QStringLiteral("not a valid database URI: %1").arg(url.toDisplayString(QUrl::RemoveUserInfo));
        return std::nullopt;
    }
    if (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':'))) {
        *error = PASSWORD_ADVICE;
        return std::nullopt;
    }

    Location location;
    location.engine = Location::Engine::Postgresql;
    location.host = url.host();
    location.port = url.port(-1);
    location.user = url.userName();
    location.databaseName = url.path(QUrl::FullyDecoded).mid(1);
    location.display = shown;
    if (location.databaseName.contains(QLatin1Char('/'))) {
        *error = QStringLiteral("the database name in %1 holds a '/'").arg(shown);
        return std::nullopt;
    }

    QStringList options;
    QStringList given;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items) {
        QString* field = nullptr;
        if (key == QLatin1String("password")) {
            *error = PASSWORD_ADVICE;
            return std::nullopt;
        }
        if (key == QLatin1String("host"))
            field = &location.host;
        else if (key == QLatin1String("dbname"))
            field = &location.databaseName;
        else if (key == QLatin1String("user"))
            field = &location.user;
        if (field) {
            if (!field->isEmpty()) {
                *error = QStringLiteral("%1 is given twice in %2").arg(key, shown);
                return std::nullopt;
            }
            *field = value;
            continue;
        }
        if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535 || location.port != -1) {
                *error = QStringLiteral("port %1 in %2 is not a port, or is given twice").arg(value, shown);
                return std::nullopt;
            }
            location.port = port;
            continue;
        }
        if (!PASSED_ON.contains(key)) {
            *error = QStringLiteral("unknown parameter %1 in %2 (known: host, port, dbname, user, %3)")
                         .arg(key, shown, PASSED_ON.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        // The driver turns every ';' of its options into a space, which would split a value.
        if (value.contains(QLatin1Char(';'))) {
            *error = QStringLiteral("the value of %1 in %2 holds a ';'").arg(key, shown);
            return std::nullopt;
        }
        given << key;
        options << key + QLatin1Char('=') + QuoteValue(value);
    }
    // libpq waits for ever on a server that does not answer; a station must not.
    for (const auto& [key, value] : DEFAULTS)
        if (!given.contains(QLatin1String(key)))
            options << QLatin1String(key) + QLatin1Char('=') + QuoteValue(QLatin1String(value));
    location.options = options.join(QLatin1Char(';'));
    return location;
}

}  // namespace

QString DefaultDatabasePath()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/novr16/history.sqlite");
}

QString DefaultSpoolFolder()
{
    return XdgFolder("XDG_STATE_HOME", ".local/state") + QStringLiteral("/novr16/spool");
}

std::optional<Location> ParseLocation(const QString& text, QString* error)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const auto match = scheme.match(text);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("postgresql") || name == QLatin1String("postgres"))
            return ParseUri(text, error);
        *error = QStringLiteral("unknown database scheme %1:// (a path names an SQLite file; "
                                "postgresql://... a PostgreSQL database)")
                     .arg(match.captured(1));
        return std::nullopt;
    }
    Location location;
    location.path = text.isEmpty() ? DefaultDatabasePath() : QDir::cleanPath(QDir::current().absoluteFilePath(text));
    location.display = location.path;
    return location;
}

}  // namespace history
