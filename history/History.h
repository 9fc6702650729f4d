#pragma once
// The history of every tested card: each run of the check, kept whole, in an SQLite
// file of the station's own or in a PostgreSQL database that a line of stations
// shares. A run that the database cannot take waits in a spool folder on the station
// and is stored later, once: each run is known by its own run id.
//
// Qt Core and Qt SQL only. A Database is used from the thread that made it.

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace history {

// The version of the schema this program makes and understands.
inline constexpr int SCHEMA_VERSION = 2;

// The version of the check's record this program reads.
inline constexpr int RECORD_SCHEMA = 1;

// --- The check's record ------------------------------------------------------------

// Minimum, median and maximum of one time, in microseconds; unset where nothing was
// measured.
struct Times {
    std::optional<double> min;
    std::optional<double> median;
    std::optional<double> max;
};

// One relay channel of a run as the check judged it.
struct ChannelResult {
    int channel = 0;        // 0..15
    int expectedInput = 0;  // 0..15
    QString verdict;        // "ok", "stuck-at-1", "no-response", "miswired", ...
    bool marginal = false;
    QString reason;         // in words; "" for ok
    Times operateUs;
    Times releaseUs;
    Times bounceUs;
};

// The parts of a check record the history reads, and the record's text as given.
struct Record {
    QString runId;        // UUID, lower case, no braces
    QString serial;       // "" when the card had none
    QString host;
    QDateTime started;    // UTC
    QString toolVersion;
    QString outcome;      // "pass", "fail" or "error"
    QString error;        // why the run could not be made; "" when it was
    QJsonObject settings;
    std::vector<ChannelResult> channels;
    QByteArray json;      // the whole record, byte for byte as it was read
};

// Reads and checks a record written by the check. On a malformed one returns nothing
// and sets *error to what is wrong with it, naming the key.
std::optional<Record> ParseRecord(const QByteArray& json, QString* error);

// --- Where the history lives -------------------------------------------------------

// $XDG_DATA_HOME/novr16/history.sqlite (~/.local/share/novr16/history.sqlite).
QString DefaultDatabasePath();

// $XDG_STATE_HOME/novr16/spool (~/.local/state/novr16/spool).
QString DefaultSpoolFolder();

// A location as a person or the settings give it: a path of an SQLite file, or a
// postgresql:// (or postgres://) URI: postgresql://[user@][host][:port][/dbname]
// [?host=SOCKETDIR&service=NAME&sslmode=...&connect_timeout=S&application_name=...].
// A password in the URI is refused: libpq reads it from ~/.pgpass (PGPASSFILE) or a
// service file (PGSERVICEFILE, ~/.pg_service.conf).
struct Location {
    enum class Engine { Sqlite, Postgresql };
    Engine engine = Engine::Sqlite;
    QString path;         // SQLite: the file
    QString host;         // PostgreSQL: a name, an address, or a socket folder; may be ""
    int port = -1;        // -1: libpq's default
    QString databaseName; // may be "" (libpq's default, or the service's)
    QString user;         // may be ""
    QString options;      // further libpq keywords, ';'-separated key='value' pairs
    QString display;      // the location as shown to people (never holds a password)
};

// Parses text ("" means DefaultDatabasePath()). On a URI it cannot take (a password
// in it, an unknown parameter, a malformed one) returns nothing and sets *error.
std::optional<Location> ParseLocation(const QString& text, QString* error);

// --- Storing -----------------------------------------------------------------------

// Who stored a run, beside what the record says.
struct RunContext {
    QString station;       // "" means the record's host
    QString operatorName;  // "" when nobody was named
};

enum class StoreStatus {
    Stored,         // committed now
    AlreadyStored,  // the same run (run id, same record) was stored before: not an error
    NotStored,      // the database did not take it (locked, read-only, full, away)
    Spooled,        // not stored; waits in the spool for a later Flush
    Rejected,       // not stored and not spooled: another record holds its run id
    KeptNowhere,    // not stored, and the spool could not be written either
};

struct StoreResult {
    StoreStatus status = StoreStatus::KeptNowhere;
    QString reason;     // why it is not stored (empty when Stored or AlreadyStored)
    QString spoolFile;  // the spool file that holds it, when Spooled

    bool IsStored() const { return status == StoreStatus::Stored || status == StoreStatus::AlreadyStored; }
    // Stored or spooled: the record is safe somewhere.
    bool IsKept() const { return IsStored() || status == StoreStatus::Spooled; }
};

// --- Reading -----------------------------------------------------------------------

// A channel of a run that did not pass.
struct FailedChannel {
    int channel = 0;
    QString verdict;
    QString reason;
};

// One stored run as the history lists it.
struct RunSummary {
    qint64 id = 0;          // the database's own row id
    QString runId;
    QDateTime started;      // UTC
    QString serial;
    QString outcome;        // "pass", "fail" or "error"
    QString error;          // for "error" runs: why
    QString station;
    QString operatorName;
    QString toolVersion;
    QList<FailedChannel> failed;  // channels whose verdict is not "ok", by channel
};

// What to list: newest first, a page at a time.
struct RunQuery {
    std::optional<QString> serial;  // only the runs of this exact serial; unset: every run
    int limit = 100;                // at most this many runs; <= 0 means no limit
    int offset = 0;                 // skip this many of the newest first
};

// Earlier tests of a serial: how many, and the newest of them.
struct SerialHistory {
    int count = 0;
    QString lastOutcome;    // "" when count is 0
    QDateTime lastStarted;  // invalid when count is 0
    QString lastRunId;
    int failed = 0;         // of them, runs whose outcome was "fail"
};

// Which runs to read, list, count, export or figure: each condition set narrows the
// choice; none set chooses every run.
struct RunFilter {
    std::optional<QString> serial;        // this exact serial
    QDateTime from;                       // started at or after; invalid: no limit
    QDateTime to;                         // started before; invalid: no limit
    QStringList outcomes;                 // one of these ("pass", "fail", ...); empty: any
    std::optional<QString> station;       // this exact station
    std::optional<QString> operatorName;  // this exact operator
};

// A run's place in the newest-first order: a page starts after it.
struct RunKey {
    QDateTime started;  // UTC
    qint64 id = 0;      // RunSummary::id
};

// The names a filter can choose from, as stored, sorted.
struct RunNames {
    QStringList stations;
    QStringList operators;
    QStringList outcomes;
};

// The figures of a set of runs. A card is a serial: runs with no serial count as runs,
// not as cards. A card passed first time when its first run of the set passed, and
// finally when its last run of the set did.
struct Figures {
    QString name;           // the day (yyyy-MM-dd), station or operator; "" for the whole set
    qint64 runs = 0;
    qint64 cards = 0;
    qint64 firstPass = 0;   // cards whose first run passed
    qint64 finalPass = 0;   // cards whose last run passed

    // As fractions of the cards, 0..1; 0 when there is no card.
    double FirstPassYield() const { return cards > 0 ? double(firstPass) / double(cards) : 0.0; }
    double FinalYield() const { return cards > 0 ? double(finalPass) / double(cards) : 0.0; }
};

// How often a channel was given a verdict other than "ok".
struct ChannelFailures {
    int channel = 0;
    QString verdict;
    qint64 runs = 0;
};

struct Statistics {
    Figures total;
    QList<std::pair<QString, qint64>> outcomes;  // runs per outcome, by outcome
    // Each group's figures are those of its runs alone (a card tested on two days
    // counts on both). Days are whole days of the time zone asked for, oldest first,
    // at most MAX_STATISTICS_DAYS (the newest); days without a run are left out.
    std::vector<Figures> days;
    std::vector<Figures> stations;
    std::vector<Figures> operators;
    std::vector<ChannelFailures> failures;  // by channel, then verdict
};

inline constexpr int MAX_STATISTICS_DAYS = 400;

// One run as stored: its summary and the record whole.
struct StoredRun {
    RunSummary summary;
    QByteArray record;
};

// --- The database ------------------------------------------------------------------

class Database {
public:
    // Does not connect yet: Open does, and Store and the queries open when needed, so
    // a database that was away is used again once it is back.
    explicit Database(Location location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Location& location() const;

    // How long SQLite waits for another writer before giving up, in milliseconds
    // (default 2000). Takes effect at the next connection.
    void SetBusyTimeout(int milliseconds);

    // Connects, makes the schema on first use (the SQLite file and its folder too) or
    // migrates an older one in one transaction (on PostgreSQL under an advisory lock).
    // A schema newer than SCHEMA_VERSION is refused and left as it is. False, with
    // *error saying why, when the history cannot be used.
    bool Open(QString* error);
    bool IsOpen() const;

    // Stores the run in one transaction: Stored, AlreadyStored, Rejected (another
    // record has its run id), or NotStored with the database's reason. Nothing is
    // spooled here (see StoreOrSpool).
    StoreResult Store(const Record& record, const RunContext& context);

    // Stored runs, newest first (by start time, then by storing order).
    std::optional<std::vector<RunSummary>> Runs(const RunQuery& query, QString* error);

    // The runs of serial stored so far, leaving out the run exceptRunId (if given).
    std::optional<SerialHistory> Earlier(const QString& serial, const QString& exceptRunId,
                                         QString* error);

    // One run by its run id. Nothing, with *error empty, when no such run is stored.
    std::optional<StoredRun> Run(const QString& runId, QString* error);

    // Runs the filter chooses, newest first, at most limit (<= 0: every one), starting
    // after the run at after (from the newest when unset). Reading page after page
    // this way takes the same time for the last page as for the first.
    std::optional<std::vector<RunSummary>> Runs(const RunFilter& filter, const std::optional<RunKey>& after,
                                                int limit, QString* error);

    // How many runs the filter chooses.
    std::optional<qint64> Count(const RunFilter& filter, QString* error);

    // The stations, operators and outcomes of the stored runs.
    std::optional<RunNames> Names(QString* error);

    // The figures of the runs the filter chooses, days counted in zone; computed by
    // the database.
    std::optional<Statistics> Stats(const RunFilter& filter, const QTimeZone& zone, QString* error);

    // Writes every run the filter chooses as CSV (see RunsToCsv) to out, newest first,
    // from one snapshot of the history.
    bool ExportCsv(QIODevice& out, QString* error, const RunFilter& filter = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// --- The spool ---------------------------------------------------------------------

struct FlushResult {
    int stored = 0;         // runs stored now (or found stored already), files removed
    int left = 0;           // files still waiting (the database failed on them, or unreadable)
    int rejected = 0;       // files that can never be stored, renamed to *.rejected
    bool busy = false;      // another process is flushing this spool: nothing done
    QStringList errors;     // one line per file left or rejected, and spool errors
};

// A folder holding one file per run that the database could not take.
class Spool {
public:
    explicit Spool(QString folder = DefaultSpoolFolder());

    const QString& folder() const;

    // Writes the record and its context to <folder>/<run id>.json atomically (made
    // whole or not at all, synced to disk, its size checked). Returns the file, or
    // nothing with *error naming the step that failed; then no file is left.
    std::optional<QString> Put(const Record& record, const RunContext& context, QString* error);

    // The number of runs waiting.
    int Pending() const;
    // When the run waiting longest was spooled; invalid when none waits.
    QDateTime Oldest() const;

    // Stores each waiting run in db and removes its file only once that is committed;
    // a file that cannot be read is left as it is. One process at a time (an flock on
    // <folder>/.lock): a second returns busy. goOn, when given, is asked before each
    // file; once it says no, the rest wait for the next Flush.
    FlushResult Flush(Database& db, const std::function<bool()>& goOn = {});

private:
    QString m_folder;
};

// Stores the run in db; when the database cannot take it, spools it. The result says
// which, and why the database did not take it.
StoreResult StoreOrSpool(Database& db, Spool& spool, const Record& record, const RunContext& context);

// --- Text for a terminal -----------------------------------------------------------

// text with every control character (C0, DEL, C1) and the backslash written as an
// escape (\\, \t, \n, \r, \x1b, \u009b), so that a serial, a station or an
// operator shows as it is, on one line, and can never drive a terminal.
QString Printable(const QString& text);

// A JSON document with its control characters (other than the white space between
// tokens) written as \u escapes: the same document, safe to print.
QByteArray PrintableJson(const QByteArray& json);

// --- CSV ---------------------------------------------------------------------------

// The header and one line per run (RFC 4180: commas, CRLF, fields with a comma, quote,
// CR or LF quoted, quotes doubled), columns started, serial, outcome, failed, error,
// station, operator, tool_version, run_id; failed as "3 stuck-at-1; 7 slow".
// Against formula injection in spreadsheets a field starting with = + - @ TAB CR or '
// gets one ' in front; a reader gets the data back by removing one leading '.
QByteArray RunsToCsv(const std::vector<RunSummary>& runs);

// One CSV line of fields, quoted and guarded as RunsToCsv's, ending in CRLF.
QByteArray CsvRow(const QStringList& fields);

}  // namespace history
