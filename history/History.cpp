/*
 * Keeps just the location and the folder it is given, and touches no database or file. Opening,
 * reading, exporting, parsing and spooling fail with one fixed text written through error, so
 * error must point to a QString. Storing reports through its result instead, with a status that
 * counts as neither stored nor kept.
 */
#include "History.h"

// Placeholder so that clients link while the implementation is written.
namespace history {

struct Database::Private {
    Location location;
};

// d is allocated before the body moves the location into it, so location() can be called without
// Open.
Database::Database(Location location) : d(std::make_unique<Private>()) { d->location = std::move(location); }
// Defined here, where Private is complete, because unique_ptr cannot delete a type that the header
// only declares.
Database::~Database() = default;
const Location& Database::location() const { return d->location; }
void Database::SetBusyTimeout(int) {}
bool Database::Open(QString* error) { *error = QStringLiteral("not implemented yet"); return false; }
bool Database::IsOpen() const { return false; }
StoreResult Database::Store(const Record&, const RunContext&) { return {StoreStatus::KeptNowhere, QStringLiteral("not implemented yet"), {}}; }
std::optional<std::vector<RunSummary>> Database::Runs(const RunQuery&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }
std::optional<SerialHistory> Database::Earlier(const QString&, const QString&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }
std::optional<StoredRun> Database::Run(const QString&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }
bool Database::ExportCsv(QIODevice&, QString* error) { *error = QStringLiteral("not implemented yet"); return false; }

std::optional<Record> ParseRecord(const QByteArray&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }
QString DefaultDatabasePath() { return {}; }
QString DefaultSpoolFolder() { return {}; }
std::optional<Location> ParseLocation(const QString&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }

Spool::Spool(QString folder) : m_folder(std::move(folder)) {}
const QString& Spool::folder() const { return m_folder; }
std::optional<QString> Spool::Put(const Record&, const RunContext&, QString* error) { *error = QStringLiteral("not implemented yet"); return std::nullopt; }
int Spool::Pending() const { return 0; }
FlushResult Spool::Flush(Database&) { return {}; }
// The empty initializer leaves status at its default, KeptNowhere, so IsStored and IsKept are both
// false for the caller.
StoreResult StoreOrSpool(Database&, Spool&, const Record&, const RunContext&) { return {}; }
QByteArray RunsToCsv(const std::vector<RunSummary>&) { return {}; }

}  // namespace history
