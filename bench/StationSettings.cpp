/*
 * Loads the station's settings from QSettings and saves them under the same keys. The defaults
 * live in the member initialisers of StationSettings and nowhere in this code.
 */
#include "StationSettings.h"

#include <QSettings>
#include <QSysInfo>

namespace {

// Shared by load and save. A key that is renamed leaves the value stored under the old one unread,
// and the station falls back to the default.
const QString BASE = QStringLiteral("check/base");
const QString MAP = QStringLiteral("check/map");
const QString SETTLE = QStringLiteral("check/settle_ms");
const QString TIMEOUT = QStringLiteral("check/timeout_ms");
const QString CYCLES = QStringLiteral("check/cycles");
const QString DATABASE = QStringLiteral("history/database");
const QString STATION = QStringLiteral("station/name");
const QString OPERATOR = QStringLiteral("station/operator");
const QString REQUIRE_OPERATOR = QStringLiteral("station/require_operator");

}  // namespace

StationSettings StationSettings::load(QSettings& settings)
{
    // A fresh object supplies the fallback for a missing key: without check/settle_ms, settleMs
    // stays 10.
    StationSettings loaded;
    loaded.base = settings.value(BASE, loaded.base).toString();
    loaded.map = settings.value(MAP, loaded.map).toString();
    loaded.settleMs = settings.value(SETTLE, loaded.settleMs).toInt();
    loaded.timeoutMs = settings.value(TIMEOUT, loaded.timeoutMs).toInt();
    loaded.cycles = settings.value(CYCLES, loaded.cycles).toInt();
    loaded.database = settings.value(DATABASE, loaded.database).toString();
    loaded.station = settings.value(STATION, loaded.station).toString();
    loaded.operatorName = settings.value(OPERATOR, loaded.operatorName).toString();
    loaded.requireOperator = settings.value(REQUIRE_OPERATOR, loaded.requireOperator).toBool();
    return loaded;
}

void StationSettings::save(QSettings& settings) const
{
    settings.setValue(BASE, base);
    settings.setValue(MAP, map);
    settings.setValue(SETTLE, settleMs);
    settings.setValue(TIMEOUT, timeoutMs);
    settings.setValue(CYCLES, cycles);
    settings.setValue(DATABASE, database);
    settings.setValue(STATION, station);
    settings.setValue(OPERATOR, operatorName);
    settings.setValue(REQUIRE_OPERATOR, requireOperator);
    // Writes the values out now instead of leaving it to QSettings to do later.
    settings.sync();
}

// Worked out at each call and not stored, so an unnamed station follows a change of host name.
QString StationSettings::stationName() const { return station.isEmpty() ? QSysInfo::machineHostName() : station; }
