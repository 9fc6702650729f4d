/*
 * Lays out one stored run in a dialog. The run's summary fills the headings, while the raw record
 * supplies the settings line, the channel table and the JSON text. The constructor builds
 * everything once; afterwards only the JSON button changes the view, swapping table and text. The
 * record is read separately for each of its uses, so one that yields no channel results still
 * shows its headings and its text.
 */
#include "RunDialog.h"

#include "ChannelTile.h"
#include "RunRecord.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shown in the zone of the machine running the program; an invalid time gives an empty string.
QString localTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The wiring map as the pairs that differ from each relay to its own input.
QString mapText(const QJsonArray& map)
{
    // For example, [1,0,2] becomes "map 0:1,1:0": relay 2 meets its own input and is left out. An
    // entry that is not a number reads as -1, which no relay equals, so it is listed too.
    QStringList crossed;
    for (qsizetype relay = 0; relay < map.size(); ++relay)
        if (map.at(relay).toInt(-1) != relay)
            crossed << QStringLiteral("%1:%2").arg(relay).arg(map.at(relay).toVariant().toString());
    return crossed.isEmpty() ? RunDialog::tr("map identity") : RunDialog::tr("map %1").arg(crossed.join(QLatin1Char(',')));
}

}  // namespace

// Builds the line in a fixed order: the known keys as KNOWN lists them, then the map, then
// whatever is left. With cycles 3, settle_ms 10 and map [0,1] it gives "3 cycles, settle 10 ms,
// map identity". A key the record lacks is skipped.
QString RunDialog::settingsText(const QJsonObject& settings)
{
    struct Known {
        const char* key;
        const char* text;
    };
    // QT_TR_NOOP only marks these texts for translation; tr(known.text) looks them up at each use,
    // so the static table does not fix the language.
    static const Known KNOWN[] = {{"cycles", QT_TR_NOOP("%1 cycles")},      {"settle_ms", QT_TR_NOOP("settle %1 ms")},
                                  {"timeout_ms", QT_TR_NOOP("timeout %1 ms")}, {"bounce_ms", QT_TR_NOOP("bounce %1 ms")},
                                  {"hold_ms", QT_TR_NOOP("hold %1 ms")}};
    QStringList parts;
    // A copy to take from: each key already put into words is removed, so the last loop meets only
    // the unknown ones.
    QJsonObject rest = settings;
    for (const Known& known : KNOWN) {
        const QString key = QLatin1String(known.key);
        if (!rest.contains(key))
            continue;
        const QJsonValue value = rest.take(key);
        parts << (key == QLatin1String("cycles") && value.toInt() == 1 ? tr("1 cycle")
                                                                        : tr(known.text).arg(value.toVariant().toString()));
    }
    if (rest.contains(QLatin1String("map")))
        parts << mapText(rest.take(QLatin1String("map")).toArray());
    // What a newer check adds is shown as it stands.
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        const QJsonValue value = it.value();
        // A variant holding an object or array turns into an empty string, so those two are
        // written as compact JSON instead.
        QString text = value.toVariant().toString();
        if (value.isObject())
            text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else if (value.isArray())
            text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        parts << QStringLiteral("%1 %2").arg(it.key(), text);
    }
    return parts.join(QStringLiteral(", "));
}

RunDialog::RunDialog(const history::RunSummary& run, const QByteArray& record, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Run %1 of %2").arg(localTime(run.started), run.serial));
    const QJsonObject object = QJsonDocument::fromJson(record).object();
    // Empty when the record cannot be read as a run; the table then keeps its headings and has no
    // rows.
    const std::optional<RunRecord> parsed = parseRunRecord(record);

    auto* form = new QFormLayout;
    // The object name given here is the one field() searches for, so renaming a row breaks its
    // callers. Each label is a direct child of the dialog, which that search relies on too.
    const auto add = [&](const char* name, const QString& heading, const QString& value) {
        auto* label = new QLabel(value, this);
        label->setObjectName(QLatin1String(name));
        // Names and reasons come from stored data; as plain text, a "<" in them is shown and not
        // taken for markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setAccessibleName(heading);
        form->addRow(heading + QLatin1Char(':'), label);
        return label;
    };
    QFont large = font();
    large.setPointSizeF(large.pointSizeF() * 1.4);
    large.setBold(true);
    add("serial", tr("Serial"), run.serial.isEmpty() ? tr("(none)") : run.serial)->setFont(large);
    add("time", tr("Time"), localTime(run.started));
    add("station", tr("Station"), run.station);
    add("operator", tr("Operator"), run.operatorName.isEmpty() ? tr("(not named)") : run.operatorName);
    QLabel* outcome = add("outcome", tr("Outcome"), run.outcome.toUpper());
    outcome->setFont(large);
    // Compares the outcome as stored, in lower case, not the upper-case text on the label.
    // Whatever is not "pass" is red, errors included.
    outcome->setStyleSheet(run.outcome == QLatin1String("pass") ? QStringLiteral("color: #2e7d32")
                                                                : QStringLiteral("color: #c62828"));
    if (!run.error.isEmpty())
        add("error", tr("Error"), run.error);
    // The base stands beside the settings object in the record, not inside it, so it is put in
    // front here.
    QString settings = settingsText(object.value(QLatin1String("settings")).toObject());
    if (object.contains(QLatin1String("base")))
        settings = tr("base %1, ").arg(object.value(QLatin1String("base")).toVariant().toString()) + settings;
    add("settings", tr("Settings"), settings)->setWordWrap(true);
    add("tool", tr("Tool"), run.toolVersion);
    add("run", tr("Run id"), run.runId);

    m_channels = new QTableWidget(0, COLUMNS, this);
    m_channels->setObjectName(QStringLiteral("channels"));
    m_channels->setAccessibleName(tr("Channels"));
    m_channels->setHorizontalHeaderLabels({tr("Channel"), tr("Input"), tr("Verdict"), tr("Operate min/median/max"),
                                           tr("Release min/median/max"), tr("Bounce min/median/max"), tr("Reason")});
    m_channels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets Tab move on to the buttons instead of stepping through the cells.
    m_channels->setTabKeyNavigation(false);
    m_channels->verticalHeader()->hide();
    m_channels->horizontalHeader()->setStretchLastSection(true);
    if (parsed) {
        // The rows must exist before setItem can place anything in them.
        m_channels->setRowCount(int(parsed->channels.size()));
        int row = 0;
        for (const ChannelResult& channel : parsed->channels) {
            QString verdict = ChannelTile::wordFor(channel.verdict);
            if (channel.marginal)
                verdict += tr(" (marginal)");
            // The cells follow the order of the Column enum, as do the header labels above; a new
            // column has to go into all three at the same position.
            const QStringList cells = {QString::number(channel.channel), QString::number(channel.expectedInput),
                                       verdict, formatSpread(channel.operateUs), formatSpread(channel.releaseUs),
                                       formatSpread(channel.bounceUs), channel.reason};
            for (int column = 0; column < COLUMNS; ++column)
                m_channels->setItem(row, column, new QTableWidgetItem(cells[column]));
            m_channels->item(row, Verdict)->setBackground(ChannelTile::colourFor(channel));
            // Black only on a marginal pass, white on the other verdict colours.
            m_channels->item(row, Verdict)->setForeground(QColor(channel.passed() && channel.marginal ? Qt::black : Qt::white));
            ++row;
        }
    }
    m_channels->resizeColumnsToContents();

    m_json = new QPlainTextEdit(this);
    m_json->setObjectName(QStringLiteral("record"));
    m_json->setAccessibleName(tr("The run's whole record"));
    m_json->setReadOnly(true);
    m_json->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_json->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QJsonDocument document = QJsonDocument::fromJson(record);
    // A record that does not parse as JSON is shown as its raw text, so it can still be read.
    m_json->setPlainText(document.isNull() ? QString::fromUtf8(record)
                                           : QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
    // Matches the button's unchecked start; toggled does not fire until the first click.
    m_json->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_jsonButton = buttons->addButton(tr("Show &JSON"), QDialogButtonBox::ActionRole);
    m_jsonButton->setAccessibleName(tr("Show or hide the record's JSON"));
    m_jsonButton->setCheckable(true);
    // Table and text take turns in the same space: exactly one of them is shown, and the button's
    // text names what the next click does.
    connect(m_jsonButton, &QPushButton::toggled, this, [this](bool shown) {
        m_json->setVisible(shown);
        m_channels->setVisible(!shown);
        m_jsonButton->setText(shown ? tr("Hide &JSON") : tr("Show &JSON"));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Push buttons in a dialog are auto-default, so Enter would press one of them. This has to
    // come after both buttons are in the box.
    for (QAbstractButton* button : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_channels, 1);
    layout->addWidget(m_json, 1);
    layout->addWidget(buttons);
    resize(900, 720);
}

// Finds the value labels by the names the constructor gave them. "error" exists only for a run
// that has an error text, so callers must expect nullptr for it.
QLabel* RunDialog::field(const QString& name) const
{
    return findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
}
