#pragma once
// Every stored run, newest first, read a page at a time as it scrolls into view:
// chosen by period, outcome, station and operator, searched by serial, with the exact
// number chosen. A run opened reads as a person reads it; the chosen runs, all of
// them, export as CSV.

#include "Station.h"

#include <vector>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RunFilterBar;
class RunListModel;

class HistoryView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(QWidget* parent = nullptr);

    // The history read from; nullptr when there is none. Lists it again.
    void setSource(HistorySource* source);
    // Lists the runs of serial, or every run when it is empty; listed() follows.
    void search(const QString& serial);
    // Lists the chosen runs again, from the newest, and what the filters offer.
    void refresh();

    // The runs chosen: the filters and the serial searched.
    history::RunFilter filter() const;
    // The chosen runs read so far, newest first.
    const std::vector<history::RunSummary>& rows() const;
    RunListModel* model() const { return m_model; }
    RunFilterBar* filterBar() const { return m_filters; }
    // The failed channels of a run as the table shows them: "3 miswired, 11 miswired".
    static QString failedText(const history::RunSummary& run);
    QLineEdit* searchField() const { return m_search; }
    QTableView* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    // Why the last listing found nothing, when the history could not be read.
    QString problem() const;

    // Every chosen run as CSV into path, whole or not at all; exported() follows.
    void exportTo(const QString& path);
    // Opens the run in row in a dialog of its own; opened() follows.
    void openRow(int row);

public slots:
    void openCurrent();
    void exportShown();

signals:
    // The first page of the runs asked for is on screen.
    void listed();
    // A run is shown in dialog.
    void opened(QDialog* dialog);
    // The chosen runs were written to path, or not, and problem says why.
    void exported(const QString& path, const QString& problem);

private:
    void showCount();
    // Exports the chosen runs; sayWhyNot: a box tells a failure.
    void write(const QString& path, bool sayWhyNot);

    HistorySource* m_source = nullptr;
    QString m_serial;
    QLineEdit* m_search;
    RunFilterBar* m_filters;
    QLabel* m_count;
    QLabel* m_problemLabel;
    QTableView* m_table;
    RunListModel* m_model;
    QPushButton* m_open;
    QPushButton* m_export;
};
