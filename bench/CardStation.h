#pragma once
// The station over the real libraries: the check's library drives and judges the card
// through libQUELD32.

#include "Station.h"

class CardStation final : public Station {
public:
    RunOutcome run(const RunRequest& request, const std::atomic<bool>& cancel, LiveLamps& lamps) override;

    // Why settings (as the check's library judges them) or a database cannot be used;
    // empty when they can.
    static QString settingsProblem(const StationSettings& settings);
    static QString databaseProblem(const QString& database);
};
