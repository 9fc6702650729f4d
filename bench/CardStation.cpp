#include "CardStation.h"

#include "LoadedPort.h"

#include "Check.h"

#include <QSysInfo>

#include <chrono>
#include <cstdio>

namespace {

std::uint64_t monotonicMicroseconds()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The check's settings from the station's, or why they cannot be used.
std::optional<check::Settings> checkSettings(const StationSettings& station, QString* problem)
{
    check::Settings settings;
    bool hex = false;
    const uint base = station.base.toUInt(&hex, 16);
    if (!hex || base > 0xFFFF) {
        *problem = QStringLiteral("the base \"%1\" is not a hexadecimal port number").arg(station.base);
        return std::nullopt;
    }
    settings.base = std::uint16_t(base);
    settings.settleMs = station.settleMs;
    settings.timeoutMs = station.timeoutMs;
    settings.cycles = station.cycles;
    if (!station.map.trimmed().isEmpty()) {
        std::string error;
        const std::optional<check::Wiring> wiring = check::ParseWiring(station.map.toStdString(), error);
        if (!wiring) {
            *problem = QStringLiteral("the wiring map: %1").arg(QString::fromStdString(error));
            return std::nullopt;
        }
        settings.map = *wiring;
    }
    if (const std::string why = check::ValidateSettings(settings); !why.empty()) {
        *problem = QString::fromStdString(why);
        return std::nullopt;
    }
    return settings;
}

}  // namespace

CardStation::CardStation() = default;

CardStation::~CardStation() = default;

QString CardStation::settingsProblem(const StationSettings& settings)
{
    QString problem;
    return checkSettings(settings, &problem) ? QString() : problem;
}

QString CardStation::databaseProblem(const QString& database)
{
    QString why;
    return history::ParseLocation(database, &why) ? QString() : why;
}

RunOutcome CardStation::run(const RunRequest& request, const std::atomic<bool>& cancel, LiveLamps& lamps)
{
    RunOutcome outcome;
    const std::optional<check::Settings> settings = checkSettings(request.settings, &outcome.problem);
    if (!settings)
        return outcome;

    check::RecordInfo info;
    info.toolVersion = check::VERSION;
    info.runId = check::MakeRunId();
    info.serial = request.serial.toStdString();
    info.host = QSysInfo::machineHostName().toStdString();
    info.started = check::FormatUtc(std::chrono::system_clock::now());
    check::RunOptions options;
    options.cancel = &cancel;
    options.onSample = [&lamps](const check::Sample& sample) { lamps.publish(sample.relays, sample.inputs); };

    driver::LoadedPort port;
    const check::Result result = check::Run(port, monotonicMicroseconds, *settings, options);
    if (result.outcome == check::Outcome::Cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    const QByteArray json = QByteArray::fromStdString(check::MakeRecord(result, info));
    outcome.record = parseRunRecord(json, &outcome.problem);
    useDatabase(request.database);
    outcome.kept = keep(json, request);
    return outcome;
}

void CardStation::afterRun()
{
    if (m_lastStored && m_database && m_spool.Pending() > 0)
        m_spool.Flush(*m_database);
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
    // Not opened here: storing opens it, and a database that is away would otherwise
    // keep the result waiting twice.
    m_database = std::make_unique<history::Database>(*location);
}

Kept CardStation::keep(const QByteArray& json, const RunRequest& request)
{
    QString why;
    const std::optional<history::Record> record = history::ParseRecord(json, &why);
    const history::RunContext context{request.station, request.operatorName};
    m_lastStored = false;
    if (record && m_database) {
        const history::StoreResult result = history::StoreOrSpool(*m_database, m_spool, *record, context);
        if (result.IsStored()) {
            m_lastStored = true;
            return {Kept::Stored, m_database->location().display, {}};
        }
        if (result.status == history::StoreStatus::Spooled)
            return {Kept::Spooled, result.spoolFile, result.reason};
        why = result.reason;
    } else if (record) {
        // No database to try: straight to the spool, stored once the settings name one that works.
        if (const std::optional<QString> file = m_spool.Put(*record, context, &why))
            return {Kept::Spooled, *file, m_databaseProblem};
    }
    // Neither took it: the record goes where a person or a log can still find it.
    std::fprintf(stderr, "novr16-bench: the result is kept nowhere (%s); the record:\n%s\n", qPrintable(why),
                 json.constData());
    std::fflush(stderr);
    return {Kept::Nowhere, {}, why};
}
