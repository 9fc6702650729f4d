// Reading the check's record: what is taken from it, and each way a record is refused.

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace history;
using namespace history::test;

namespace {

// Puts ParseRecord to work on records derived from one good sample. With takes a fresh copy of
// that sample, applies a change, through SetChannel where it concerns a channel, and turns the
// result back into JSON. The table pairs each such text with the words its refusal must contain,
// and one parameterized test goes through it. Two further tests follow accepted records: one into
// the fields and normalized values that are kept, the other for a run that ended in error.
QJsonObject Sample()
{
    return QJsonDocument::fromJson(MakeRecordJson({.failedChannel = 3})).object();
}

// Changes one member of channel i; replaces the whole channels array.
void SetChannel(QJsonObject& record, int i, const char* key, const QJsonValue& value)
{
    // Arrays and objects taken out of a QJsonObject are copies, so the changed channel must be put
    // back into the array and the array into the record, or the change is lost.
    QJsonArray channels = record[QStringLiteral("channels")].toArray();
    QJsonObject channel = channels[i].toObject();
    channel[QLatin1String(key)] = value;
    channels[i] = channel;
    record[QStringLiteral("channels")] = channels;
}

struct Malformed {
    const char* name;
    // A function rather than finished bytes, so the record is built when its test runs and not
    // while the static table is being set up.
    std::function<QByteArray()> make;
    const char* says;
    friend void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }
};

// Every call starts from an unchanged sample, so a refusal comes from the one change made and rows
// cannot affect each other.
QByteArray With(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject record = Sample();
    change(record);
    return QJsonDocument(record).toJson();
}

// The year limits apply after conversion to UTC. 9999-12-31T23:59:59.999 at -14:00 is already
// 13:59 on the first day of the year 10000, and midnight of 0001-01-01 at +01:00 is 23:00 of the
// day before, in the year Qt calls -1 because it has no year 0. In messages the number in brackets
// is the position in the array, not the channel: position 7 given channel 6 repeats the one at
// position 6.
const Malformed MALFORMED[] = {
    {"NotJson", [] { return QByteArray("{\"schema\": 1,"); }, "not JSON"},
    {"NotAnObject", [] { return QByteArray("[1, 2]"); }, "not a JSON object"},
    {"NewerSchema", [] { return With([](QJsonObject& r) { r["schema"] = 2; }); }, "schema is not 1"},
    {"SchemaAsText", [] { return With([](QJsonObject& r) { r["schema"] = "1"; }); }, "schema is not 1"},
    {"OtherTool", [] { return With([](QJsonObject& r) { r["tool"] = "other"; }); }, "tool is \"other\""},
    {"NoRunId", [] { return With([](QJsonObject& r) { r.remove("run_id"); }); }, "run_id is missing"},
    {"RunIdAPath", [] { return With([](QJsonObject& r) { r["run_id"] = "../../x"; }); }, "run_id is not a UUID"},
    {"SerialANumber", [] { return With([](QJsonObject& r) { r["serial"] = 42; }); }, "serial is not a string"},
    {"StartedWithoutZone", [] { return With([](QJsonObject& r) { r["started"] = "2026-12-22T09:30:00"; }); },
     "started has no time zone"},
    {"StartedNoTime", [] { return With([](QJsonObject& r) { r["started"] = "yesterday"; }); },
     "started is not an ISO 8601 time"},
    {"StartedPastYear9999InUtc",
     [] { return With([](QJsonObject& r) { r["started"] = "9999-12-31T23:59:59.999-14:00"; }); },
     "started is in the year 10000 in UTC; the history keeps the years 1 to 9999"},
    {"StartedBeforeYear1InUtc",
     [] { return With([](QJsonObject& r) { r["started"] = "0001-01-01T00:00:00.000+01:00"; }); },
     "started is in the year -1 in UTC"},
    {"UnknownOutcome", [] { return With([](QJsonObject& r) { r["outcome"] = "maybe"; }); },
     "outcome is \"maybe\", not one of pass, fail, error"},
    {"ErrorANumber", [] { return With([](QJsonObject& r) { r["error"] = 3; }); }, "error is not a string or null"},
    {"SettingsAnArray", [] { return With([](QJsonObject& r) { r["settings"] = QJsonArray{}; }); },
     "settings is not an object"},
    {"ChannelsMissing", [] { return With([](QJsonObject& r) { r.remove("channels"); }); }, "channels is missing"},
    {"ChannelNotAnObject", [] { return With([](QJsonObject& r) { r["channels"] = QJsonArray{1}; }); },
     "channels[0] is not an object"},
    {"ChannelOutOfRange", [] { return With([](QJsonObject& r) { SetChannel(r, 2, "channel", 16); }); },
     "channels[2].channel is not a whole number from 0 to 15"},
    {"ChannelFraction", [] { return With([](QJsonObject& r) { SetChannel(r, 1, "channel", 1.5); }); },
     "channels[1].channel is not a whole number"},
    {"ChannelTwice", [] { return With([](QJsonObject& r) { SetChannel(r, 7, "channel", 6); }); },
     "channels[7].channel 6 appears twice"},
    {"UnknownVerdict", [] { return With([](QJsonObject& r) { SetChannel(r, 3, "verdict", "meh"); }); },
     "channels[3].verdict is \"meh\""},
    {"MarginalAsText", [] { return With([](QJsonObject& r) { SetChannel(r, 0, "marginal", "no"); }); },
     "channels[0].marginal is not true or false"},
    {"TimeAsText",
     [] { return With([](QJsonObject& r) {
             // Only the median is wrong, a number written as text, so the message has to name the
             // full path down to that member.
             SetChannel(r, 4, "operate_us", QJsonObject{{"min", 1}, {"median", "2"}, {"max", 3}});
         }); },
     "channels[4].operate_us.median is not a number or null"},
    {"TimeWithoutMax",
     [] { return With([](QJsonObject& r) { SetChannel(r, 4, "bounce_us", QJsonObject{{"min", 1}, {"median", 2}}); }); },
     "channels[4].bounce_us.max is missing"},
};

class MalformedRecordTest : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedRecordTest, IsRefusedNamingWhatIsWrong)
{
    QString error;
    EXPECT_FALSE(ParseRecord(GetParam().make(), &error));
    // The prefix is common to all refusals; the fragment checked after it tells them apart.
    EXPECT_TRUE(error.startsWith(QLatin1String("malformed record: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().says))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Records, MalformedRecordTest, testing::ValuesIn(MALFORMED),
                         [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(RecordTest, ReadsWhatTheHistoryKeeps)
{
    QJsonObject sample = Sample();
    sample[QStringLiteral("run_id")] = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    sample[QStringLiteral("started")] = QStringLiteral("2026-12-22T10:30:00.250+01:00");
    const QByteArray json = QJsonDocument(sample).toJson();
    QString error;
    const auto record = ParseRecord(json, &error);
    ASSERT_TRUE(record) << error.toStdString();

    // The id was given in upper case and is kept in lower case, so both spellings lead to the same
    // run.
    EXPECT_EQ(record->runId, QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // 10:30:00.250 at +01:00 is 09:30:00.250 in UTC, milliseconds included.
    EXPECT_EQ(record->started, QDateTime(QDate(2026, 12, 22), QTime(9, 30, 0, 250), Qt::UTC));
    // QDateTime compares moments, so the line above would also pass for a time still held at
    // +01:00; the UTC form needs a check of its own.
    EXPECT_EQ(record->started.timeSpec(), Qt::UTC);
    EXPECT_EQ(record->serial, QStringLiteral("SN-1"));
    EXPECT_EQ(record->host, QStringLiteral("bench-1"));
    EXPECT_EQ(record->toolVersion, QStringLiteral("0.1.0"));
    EXPECT_EQ(record->outcome, QStringLiteral("pass"));
    EXPECT_TRUE(record->error.isEmpty());
    EXPECT_EQ(record->settings.value(QStringLiteral("settle_ms")).toInt(), 10);
    // The kept text still has the upper-case id and the +01:00 offset; only the parsed fields are
    // normalized.
    EXPECT_EQ(record->json, json) << "the record is kept byte for byte";

    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(record->channels.size(), 16u);
    const ChannelResult& stuck = record->channels[3];
    EXPECT_EQ(stuck.channel, 3);
    EXPECT_EQ(stuck.verdict, QStringLiteral("stuck-at-1"));
    EXPECT_EQ(stuck.reason, QStringLiteral("input 3 reads 1 with its relay off"));
    EXPECT_EQ(stuck.operateUs.min, 2903.5);
    EXPECT_EQ(stuck.operateUs.max, 3103.0);
    EXPECT_EQ(stuck.releaseUs.min, 800.0);
    EXPECT_FALSE(stuck.releaseUs.median) << "a null member is nothing measured";
    EXPECT_FALSE(stuck.bounceUs.min || stuck.bounceUs.median || stuck.bounceUs.max) << "so is a null object";
    // Channel 5 is marginal and channel 3 is not, so the flag must be read per channel.
    EXPECT_TRUE(record->channels[5].marginal);
    EXPECT_FALSE(stuck.marginal);
}

TEST(RecordTest, ErrorRunHasItsReasonAndNoChannels)
{
    QString error;
    const auto record = ParseRecord(MakeRecordJson({.outcome = QStringLiteral("error")}), &error);
    ASSERT_TRUE(record) << error.toStdString();
    EXPECT_EQ(record->error, QStringLiteral("no port access"));
    // A run that ended in error is a valid record without any channel, whereas the table above
    // refuses a passing record whose channels member is gone.
    EXPECT_TRUE(record->channels.empty());
}

}  // namespace
