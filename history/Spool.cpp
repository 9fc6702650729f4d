#include "History.h"
#include "Internal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace history {
namespace {

const QString SUFFIX = QStringLiteral(".json");

// A rename or an unlink lasts through a power cut only once its folder is synced.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The spool holds the record as a JSON string, so that it is stored later byte for
// byte as the check wrote it.
QByteArray SpoolText(const Record& record, const RunContext& context)
{
    const QJsonObject spooled = {
        {QStringLiteral("station"), context.station},
        {QStringLiteral("operator"), context.operatorName},
        {QStringLiteral("record"), QString::fromUtf8(record.json)},
    };
    return QJsonDocument(spooled).toJson();
}

std::optional<std::pair<Record, RunContext>> ReadSpooled(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QJsonObject spooled = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue text = spooled.value(QStringLiteral("record"));
    if (!text.isString()) {
        *error = QStringLiteral("not a spooled run");
        return std::nullopt;
    }
    std::optional<Record> record = ParseRecord(text.toString().toUtf8(), error);
    if (!record)
        return std::nullopt;
    const RunContext context{spooled.value(QStringLiteral("station")).toString(),
                             spooled.value(QStringLiteral("operator")).toString()};
    return std::pair{std::move(*record), context};
}

// Holds an exclusive flock on a file for as long as it lives.
class FolderLock {
public:
    explicit FolderLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    bool Busy() const { return m_error == EWOULDBLOCK; }
    int Error() const { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};

}  // namespace

Spool::Spool(QString folder) : m_folder(std::move(folder)) {}

const QString& Spool::folder() const
{
    return m_folder;
}

std::optional<QString> Spool::Put(const Record& record, const RunContext& context, QString* error)
{
    // The run id becomes a file name: only the UUID form can, never a path.
    if (!internal::IsRunId(record.runId)) {
        *error = QStringLiteral("the run id \"%1\" is not a UUID").arg(record.runId);
        return std::nullopt;
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot make the spool folder %1").arg(m_folder);
        return std::nullopt;
    }
    const QString path = QDir(m_folder).filePath(record.runId + SUFFIX);
    QSaveFile file(path);
    const QByteArray text = SpoolText(record, context);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    SyncFolder(m_folder);
    return path;
}

int Spool::Pending() const
{
    return static_cast<int>(QDir(m_folder).entryList({QLatin1Char('*') + SUFFIX}, QDir::Files).size());
}

FlushResult Spool::Flush(Database& db)
{
    FlushResult result;
    const QDir folder(m_folder);
    if (!folder.exists())
        return result;
    const FolderLock lock(folder.filePath(QStringLiteral(".lock")));
    if (!lock.Held()) {
        result.busy = lock.Busy();
        if (!result.busy)
            result.errors << QStringLiteral("cannot lock the spool %1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(lock.Error())));
        result.left = Pending();
        return result;
    }
    const QStringList names = folder.entryList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = folder.filePath(names[i]);
        QString error;
        const auto spooled = ReadSpooled(path, &error);
        StoreResult stored{StoreStatus::Rejected, error, {}};
        if (spooled)
            stored = db.Store(spooled->first, spooled->second);
        if (stored.IsStored()) {
            if (QFile::remove(path)) {
                ++result.stored;
                SyncFolder(m_folder);
            } else {
                ++result.left;
                result.errors << QStringLiteral("%1: stored, but the file cannot be removed").arg(path);
            }
        } else if (stored.status == StoreStatus::Rejected) {
            // Kept aside, never deleted: a person may still want what it holds.
            ++result.rejected;
            QFile::rename(path, path + QStringLiteral(".rejected"));
            result.errors << QStringLiteral("%1: %2; kept as %1.rejected").arg(path, stored.reason);
        } else {
            // The database is away or busy: the rest would fail the same way, one
            // timeout each.
            result.left += static_cast<int>(names.size() - i);
            result.errors << QStringLiteral("%1: %2").arg(path, stored.reason);
            break;
        }
    }
    return result;
}

StoreResult StoreOrSpool(Database& db, Spool& spool, const Record& record, const RunContext& context)
{
    StoreResult result = db.Store(record, context);
    if (result.status != StoreStatus::NotStored)
        return result;
    QString error;
    if (const auto file = spool.Put(record, context, &error)) {
        result.status = StoreStatus::Spooled;
        result.spoolFile = *file;
    } else {
        result.status = StoreStatus::KeptNowhere;
        result.reason += QStringLiteral("; and it cannot be spooled: ") + error;
    }
    return result;
}

}  // namespace history
