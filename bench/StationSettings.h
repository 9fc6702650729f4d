#pragma once
// What the station remembers between starts (QSettings): how to drive the card, where
// the history is, and the station's name.

#include <QString>

class QSettings;

struct StationSettings {
    QString base = QStringLiteral("300");  // hexadecimal, no prefix
    QString map;                           // "relay:input" pairs; empty is each relay to its own input
    int settleMs = 10;
    int timeoutMs = 50;
    int cycles = 1;
    QString database;  // a file path or a postgresql:// URI; empty is the default file
    QString station;   // empty is the host name
    QString operatorName;          // who tests: kept from the last run
    bool requireOperator = false;  // no run without an operator's name

    static StationSettings load(QSettings& settings);
    void save(QSettings& settings) const;

    // The station's name as runs record it.
    QString stationName() const;
};
