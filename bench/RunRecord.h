#pragma once
// A finished run as the window shows it, read from the check's JSON record: the
// record is what is stored, so every figure on screen comes from it and nowhere else.

#include "History.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Times of one kind (operate, release, bounce) over the cycles, in microseconds; a
// member is empty where nothing was measured.
using TimeSpread = history::Times;

// A channel as the history reads it, with the other inputs its relay moved.
struct ChannelResult : history::ChannelResult {
    QList<int> inputsSeen;

    bool passed() const { return verdict == QLatin1String("ok"); }
};

struct RunRecord {
    QString runId;
    QString serial;
    QString host;
    QDateTime started;  // UTC
    int settleMs = 0;
    QString outcome;  // "pass", "fail" or "error"
    QString error;    // why the run could not be made, when outcome is "error"
    QList<ChannelResult> channels;
    QByteArray json;  // the record as the check wrote it, kept whole

    QList<ChannelResult> failedChannels() const;
};

// The record in json, or nothing with why in *problem when the history would not
// take it.
std::optional<RunRecord> parseRunRecord(const QByteArray& json, QString* problem = nullptr);

// One line per failed channel, "channel 3: relay 3 raised input 11, not input 3".
QStringList failureLines(const RunRecord& record);

// "1.23 ms", or "-" where nothing was measured.
QString formatMicroseconds(std::optional<double> microseconds);

// "2.90 ms / 3.00 ms / 3.10 ms" (min / median / max), or "-" where nothing was measured.
QString formatSpread(const TimeSpread& spread);
