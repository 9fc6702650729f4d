#include "CardStation.h"

#include <cstdio>

CardStation::CardStation() = default;

CardStation::~CardStation() = default;

QString CardStation::mapProblem(const QString&) { return {}; }

QString CardStation::databaseProblem(const QString& database)
{
    QString why;
    return history::ParseLocation(database, &why) ? QString() : why;
}

RunOutcome CardStation::run(const RunRequest& request, const std::atomic<bool>&, LiveLamps&)
{
    RunOutcome outcome;
    useDatabase(request.database);
    outcome.problem = QStringLiteral("the check's library is not linked yet");
    return outcome;
}

void CardStation::useDatabase(const QString& database)
{
    if (m_databaseChosen && database == m_databaseText)
        return;
    m_databaseChosen = true;
    m_databaseText = database;
    m_database.reset();
    const std::optional<history::Location> location = history::ParseLocation(database, &m_databaseProblem);
    if (!location)
        return;
    m_database = std::make_unique<history::Database>(*location);
    if (m_database->Open(&m_databaseProblem))
        m_databaseProblem.clear();
}

Kept CardStation::keep(const QByteArray& json, const RunRequest& request)
{
    QString why;
    const std::optional<history::Record> record = history::ParseRecord(json, &why);
    const history::RunContext context{request.station, request.operatorName};
    Kept kept;
    if (record && m_database) {
        const history::StoreResult result = history::StoreOrSpool(*m_database, m_spool, *record, context);
        if (result.IsStored()) {
            kept = {Kept::Stored, m_database->location().display};
            if (m_spool.Pending() > 0)
                m_spool.Flush(*m_database);
            return kept;
        }
        if (result.status == history::StoreStatus::Spooled)
            return {Kept::Spooled, QStringLiteral("%1 (%2)").arg(result.spoolFile, result.reason)};
        why = result.reason;
    } else if (record) {
        // No database to try: straight to the spool, stored once the settings name one that works.
        if (const std::optional<QString> file = m_spool.Put(*record, context, &why))
            return {Kept::Spooled, QStringLiteral("%1 (%2)").arg(*file, m_databaseProblem)};
    }
    // Neither took it: the record goes where a person or a log can still find it.
    std::fprintf(stderr, "novr16-bench: the result is kept nowhere (%s); the record:\n%s\n", qPrintable(why),
                 json.constData());
    std::fflush(stderr);
    return {Kept::Nowhere, why};
}
