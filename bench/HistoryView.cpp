#include "HistoryView.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Opens the current row on Enter, as a double click does.
class RunTable : public QTableView {
public:
    using QTableView::QTableView;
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

QString localTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

HistoryView::HistoryView(QWidget* parent) : QWidget(parent)
{
    auto* searchLabel = new QLabel(tr("Search &serial:"), this);
    m_search = new QLineEdit(this);
    m_search->setAccessibleName(tr("Search serial"));
    m_search->setPlaceholderText(tr("serial, or empty for every run"));
    m_search->setClearButtonEnabled(true);
    searchLabel->setBuddy(m_search);
    auto* find = new QPushButton(tr("&Find"), this);
    find->setAccessibleName(tr("Find runs of the serial"));
    m_count = new QLabel(this);
    m_count->setAccessibleName(tr("Number of runs shown"));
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
    m_model = new QStandardItemModel(0, 6, this);
    m_model->setHorizontalHeaderLabels(
        {tr("Time"), tr("Serial"), tr("Outcome"), tr("Failed channels"), tr("Operator"), tr("Station")});
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    table->onActivate = [this] { openCurrent(); };
    connect(m_table, &QTableView::doubleClicked, this, [this] { openCurrent(); });

    m_open = new QPushButton(tr("&Open run"), this);
    m_open->setAccessibleName(tr("Open the selected run's record"));
    m_export = new QPushButton(tr("E&xport CSV..."), this);
    m_export->setAccessibleName(tr("Export the shown runs as CSV"));

    auto* top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    top->addWidget(find);
    top->addWidget(m_count);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_open);
    bottom->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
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
    if (m_search->text().trimmed() != serial)
        m_search->setText(serial);
    refresh();
}

void HistoryView::refresh()
{
    if (!m_source) {
        ++m_asked;
        showRows({}, tr("no history open"));
        return;
    }
    m_count->setText(tr("Reading the history..."));
    // Only the last question's answer is shown: an earlier one may come after it.
    const quint64 asked = ++m_asked;
    m_source->find(m_serial, [this, asked](const std::vector<history::RunSummary>& rows, const QString& problem) {
        if (asked == m_asked)
            showRows(rows, problem);
    });
}

void HistoryView::showRows(const std::vector<history::RunSummary>& rows, const QString& problem)
{
    m_rows = rows;
    m_problem = problem;
    m_model->removeRows(0, m_model->rowCount());
    for (const history::RunSummary& row : m_rows) {
        QList<QStandardItem*> items;
        for (const QString& text :
             {localTime(row.started), row.serial, row.outcome.toUpper(), failedText(row), row.operatorName, row.station})
            items.append(new QStandardItem(text));
        m_model->appendRow(items);
    }
    m_table->resizeColumnsToContents();
    if (!m_rows.empty())
        m_table->selectRow(0);
    const QString runs = m_rows.size() == 1 ? tr("1 run") : tr("%1 runs").arg(m_rows.size());
    m_count->setText(m_serial.isEmpty() ? runs : tr("%1 of %2").arg(runs, m_serial));
    m_problemLabel->setText(tr("The history cannot be read: %1").arg(problem));
    m_problemLabel->setToolTip(problem);
    m_problemLabel->setVisible(!problem.isEmpty());
    m_open->setEnabled(!m_rows.empty());
    m_export->setEnabled(!m_rows.empty());
    emit listed();
}

QString HistoryView::failedText(const history::RunSummary& run)
{
    QStringList failed;
    for (const history::FailedChannel& channel : run.failed)
        failed.append(QStringLiteral("%1 %2").arg(channel.channel).arg(channel.verdict));
    return failed.isEmpty() ? run.error : failed.join(QStringLiteral(", "));
}

bool HistoryView::exportTo(const QString& path, QString* error)
{
    // Written whole or not at all: half an export would pass for the whole history.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(history::RunsToCsv(m_rows)) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void HistoryView::openRow(int row)
{
    if (!m_source || row < 0 || row >= int(m_rows.size()))
        return;
    const history::RunSummary run = m_rows.at(row);
    m_source->record(run.runId, [this, run](const QByteArray& record, const QString& problem) {
        if (record.isEmpty()) {
            QMessageBox::warning(this, tr("Run"), tr("The run's record cannot be read: %1").arg(problem));
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(record);
        auto* dialog = new QDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(tr("Run %1 of %2").arg(localTime(run.started), run.serial));
        auto* text = new QPlainTextEdit(dialog);
        text->setObjectName(QStringLiteral("record"));
        text->setAccessibleName(tr("The run's whole record"));
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->setPlainText(document.isNull() ? QString::fromUtf8(record)
                                             : QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // Back to the list, with the keyboard, when the record is closed.
        connect(dialog, &QDialog::finished, this, [this] {
            window()->activateWindow();
            m_table->setFocus();
        });
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(text);
        layout->addWidget(buttons);
        dialog->resize(700, 600);
        dialog->show();
        dialog->activateWindow();  // the keyboard goes with it: Esc closes it
        text->setFocus();
        emit opened(dialog);
    });
}

void HistoryView::openCurrent()
{
    const QModelIndex current = m_table->currentIndex();
    openRow(current.isValid() ? current.row() : 0);
}

void HistoryView::exportShown()
{
    if (m_rows.empty())
        return;
    QString suggested = m_serial.isEmpty() ? QStringLiteral("history") : m_serial;
    suggested.replace(QLatin1Char('/'), QLatin1Char('_'));
    suggested += QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(this, tr("Export the shown runs"), suggested, tr("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportTo(path, &error))
        QMessageBox::warning(this, tr("Export"), tr("The runs could not be exported to %1: %2").arg(path, error));
}
