#pragma once
// The figures of novr16-history stats as a person, a spreadsheet or a dashboard reads
// them.

#include "History.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace history::report {

enum class Format { Text, Csv, Json };

// "text", "csv" or "json"; nothing for another word.
std::optional<Format> ParseFormat(const QString& word);

// A day as yyyy-MM-dd; an invalid date for any other text.
QDate ParseDay(const QString& text);

// The statistics in format: text as aligned tables, CSV as one table (columns
// section, name, verdict, runs, cards, first_pass, final_pass, first_pass_yield,
// final_yield), JSON as one object. Yields are fractions in CSV and JSON, percentages
// in text.
QByteArray Render(const Statistics& statistics, Format format);

}  // namespace history::report
