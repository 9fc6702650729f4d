#pragma once
// What the history's own files share; not part of its interface.

#include "History.h"

namespace history::internal {

// The CSV header line and the line of one run, each ending in CRLF.
QByteArray CsvHeaderLine();
QByteArray CsvLine(const RunSummary& run);

// Start times are kept as fixed-width ISO 8601 UTC text, which sorts as time does on
// both engines.
QString TimeText(const QDateTime& time);
QDateTime TimeFromText(const QString& text);

// Whether text is a run id in the one form the history keeps (lower-case UUID).
bool IsRunId(const QString& text);

// The checked steps of writing a spool file.
enum class SpoolStep { Open, Write, Sync, Close, Rename, Size, SyncFolder };

// For tests: makes step fail with error (an errno value) at every spool write from now
// on, as a full or failing disk would; nothing stops failing again.
void FailSpoolStep(std::optional<SpoolStep> step, int error = 0);

}  // namespace history::internal
