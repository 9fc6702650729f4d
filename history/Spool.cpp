/*
 * Keeps runs that the database did not take as one JSON file each in a folder, and stores them
 * from there later. StoreOrSpool tries the database first and hands a run to Put when it was not
 * stored; Put writes the file through WriteWhole. Flush takes the folder's lock, reads each
 * waiting file back with ReadSpooled, stores it and then removes it. A waiting run is a visible
 * file ending in .json, so the hidden part files, the lock and the rejected runs stay out of every
 * listing here.
 */
#include "History.h"
#include "Internal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace history {
namespace {

const QString SUFFIX = QStringLiteral(".json");

// The step that is to fail, as its number; -1 means that none is.
std::atomic<int> failingStep{-1};
std::atomic<int> failingError{0};

// Whether a test made step fail; sets errno as the system would.
bool Injected(internal::SpoolStep step)
{
    if (failingStep.load() != static_cast<int>(step))
        return false;
    errno = failingError.load();
    return true;
}

// A rename or an unlink lasts through a power cut only once its folder is synced.
bool SyncFolder(const QString& folder)
{
    // fsync needs a descriptor, and a folder can be opened for reading only.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = !Injected(internal::SpoolStep::SyncFolder) && ::fsync(fd) == 0;
    // close may change errno, and the caller builds its message from the reason fsync gave.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// Reads errno, so it must be called straight after the step that failed, before another call can
// change it.
QString SystemError(const char* doing)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(doing), QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes text to final through a hidden file beside it, checking every step: a full
// or failing disk must never leave a file that looks kept and holds less. On a
// failure nothing is left under either name, and the step and the system's reason
// are returned.
std::optional<QString> WriteWhole(const QString& folder, const QString& final, const QByteArray& text)
{
    // The process id and this count keep two writers off the same part file, even for the same
    // run: process 4711 writes .<name>.4711-0.part first, then .<name>.4711-1.part.
    static std::atomic<unsigned> count{0};
    const QByteArray finalName = QFile::encodeName(final);
    const QByteArray partName = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral(".%1.%2-%3.part")
                                  .arg(QFileInfo(final).fileName())
                                  .arg(::getpid())
                                  .arg(count.fetch_add(1))));
    // O_EXCL refuses a part file that already exists rather than writing into it.
    const int fd = Injected(internal::SpoolStep::Open)
        ? -1
        : ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return SystemError("making the file");
    std::optional<QString> failure;
    // One write may take less than it was given: of 10 bytes it may take 6, and the next turn
    // offers the 4 from offset 6. A write interrupted by a signal (EINTR) matches neither branch
    // and is tried again.
    for (qsizetype done = 0; !failure && done < text.size();) {
        const ssize_t written = Injected(internal::SpoolStep::Write)
            ? -1
            : ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (written < 0 && errno != EINTR)
            failure = SystemError("writing it");
        else if (written > 0)
            done += written;
    }
    // The bytes must be on disk before the rename, or a power cut could leave the final name on an
    // empty or partial file.
    if (!failure && (Injected(internal::SpoolStep::Sync) || ::fsync(fd) != 0))
        failure = SystemError("syncing it to disk");
    // Some file systems report a failed write only at close. The first failure is the one
    // reported, so an earlier one is not replaced.
    if ((Injected(internal::SpoolStep::Close) || ::close(fd) != 0) && !failure)
        failure = SystemError("closing it");
    if (failure) {
        ::unlink(partName.constData());
        return failure;
    }
    // Within one folder the rename is atomic: a reader finds the whole file under the final name
    // or none of the new text.
    if (Injected(internal::SpoolStep::Rename) || ::rename(partName.constData(), finalName.constData()) != 0) {
        failure = SystemError("renaming it into place");
        ::unlink(partName.constData());
        return failure;
    }
    struct stat written {};
    // Stands for a disk that lost the bytes: the message then gives 0 as the size found.
    const bool lostBytes = Injected(internal::SpoolStep::Size);
    if (::stat(finalName.constData(), &written) != 0)
        failure = SystemError("reading its size");
    else if (lostBytes || written.st_size != text.size())
        failure = QStringLiteral("it holds %1 bytes, not the %2 written")
                      .arg(lostBytes ? 0 : qint64(written.st_size))
                      .arg(text.size());
    else if (!SyncFolder(folder))
        failure = SystemError("syncing its folder to disk");
    // The caller is told that the run was not kept, so the file must not stay behind under its
    // final name.
    if (failure)
        ::unlink(finalName.constData());
    return failure;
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

// Turns a spool file back into the record and the context it was checked in. On a failure it
// returns nothing and the file is left as it is.
std::optional<std::pair<Record, RunContext>> ReadSpooled(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QByteArray content = file.readAll();
    // readAll returns what it got before a failure, so a read error shows only here; without this
    // check it would pass for a damaged file.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QJsonObject spooled = QJsonDocument::fromJson(content, &parseError).object();
    const QJsonValue text = spooled.value(QStringLiteral("record"));
    // Text that does not parse, a document that is no object and a missing key all end here, since
    // each gives a value that is not a string. The message then tells them apart as far as it can.
    if (!text.isString()) {
        *error = content.isEmpty() ? QStringLiteral("not a spooled run (the file is empty)")
                 : parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("not a spooled run (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset)
                     : QStringLiteral("not a spooled run");
        return std::nullopt;
    }
    std::optional<Record> record = ParseRecord(text.toString().toUtf8(), error);
    if (!record)
        return std::nullopt;
    // A missing station or operator reads as an empty string and does not stop the run from being
    // stored.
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
        // LOCK_NB returns at once with EWOULDBLOCK when another holder has the lock, which Busy
        // then reports. The system drops the lock when the descriptor closes, also when the
        // process dies, so a leftover lock file blocks nobody.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_error = errno;
            ::close(m_fd);
            // Makes Held false and keeps the destructor from closing the descriptor again.
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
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

// Returns the path of the kept file, or nothing with the reason in error. The folder is made on
// the first use. The name comes from the run id alone, so putting the same run again replaces its
// file.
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
    if (const std::optional<QString> failure = WriteWhole(m_folder, path, SpoolText(record, context))) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, *failure);
        return std::nullopt;
    }
    return path;
}

// A folder that does not exist counts as 0.
int Spool::Pending() const
{
    return static_cast<int>(QDir(m_folder).entryList({QLatin1Char('*') + SUFFIX}, QDir::Files).size());
}

QDateTime Spool::Oldest() const
{
    // Time sorts the newest first and Reversed turns that round, so the front is the file changed
    // longest ago.
    const QFileInfoList waiting =
        QDir(m_folder).entryInfoList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Time | QDir::Reversed);
    return waiting.isEmpty() ? QDateTime() : waiting.front().lastModified();
}

// Stores the waiting runs one by one and counts what became of them. The caller's goOn, if there
// is one, is asked before each file and ends the pass by returning false.
FlushResult Spool::Flush(Database& db, const std::function<bool()>& goOn)
{
    FlushResult result;
    const QDir folder(m_folder);
    if (!folder.exists())
        return result;
    const FolderLock lock(folder.filePath(QStringLiteral(".lock")));
    if (!lock.Held()) {
        // Another flush at work is no error: it is reported as busy, with the number of runs still
        // waiting.
        result.busy = lock.Busy();
        if (!result.busy)
            result.errors << QStringLiteral("cannot lock the spool %1: %2").arg(m_folder, QString::fromLocal8Bit(std::strerror(lock.Error())));
        result.left = Pending();
        return result;
    }
    // The list is taken once, so a run spooled during the pass waits for the next one. The order
    // is that of the run ids, not of time.
    const QStringList names = folder.entryList({QLatin1Char('*') + SUFFIX}, QDir::Files, QDir::Name);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (goOn && !goOn()) {
            // Counts this file and those after it: stopped at i = 2 of 5 files, 3 are added.
            result.left += static_cast<int>(names.size() - i);
            break;
        }
        const QString path = folder.filePath(names[i]);
        QString error;
        const auto spooled = ReadSpooled(path, &error);
        if (!spooled) {
            // Whatever it holds stays for a person to see: renamed or removed, a run in
            // it would be as good as gone.
            ++result.left;
            result.errors << QStringLiteral("%1: cannot be read: %2; left in place").arg(path, error);
            continue;
        }
        // Storing comes before removing: a crash between the two leaves a file to store again,
        // while the other order would lose the run.
        const StoreResult stored = db.Store(spooled->first, spooled->second);
        if (stored.IsStored()) {
            if (QFile::remove(path)) {
                ++result.stored;
                SyncFolder(m_folder);  // at worst a stored run is found again: stored once still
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

// Gives the run one more place to go when the database did not store it. Any other status, a
// rejection included, is returned as it came, since spooling would only put off the same answer.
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
        // Both reasons are kept, the database's first.
        result.reason += QStringLiteral("; and it cannot be spooled: ") + error;
    }
    return result;
}

void internal::FailSpoolStep(std::optional<SpoolStep> step, int error)
{
    // The error is set before the step, so that a step that finds itself chosen also finds its
    // error number.
    failingError = error;
    failingStep = step ? static_cast<int>(*step) : -1;
}

}  // namespace history
