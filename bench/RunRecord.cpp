/*
 * Turns the check's JSON into the RunRecord the window shows, and its figures into text.
 * parseRunRecord lets history::ParseRecord accept or refuse the record, copies its fields, then
 * reads the same JSON again for the one list that parser leaves out.
 */
#include "RunRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QList<ChannelResult> RunRecord::failedChannels() const
{
    QList<ChannelResult> failed;
    for (const ChannelResult& channel : channels)
        if (!channel.passed())
            failed.append(channel);
    return failed;
}

std::optional<RunRecord> parseRunRecord(const QByteArray& json, QString* problem)
{
    // The history's reading of the record is the one that decides whether it can be
    // stored; the window shows nothing it would refuse.
    QString why;
    const std::optional<history::Record> parsed = history::ParseRecord(json, &why);
    if (!parsed) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    RunRecord record;
    record.json = parsed->json;
    record.runId = parsed->runId;
    record.serial = parsed->serial;
    record.host = parsed->host;
    record.started = parsed->started;
    record.outcome = parsed->outcome;
    record.error = parsed->error;
    // A record without the setting gives 0, not the default of StationSettings.
    record.settleMs = parsed->settings.value(QLatin1String("settle_ms")).toInt();
    // What the history does not read: the other inputs each relay moved.
    const QJsonArray channels = QJsonDocument::fromJson(json).object().value(QLatin1String("channels")).toArray();
    // The two readings are paired by position, so both must keep the record's channel order. An
    // entry without inputs_seen leaves the list empty.
    for (qsizetype i = 0; i < qsizetype(parsed->channels.size()); ++i) {
        const history::ChannelResult& channel = parsed->channels[size_t(i)];
        ChannelResult result;
        // Assigns the inherited part alone; inputsSeen is filled by the loop below.
        static_cast<history::ChannelResult&>(result) = channel;
        for (const QJsonValue& input : channels.at(i).toObject().value(QLatin1String("inputs_seen")).toArray())
            result.inputsSeen.append(input.toInt());
        record.channels.append(result);
    }
    return record;
}

QStringList failureLines(const RunRecord& record)
{
    QStringList lines;
    for (const ChannelResult& channel : record.failedChannels())
        lines.append(QStringLiteral("Channel %1: %2").arg(channel.channel).arg(channel.reason.isEmpty() ? channel.verdict : channel.reason));
    return lines;
}

QString formatMicroseconds(std::optional<double> microseconds)
{
    if (!microseconds)
        return QStringLiteral("-");
    // 1234 microseconds become "1.23 ms".
    return QStringLiteral("%1 ms").arg(*microseconds / 1000.0, 0, 'f', 2);
}

QString formatSpread(const TimeSpread& spread)
{
    // One dash only when all three are missing; a single missing time shows as its own dash
    // between the others.
    if (!spread.min && !spread.median && !spread.max)
        return QStringLiteral("-");
    return QStringLiteral("%1 / %2 / %3")
        .arg(formatMicroseconds(spread.min), formatMicroseconds(spread.median), formatMicroseconds(spread.max));
}
