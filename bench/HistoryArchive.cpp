#include "HistoryArchive.h"

HistoryArchive::HistoryArchive(const QString& database) : m_reader(new QObject), m_location(database)
{
    m_reader->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("history reader"));
    m_thread.start();
}

HistoryArchive::~HistoryArchive()
{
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
        if (!m_database)
            problem = m_locationProblem;
        const std::function<void()> reply = question(m_database.get(), problem);
        QMetaObject::invokeMethod(&m_replies, reply, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void HistoryArchive::find(const QString& serial, RunsDone done)
{
    ask([serial, done = std::move(done)](history::Database* database, QString& problem) -> std::function<void()> {
        std::vector<history::RunSummary> runs;
        if (database) {
            history::RunQuery query;
            if (!serial.isEmpty())
                query.serial = serial;
            query.limit = serial.isEmpty() ? ALL_RUNS_SHOWN : 0;
            if (auto found = database->Runs(query, &problem))
                runs = std::move(*found);
        }
        return [done, runs = std::move(runs), problem] { done(runs, problem); };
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
            if (const std::optional<history::StoredRun> run = database->Run(runId, &problem))
                record = run->record;
            else if (problem.isEmpty())
                problem = QStringLiteral("no run %1 is stored").arg(runId);
        }
        return [done, record, problem] { done(record, problem); };
    });
}
