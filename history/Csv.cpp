#include "History.h"
#include "Internal.h"

namespace history {
namespace {

// A spreadsheet runs a cell that starts with one of these as a formula. One ' in
// front makes it text and keeps every character; a field that starts with ' gets
// one too, so that removing one leading ' always gives the data back.
bool NeedsGuard(const QString& field)
{
    static const QString starters = QStringLiteral("=+-@\t\r'");
    return !field.isEmpty() && starters.contains(field.front());
}

QByteArray Field(QString field)
{
    if (NeedsGuard(field))
        field.prepend(QLatin1Char('\''));
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r')) ||
        field.contains(QLatin1Char('\n'))) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field.toUtf8();
}

QByteArray Line(const QStringList& fields)
{
    QByteArrayList encoded;
    for (const QString& field : fields)
        encoded << Field(field);
    return encoded.join(',') + "\r\n";
}

}  // namespace

QByteArray internal::CsvHeaderLine()
{
    return Line({QStringLiteral("started"), QStringLiteral("serial"), QStringLiteral("outcome"),
                 QStringLiteral("failed"), QStringLiteral("error"), QStringLiteral("station"),
                 QStringLiteral("operator"), QStringLiteral("tool_version"), QStringLiteral("run_id")});
}

QByteArray internal::CsvLine(const RunSummary& run)
{
    QStringList failed;
    for (const FailedChannel& channel : run.failed)
        failed << QStringLiteral("%1 %2").arg(channel.channel).arg(channel.verdict);
    return Line({TimeText(run.started), run.serial, run.outcome, failed.join(QStringLiteral("; ")), run.error,
                 run.station, run.operatorName, run.toolVersion, run.runId});
}

QByteArray CsvRow(const QStringList& fields)
{
    return Line(fields);
}

QByteArray RunsToCsv(const std::vector<RunSummary>& runs)
{
    QByteArray csv = internal::CsvHeaderLine();
    for (const RunSummary& run : runs)
        csv += internal::CsvLine(run);
    return csv;
}

}  // namespace history
