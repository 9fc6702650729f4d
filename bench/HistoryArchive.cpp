/*
 * Answers questions about stored runs in a reading thread and brings the answers back to the
 * thread that made the archive. Each public method wraps its query in a function and passes it to
 * ask, which queues it on m_reader. There the query runs against the one database and returns a
 * second function holding copies of the answer, which is queued on m_replies and calls the
 * caller's done. Questions are therefore answered one at a time, in the order asked, and a failure
 * arrives as the problem text beside an empty answer.
 */
#include "HistoryArchive.h"

#include <QSaveFile>

// The reader has no parent because an object with a parent cannot be moved to another thread.
HistoryArchive::HistoryArchive(const QString& database) : m_reader(new QObject), m_location(database)
{
    m_reader->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("history reader"));
    m_thread.start();
}

HistoryArchive::~HistoryArchive()
{
    // The connection has to end in the thread that made it, while its event loop still runs, hence
    // before quit. This call queues behind the questions already posted and returns once the
    // database is gone.
    QMetaObject::invokeMethod(m_reader, [this] { m_database.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_reader;
}

void HistoryArchive::ask(std::function<std::function<void()>(history::Database*, QString& problem)> question)
{
    QMetaObject::invokeMethod(m_reader, [this, question = std::move(question)] {
        QString problem;
        if (!m_database) {
            // Made here, at the first question, so that the connection is this thread's.
            if (const std::optional<history::Location> location = history::ParseLocation(m_location, &m_locationProblem))
                m_database = std::make_unique<history::Database>(*location);
        }
        // A location that cannot be parsed leaves m_database null: the question still runs, with
        // the reason already in problem, and the next question parses again.
        if (!m_database)
            problem = m_locationProblem;
        const std::function<void()> reply = question(m_database.get(), problem);
        // Queued rather than called, so that done runs in the thread of m_replies and not in this
        // one.
        QMetaObject::invokeMethod(&m_replies, reply, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void HistoryArchive::page(const history::RunFilter& filter, const std::optional<history::RunKey>& after, int limit,
                          RunsDone done)
{
    // Everything is captured by value, since the question runs after page has returned and the
    // caller's references may be gone.
    ask([=, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        std::vector<history::RunSummary> runs;
        if (database) {
            if (auto found = database->Runs(filter, after, limit, &problem))
                runs = std::move(*found);
        }
        // problem is a reference to a local of ask; the capture copies its text, which the reply
        // needs after that local has ended.
        return [done, runs = std::move(runs), problem] { done(runs, problem); };
    });
}

void HistoryArchive::count(const history::RunFilter& filter, CountDone done)
{
    ask([filter, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        const std::optional<qint64> count = database ? database->Count(filter, &problem) : std::nullopt;
        return [done, count, problem] { done(count, problem); };
    });
}

void HistoryArchive::names(NamesDone done)
{
    ask([done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        const history::RunNames names = database ? database->Names(&problem).value_or(history::RunNames{})
                                                 : history::RunNames{};
        return [done, names, problem] { done(names, problem); };
    });
}

void HistoryArchive::statistics(const history::RunFilter& filter, StatisticsDone done)
{
    ask([filter, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        std::optional<history::Statistics> statistics;
        if (database)
            statistics = database->Stats(filter, QTimeZone::systemTimeZone(), &problem);
        return [done, statistics, problem] { done(statistics, problem); };
    });
}

void HistoryArchive::exportCsv(const history::RunFilter& filter, const QString& path, ExportDone done)
{
    ask([filter, path, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        if (database) {
            // Written whole or not at all: half an export would pass for the whole history.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                problem = file.errorString();
            else if (!database->ExportCsv(file, &problem, filter))
                file.cancelWriting();
            else if (!file.commit())
                problem = file.errorString();
        }
        // Without a database nothing is opened at path, and problem says why.
        return [done, problem] { done(problem); };
    });
}

void HistoryArchive::earlier(const QString& serial, const QString& exceptRunId, EarlierDone done)
{
    ask([serial, exceptRunId, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        std::optional<history::SerialHistory> earlier;
        if (database)
            earlier = database->Earlier(serial, exceptRunId, &problem);
        return [done, earlier, problem] { done(earlier, problem); };
    });
}

void HistoryArchive::record(const QString& runId, RecordDone done)
{
    ask([runId, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        QByteArray record;
        if (database) {
            // Run may find nothing without giving a problem; an empty problem here means that the
            // run is not there, so the caller gets a reason for the empty record either way.
            if (const std::optional<history::StoredRun> run = database->Run(runId, &problem))
                record = run->record;
            else if (problem.isEmpty())
                problem = QStringLiteral("no run %1 is stored").arg(runId);
        }
        return [done, record, problem] { done(record, problem); };
    });
}
