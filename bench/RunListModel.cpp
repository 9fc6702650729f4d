/*
 * Feeds a table view with runs that a HistorySource delivers later, through callbacks. setFilter
 * empties the list, then asks for the count and, through fetchMore, for the first page; further
 * pages are read when the view calls canFetchMore and fetchMore. Both kinds of reply carry the
 * m_generation they were asked under and are dropped once a newer setFilter has raised it. Setting
 * a source reads nothing by itself, so a setFilter has to follow it.
 */
#include "RunListModel.h"

#include <QBrush>
#include <QColor>

namespace {

QString localTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

RunListModel::RunListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RunListModel::setSource(HistorySource* source)
{
    m_source = source;
}

void RunListModel::setFilter(const history::RunFilter& filter)
{
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_total.reset();
    m_problem.clear();
    ++m_generation;
    // The reply to a page still under way will be dropped and cannot clear this flag; left set, it
    // would make fetchMore refuse the new filter's first page.
    m_fetching = false;
    m_atEnd = m_source == nullptr;
    m_listed = false;
    endResetModel();
    if (!m_source) {
        m_problem = tr("no history open");
        m_listed = true;
        // Sent without a source too, so that a listener waiting for the count or the first page
        // still gets its signal.
        emit counted();
        emit firstPage();
        return;
    }
    const quint64 generation = m_generation;
    m_source->count(m_filter, [this, generation](std::optional<qint64> count, const QString& problem) {
        if (generation != m_generation)
            return;
        // Only a real problem is copied below: a good count must not wipe out what a failed page
        // reported.
        m_total = count;
        if (!problem.isEmpty())
            m_problem = problem;
        emit counted();
    });
    fetchMore();
}

int RunListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RunListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant RunListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const history::RunSummary& run = m_rows[size_t(index.row())];
    // Compared in lower case, as stored; only the text shown is in capitals. Both "fail" and
    // "error" turn red.
    if (role == Qt::ForegroundRole && index.column() == Outcome && run.outcome != QLatin1String("pass"))
        return QBrush(QColor(0xc6, 0x28, 0x28));
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Time:
        return localTime(run.started);
    case Serial:
        return run.serial;
    case Outcome:
        return run.outcome.toUpper();
    case Failed:
        return failedText(run);
    case Operator:
        return run.operatorName;
    case Station:
        return run.station;
    default:
        return {};
    }
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In the order of Column, which is the index; tr() translates a title when it is asked for.
    static const char* const TITLES[COLUMNS] = {QT_TR_NOOP("Time"),     QT_TR_NOOP("Serial"),
                                                QT_TR_NOOP("Outcome"),  QT_TR_NOOP("Failed channels"),
                                                QT_TR_NOOP("Operator"), QT_TR_NOOP("Station")};
    return section >= 0 && section < COLUMNS ? tr(TITLES[section]) : QVariant();
}

bool RunListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source && !m_atEnd && !m_fetching;
}

// A page of 200 leaves the list open, one of 199 ends it; exactly 400 runs take a third, empty
// page to find the end.
void RunListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    std::optional<history::RunKey> after;
    if (!m_rows.empty())
        after = history::RunKey{m_rows.back().started, m_rows.back().id};
    const quint64 generation = m_generation;
    m_source->page(m_filter, after, PAGE,
                   [this, generation](const std::vector<history::RunSummary>& runs, const QString& problem) {
        if (generation != m_generation)
            return;
        m_fetching = false;
        // A page that could not be read ends the list here; the next filter reads again.
        m_atEnd = !problem.isEmpty() || int(runs.size()) < PAGE;
        if (!problem.isEmpty())
            m_problem = problem;
        if (!runs.empty()) {
            // The last row is inclusive: 50 runs after 200 are rows 200 to 249. An empty page has
            // no such range, hence the test.
            beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + runs.size()) - 1);
            m_rows.insert(m_rows.end(), runs.begin(), runs.end());
            endInsertRows();
        }
        const bool first = !m_listed;
        m_listed = true;
        if (first)
            emit firstPage();
        emit pageRead();
    });
}

QString RunListModel::failedText(const history::RunSummary& run)
{
    QStringList failed;
    for (const history::FailedChannel& channel : run.failed)
        failed.append(QStringLiteral("%1 %2").arg(channel.channel).arg(channel.verdict));
    return failed.isEmpty() ? run.error : failed.join(QStringLiteral(", "));
}
