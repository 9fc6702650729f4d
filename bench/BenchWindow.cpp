/*
 * Takes a card from a scanned serial to a kept and displayed result, on a test page that sits
 * beside history and statistics pages. A run passes through startRun, then the station's run in
 * m_runThread, then showOutcome and showKept back in the window's thread. While it goes, the two
 * threads share the atomic m_cancel and the lamps; the request and the outcome cross as copies.
 * m_running holds from startRun until showKept, and m_storing marks its last part, when the card
 * is done and m_keeper has the result. An event filter on the application turns away scans that
 * arrive in that time.
 */
#include "BenchWindow.h"

#include "ChannelTile.h"
#include "HistoryView.h"
#include "ResultBanner.h"
#include "ResultKeeper.h"
#include "RunFilterBar.h"
#include "SettingsDialog.h"
#include "StatisticsView.h"
#include "TimesChart.h"

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sizes the tiles and the rows of the details table, and bounds the bits showLamps reads, so
// channels are numbered 0 to 15.
constexpr int CHANNELS = 16;
// How often the lamps are repainted during a run: smooth to the eye, and nothing the
// run's thread has to wait for.
constexpr int LAMP_INTERVAL_MS = 33;
// A barcode scanner types a serial's keys a few milliseconds apart: keys closer than
// this to a refused one belong to the same scan.
constexpr int SCAN_GAP_MS = 400;

// The buddy gives the letter after the ampersand in the text its effect: Alt with that letter
// moves the focus to the field.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A card that failed before is looked at twice: its past in amber.
void markFailedBefore(QLabel* label, bool failedBefore)
{
    label->setStyleSheet(failedBefore ? QStringLiteral("background: #ffb300; color: #000000; padding: 2px 6px")
                                      : QString());
    // The same fact as the colour, kept where code can read it without parsing a style sheet.
    label->setProperty("failedBefore", failedBefore);
}

}  // namespace

// The settings object is held by reference and is written to until the window closes, so it must
// outlive the window. The order in the body counts: buildActions and reopenHistory use the views,
// and reopenHistory also needs m_keeper.
BenchWindow::BenchWindow(StationFactory makeStation, HistoryFactory openHistory, QSettings& settings,
                         const QString& databaseOverride, QWidget* parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_stationSettings(StationSettings::load(settings)),
      m_databaseOverride(databaseOverride),
      m_openHistory(std::move(openHistory)),
      m_makeStation(std::move(makeStation))
{
    // The icon is compiled into this static library, which nothing else would make link it.
    Q_INIT_RESOURCE(bench);
    setWindowTitle(tr("KL-NOVR-16 Bench"));
    setWindowIcon(QIcon(QStringLiteral(":/org.klnovr16.bench.svg")));

    auto* test = new QWidget;
    m_serial = new QLineEdit(test);
    m_serial->setObjectName(QStringLiteral("serial"));
    m_serial->setAccessibleName(tr("Serial"));
    m_serial->setPlaceholderText(tr("scan or type, then Enter"));
    QFont large = m_serial->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    m_serial->setFont(large);
    m_operator = new QLineEdit(test);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_operator->setAccessibleName(tr("Operator"));
    m_operator->setText(m_stationSettings.operatorName);
    m_station = new QLineEdit(m_stationSettings.stationName(), test);
    m_station->setObjectName(QStringLiteral("station"));
    m_station->setAccessibleName(tr("Station"));
    m_start = new QPushButton(test);
    m_start->setObjectName(QStringLiteral("start"));
    m_start->setAutoDefault(true);  // Enter presses it too, as Space does
    QFont huge = m_start->font();
    huge.setPointSizeF(huge.pointSizeF() * 2.2);
    huge.setBold(true);
    m_start->setFont(huge);
    m_start->setMinimumSize(220, 72);
    m_earlier = new QLabel(test);
    m_earlier->setObjectName(QStringLiteral("earlierTests"));
    m_earlier->setAccessibleName(tr("Earlier tests of this serial"));
    m_earlier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // cut, never wider than the window
    m_banner = new ResultBanner(test);
    // Read from where the operator stands, as the banner's reasons are.
    m_earlier->setFont(m_banner->reasonFont());

    auto* tiles = new QWidget(test);
    auto* grid = new QGridLayout(tiles);
    grid->setSpacing(4);
    for (int channel = 0; channel < CHANNELS; ++channel) {
        auto* tile = new ChannelTile(channel, tiles);
        m_tiles.append(tile);
        // Four tiles to a row: channel 6 lands in row 1, column 2.
        grid->addWidget(tile, channel / 4, channel % 4);
    }

    m_chart = new TimesChart(test);
    m_details = new QTableWidget(CHANNELS, 6, test);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setAccessibleName(tr("Channel details"));
    m_details->setHorizontalHeaderLabels({tr("Verdict"), tr("Reason"), tr("Operate min/median/max"),
                                          tr("Release min/median/max"), tr("Bounce min/median/max"), tr("Inputs seen")});
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->setTabKeyNavigation(false);
    m_details->horizontalHeader()->setStretchLastSection(true);
    for (int channel = 0; channel < CHANNELS; ++channel)
        m_details->setVerticalHeaderItem(channel, new QTableWidgetItem(tr("Channel %1").arg(channel)));

    auto* right = new QSplitter(Qt::Vertical, test);
    right->addWidget(m_chart);
    right->addWidget(m_details);
    auto* lower = new QSplitter(Qt::Horizontal, test);
    lower->addWidget(tiles);
    lower->addWidget(right);
    lower->setStretchFactor(0, 2);
    lower->setStretchFactor(1, 3);

    auto* fields = new QHBoxLayout;
    fields->addWidget(buddyLabel(tr("&Serial:"), m_serial, test));
    fields->addWidget(m_serial, 3);
    fields->addWidget(buddyLabel(tr("&Operator:"), m_operator, test));
    fields->addWidget(m_operator, 1);
    fields->addWidget(buddyLabel(tr("Statio&n:"), m_station, test));
    fields->addWidget(m_station, 1);
    fields->addWidget(m_start);
    auto* testLayout = new QVBoxLayout(test);
    testLayout->addLayout(fields);
    testLayout->addWidget(m_earlier);
    testLayout->addWidget(m_banner);
    testLayout->addWidget(lower, 1);

    m_history = new HistoryView;
    m_tabs = new QTabWidget;
    m_tabs->setAccessibleName(tr("Views"));
    // The order of the pages is relied on: the test page is addressed as index 0 and the history
    // as index 1 by the actions, by startRun and showKept, and by refusesKey.
    m_tabs->addTab(test, tr("&Test"));
    m_tabs->addTab(m_history, tr("&History"));
    m_statistics = new StatisticsView;
    m_tabs->addTab(m_statistics, tr("Stat&istics"));
    // Figured when looked at: the runs stored since are counted.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (m_tabs->currentWidget() == m_statistics)
            m_statistics->refresh();
    });
    setCentralWidget(m_tabs);

    setTabOrder(m_serial, m_start);
    setTabOrder(m_start, m_operator);
    setTabOrder(m_operator, m_station);

    // Comes after the views are made, because the export action is connected to m_history itself.
    buildActions();
    connect(m_serial, &QLineEdit::returnPressed, this, &BenchWindow::startRun);
    // textEdited follows a person's typing and not setText, so filling the field from code would
    // not clear the last result.
    connect(m_serial, &QLineEdit::textEdited, this, &BenchWindow::serialEdited);
    connect(m_start, &QPushButton::clicked, this, [this] { m_running ? stopRun() : startRun(); });
    connect(&m_lampTimer, &QTimer::timeout, this, &BenchWindow::showLamps);
    connect(m_history, &HistoryView::exported, this, [this](const QString& path, const QString& problem) {
        statusBar()->showMessage(problem.isEmpty() ? tr("Exported the chosen runs to %1").arg(path)
                                                   : tr("Not exported to %1: %2").arg(path, problem));
    });
    connect(m_history, &HistoryView::listed, this, [this] {
        if (m_historySource && !m_history->problem().isEmpty())
            statusBar()->showMessage(tr("History: %1; results are kept on this station until it can be reached")
                                         .arg(history::Printable(m_history->problem())));
    });
    m_lampTimer.setInterval(LAMP_INTERVAL_MS);
    // Enter in the operator's or the station's field: the next scan goes to the serial.
    for (QLineEdit* field : {m_operator, m_station})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            m_serial->setFocus();
            m_serial->selectAll();
        });
    // Installed on the application, so a key is seen before the widget it is meant for, whichever
    // field or button of the test page has the focus.
    qApp->installEventFilter(this);

    m_spoolLabel = new QLabel(this);
    m_spoolLabel->setObjectName(QStringLiteral("spool"));
    m_spoolLabel->setAccessibleName(tr("Runs waiting in the spool"));
    m_spoolLabel->hide();
    statusBar()->addPermanentWidget(m_spoolLabel);
    m_keeper = std::make_unique<ResultKeeper>();
    m_spoolLabel->setToolTip(tr("Kept on this station in %1 until the history takes them")
                                 .arg(history::Printable(m_keeper->spoolFolder())));
    connect(m_keeper.get(), &ResultKeeper::spoolChanged, this, &BenchWindow::showSpool);

    // Made without a parent, since Qt does not move an object that has one to another thread. The
    // destructor deletes it instead.
    m_runContext = new QObject;
    m_runContext->moveToThread(&m_runThread);
    m_runThread.setObjectName(QStringLiteral("card run"));
    m_runThread.start();

    // Gives the start button its first text as well as its state.
    setRunning(false);
    reopenHistory();
    resize(1280, 860);
    m_serial->setFocus();
}

BenchWindow::~BenchWindow()
{
    // The thread has to be finished first: m_runContext belongs to it and may be deleted from here
    // only once nothing can run there, and a QThread must not be destroyed while running.
    shutDownRun();
    delete m_runContext;
}

QString BenchWindow::database() const
{
    // The override wins for the whole session, whatever the settings say, so callers ask here and
    // do not read the setting.
    return m_databaseOverride.isEmpty() ? m_stationSettings.database : m_databaseOverride;
}

void BenchWindow::setChecks(SettingsDialog::SettingsCheck checkSettings, SettingsDialog::Check checkDatabase)
{
    // Handed on to each settings dialog as it opens, so a change here does not reach one already
    // open.
    m_checkSettings = std::move(checkSettings);
    m_checkDatabase = std::move(checkDatabase);
}

void BenchWindow::buildActions()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* settings = file->addAction(tr("&Settings..."), this, &BenchWindow::showSettings);
    settings->setShortcut(QKeySequence(tr("Ctrl+,")));
    QAction* exportCsv = file->addAction(tr("&Export chosen runs as CSV..."), m_history, &HistoryView::exportShown);
    exportCsv->setShortcut(QKeySequence(tr("Ctrl+E")));
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* run = menuBar()->addMenu(tr("&Run"));
    QAction* start = run->addAction(tr("&Start or stop"), this, [this] { m_running ? stopRun() : startRun(); });
    start->setShortcut(QKeySequence(Qt::Key_F5));
    QAction* stop = run->addAction(tr("S&top"), this, &BenchWindow::stopRun);
    // Escape can be pressed at any time: stopRun returns at once when no run is going.
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    const auto backToSerial = [this] {
        m_tabs->setCurrentIndex(0);
        m_serial->setFocus();
        m_serial->selectAll();
    };
    QAction* next = run->addAction(tr("&Next serial"), this, backToSerial);
    next->setShortcut(QKeySequence(tr("Ctrl+L")));

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QAction* testView = view->addAction(tr("&Test"), this, backToSerial);
    testView->setShortcut(QKeySequence(tr("Ctrl+1")));
    QAction* historyView = view->addAction(tr("&History"), this, [this] {
        m_tabs->setCurrentIndex(1);
        m_history->table()->setFocus();
    });
    historyView->setShortcut(QKeySequence(tr("Ctrl+2")));
    QAction* statisticsView = view->addAction(tr("&Statistics"), this, [this] {
        // The figures of the runs the history shows.
        m_statistics->filterBar()->copyFrom(*m_history->filterBar());
        // Choosing another page refreshes the figures through currentChanged, but choosing the
        // page already shown sends no such signal, so that case is refreshed here. The filter is
        // copied before either, so both figure with the new one.
        if (m_tabs->currentWidget() == m_statistics)
            m_statistics->refresh();
        m_tabs->setCurrentWidget(m_statistics);
    });
    statisticsView->setShortcut(QKeySequence(tr("Ctrl+3")));
    QAction* find = view->addAction(tr("&Find serial in history"), this, [this] {
        m_tabs->setCurrentIndex(1);
        m_history->searchField()->setFocus();
        m_history->searchField()->selectAll();
    });
    find->setShortcut(QKeySequence::Find);

    QMenu* help = menuBar()->addMenu(tr("He&lp"));
    help->addAction(tr("&About"), this, [this] {
        QMessageBox::about(this, tr("About %1").arg(windowTitle()),
                           tr("<p><b>novr16-bench</b> %1</p><p>The operator's station of the KL-NOVR-16 bench "
                              "test: scan a card's serial, read its verdict, find every earlier test.</p>")
                               .arg(QCoreApplication::applicationVersion()));
    });
}

// Checks the fields, clears the last result, then posts the run to m_runContext and returns
// without waiting for it. The button, F5 and Enter in the serial all end up here. A refusal leaves
// the last result on screen and puts the focus on the field that needs filling.
void BenchWindow::startRun()
{
    if (m_running)
        return;
    const QString serial = m_serial->text().trimmed();
    if (serial.isEmpty()) {
        statusBar()->showMessage(tr("Scan or type the card's serial first."), 5000);
        m_serial->setFocus();
        return;
    }
    if (m_stationSettings.requireOperator && m_operator->text().trimmed().isEmpty()) {
        statusBar()->showMessage(tr("Type the operator's name first, then Enter, then scan again."), 8000);
        m_operator->setFocus();
        return;
    }
    // Has to precede the request below, which takes its copy of m_stationSettings, so that the
    // operator and station just typed are in it.
    keepOperatorAndStation();
    m_tabs->setCurrentIndex(0);
    for (ChannelTile* tile : m_tiles)
        tile->clear();
    m_chart->clear();
    m_details->clearContents();
    m_last.reset();
    showEarlierTests(serial);
    m_banner->showRunning(serial);
    statusBar()->clearMessage();

    // Filled from the widgets here and captured by value: the run's thread must not touch widgets,
    // and later changes to the settings cannot reach a run under way.
    RunRequest request;
    request.serial = serial;
    request.operatorName = m_operator->text().trimmed();
    request.station = m_station->text().trimmed();
    request.settings = m_stationSettings;
    // Reset before the run is posted, while the run's thread is not using them. A Stop left over
    // from the run before would otherwise cancel this one.
    m_cancel = false;
    m_lamps.reset();
    setRunning(true);
    m_lampTimer.start();
    // The first part runs in m_runThread. The station is made at the first run, in the thread that
    // will use it, and serves the later runs too. The outcome is then posted back to the window's
    // thread, where showOutcome may touch the widgets.
    QMetaObject::invokeMethod(m_runContext, [this, request] {
        if (!m_runStation)
            m_runStation = m_makeStation();
        const RunOutcome outcome = m_runStation->run(request, m_cancel, m_lamps);
        QMetaObject::invokeMethod(this, [this, outcome] { showOutcome(outcome); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

// Only asks for the end. The run's thread sees m_cancel and returns a cancelled outcome, and until
// that arrives m_running stays true and the button stays disabled, so no second run can start in
// between.
void BenchWindow::stopRun()
{
    if (!m_running)
        return;
    if (m_storing) {
        // The card is done: its result is kept whatever is pressed now.
        statusBar()->showMessage(tr("The card's run has ended: its result is being stored, or else spooled."), 5000);
        return;
    }
    m_cancel = true;
    m_start->setEnabled(false);
    m_start->setText(tr("Stopping"));
    statusBar()->showMessage(tr("Stopping: every relay goes off."));
}

// Runs in the window's thread once the station has returned. A run with a record goes to the
// keeper first and reaches showKept through its callback; a stopped run, or one that made no
// record, has nothing to keep and goes there directly.
void BenchWindow::showOutcome(const RunOutcome& outcome)
{
    // Stopped before the tiles are switched off, or a later tick would light them again from the
    // last sample.
    m_lampTimer.stop();
    for (ChannelTile* tile : m_tiles)
        tile->setLive(false, false);
    if (!outcome.cancelled && outcome.record) {
        // The card may go; the window does not wait for the history, which answers
        // within the keeper's bound or is done without.
        m_storing = true;
        m_start->setEnabled(false);
        m_start->setText(tr("STORING"));
        m_start->setAccessibleName(tr("Storing the result"));
        m_banner->showStoring(outcome.record->serial);
        // The callback captures the outcome by value, since the reference ends with this call. The
        // captured copy is const, hence the second copy that takes where the result was kept.
        m_keeper->keep(outcome.record->json, {m_station->text().trimmed(), m_operator->text().trimmed()},
                       [this, outcome](const Kept& kept) {
                           RunOutcome stored = outcome;
                           stored.kept = kept;
                           showKept(stored);
                       });
        return;
    }
    showKept(outcome);
}

// The one place where a run ends, whether stopped, failed or recorded. The running state is
// dropped first because the warning below waits in an event loop of its own until it is answered,
// and the run is over by then.
void BenchWindow::showKept(const RunOutcome& outcome)
{
    m_storing = false;
    setRunning(false);
    const QString serial = m_serial->text().trimmed();
    if (outcome.cancelled) {
        m_resultLine = tr("%1: stopped, nothing stored").arg(history::Printable(serial));
        m_banner->showStopped();
        statusBar()->showMessage(tr("Stopped; nothing stored."), 5000);
    } else if (!outcome.record) {
        m_resultLine = tr("%1: no run: %2").arg(history::Printable(serial), history::Printable(outcome.problem));
        m_banner->clear();
        QMessageBox::warning(this, windowTitle(), tr("The run could not be made: %1").arg(outcome.problem));
    } else {
        m_last = outcome.record;
        // value() gives null for a channel number that has no tile, so such a result is passed
        // over instead of indexing past the list.
        for (const ChannelResult& channel : outcome.record->channels)
            if (ChannelTile* tile = m_tiles.value(channel.channel))
                tile->setResult(channel);
        m_chart->setRecord(*outcome.record);
        showDetails(*outcome.record);
        m_banner->showResult(*outcome.record, outcome.kept);
        // Asked before the outcome is read, so a card that could not be measured is announced as
        // one to test again and not by its outcome.
        const QString verdict =
            outcome.record->unmeasured() ? tr("COULD NOT MEASURE: test again") : outcome.record->outcome.toUpper();
        const Kept& where = outcome.kept;
        const QString kept = history::Printable(
            where.where == Kept::Stored    ? tr("stored in %1").arg(where.place)
            : where.where == Kept::Spooled ? tr("NOT STORED, spooled in %1: %2").arg(where.place, where.reason)
                                           : tr("NOT STORED, kept nowhere: %1").arg(where.reason));
        m_resultLine = tr("%1: %2, %3").arg(history::Printable(outcome.record->serial), verdict, kept);
        statusBar()->showMessage(kept);
        // Brings the new run into the list. The statistics need no call, as they are figured anew
        // when their page is chosen.
        m_history->refresh();
    }
    m_tabs->setCurrentIndex(0);
    m_serial->setFocus();
    m_serial->selectAll();
    // Sent last, so a listener finds resultLine, lastRecord and the widgets already telling of
    // this run.
    emit runShown();
}

// Called by m_lampTimer while the card is tested, so the screen follows at its own pace and
// samples between two ticks are not drawn.
void BenchWindow::showLamps()
{
    const std::uint32_t both = m_lamps.both();
    // The upper 16 bits are the relays and the lower 16 the inputs, bit 0 being channel 0. With
    // 0x00050004, relays 0 and 2 are on and input 2 is seen: tile 2 shows both, tile 0 its relay
    // alone.
    const std::uint16_t relays = std::uint16_t(both >> 16), inputs = std::uint16_t(both);
    for (int channel = 0; channel < CHANNELS; ++channel)
        m_tiles[channel]->setLive((relays >> channel) & 1, (inputs >> channel) & 1);
}

void BenchWindow::showDetails(const RunRecord& record)
{
    m_details->clearContents();
    for (const ChannelResult& channel : record.channels) {
        // The number comes from the record and picks the table's row, so one outside 0 to 15 is
        // left out.
        if (channel.channel < 0 || channel.channel >= CHANNELS)
            continue;
        QStringList seen;
        for (int input : channel.inputsSeen)
            seen.append(QString::number(input));
        QString verdict = ChannelTile::wordFor(channel.verdict);
        if (channel.marginal)
            verdict += tr(" (marginal)");
        const QStringList cells{verdict,
                                channel.reason,
                                formatSpread(channel.operateUs),
                                formatSpread(channel.releaseUs),
                                formatSpread(channel.bounceUs),
                                seen.join(QStringLiteral(", "))};
        // The cells stand in the order of the six headers set in the constructor; a new column has
        // to be added in both places. The table owns the items it is given.
        for (int column = 0; column < cells.size(); ++column)
            m_details->setItem(channel.channel, column, new QTableWidgetItem(cells.at(column)));
    }
    m_details->resizeColumnsToContents();
}

// Asks the history and returns; the answer fills the label later, perhaps when another serial is
// in the field. The callback therefore compares the serial it asked for with the one now there: an
// answer for card A is dropped once B has been scanned.
void BenchWindow::showEarlierTests(const QString& serial)
{
    if (!m_historySource) {
        m_earlier->clear();
        return;
    }
    markFailedBefore(m_earlier, false);
    m_earlier->setText(tr("Looking up earlier tests of %1...").arg(serial));
    m_historySource->earlier(serial, QString(), [this, serial](const std::optional<history::SerialHistory>& earlier, const QString& problem) {
        if (m_serial->text().trimmed() != serial)
            return;  // the next card's serial came first
        m_earlier->setToolTip(problem);
        // No value means the lookup failed, which is told apart from a count of 0, a first test.
        // With a count of 3 and one failure the label turns amber and reads "tested 3 times
        // before", ending in "failed once".
        markFailedBefore(m_earlier, earlier && earlier->failed > 0);
        if (!earlier)
            m_earlier->setText(tr("Earlier tests of %1 unknown: the history cannot be read").arg(serial));
        else if (earlier->count == 0)
            m_earlier->setText(tr("First test of %1").arg(serial));
        else
            m_earlier->setText(tr("%1 tested %2 before, last %3 on %4")
                                   .arg(serial)
                                   .arg(earlier->count == 1 ? tr("once") : tr("%1 times").arg(earlier->count))
                                   .arg(earlier->lastOutcome.toUpper(),
                                        earlier->lastStarted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))) +
                               (earlier->failed == 0 ? QString()
                                : earlier->failed == 1 ? tr("; failed once")
                                                       : tr("; failed %1 times").arg(earlier->failed)));
    });
}

// The fields become read-only and not disabled, because a disabled field would lose the focus that
// the next scan needs.
void BenchWindow::setRunning(bool running)
{
    m_running = running;
    m_serial->setReadOnly(running);
    m_operator->setReadOnly(running);
    m_station->setReadOnly(running);
    // Enabled in both states: stopRun and showOutcome disable the button, and this is what brings
    // it back.
    m_start->setEnabled(true);
    m_start->setText(running ? tr("STOP") : tr("START"));
    m_start->setAccessibleName(running ? tr("Stop the run") : tr("Start a run"));
    m_start->setToolTip(running ? tr("Stop the run (Esc); every relay goes off") : tr("Start a run (Enter in the serial, or F5)"));
}

void BenchWindow::serialEdited()
{
    // An empty banner means no result is on show, so there is nothing to wipe. During a run the
    // page belongs to the card being tested.
    if (m_running || m_banner->state() == ResultBanner::State::Empty)
        return;
    // The next card: nothing of the last one may be mistaken for its result.
    m_banner->clear();
    for (ChannelTile* tile : m_tiles)
        tile->clear();
    m_chart->clear();
    m_details->clearContents();
    m_earlier->clear();
    markFailedBefore(m_earlier, false);
    m_last.reset();
}

// Closed to the operator during a run, storing included, so the settings and the database do not
// change under a result on its way to being kept.
void BenchWindow::showSettings()
{
    if (m_running)
        return;
    SettingsDialog dialog(m_stationSettings, m_checkSettings, m_checkDatabase, this);
    const int answer = dialog.exec();
    // The keyboard comes back here, where the next scan must land, even where no window
    // manager hands it back when the dialog goes.
    activateWindow();
    m_serial->setFocus();
    if (answer != QDialog::Accepted)
        return;
    // Two values are remembered because they can part: under an override database() is the same
    // before and after, so the history stays open, while a changed setting is still saved and the
    // operator is told it waits for the next start.
    const QString oldDatabase = database();
    const QString oldSetting = m_stationSettings.database;
    m_stationSettings = dialog.settings();
    if (!m_databaseOverride.isEmpty() && m_stationSettings.database != oldSetting)
        statusBar()->showMessage(tr("Kept for the next start: this session stores in %1, as --database says")
                                     .arg(m_databaseOverride));
    m_stationSettings.save(m_settings);
    m_station->setText(m_stationSettings.stationName());
    if (database() != oldDatabase)
        reopenHistory();
}

void BenchWindow::reopenHistory()
{
    // The views let go of the old history before it ends; no history while they do is
    // no news to the operator.
    m_history->setSource(nullptr);
    m_statistics->setSource(nullptr);
    m_historySource.reset();
    // Without a factory, or when it returns null, the window works with no history: the views get
    // a null source and showEarlierTests leaves its label blank.
    m_historySource = m_openHistory ? m_openHistory(database()) : nullptr;
    m_history->setSource(m_historySource.get());
    m_statistics->setSource(m_historySource.get());
    // What waits from before is stored now, then every half minute while runs wait.
    m_keeper->setDatabase(database());
}

// Takes one of two ways. While the card is being tested the run is cancelled and waited for; when
// idle or already storing there is no card to stop, and only the keeping is left to finish.
void BenchWindow::closeEvent(QCloseEvent* event)
{
    // Closing during a run is a Stop: the window goes only once the card is left off.
    if (m_running && !m_storing) {
        m_cancel = true;
        // Blocks until the run has returned. Its outcome is by then posted to this window but not
        // delivered, and sending the posted events lets showOutcome hand a finished record to the
        // keeper before keepNow.
        shutDownRun();
        // A run that ended just before the Stop came has its result on the way here.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    // Every result is kept before the window goes, the history waited for no longer.
    m_keeper->keepNow();
    // Names typed since the last run are saved too, as no run has done it for them.
    keepOperatorAndStation();
    event->accept();
}

bool BenchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && refusesKey(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Tells whether a key on the test page is to be swallowed, and remembers that a scan is being
// refused. Keys for the other pages and for dialogs pass. During a run characters and Enter are
// refused, while Escape, F5 and Ctrl+L get through, as none of them counts as printable here.
bool BenchWindow::refusesKey(QObject* watched, const QKeyEvent& key)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* testPage = m_tabs->widget(0);
    if (!widget || !(widget == testPage || testPage->isAncestorOf(widget)))
        return false;
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Shift is not among these, so a capital letter still counts as printable and as part of a
    // scan.
    const bool command = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool printable = !command && !key.text().isEmpty() && key.text().at(0).isPrint();
    // Enter or Space on the Stop button is the operator's, unless it ends a scan.
    const bool onButton = widget == m_start && (enter || key.key() == Qt::Key_Space);
    // Holds after the run has ended as well. If a character is refused and the result comes, a
    // character 10 ms later is still refused, but one 500 ms later is taken. Each refused key
    // restarts the clock, so a long scan is refused to its end.
    const bool scanTail = m_refusingScan && m_refusedAt.isValid() && m_refusedAt.elapsed() < SCAN_GAP_MS;
    const bool refused = (m_running && !onButton && (printable || enter)) || (scanTail && (printable || enter));
    if (!refused) {
        // A character or Enter that is let through ends the refusal. Other keys, such as Shift
        // pressed between two letters, leave it standing, so they cannot split a scan.
        if (printable || enter)
            m_refusingScan = false;
        return false;
    }
    // The rest of the scan that comes after the result would start a run of half a serial.
    m_refusingScan = !enter;
    m_refusedAt.start();
    statusBar()->showMessage(tr("A scan came during the run and was not taken: wait for the result, then scan again."),
                             8000);
    return true;
}

void BenchWindow::showSpool(int waiting, const QDateTime& oldest)
{
    // With nothing waiting the label is hidden, so the text set below does not matter then, nor
    // does a date that is not valid.
    m_spoolLabel->setVisible(waiting > 0);
    const QString since = oldest.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_spoolLabel->setText(waiting == 1 ? tr("1 run waits in the spool, since %1").arg(since)
                                       : tr("%1 runs wait in the spool, the oldest since %2").arg(waiting).arg(since));
}

void BenchWindow::keepOperatorAndStation()
{
    // Kept across restarts; the host name stays the default rather than a setting.
    const QString station = m_station->text().trimmed();
    StationSettings kept = m_stationSettings;
    kept.operatorName = m_operator->text().trimmed();
    kept.station = station == QSysInfo::machineHostName() ? QString() : station;
    // Called at each start and at closing, so the settings are written only when one of the two
    // names has changed.
    if (kept.operatorName == m_stationSettings.operatorName && kept.station == m_stationSettings.station)
        return;
    m_stationSettings = kept;
    m_stationSettings.save(m_settings);
}

// Ends the run's thread and waits for it. A second call returns at once, which lets both
// closeEvent and the destructor use it. It must be called from outside m_runThread: a blocking
// call into one's own thread would wait forever.
void BenchWindow::shutDownRun()
{
    if (!m_runThread.isRunning())
        return;
    // Set before the blocking call, which waits behind a run still going and would otherwise last
    // as long as that whole run.
    m_cancel = true;
    // Runs in the run's thread after any run still going, so the station (and its
    // database connection) ends in the thread that made it.
    QMetaObject::invokeMethod(m_runContext, [this] { m_runStation.reset(); }, Qt::BlockingQueuedConnection);
    m_runThread.quit();
    m_runThread.wait();
}
