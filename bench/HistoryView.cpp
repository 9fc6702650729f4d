/*
 * Lists stored runs from a HistorySource and lets a person narrow, open and export them. The
 * filter bar and the last serial searched combine in filter(), which feeds both the list model and
 * the export, so the file holds the same choice as the list. refresh asks for the names the
 * filters offer and restarts the model; the model's signals then bring back the count, the first
 * page and any problem. Opening and exporting also go through the source and end in a signal from
 * its callback, so their results come after the call has returned.
 */
#include "HistoryView.h"

#include "RunDialog.h"
#include "RunFilterBar.h"
#include "RunListModel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Opens the current row on Enter, as a double click does.
class RunTable : public QTableView {
public:
    using QTableView::QTableView;
    // Called in place of the table's own handling of Enter; while it is empty, the key goes to the
    // base class.
    std::function<void()> onActivate;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onActivate) {
            onActivate();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

}  // namespace

HistoryView::HistoryView(QWidget* parent) : QWidget(parent)
{
    auto* searchLabel = new QLabel(tr("Search &serial:"), this);
    m_search = new QLineEdit(this);
    m_search->setAccessibleName(tr("Search serial"));
    m_search->setPlaceholderText(tr("serial, or empty for every run"));
    m_search->setClearButtonEnabled(true);
    // The label's mnemonic, Alt+S, moves the keyboard to the search field.
    searchLabel->setBuddy(m_search);
    auto* find = new QPushButton(tr("&Find"), this);
    find->setAccessibleName(tr("Find runs of the serial"));
    m_filters = new RunFilterBar(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("runCount"));
    m_count->setAccessibleName(tr("Number of runs chosen"));
    // A server's message can be long: it is cut (whole in its tool tip) rather than
    // widen the window.
    m_problemLabel = new QLabel(this);
    m_problemLabel->setAccessibleName(tr("Why the history cannot be read"));
    m_problemLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_problemLabel->setStyleSheet(QStringLiteral("color: #c62828"));
    m_problemLabel->hide();

    auto* table = new RunTable(this);
    m_table = table;
    m_table->setAccessibleName(tr("Runs, newest first"));
    m_model = new RunListModel(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next widget instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Widths fixed once rather than measured over every row read.
    const int widths[RunListModel::COLUMNS] = {150, 160, 80, 300, 140, 120};
    for (int column = 0; column < RunListModel::COLUMNS; ++column)
        m_table->setColumnWidth(column, widths[column]);
    table->onActivate = [this] { openCurrent(); };
    connect(m_table, &QTableView::doubleClicked, this, [this] { openCurrent(); });

    m_open = new QPushButton(tr("&Open run"), this);
    m_open->setAccessibleName(tr("Open the selected run"));
    m_export = new QPushButton(tr("E&xport CSV..."), this);
    m_export->setAccessibleName(tr("Export every chosen run as CSV"));

    auto* top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    top->addWidget(find);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_open);
    bottom->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_filters);
    layout->addWidget(m_problemLabel);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    // Enter lists the serial's runs and goes to the newest: Enter again opens it.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        search(m_search->text().trimmed());
        m_table->setFocus();
    });
    for (QPushButton* button : {find, m_open, m_export})
        button->setAutoDefault(true);  // Enter presses a focused button, as Space does
    connect(find, &QPushButton::clicked, this, [this] { search(m_search->text().trimmed()); });
    connect(m_open, &QPushButton::clicked, this, &HistoryView::openCurrent);
    connect(m_export, &QPushButton::clicked, this, &HistoryView::exportShown);
    // A changed filter lists again without asking for the names, which refresh does.
    connect(m_filters, &RunFilterBar::changed, this, [this] { m_model->setFilter(filter()); });
    connect(m_model, &RunListModel::counted, this, &HistoryView::showCount);
    connect(m_model, &RunListModel::pageRead, this, &HistoryView::showCount);
    connect(m_model, &RunListModel::firstPage, this, [this] {
        // Selects the newest run only when no row is current, so that a row already chosen is
        // kept.
        if (!m_model->rows().empty() && !m_table->currentIndex().isValid())
            m_table->selectRow(0);
        emit listed();
    });
    // Comes after the connections, so that no signal of this first listing is missed.
    refresh();
}

void HistoryView::setSource(HistorySource* source)
{
    m_source = source;
    refresh();
}

void HistoryView::search(const QString& serial)
{
    m_serial = serial;
    // Shows a serial searched from code in the field too. Text that already matches, spaces aside,
    // is left alone, which keeps the cursor where it is.
    if (m_search->text().trimmed() != serial)
        m_search->setText(serial);
    refresh();
}

void HistoryView::refresh()
{
    if (m_source)
        m_source->names([this, source = m_source](const history::RunNames& names, const QString&) {
            // The answer comes later, when another source may have been set: names from the
            // earlier one are dropped.
            if (source == m_source)
                m_filters->setNames(names);
        });
    m_count->setText(tr("Reading the history..."));
    m_model->setSource(m_source);
    m_model->setFilter(filter());
}

history::RunFilter HistoryView::filter() const
{
    history::RunFilter chosen = m_filters->filter();
    // Uses the serial last searched, not the text in the field: typing alone changes neither the
    // list nor the export.
    if (!m_serial.isEmpty())
        chosen.serial = m_serial;
    return chosen;
}

const std::vector<history::RunSummary>& HistoryView::rows() const
{
    return m_model->rows();
}

QString HistoryView::failedText(const history::RunSummary& run)
{
    return RunListModel::failedText(run);
}

QString HistoryView::problem() const
{
    return m_model->problem();
}

// Runs after the count and after each page, whichever comes first, so it rebuilds everything from
// the model's present state. With neither a total nor a problem, the text stays at "Reading the
// history...". A total can stand beside a problem: then both are shown.
void HistoryView::showCount()
{
    const std::optional<qint64> total = m_model->total();
    const QString problem = m_model->problem();
    if (total) {
        const QString runs = *total == 1 ? tr("1 run") : tr("%1 runs").arg(*total);
        // A single run of serial A17 reads "1 run of A17".
        m_count->setText(m_serial.isEmpty() ? runs : tr("%1 of %2").arg(runs, m_serial));
    } else if (!problem.isEmpty()) {
        m_count->setText(tr("No runs read"));
    }
    m_problemLabel->setText(tr("The history cannot be read: %1").arg(problem));
    m_problemLabel->setToolTip(problem);
    m_problemLabel->setVisible(!problem.isEmpty());
    const bool any = !m_model->rows().empty();
    m_open->setEnabled(any);
    m_export->setEnabled(any);
}

void HistoryView::exportTo(const QString& path)
{
    write(path, false);
}

void HistoryView::write(const QString& path, bool sayWhyNot)
{
    // Without a source, exported is emitted before write returns; otherwise it follows from the
    // callback.
    if (!m_source) {
        emit exported(path, tr("no history open"));
        return;
    }
    // The filter is taken now, so a choice changed while the export runs does not alter the file.
    // It covers the runs the table has not read yet as well.
    m_source->exportCsv(filter(), path, [this, path, sayWhyNot](const QString& problem) {
        // The box holds this callback until it is closed, so exported comes after it.
        if (sayWhyNot && !problem.isEmpty())
            QMessageBox::warning(this, tr("Export"), tr("The runs could not be exported to %1: %2").arg(path, problem));
        emit exported(path, problem);
    });
}

void HistoryView::openRow(int row)
{
    if (!m_source || row < 0 || row >= int(rows().size()))
        return;
    // A copy, because the model's rows may have been replaced by the time the record arrives.
    const history::RunSummary run = rows().at(size_t(row));
    m_source->record(run.runId, [this, run](const QByteArray& record, const QString& problem) {
        // An empty record counts as a failure: no dialog opens and opened is not emitted.
        if (record.isEmpty()) {
            QMessageBox::warning(this, tr("Run"), tr("The run's record cannot be read: %1").arg(problem));
            return;
        }
        auto* dialog = new RunDialog(run, record, this);
        // The dialog deletes itself when closed, so the pointer that opened carries is good only
        // until then.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Back to the list, with the keyboard, when the run is closed.
        connect(dialog, &QDialog::finished, this, [this] {
            window()->activateWindow();
            m_table->setFocus();
        });
        dialog->show();
        dialog->activateWindow();  // the keyboard goes with it: Esc closes it
        emit opened(dialog);
    });
}

void HistoryView::openCurrent()
{
    const QModelIndex current = m_table->currentIndex();
    // With no current row the newest is opened; openRow ignores the call when the list is empty.
    openRow(current.isValid() ? current.row() : 0);
}

void HistoryView::exportShown()
{
    if (rows().empty())
        return;
    QString suggested = m_serial.isEmpty() ? QStringLiteral("history") : m_serial;
    // A slash in a serial would read as a directory in the suggested path: "AB/12" becomes
    // "AB_12.csv".
    suggested.replace(QLatin1Char('/'), QLatin1Char('_'));
    suggested += QStringLiteral(".csv");
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export the chosen runs"), suggested, tr("CSV files (*.csv)"));
    // An empty path means that the person cancelled the dialog.
    if (path.isEmpty())
        return;
    write(path, true);
}
