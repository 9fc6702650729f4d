/*
 * Makes one check of a card: turns the station's settings into the check's, drives the loaded port
 * through the run, and writes the result as JSON that is parsed into the record. checkSettings
 * serves both run and settingsProblem, so the two refuse the same settings for the same reason.
 */
#include "CardStation.h"

#include "LoadedPort.h"

#include "Check.h"

#include <QSysInfo>

#include <chrono>
#include <cstdio>

namespace {

// From the steady clock, so setting the computer's time during a run cannot bend the measured
// times; the record's start uses the system clock.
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
    // Tested before it is narrowed to 16 bits: 1F300 would otherwise quietly become port F300.
    if (!hex || base > 0xFFFF) {
        *problem = QStringLiteral("the base \"%1\" is not a hexadecimal port number").arg(station.base);
        return std::nullopt;
    }
    settings.base = std::uint16_t(base);
    settings.settleMs = station.settleMs;
    settings.timeoutMs = station.timeoutMs;
    settings.cycles = station.cycles;
    // A blank map is no error and leaves the check's default wiring.
    if (!station.map.trimmed().isEmpty()) {
        std::string error;
        const std::optional<check::Wiring> wiring = check::ParseWiring(station.map.toStdString(), error);
        if (!wiring) {
            *problem = QStringLiteral("the wiring map: %1").arg(QString::fromStdString(error));
            return std::nullopt;
        }
        settings.map = *wiring;
    }
    // Comes last, as it judges the settings with all fields filled in.
    if (const std::string why = check::ValidateSettings(settings); !why.empty()) {
        *problem = QString::fromStdString(why);
        return std::nullopt;
    }
    return settings;
}

}  // namespace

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
    // Settings that fail end the run before the port is made, with the reason in the outcome.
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
    // A stopped run yields no record, so there is nothing to store.
    if (result.outcome == check::Outcome::Cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    const QByteArray json = QByteArray::fromStdString(check::MakeRecord(result, info));
    outcome.record = parseRunRecord(json, &outcome.problem);
    return outcome;
}
