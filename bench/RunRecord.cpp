#include "RunRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<double> number(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

TimeSpread spread(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    return {number(object.value(QLatin1String("min"))), number(object.value(QLatin1String("median"))),
            number(object.value(QLatin1String("max")))};
}

}  // namespace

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
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const auto fail = [problem](const QString& why) -> std::optional<RunRecord> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (document.isNull())
        return fail(parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("the record is not a JSON object"));
    const QJsonObject object = document.object();
    const QString outcome = object.value(QLatin1String("outcome")).toString();
    if (outcome != QLatin1String("pass") && outcome != QLatin1String("fail") && outcome != QLatin1String("error"))
        return fail(QStringLiteral("the record has no outcome"));

    RunRecord record;
    record.json = json;
    record.runId = object.value(QLatin1String("run_id")).toString();
    record.serial = object.value(QLatin1String("serial")).toString();
    record.host = object.value(QLatin1String("host")).toString();
    record.started = object.value(QLatin1String("started")).toString();
    record.durationSeconds = object.value(QLatin1String("duration_s")).toDouble();
    record.base = object.value(QLatin1String("base")).toString();
    record.settleMs = object.value(QLatin1String("settings")).toObject().value(QLatin1String("settle_ms")).toInt();
    record.outcome = outcome;
    record.error = object.value(QLatin1String("error")).toString();
    for (const QJsonValue& value : object.value(QLatin1String("channels")).toArray()) {
        const QJsonObject channel = value.toObject();
        ChannelResult result;
        result.channel = channel.value(QLatin1String("channel")).toInt();
        result.expectedInput = channel.value(QLatin1String("expected_input")).toInt();
        result.verdict = channel.value(QLatin1String("verdict")).toString();
        result.marginal = channel.value(QLatin1String("marginal")).toBool();
        result.reason = channel.value(QLatin1String("reason")).toString();
        result.operate = spread(channel.value(QLatin1String("operate_us")));
        result.release = spread(channel.value(QLatin1String("release_us")));
        result.bounce = spread(channel.value(QLatin1String("bounce_us")));
        for (const QJsonValue& input : channel.value(QLatin1String("inputs_seen")).toArray())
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
    return QStringLiteral("%1 ms").arg(*microseconds / 1000.0, 0, 'f', 2);
}
