// novr16-history: stores the check's records in the history, lists a serial's runs,
// shows one run, exports the history as CSV, and stores what waits in the spool.

#include "History.h"
#include "StatsReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Exit statuses; a higher one wins when several records give different ones.
enum Exit {
    // The numbers are what scripts see, and the help text in main lists them too; the two have to
    // change together. Their order matters as well, since Store keeps the highest.
    EXIT_OK = 0,
    EXIT_SPOOLED = 1,    // not stored; waits in the spool
    EXIT_USAGE = 2,
    EXIT_REFUSED = 3,    // a record unreadable, malformed, or its run id holds another record
    EXIT_NOWHERE = 4,    // not stored and not spooled
    EXIT_HISTORY = 5,    // the history cannot be opened or read, or the output not written
    EXIT_NO_RUN = 6,     // show: no run with that id
};

// A record larger than this is no record of the check.
constexpr qint64 MAX_RECORD_BYTES = 16 * 1024 * 1024;

// Nothing is escaped here, in contrast to Fail, so raw text from a serial, a path or the database
// goes through history::Printable before it is passed in.
void Say(FILE* stream, const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
}

// Messages quote serials, paths and the database's words: each is written as one line
// a terminal shows as it is.
int Fail(int status, const QString& message)
{
    // Hands the status back, so that a caller can report and return in one statement, or merge the
    // status with an earlier one as Store does.
    Say(stderr, QStringLiteral("novr16-history: ") + history::Printable(message));
    return status;
}

int Usage(const QString& message)
{
    return Fail(EXIT_USAGE, message + QStringLiteral(" (see novr16-history --help)"));
}

// Gives nullopt with *error filled in when the input cannot be opened, is too large or does not
// parse.
std::optional<history::Record> ReadRecord(const QString& path, QString* error)
{
    QFile file(path);
    if (path == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Asks for one byte over the limit, which tells a full-sized record from a larger one without
    // reading all of it, even from a pipe whose length is unknown: 16,777,216 bytes pass,
    // 16,777,217 are refused.
    const QByteArray json = file.read(MAX_RECORD_BYTES + 1);
    if (json.size() > MAX_RECORD_BYTES) {
        *error = QStringLiteral("%1 is larger than any record (%2 bytes)").arg(path).arg(MAX_RECORD_BYTES);
        return std::nullopt;
    }
    // ParseRecord does not get the path, so it is put in front of the message here; with several
    // files on the command line the user sees which one was refused.
    auto record = history::ParseRecord(json, error);
    if (!record)
        *error = path + QStringLiteral(": ") + *error;
    return record;
}

// Handles each file on its own: one that is refused or spooled does not stop those after it. The
// result is the highest status met, so one spooled record (1) and one malformed record (3) give 3.
int Store(history::Database& db, const QStringList& files, const history::RunContext& context)
{
    history::Spool spool;
    int status = EXIT_OK;
    // Set once a record has reached the history during this call, which is the sign that flushing
    // the spool is worth trying.
    bool reached = false;
    for (const QString& path : files) {
        QString error;
        const auto record = ReadRecord(path, &error);
        if (!record) {
            status = std::max<int>(status, Fail(EXIT_REFUSED, error));
            continue;
        }
        const history::StoreResult result = history::StoreOrSpool(db, spool, *record, context);
        using history::StoreStatus;
        switch (result.status) {
        case StoreStatus::Stored:
            Say(stdout, QStringLiteral("stored %1 (serial \"%2\", %3)")
                            .arg(record->runId, history::Printable(record->serial), record->outcome));
            break;
        // Counts as success and leaves the status alone, so a script may repeat a store command
        // after an interruption.
        case StoreStatus::AlreadyStored:
            Say(stdout, QStringLiteral("already stored %1").arg(record->runId));
            break;
        case StoreStatus::Spooled:
            // Fail prints the line and returns its own status; the maximum keeps an earlier, more
            // serious one from being overwritten.
            status = std::max<int>(status, Fail(EXIT_SPOOLED, QStringLiteral("%1 not stored: %2; kept in the spool as %3")
                                                                  .arg(record->runId, result.reason, result.spoolFile)));
            break;
        case StoreStatus::Rejected:
            status = std::max<int>(status, Fail(EXIT_REFUSED, QStringLiteral("%1 not stored: %2").arg(record->runId, result.reason)));
            break;
        case StoreStatus::NotStored:
        case StoreStatus::KeptNowhere:
            status = std::max<int>(status, Fail(EXIT_NOWHERE, QStringLiteral("%1 NOT STORED and kept nowhere: %2 (the record stays in %3)")
                                                                  .arg(record->runId, result.reason, path)));
            // Read from a pipe, the record is nowhere else.
            Say(stderr, QString::fromUtf8(history::PrintableJson(record->json)));
            break;
        }
        reached = reached || result.IsStored();
    }
    // The database is back: what waited for it goes in now.
    if (reached && spool.Pending() > 0) {
        // The outcome of this flush is printed but does not change the exit status, which speaks
        // for the files named on the command line alone.
        const history::FlushResult flushed = spool.Flush(db);
        if (flushed.stored > 0)
            Say(stdout, QStringLiteral("stored %1 waiting run(s) from the spool").arg(flushed.stored));
        for (const QString& line : flushed.errors)
            Say(stderr, QStringLiteral("novr16-history: spool: ") + history::Printable(line));
    }
    return status;
}

// Stores the waiting runs on request and, unlike the flush at the end of Store, turns the result
// into the exit status.
int Flush(history::Database& db)
{
    history::Spool spool;
    const history::FlushResult flushed = spool.Flush(db);
    // With another process at work on the spool, this one reports what waits and leaves. That is
    // EXIT_SPOOLED while runs remain, and EXIT_OK if none do.
    if (flushed.busy) {
        // It may leave some behind as well: until it is done, they still wait.
        Say(stdout, QStringLiteral("another process is storing the spool %1; %2 run(s) wait")
                        .arg(history::Printable(spool.folder()))
                        .arg(flushed.left));
        return flushed.left > 0 ? EXIT_SPOOLED : EXIT_OK;
    }
    for (const QString& line : flushed.errors)
        Say(stderr, QStringLiteral("novr16-history: spool: ") + history::Printable(line));
    Say(stdout, QStringLiteral("stored %1, left %2, rejected %3").arg(flushed.stored).arg(flushed.left).arg(flushed.rejected));
    // Rejected runs are tested before those left, in line with the rule that the higher status
    // wins: one rejected and three left give 3, not 1.
    if (flushed.rejected > 0)
        return EXIT_REFUSED;
    return flushed.left > 0 ? EXIT_SPOOLED : EXIT_OK;
}

// Prints one line of six fields for each run, separated by tabs: start, outcome, failed channels,
// station, operator and run id. The failed channels are joined within their field, as in "3
// stuck-at-1; 7 slow". Scripts may depend on this order.
int Find(history::Database& db, const QString& serial)
{
    QString error;
    // No value means that the reading failed; an empty list is a valid answer and is dealt with
    // after the loop.
    const auto runs = db.Runs({serial, 0, 0}, &error);
    if (!runs)
        return Fail(EXIT_HISTORY, error);
    for (const history::RunSummary& run : *runs) {
        QStringList failed;
        for (const history::FailedChannel& channel : run.failed)
            failed << QStringLiteral("%1 %2").arg(channel.channel).arg(channel.verdict);
        // Escaped, a tab or a line break inside a field cannot split the line for a
        // script, nor a control character drive the terminal.
        QStringList fields = {run.started.toString(Qt::ISODateWithMs), run.outcome, failed.join(QStringLiteral("; ")),
                              run.station, run.operatorName, run.runId};
        for (QString& field : fields)
            field = history::Printable(field);
        Say(stdout, fields.join(QLatin1Char('\t')));
    }
    // The note goes to stderr and the status stays EXIT_OK, so a script reading stdout gets no
    // lines rather than a line that is not a run.
    if (runs->empty())
        Say(stderr, QStringLiteral("novr16-history: no runs of serial \"%1\" are stored").arg(history::Printable(serial)));
    return EXIT_OK;
}

int Show(history::Database& db, const QString& runId)
{
    QString error;
    const auto run = db.Run(runId, &error);
    // A missing run and a failed reading both come back without a value. The error text tells them
    // apart, which is why it has to be empty before the call.
    if (!run)
        return error.isEmpty() ? Fail(EXIT_NO_RUN, QStringLiteral("no run %1 is stored").arg(runId))
                               : Fail(EXIT_HISTORY, error);
    const QByteArray record = history::PrintableJson(run->record);
    std::fwrite(record.constData(), 1, record.size(), stdout);
    // Adds a line break only where the record does not end in one, so the output has a last line
    // that is complete and no blank line after it.
    if (!record.endsWith('\n'))
        std::fputc('\n', stdout);
    return EXIT_OK;
}

int Export(history::Database& db, const QString& output)
{
    QString error;
    if (output.isEmpty() || output == QLatin1String("-")) {
        // What has been written to stdout cannot be taken back: if the export fails half way, the
        // reader may already hold part of the CSV and has to look at the exit status.
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !db.ExportCsv(out, &error))
            return Fail(EXIT_HISTORY, error);
        return EXIT_OK;
    }
    // A file is replaced whole or not at all.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(EXIT_HISTORY, QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
    // QSaveFile writes to a temporary file and puts it in place on commit. Cancelling drops that
    // file, so an earlier export under the same name stays as it was.
    if (!db.ExportCsv(out, &error)) {
        out.cancelWriting();
        return Fail(EXIT_HISTORY, error);
    }
    // Commit also fails if an earlier write did, for instance on a full disk, so success may not
    // be reported before this check.
    if (!out.commit())
        return Fail(EXIT_HISTORY, QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
    return EXIT_OK;
}

int Stats(history::Database& db, const QString& from, const QString& to, const std::optional<QString>& station,
          const QString& formatWord)
{
    // An absent --format arrives as an empty string and is read as text.
    const auto format = history::report::ParseFormat(formatWord.isEmpty() ? QStringLiteral("text") : formatWord);
    if (!format)
        return Usage(QStringLiteral("--format takes text, csv or json, not \"%1\"").arg(formatWord));
    history::RunFilter filter;
    // Without a value the statistics are not limited to a station. main passes one whenever
    // --station was given, even if it is empty.
    filter.station = station;
    // Whole days of the local time zone, --to included.
    for (const auto& [text, limit, name, next] : {std::tuple{from, &filter.from, "--from", 0},
                                                  std::tuple{to, &filter.to, "--to", 1}}) {
        // A day that was not given leaves its limit an invalid QDateTime, which the comparison
        // below takes as no limit.
        if (text.isEmpty())
            continue;
        // The limit is midnight at the start of the day plus next days. For --to that is the
        // midnight that ends the day: --to 2026-10-05 becomes 2026-10-06 00:00, and the whole of
        // the 5th falls before it.
        const QDate day = history::report::ParseDay(text);
        if (!day.isValid())
            return Usage(QStringLiteral("%1 takes a day as YYYY-MM-DD, not \"%2\"").arg(QLatin1String(name), text));
        *limit = QDateTime(day.addDays(next), QTime(0, 0));
    }
    // Equal limits are refused too, because --to has been moved on by a day. The 5th to the 5th
    // gives the 5th and the 6th, a valid single day; from the 6th to the 5th gives the 6th twice.
    if (filter.from.isValid() && filter.to.isValid() && filter.from >= filter.to)
        return Usage(QStringLiteral("--from is after --to"));
    QString error;
    // The same zone as the limits above, which are in local time, so that the days in the report
    // begin and end where the filter does.
    const auto statistics = db.Stats(filter, QTimeZone::systemTimeZone(), &error);
    if (!statistics)
        return Fail(EXIT_HISTORY, error);
    const QByteArray report = history::report::Render(*statistics, *format);
    std::fwrite(report.constData(), 1, report.size(), stdout);
    return EXIT_OK;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Each line as it is written: a script (or a person after kill -9) sees every run
    // reported as soon as it is committed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("novr16-history"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NOVR16_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The history of tested KL-NOVR-16 cards.\n\n"
        "Commands:\n"
        "  store RECORD.json...  store records that novr16-check --report json wrote (- reads stdin)\n"
        "  find SERIAL           list the runs of a serial, newest first\n"
        "  show RUN_ID           print one run's whole record\n"
        "  export --csv          write every run as CSV\n"
        "  stats                 cards, runs, yields and failures per day, station, operator, channel\n"
        "  flush                 store the runs waiting in the spool\n\n"
        "Exit status: 0 done, 1 not stored but spooled (or runs left in the spool), 2 usage,\n"
        "3 a record refused, 4 not stored and not spooled, 5 the history cannot be read or\n"
        "the output not written, 6 no such run."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default path appears here in the help text only and is not set as the option's default
    // value; without --database, ParseLocation gets an empty string.
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The history: an SQLite file, or postgresql://[user@][host][:port][/dbname][?...] "
                       "with no password (default: %1).")
            .arg(history::DefaultDatabasePath()),
        QStringLiteral("PATH|URI"));
    const QCommandLineOption station(QStringLiteral("station"),
                                     QStringLiteral("store: the station's name (default: the record's host)."),
                                     QStringLiteral("NAME"));
    const QCommandLineOption operatorName(QStringLiteral("operator"), QStringLiteral("store: who tested the card."),
                                          QStringLiteral("NAME"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("export: as CSV (the one format)."));
    const QCommandLineOption output(QStringLiteral("output"),
                                    QStringLiteral("export: write to FILE, replaced whole (default: stdout)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("stats: from this day on (YYYY-MM-DD)."),
                                  QStringLiteral("DATE"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("stats: up to this day, included (YYYY-MM-DD)."),
                                QStringLiteral("DATE"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("stats: text (default), csv or json."),
                                    QStringLiteral("FORMAT"));
    parser.addOptions({database, station, operatorName, csv, output, from, to, format});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("store, find, show, export, stats or flush."));

    // parse() reports an error and returns, whereas process() would exit with status 1, which in
    // this tool means spooled. The price is that --help and --version have to be handled by hand
    // below.
    if (!parser.parse(QCoreApplication::arguments()))
        return Usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return EXIT_OK;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Say(stdout, QStringLiteral("novr16-history ") + QCoreApplication::applicationVersion());
        return EXIT_OK;
    }

    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return Usage(QStringLiteral("no command given"));
    const QString command = arguments.takeFirst();
    // True if the option may stand: either the command is the one it belongs to, or it was not
    // given at all. Without this check an option would be ignored silently, such as --from with
    // export.
    const auto only = [&](const char* allowedFor, const QCommandLineOption& option) {
        return command == QLatin1String(allowedFor) || !parser.isSet(option);
    };
    // --station serves both store and stats, hence the extra comparison. --database is not tested,
    // as it applies to each command.
    if (!(only("store", station) || command == QLatin1String("stats")) || !only("store", operatorName) ||
        !only("export", csv) || !only("export", output) || !only("stats", from) || !only("stats", to) ||
        !only("stats", format))
        return Usage(QStringLiteral("an option given to %1 belongs to another command").arg(command));

    // The number of arguments each command accepts, from low to high. The high bound for store
    // stands for no practical limit.
    const struct {
        const char* name;
        qsizetype low;
        qsizetype high;
    } COMMANDS[] = {{"store", 1, 1 << 30}, {"find", 1, 1}, {"show", 1, 1}, {"export", 0, 0}, {"stats", 0, 0}, {"flush", 0, 0}};
    const auto known = std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
                                    [&](const auto& entry) { return command == QLatin1String(entry.name); });
    if (known == std::end(COMMANDS))
        return Usage(QStringLiteral("unknown command \"%1\"").arg(command));
    // From here on find and show can take arguments.front() without a check, since exactly one
    // argument is present.
    if (arguments.size() < known->low || arguments.size() > known->high)
        return Usage(QStringLiteral("%1 takes %2").arg(command,
                                                         known->high == 0   ? QStringLiteral("no argument")
                                                         : known->low == 1 && known->high == 1 ? QStringLiteral("one argument")
                                                                               : QStringLiteral("one or more files")));
    if (command == QLatin1String("export") && !parser.isSet(csv))
        return Usage(QStringLiteral("export needs --csv"));

    QString error;
    const auto location = history::ParseLocation(parser.value(database), &error);
    if (!location)
        return Usage(error);
    // No command calls Open on this object itself; each goes straight to the operation it needs
    // and handles the failure that reports.
    history::Database db(*location);

    // Options that were not given are passed on as empty strings for the station and the operator.
    if (command == QLatin1String("store"))
        return Store(db, arguments, {parser.value(station), parser.value(operatorName)});
    if (command == QLatin1String("find"))
        return Find(db, arguments.front());
    if (command == QLatin1String("show"))
        return Show(db, arguments.front());
    if (command == QLatin1String("export"))
        return Export(db, parser.value(output));
    if (command == QLatin1String("stats"))
        return Stats(db, parser.value(from), parser.value(to),
                     parser.isSet(station) ? std::optional<QString>(parser.value(station)) : std::nullopt,
                     parser.value(format));
    // The table above has let through known commands alone, so flush is what remains. A command
    // added to the table needs its own branch before this line, or it would flush the spool.
    return Flush(db);
}
