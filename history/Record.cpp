/*
 * Turns the JSON a check run produced into a Record, or refuses it with a message naming the key
 * at fault. ParseRecord walks the document from the top-level keys to the channels, and Reader
 * does the checking. Reader remembers the first failure, so most reads follow one another without
 * a test between them; values read after a failure are meaningless, and the record is dropped at
 * the end. Code that interprets a value further must ask Failed() first.
 */
#include "History.h"
#include "Internal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <set>

namespace history {
namespace {

// Matched exactly, case included.
const QStringList OUTCOMES = {QStringLiteral("pass"), QStringLiteral("fail"), QStringLiteral("error")};
// "ok" is the one verdict ReadRuns does not list among a run's failed channels.
const QStringList VERDICTS = {
    QStringLiteral("stuck-at-1"), QStringLiteral("no-response"), QStringLiteral("miswired"),
    QStringLiteral("shorted"),    QStringLiteral("no-release"),  QStringLiteral("bouncy"),
    QStringLiteral("slow"),       QStringLiteral("unmeasured"),  QStringLiteral("ok"),
};

// Each check names the key it failed on, so that the message says where the record
// is wrong; the first failure wins.
class Reader {
public:
    // The string is written only on failure, and must outlive the reader.
    explicit Reader(QString* error) : m_error(error) {}

    bool Failed() const { return m_failed; }

    // Key carries the full path, so a message reads "malformed record: channels[2].verdict is
    // missing".
    void Fail(const QString& key, const QString& what)
    {
        if (m_failed)
            return;
        m_failed = true;
        *m_error = QStringLiteral("malformed record: %1 %2").arg(key, what);
    }

    // A key present with the value null is not missing; callers decide whether null is allowed.
    // The prefix serves the message and plays no part in the lookup.
    QJsonValue Need(const QJsonObject& object, const QString& prefix, const char* key)
    {
        const auto it = object.constFind(QLatin1String(key));
        if (it == object.constEnd()) {
            Fail(prefix + QLatin1String(key), QStringLiteral("is missing"));
            return {};
        }
        return *it;
    }

    // The value at key when it is of the type asked, and a failure saying what it is not otherwise.
    QJsonValue Typed(const QJsonObject& object, const QString& prefix, const char* key, QJsonValue::Type type,
                     const char* isNot)
    {
        const QJsonValue value = Need(object, prefix, key);
        if (!Failed() && value.type() != type)
            Fail(prefix + QLatin1String(key), QString::fromLatin1(isNot));
        // A value of the wrong type is returned too; the callers' conversions then give an empty
        // string, object or array, or false.
        return value;
    }

    // An empty string passes; the key has to be there, not to say anything.
    QString String(const QJsonObject& object, const QString& prefix, const char* key)
    {
        return Typed(object, prefix, key, QJsonValue::String, "is not a string").toString();
    }

    QString OneOf(const QJsonObject& object, const QString& prefix, const char* key, const QStringList& allowed)
    {
        const QString value = String(object, prefix, key);
        // Without the Failed() test a missing key would go on to be compared as an empty string.
        if (!Failed() && !allowed.contains(value))
            Fail(prefix + QLatin1String(key),
                 QStringLiteral("is \"%1\", not one of %2").arg(value, allowed.join(QStringLiteral(", "))));
        return value;
    }

    // Integers arrive as JSON numbers; anything with a fraction or out of range is refused.
    int Integer(const QJsonObject& object, const QString& prefix, const char* key, int low, int high)
    {
        const QJsonValue value = Need(object, prefix, key);
        if (Failed())
            return 0;
        const double number = value.toDouble(-1e300);
        // The round trip through a whole number drops a fraction: 3.5 becomes 3, differs and is
        // refused, while 3.0 passes. The string "3" is refused as well, since it is not a JSON
        // number. Both bounds are allowed values.
        if (!value.isDouble() || number != static_cast<double>(static_cast<long long>(number)) || number < low ||
            number > high) {
            Fail(prefix + QLatin1String(key), QStringLiteral("is not a whole number from %1 to %2").arg(low).arg(high));
            return 0;
        }
        return static_cast<int>(number);
    }

    bool Bool(const QJsonObject& object, const QString& prefix, const char* key)
    {
        return Typed(object, prefix, key, QJsonValue::Bool, "is not true or false").toBool();
    }

    QJsonObject Object(const QJsonObject& object, const QString& prefix, const char* key)
    {
        return Typed(object, prefix, key, QJsonValue::Object, "is not an object").toObject();
    }

    QJsonArray Array(const QJsonObject& object, const QString& prefix, const char* key)
    {
        return Typed(object, prefix, key, QJsonValue::Array, "is not an array").toArray();
    }

    // {"min","median","max"}, each a number or null; the whole object may be null too.
    Times TimesOf(const QJsonObject& object, const QString& prefix, const char* key)
    {
        const QJsonValue value = Need(object, prefix, key);
        Times times;
        // A null object leaves all three times unset, just as three null members would.
        if (Failed() || value.isNull())
            return times;
        if (!value.isObject()) {
            Fail(prefix + QLatin1String(key), QStringLiteral("is not an object"));
            return times;
        }
        const QJsonObject members = value.toObject();
        // Extends the path for messages, as in "channels[2].operate_us.min".
        const QString inner = prefix + QLatin1String(key) + QLatin1Char('.');
        const std::pair<const char*, std::optional<double>*> parts[] = {
            {"min", &times.min}, {"median", &times.median}, {"max", &times.max}};
        for (const auto& [name, slot] : parts) {
            const QJsonValue part = Need(members, inner, name);
            if (Failed())
                return times;
            // A null member leaves its time unset, which stays distinct from a measured 0.
            if (part.isDouble())
                *slot = part.toDouble();
            else if (!part.isNull())
                Fail(inner + QLatin1String(name), QStringLiteral("is not a number or null"));
        }
        return times;
    }

private:
    QString* m_error;
    bool m_failed = false;
};

}  // namespace

// Run ids name spool files, so only the canonical UUID form is taken.
bool internal::IsRunId(const QString& text)
{
    // Upper case does not match, so ids from outside have to be lowered first, as ParseRecord
    // does.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

// On failure *error holds the reason and nothing of the record is returned. Keys not asked for
// here are ignored, but remain in the JSON kept with the record.
std::optional<Record> ParseRecord(const QByteArray& json, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("malformed record: not JSON (%1 at byte %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("malformed record: not a JSON object");
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    Reader read(error);
    const QString none;

    const QJsonValue schema = read.Need(top, none, "schema");
    // The schema is checked before the other keys, so a record of another schema is reported as
    // such and not by whichever key happens to differ.
    if (!read.Failed() && !(schema.isDouble() && schema.toDouble() == RECORD_SCHEMA))
        read.Fail(QStringLiteral("schema"), QStringLiteral("is not %1, the record schema this program reads").arg(RECORD_SCHEMA));
    read.OneOf(top, none, "tool", {QStringLiteral("novr16-check")});

    Record record;
    // Lowered before the check, so an id in capitals is accepted and the same run has one
    // spelling.
    record.runId = read.String(top, none, "run_id").toLower();
    if (!read.Failed() && !internal::IsRunId(record.runId))
        read.Fail(QStringLiteral("run_id"), QStringLiteral("is not a UUID"));
    record.serial = read.String(top, none, "serial");
    record.host = read.String(top, none, "host");
    record.toolVersion = read.String(top, none, "tool_version");
    const QString started = read.String(top, none, "started");
    if (!read.Failed()) {
        record.started = QDateTime::fromString(started, Qt::ISODateWithMs);
        if (!record.started.isValid())
            read.Fail(QStringLiteral("started"), QStringLiteral("is not an ISO 8601 time"));
        else if (record.started.timeSpec() == Qt::LocalTime)
            read.Fail(QStringLiteral("started"), QStringLiteral("has no time zone (UTC ends in Z)"));
        // Converted before the year is checked, because the offset can move it:
        // 9999-12-31T23:30:00-01:00 falls in the year 10000 in UTC and is refused.
        record.started = record.started.toUTC();
        // The stored text has four digits of year; another would sort and read back wrong.
        if (record.started.isValid() && (record.started.date().year() < 1 || record.started.date().year() > 9999))
            read.Fail(QStringLiteral("started"), QStringLiteral("is in the year %1 in UTC; the history keeps the years 1 to 9999")
                                                      .arg(record.started.date().year()));
    }
    record.settings = read.Object(top, none, "settings");
    record.outcome = read.OneOf(top, none, "outcome", OUTCOMES);
    // The key is required even when there was no error; null then says so.
    const QJsonValue runError = read.Need(top, none, "error");
    if (!read.Failed()) {
        if (runError.isString())
            record.error = runError.toString();
        else if (!runError.isNull())
            read.Fail(QStringLiteral("error"), QStringLiteral("is not a string or null"));
    }

    const QJsonArray channels = read.Array(top, none, "channels");
    std::set<int> seen;
    // Stops at the first bad channel. An empty array passes, as no number of channels is demanded.
    for (qsizetype i = 0; i < channels.size() && !read.Failed(); ++i) {
        const QString prefix = QStringLiteral("channels[%1].").arg(i);
        if (!channels[i].isObject()) {
            // Drops the prefix's final dot, so the message names "channels[2]" itself.
            read.Fail(prefix.chopped(1), QStringLiteral("is not an object"));
            break;
        }
        const QJsonObject object = channels[i].toObject();
        ChannelResult channel;
        channel.channel = read.Integer(object, prefix, "channel", 0, 15);
        channel.expectedInput = read.Integer(object, prefix, "expected_input", 0, 15);
        channel.verdict = read.OneOf(object, prefix, "verdict", VERDICTS);
        channel.marginal = read.Bool(object, prefix, "marginal");
        channel.reason = read.String(object, prefix, "reason");
        channel.operateUs = read.TimesOf(object, prefix, "operate_us");
        channel.releaseUs = read.TimesOf(object, prefix, "release_us");
        channel.bounceUs = read.TimesOf(object, prefix, "bounce_us");
        // The insert reports false for a number already seen. The failure names the later of the
        // two entries.
        if (!read.Failed() && !seen.insert(channel.channel).second)
            read.Fail(prefix + QStringLiteral("channel"), QStringLiteral("%1 appears twice").arg(channel.channel));
        record.channels.push_back(std::move(channel));
    }
    // The one place where failures noted by the reader turn into a refusal.
    if (read.Failed())
        return std::nullopt;
    // The bytes are kept as received, not written anew from the parsed fields, so the run id in
    // them may still be in capitals.
    record.json = json;
    return record;
}

}  // namespace history
