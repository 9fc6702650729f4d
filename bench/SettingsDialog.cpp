/*
 * Edits a copy of the station's settings in a form and hands the result out through settings().
 * The OK button leads to accept(), which asks problem() and closes the dialog only when that
 * returns an empty text. problem() judges the values settings() would return, using the two check
 * functions given to the constructor, so what is checked is also what the caller reads. The dialog
 * itself writes nothing to storage.
 */
#include "SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// The range has to be set before the value, because a spin box clamps a value to the range it has
// at that moment: with the default 0 to 99, a timeout of 500 would become 99. A stored value
// outside low and high is clamped as well, so a settle limit of 0 appears as 1.
QSpinBox* spinBox(QWidget* parent, int low, int high, int value, const QString& suffix, const QString& name)
{
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    box->setAccessibleName(name);
    return box;
}

}  // namespace

SettingsDialog::SettingsDialog(const StationSettings& settings, SettingsCheck checkSettings, Check checkDatabase,
                               QWidget* parent)
    : QDialog(parent), m_original(settings), m_checkSettings(std::move(checkSettings)), m_checkDatabase(std::move(checkDatabase))
{
    setWindowTitle(tr("Station settings"));

    m_base = new QLineEdit(settings.base, this);
    m_base->setAccessibleName(tr("Card base address, hexadecimal"));
    // Limits typing to four hexadecimal digits without a prefix, such as "300". The field can
    // still be cleared, so an empty base is left for m_checkSettings to judge.
    m_base->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,4}")), m_base));
    m_map = new QLineEdit(settings.map, this);
    m_map->setAccessibleName(tr("Wiring map"));
    m_map->setPlaceholderText(tr("relay:input pairs, e.g. 0:1,1:0,...; empty: each relay to its own input"));
    m_settle = spinBox(this, 1, 1000, settings.settleMs, tr(" ms"), tr("Settle limit in milliseconds"));
    m_timeout = spinBox(this, 1, 10000, settings.timeoutMs, tr(" ms"), tr("Timeout in milliseconds"));
    m_cycles = spinBox(this, 1, 1000, settings.cycles, QString(), tr("Cycles"));
    m_database = new QLineEdit(settings.database, this);
    m_database->setAccessibleName(tr("History database"));
    m_database->setPlaceholderText(tr("empty: the file in your data folder; or a path, or postgresql://host/db"));
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setAccessibleName(tr("Choose a database file"));
    m_station = new QLineEdit(settings.station, this);
    m_station->setAccessibleName(tr("Station name"));
    // Shows the name that StationSettings::stationName() falls back on while the field is empty.
    m_station->setPlaceholderText(QSysInfo::machineHostName());
    m_requireOperator = new QCheckBox(tr("No run without an &operator's name"), this);
    m_requireOperator->setAccessibleName(tr("Require an operator's name before a run"));
    m_requireOperator->setChecked(settings.requireOperator);

    auto* database = new QHBoxLayout;
    database->addWidget(m_database, 1);
    database->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(tr("&Base (hex):"), m_base);
    form->addRow(tr("&Wiring map:"), m_map);
    form->addRow(tr("S&ettle limit:"), m_settle);
    form->addRow(tr("&Timeout:"), m_timeout);
    form->addRow(tr("&Cycles:"), m_cycles);
    form->addRow(tr("&Database:"), database);
    form->addRow(tr("&Station name:"), m_station);
    form->addRow(QString(), m_requireOperator);
    // A form row made from a layout gets a label without a buddy, so Alt and the label's letter
    // would lead nowhere; the buddy is set by hand to the text field.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(database)))
        label->setBuddy(m_database);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    // A save dialog, because the file may not exist yet. It does not ask about overwriting, as
    // picking a file here only puts its path in the field. Cancelling returns an empty path and
    // leaves the text alone.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("History database"), m_database->text(),
                                                          tr("SQLite files (*.sqlite *.db)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty())
            m_database->setText(path);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

StationSettings SettingsDialog::settings() const
{
    // Starts from the settings given, so that operatorName, which has no field here, comes back
    // unchanged.
    StationSettings edited = m_original;
    edited.base = m_base->text().trimmed();
    edited.map = m_map->text().trimmed();
    edited.settleMs = m_settle->value();
    edited.timeoutMs = m_timeout->value();
    edited.cycles = m_cycles->value();
    edited.database = m_database->text().trimmed();
    edited.station = m_station->text().trimmed();
    edited.requireOperator = m_requireOperator->isChecked();
    return edited;
}

// Returns the first problem found, the settings before the database. A check function left empty
// is skipped.
QString SettingsDialog::problem() const
{
    const StationSettings edited = settings();
    if (m_checkSettings) {
        if (const QString why = m_checkSettings(edited); !why.isEmpty())
            return why;
    }
    // An empty text means the default file and is not checked; since settings() trims, a field of
    // blanks counts as empty too.
    if (m_checkDatabase && !edited.database.isEmpty()) {
        if (const QString why = m_checkDatabase(edited.database); !why.isEmpty())
            return tr("Database: %1").arg(why);
    }
    return {};
}

void SettingsDialog::accept()
{
    // After the warning the dialog stays open with the fields as typed, so they can be corrected.
    if (const QString why = problem(); !why.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), why);
        return;
    }
    QDialog::accept();
}
