// The CSV export: quoting, and the guard against formula injection, which keeps the data.

#include "History.h"

#include <gtest/gtest.h>

using namespace history;

namespace {

// A run with a value in each column except error, so the expected line shows an empty field as
// well. Two failed channels bring out the "; " between them, and their reason "r" must not turn up
// in the CSV.
RunSummary FailedRun(const QString& serial)
{
    RunSummary run;
    run.runId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Five milliseconds check the padding to three digits: .005Z, not .5Z.
    run.started = QDateTime(QDate(2026, 12, 22), QTime(9, 30, 0, 5), Qt::UTC);
    run.serial = serial;
    run.outcome = QStringLiteral("fail");
    run.station = QStringLiteral("bench-1");
    run.operatorName = QStringLiteral("Ana");
    run.toolVersion = QStringLiteral("0.1.0");
    run.failed = {{3, QStringLiteral("stuck-at-1"), QStringLiteral("r")}, {7, QStringLiteral("slow"), QStringLiteral("r")}};
    return run;
}

// The serial field of the one data line.
QByteArray SerialField(const QString& serial)
{
    // The serial may itself hold commas, quotes and line breaks, so the line cannot be split at
    // commas. The start time has no comma, so the field begins after the first one, and it ends at
    // the last ",fail,", the outcome that FailedRun sets.
    const QByteArray csv = RunsToCsv({FailedRun(serial)});
    const QByteArray line = csv.mid(csv.indexOf("\r\n") + 2);
    const QByteArray rest = line.mid(line.indexOf(',') + 1);
    return rest.left(rest.lastIndexOf(",fail,"));
}

TEST(CsvTest, HeaderAndLineInRfc4180Form)
{
    EXPECT_EQ(RunsToCsv({FailedRun(QStringLiteral("SN-1"))}),
              QByteArray("started,serial,outcome,failed,error,station,operator,tool_version,run_id\r\n"
                         "2026-12-22T09:30:00.005Z,SN-1,fail,3 stuck-at-1; 7 slow,,bench-1,Ana,0.1.0,"
                         "0f8fad5b-d9cb-469f-a165-70867728950e\r\n"));
    // No runs still give the header line.
    EXPECT_EQ(RunsToCsv({}), QByteArray("started,serial,outcome,failed,error,station,operator,tool_version,run_id\r\n"));
}

struct Field {
    const char* name;
    const char* serial;
    const char* written;
    // GoogleTest finds this by its name and prints the short case name instead of the raw bytes of
    // the struct.
    friend void PrintTo(const Field& c, std::ostream* out) { *out << c.name; }
};

// The guard comes first and the quoting second: =HYPERLINK("x") gets its apostrophe, then the
// quotes are doubled and the field is enclosed. A tab needs the guard alone, a carriage return
// both. A leading apostrophe is guarded as well, or it could not be told from an added one.
const Field FIELDS[] = {
    {"Plain", "SN 1", "SN 1"},
    {"Comma", "SN,1", "\"SN,1\""},
    {"Quote", "SN\"1", "\"SN\"\"1\""},
    {"LineBreak", "SN\n1", "\"SN\n1\""},
    {"Formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
    {"Plus", "+1", "'+1"},
    {"Minus", "-1+2", "'-1+2"},
    {"At", "@SUM(A1)", "'@SUM(A1)"},
    {"Tab", "\tx", "'\tx"},
    {"CarriageReturn", "\rx", "\"'\rx\""},
    {"Apostrophe", "'quoted", "''quoted"},
    {"SignInside", "SN=1", "SN=1"},
};

class CsvFieldTest : public testing::TestWithParam<Field> {};

TEST_P(CsvFieldTest, IsQuotedAndGuarded)
{
    EXPECT_EQ(SerialField(QString::fromUtf8(GetParam().serial)), QByteArray(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Csv, CsvFieldTest, testing::ValuesIn(FIELDS),
                         [](const testing::TestParamInfo<Field>& info) { return std::string(info.param.name); });

// The guard never loses data: dropping one leading ' of a guarded field gives it back.
TEST(CsvTest, GuardIsUndoneByDroppingOneLeadingApostrophe)
{
    // Undoes the steps in reverse order, first the quoting and then the guard, because the
    // apostrophe stands inside the quotes.
    for (const Field& field : FIELDS) {
        QByteArray written = SerialField(QString::fromUtf8(field.serial));
        if (written.startsWith('"'))
            written = written.mid(1, written.size() - 2).replace("\"\"", "\"");
        if (written.startsWith('\''))
            written.remove(0, 1);
        EXPECT_EQ(written, QByteArray(field.serial)) << field.name;
    }
}

}  // namespace
