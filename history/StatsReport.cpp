/*
 * Turns computed statistics into UTF-8 text, CSV or JSON. Render picks one of three writers, which
 * walk the same Statistics and share no state: Text pads its cells into tables through Table, Csv
 * sends each row through CsvRow, and Json builds its objects with FigureObject. Yields become
 * percentages in the text and fractions in the other two. ParseFormat and ParseDay turn a user's
 * words into values and report a bad one through an empty result or an invalid date.
 */
#include "StatsReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace history::report {
namespace {

// A name from a record may hold anything; in a table a line break or a tab would
// break the columns a reader lines up.
QString Cell(QString text)
{
    // Each control character becomes one space, so the length stays the same: a carriage return
    // and line feed give two spaces.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text;
}

QString Percent(double fraction)
{
    // One decimal, with a point in any locale: 0.9583 gives "95.8 %".
    return QStringLiteral("%1 %").arg(fraction * 100.0, 0, 'f', 1);
}

QString Fraction(double fraction)
{
    // Four decimals, with a point in any locale, so that a program can read it: 0.95833 gives
    // "0.9583".
    return QString::number(fraction, 'f', 4);
}

// Columns padded to their widest cell; numbers to the right.
QString Table(const QStringList& header, const QList<QStringList>& rows, int leftColumns)
{
    QList<qsizetype> widths;
    for (const QString& title : header)
        widths << title.size();
    for (const QStringList& row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    const auto line = [&](const QStringList& cells) {
        QStringList padded;
        // In a column 5 wide, "ok" is followed by three spaces on the left side, and "12" comes
        // after three on the right.
        for (qsizetype i = 0; i < cells.size(); ++i)
            padded << (i < leftColumns ? cells[i].leftJustified(widths[i]) : cells[i].rightJustified(widths[i]));
        text += padded.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
    };
    line(header);
    for (const QStringList& row : rows)
        line(row);
    return text;
}

// The four cells after the name, in the order of the header that Text gives to Table. A yield of
// 0.958 reached by 23 cards reads "95.8 % (23)".
QStringList FigureCells(const Figures& figures)
{
    return {QString::number(figures.runs), QString::number(figures.cards),
            QStringLiteral("%1 (%2)").arg(Percent(figures.FirstPassYield())).arg(figures.firstPass),
            QStringLiteral("%1 (%2)").arg(Percent(figures.FinalYield())).arg(figures.finalPass)};
}

QByteArray Text(const Statistics& statistics)
{
    const Figures& total = statistics.total;
    // The number of cards fills all three places marked %2, so the later arguments go on from %3.
    QString text = QStringLiteral("runs %1, cards %2, first-pass yield %3 (%4 of %2), final yield %5 (%6 of %2)\n")
                       .arg(total.runs)
                       .arg(total.cards)
                       .arg(Percent(total.FirstPassYield()))
                       .arg(total.firstPass)
                       .arg(Percent(total.FinalYield()))
                       .arg(total.finalPass);
    QStringList outcomes;
    for (const auto& [outcome, runs] : statistics.outcomes)
        outcomes << QStringLiteral("%1 %2").arg(Cell(outcome)).arg(runs);
    text += QStringLiteral("outcomes: %1\n").arg(outcomes.isEmpty() ? QStringLiteral("none") : outcomes.join(QStringLiteral(", ")));

    // Pointers spare a copy of each list; the title is also the header of the name column.
    const std::pair<QString, const std::vector<Figures>*> GROUPS[] = {{QStringLiteral("day"), &statistics.days},
                                                                      {QStringLiteral("station"), &statistics.stations},
                                                                      {QStringLiteral("operator"), &statistics.operators}};
    for (const auto& [title, groups] : GROUPS) {
        QList<QStringList> rows;
        for (const Figures& figures : *groups)
            rows << QStringList{Cell(figures.name)} + FigureCells(figures);
        text += QLatin1Char('\n') +
                Table({title, QStringLiteral("runs"), QStringLiteral("cards"), QStringLiteral("first-pass"),
                       QStringLiteral("final")},
                      rows, 1);
    }

    // Channel and verdict together name a row, so both are aligned left and only the count goes
    // right.
    QList<QStringList> failures;
    for (const ChannelFailures& failure : statistics.failures)
        failures << QStringList{QString::number(failure.channel), Cell(failure.verdict), QString::number(failure.runs)};
    text += QStringLiteral("\nfailures by channel and verdict\n") +
            Table({QStringLiteral("channel"), QStringLiteral("verdict"), QStringLiteral("runs")}, failures, 2);
    return text.toUtf8();
}

// One table for all sections, told apart by the first column. Each row must have the nine cells of
// the header in the same order; those that do not apply stay empty. Names go to CsvRow without
// passing through Cell.
QByteArray Csv(const Statistics& statistics)
{
    QByteArray csv = CsvRow({QStringLiteral("section"), QStringLiteral("name"), QStringLiteral("verdict"),
                             QStringLiteral("runs"), QStringLiteral("cards"), QStringLiteral("first_pass"),
                             QStringLiteral("final_pass"), QStringLiteral("first_pass_yield"),
                             QStringLiteral("final_yield")});
    const auto figures = [&](const QString& section, const Figures& f) {
        csv += CsvRow({section, f.name, QString(), QString::number(f.runs), QString::number(f.cards),
                       QString::number(f.firstPass), QString::number(f.finalPass), Fraction(f.FirstPassYield()),
                       Fraction(f.FinalYield())});
    };
    // The total has no name of its own: ComputeStatistics clears it, so that cell is empty.
    figures(QStringLiteral("total"), statistics.total);
    for (const auto& [outcome, runs] : statistics.outcomes)
        csv += CsvRow({QStringLiteral("outcome"), outcome, QString(), QString::number(runs), {}, {}, {}, {}, {}});
    for (const Figures& f : statistics.days)
        figures(QStringLiteral("day"), f);
    for (const Figures& f : statistics.stations)
        figures(QStringLiteral("station"), f);
    for (const Figures& f : statistics.operators)
        figures(QStringLiteral("operator"), f);
    // The channel number takes the name column here, and this is the one section that fills the
    // verdict.
    for (const ChannelFailures& failure : statistics.failures)
        csv += CsvRow({QStringLiteral("failure"), QString::number(failure.channel), failure.verdict,
                       QString::number(failure.runs), {}, {}, {}, {}, {}});
    return csv;
}

// The figures as JSON numbers, with the yields unrounded. A null nameKey leaves the name out, as
// the total needs.
QJsonObject FigureObject(const Figures& f, const char* nameKey)
{
    QJsonObject object{{QStringLiteral("runs"), f.runs},
                       {QStringLiteral("cards"), f.cards},
                       {QStringLiteral("first_pass"), f.firstPass},
                       {QStringLiteral("final_pass"), f.finalPass},
                       {QStringLiteral("first_pass_yield"), f.FirstPassYield()},
                       {QStringLiteral("final_yield"), f.FinalYield()}};
    if (nameKey)
        object.insert(QLatin1String(nameKey), f.name);
    return object;
}

QByteArray Json(const Statistics& statistics)
{
    // The total's figures sit at the top level of the object, beside the lists added below.
    QJsonObject object = FigureObject(statistics.total, nullptr);
    QJsonObject outcomes;
    // Each outcome is a key, so it must come once; the query behind it groups by outcome, which
    // ensures that.
    for (const auto& [outcome, runs] : statistics.outcomes)
        outcomes.insert(outcome, runs);
    object.insert(QStringLiteral("outcomes"), outcomes);
    // The key of the list, then the key under which each entry in it gives its name.
    const std::tuple<const char*, const char*, const std::vector<Figures>*> GROUPS[] = {
        {"days", "day", &statistics.days},
        {"stations", "station", &statistics.stations},
        {"operators", "operator", &statistics.operators}};
    for (const auto& [key, nameKey, groups] : GROUPS) {
        QJsonArray array;
        for (const Figures& f : *groups)
            array.append(FigureObject(f, nameKey));
        // A group without entries is still written, as an empty array, so a reader finds the key
        // each time.
        object.insert(QLatin1String(key), array);
    }
    QJsonArray failures;
    for (const ChannelFailures& failure : statistics.failures)
        failures.append(QJsonObject{{QStringLiteral("channel"), failure.channel},
                                    {QStringLiteral("verdict"), failure.verdict},
                                    {QStringLiteral("runs"), failure.runs}});
    object.insert(QStringLiteral("failures"), failures);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

}  // namespace

// The word must match exactly, in lower case: "CSV" gives nothing.
std::optional<Format> ParseFormat(const QString& word)
{
    const std::pair<const char*, Format> FORMATS[] = {
        {"text", Format::Text}, {"csv", Format::Csv}, {"json", Format::Json}};
    for (const auto& [name, format] : FORMATS)
        if (word == QLatin1String(name))
            return format;
    return std::nullopt;
}

// A day that the calendar lacks, such as 2026-02-30, is invalid too, so the caller must check
// isValid.
QDate ParseDay(const QString& text)
{
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

QByteArray Render(const Statistics& statistics, Format format)
{
    // There is no default, so a compiler that warns about unhandled values can point here when a
    // format is added.
    switch (format) {
    case Format::Csv:
        return Csv(statistics);
    case Format::Json:
        return Json(statistics);
    case Format::Text:
        break;
    }
    return Text(statistics);
}

}  // namespace history::report
