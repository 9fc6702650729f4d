#pragma once
// Every stored run, newest first, searched by serial; a run opened shows its whole
// record; the rows shown export as CSV.

#include "Station.h"

#include <vector>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

class HistoryView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(QWidget* parent = nullptr);

    // The history read from; nullptr when there is none. Lists it again.
    void setSource(HistorySource* source);
    // Lists the runs of serial, or every run when it is empty; listed() follows.
    void search(const QString& serial);
    void refresh();

    const std::vector<history::RunSummary>& rows() const { return m_rows; }
    // The failed channels of a run as the table shows them: "3 miswired, 11 miswired".
    static QString failedText(const history::RunSummary& run);
    QLineEdit* searchField() const { return m_search; }
    QTableView* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    // Why the last listing found nothing, when the history could not be read.
    QString problem() const { return m_problem; }

    // The shown rows as CSV into path, whole or not at all; false with why in *error.
    bool exportTo(const QString& path, QString* error);
    // Opens the whole record of the run in row in a dialog of its own; opened() follows.
    void openRow(int row);

public slots:
    void openCurrent();
    void exportShown();

signals:
    // The rows asked for are on screen.
    void listed();
    // A run's record is shown in dialog.
    void opened(QDialog* dialog);

private:
    void showRows(const std::vector<history::RunSummary>& rows, const QString& problem);

    HistorySource* m_source = nullptr;
    std::vector<history::RunSummary> m_rows;
    QString m_serial;
    QString m_problem;
    quint64 m_asked = 0;
    QLineEdit* m_search;
    QLabel* m_count;
    QLabel* m_problemLabel;
    QTableView* m_table;
    QStandardItemModel* m_model;
    QPushButton* m_open;
    QPushButton* m_export;
};
