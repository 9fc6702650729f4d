#pragma once
// The runs a filter chooses, newest first, read from the history a page at a time as
// the view scrolls to them, with their exact number counted by the database.

#include "Station.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class RunListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Runs read at a time: a screenful several times over, a moment's work for the database.
    static constexpr int PAGE = 200;

    enum Column { Time, Serial, Outcome, Failed, Operator, Station, COLUMNS };

    explicit RunListModel(QObject* parent = nullptr);

    // The history read from, nullptr for none, from the next setFilter on.
    void setSource(HistorySource* source);
    // Forgets the rows read and reads the first page and the count of filter's runs.
    void setFilter(const history::RunFilter& filter);
    const history::RunFilter& filter() const { return m_filter; }

    const std::vector<history::RunSummary>& rows() const { return m_rows; }
    // How many runs the filter chooses, once the database has said.
    std::optional<qint64> total() const { return m_total; }
    // Why the last reading failed; empty when it did not.
    QString problem() const { return m_problem; }
    // Whether the first page of the filter has come.
    bool listed() const { return m_listed; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    // The failed channels of a run as the table shows them: "3 miswired, 11 miswired",
    // or why an error run was not made.
    static QString failedText(const history::RunSummary& run);

signals:
    // The first page of the filter's runs is in (it may be empty).
    void firstPage();
    // A page asked for is in.
    void pageRead();
    // The count of the filter's runs is known, or the database could not say.
    void counted();

private:
    HistorySource* m_source = nullptr;
    history::RunFilter m_filter;
    std::vector<history::RunSummary> m_rows;
    std::optional<qint64> m_total;
    QString m_problem;
    quint64 m_generation = 0;  // replies to an older filter are dropped
    bool m_fetching = false;
    bool m_atEnd = true;
    bool m_listed = false;
};
