#include "ResultKeeper.h"

#include <QEventLoop>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

Kept KeptFrom(const history::StoreResult& result, const QString& database)
{
    if (result.IsStored())
        return {Kept::Stored, database, {}};
    if (result.status == history::StoreStatus::Spooled)
        return {Kept::Spooled, result.spoolFile, result.reason};
    return {Kept::Nowhere, {}, result.reason};
}

// Neither the history nor the spool took the record: it goes where a person or the
// station's log can still find it.
void SayKeptNowhere(const Kept& kept, const QByteArray& json)
{
    std::fprintf(stderr, "novr16-bench: the result is kept nowhere (%s); the record:\n%s\n",
                 qPrintable(history::Printable(kept.reason)), history::PrintableJson(json).constData());
    std::fflush(stderr);
}

}  // namespace

ResultKeeper::ResultKeeper(QString spoolFolder, QObject* parent)
    : QObject(parent), m_spool(std::move(spoolFolder)), m_worker(new QObject)
{
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("history store"));
    m_thread.start();
    m_drainTimer.setInterval(DRAIN_INTERVAL);
    connect(&m_drainTimer, &QTimer::timeout, this, &ResultKeeper::drain);
}

ResultKeeper::~ResultKeeper()
{
    // Whoever asked may be gone already: kept, but not told.
    for (auto& entry : m_pending) {
        entry.second.dropped->store(true);
        spoolNow(entry.second, tr("the program ended before the history answered"));
    }
    m_pending.clear();
    m_stopping = true;
    // The connection ends in the thread that made it.
    QMetaObject::invokeMethod(m_worker, [this] { m_database.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void ResultKeeper::setDatabase(const QString& database)
{
    post([this, database] { useDatabase(database); }, false);
    drain();
}

void ResultKeeper::keep(const QByteArray& json, const history::RunContext& context, Done done)
{
    const quint64 id = ++m_nextId;
    Pending& pending = m_pending[id];
    pending.json = json;
    pending.context = context;
    pending.done = std::move(done);
    pending.dropped = std::make_shared<std::atomic<bool>>(false);
    QString why;
    const std::optional<history::Record> record = history::ParseRecord(json, &why);
    if (!record) {
        // Nothing any history would take; said, never spooled to fail for ever.
        const Kept kept{Kept::Nowhere, {}, why};
        SayKeptNowhere(kept, json);
        finish(id, kept);
        return;
    }
    pending.record = *record;
    if (stuck()) {
        // A store or drain is held by the database already: this one would only queue
        // behind it.
        const Kept kept = spoolNow(pending, tr("the history has not answered for %1 s")
                                               .arg(std::chrono::duration_cast<std::chrono::seconds>(
                                                        Clock::now() - m_unanswered.front().second)
                                                        .count()));
        finish(id, kept);
        return;
    }

    pending.bound = new QTimer(this);
    pending.bound->setSingleShot(true);
    // A coarse timer may fire early by a twentieth of its interval.
    pending.bound->setTimerType(Qt::PreciseTimer);
    connect(pending.bound, &QTimer::timeout, this, [this, id] {
        const auto found = m_pending.find(id);
        if (found == m_pending.end())
            return;
        found->second.dropped->store(true);
        m_givenUp = true;
        finish(id, spoolNow(found->second, tr("the history did not answer within %1 s")
                                               .arg(std::chrono::duration_cast<std::chrono::seconds>(m_bound).count())));
    });
    pending.bound->start(m_bound);

    ++m_storesQueued;
    post([this, id, record = *record, context, dropped = pending.dropped] {
        --m_storesQueued;
        if (dropped->load())
            return;
        const history::StoreResult result = store(record, context);
        const QString place = result.IsStored() ? m_database->location().display : QString();
        QMetaObject::invokeMethod(&m_replies, [this, id, result, place] {
            const auto found = m_pending.find(id);
            if (found == m_pending.end())
                return;  // spooled meanwhile: the spool has it as well, stored once
            const Kept kept = KeptFrom(result, place);
            if (kept.where == Kept::Nowhere)
                SayKeptNowhere(kept, found->second.json);
            finish(id, kept);
        }, Qt::QueuedConnection);
        // The history is back: what waited for it goes in now, once this result is on
        // its way to the screen.
        if (result.IsStored() && m_spool.Pending() > 0)
            flushSpool();
        reportSpool();
    }, false);
}

void ResultKeeper::keepNow()
{
    // A history that answers takes them in milliseconds: a moment's grace saves them a
    // needless trip through the spool, well within the second the program may take.
    if (!m_pending.empty()) {
        QEventLoop wait;
        QTimer::singleShot(CLOSING_GRACE, &wait, &QEventLoop::quit);
        m_allKept = [&wait] { wait.quit(); };
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        m_allKept = nullptr;
    }
    const std::vector<quint64> ids = [this] {
        std::vector<quint64> all;
        for (const auto& entry : m_pending)
            all.push_back(entry.first);
        return all;
    }();
    for (const quint64 id : ids) {
        const auto found = m_pending.find(id);
        if (found == m_pending.end())
            continue;
        found->second.dropped->store(true);
        const Kept kept = spoolNow(found->second, tr("the program ended before the history answered"));
        finish(id, kept);
    }
}

void ResultKeeper::drain()
{
    if (m_drainJob != 0)
        return;
    post([this] {
        flushSpool();
        reportSpool();
    }, true);
}

void ResultKeeper::flushSpool()
{
    // A run waiting for its store goes first; the spool waits a little longer.
    if (m_database)
        m_spool.Flush(*m_database, [this] { return m_storesQueued.load() == 0 && !m_stopping.load(); });
}

history::StoreResult ResultKeeper::store(const history::Record& record, const history::RunContext& context)
{
    if (m_database)
        return history::StoreOrSpool(*m_database, m_spool, record, context);
    // No database to try: straight to the spool, stored once the settings name one that works.
    history::StoreResult result{history::StoreStatus::NotStored, m_databaseProblem, {}};
    QString why;
    if (const std::optional<QString> file = m_spool.Put(record, context, &why)) {
        result.status = history::StoreStatus::Spooled;
        result.spoolFile = *file;
    } else {
        result.status = history::StoreStatus::KeptNowhere;
        result.reason += QStringLiteral("; and it cannot be spooled: ") + why;
    }
    return result;
}

void ResultKeeper::useDatabase(const QString& database)
{
    if (m_databaseChosen && database == m_databaseText)
        return;
    m_databaseChosen = true;
    m_databaseText = database;
    m_database.reset();
    const std::optional<history::Location> location = history::ParseLocation(database, &m_databaseProblem);
    // Not opened here: storing opens it, and a database that is away would otherwise
    // keep a result waiting twice.
    if (location)
        m_database = std::make_unique<history::Database>(*location);
}

void ResultKeeper::reportSpool()
{
    const int waiting = m_spool.Pending();
    const QDateTime oldest = m_spool.Oldest();
    QMetaObject::invokeMethod(&m_replies, [this, waiting, oldest] { showSpool(waiting, oldest); }, Qt::QueuedConnection);
}

void ResultKeeper::post(std::function<void()> job, bool isDrain)
{
    const quint64 number = ++m_nextJob;
    m_unanswered.emplace_back(number, Clock::now());
    if (isDrain)
        m_drainJob = number;
    QMetaObject::invokeMethod(m_worker, [this, number, job = std::move(job)] {
        job();
        QMetaObject::invokeMethod(&m_replies, [this, number] { answered(number); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void ResultKeeper::answered(quint64 job)
{
    m_givenUp = false;  // the store's thread goes on
    std::erase_if(m_unanswered, [job](const auto& entry) { return entry.first == job; });
    if (job == m_drainJob)
        m_drainJob = 0;
}

bool ResultKeeper::stuck() const
{
    return !m_unanswered.empty() && (m_givenUp || Clock::now() - m_unanswered.front().second > m_bound);
}

void ResultKeeper::finish(quint64 id, const Kept& kept)
{
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    Done done = std::move(found->second.done);
    delete found->second.bound;
    m_pending.erase(found);
    if (kept.where == Kept::Spooled)
        showSpool(m_spool.Pending(), m_spool.Oldest());
    if (done)
        done(kept);
    if (m_pending.empty() && m_allKept)
        m_allKept();
}

Kept ResultKeeper::spoolNow(Pending& pending, const QString& why)
{
    QString error;
    if (const std::optional<QString> file = m_spool.Put(pending.record, pending.context, &error))
        return {Kept::Spooled, *file, why};
    const Kept kept{Kept::Nowhere, {}, why + QStringLiteral("; and it cannot be spooled: ") + error};
    SayKeptNowhere(kept, pending.json);
    return kept;
}

void ResultKeeper::showSpool(int waiting, const QDateTime& oldest)
{
    const bool changed = waiting != m_waiting || oldest != m_oldest;
    m_waiting = waiting;
    m_oldest = oldest;
    if (waiting > 0 && !m_drainTimer.isActive())
        m_drainTimer.start();
    else if (waiting == 0)
        m_drainTimer.stop();
    if (changed)
        emit spoolChanged(waiting, oldest);
}
