// The station's window in process on the offscreen platform, over the real check and
// history libraries, on the simulated card.

#include "BenchTesting.h"
#include "CardStation.h"
#include "ChannelTile.h"
#include "HistoryView.h"
#include "ResultBanner.h"
#include "RunDialog.h"
#include "RunFilterBar.h"
#include "RunListModel.h"
#include "SettingsDialog.h"
#include "StatisticsView.h"
#include "TimesChart.h"

#include "Check.h"
#include "HistoryArchive.h"
#include "History.h"
#include "HistoryTestSupport.h"
#include "QUELD32_test.h"

#include <QAccessible>
#include <QAbstractSpinBox>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QComboBox>
#include <QDateEdit>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace {

using benchtest::OpenWindow;
using benchtest::Scan;
using benchtest::ScanAndWait;
using benchtest::StoredRuns;
using benchtest::UseCard;
using benchtest::WaitFor;
using testing::HasSubstr;
using State = ResultBanner::State;

// Without a last record this is an empty object, and a value looked up in it turns into an empty
// string or 0. A test that compares such a value therefore fails on the comparison instead of
// reading through an empty optional.
QJsonObject RecordObject(const BenchWindow& window)
{
    return window.lastRecord() ? QJsonDocument::fromJson(window.lastRecord()->json).object() : QJsonObject();
}

// Scans serial as ScanAndWait does, and again while the banner says to test again: a
// busy machine may keep the check from measuring a channel, and it says so.
bool ScanUntilMeasured(BenchWindow& window, const QString& serial)
{
    // Each attempt is a run of its own and may be stored, so a test that scans this way must not
    // count the runs of its serial; it looks at the newest one instead.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!ScanAndWait(window, serial))
            return false;
        if (window.banner()->state() != State::Unmeasured)
            return true;
    }
    // Five unmeasured runs still count as shown. The caller's own check of the banner then fails
    // and names the state, which tells more than a false from here; false is kept for a result
    // that never came.
    return true;
}

class BenchWindowTest : public testing::Test {
protected:
    // The card is chosen before the window exists, so the window's first port call already reaches
    // it. The assignment builds the new window before it destroys an old one, so a test that opens
    // a second window resets the first beforehand.
    void Open(const QString& ports, const QString& database = QString())
    {
        UseCard(ports);
        window = OpenWindow(scratch, database);
    }

    // Declared before the window, so it is destroyed after it: the folder, the settings the window
    // refers to and the XDG variables are still there while the window goes.
    benchtest::Scratch scratch;
    std::unique_ptr<BenchWindow> window;
};

TEST_F(BenchWindowTest, EnterInTheSerialFieldRunsTheCheckAndShowsAStoredPass)
{
    Open(QStringLiteral("sim"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KL-NOVR-16 Bench"));
    EXPECT_FALSE(window->windowIcon().pixmap(32).isNull()) << "the icon, drawn from its SVG";
    EXPECT_EQ(QApplication::focusWidget(), window->serialField()) << "the serial has the focus at start";

    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-0001")));
    EXPECT_EQ(window->banner()->state(), State::Pass);
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("PASS"));
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(window->tile(channel)->verdictWord(), QStringLiteral("OK")) << "channel " << channel;

    // Read back through a connection of the test's own, so what follows is about what reached the
    // database and not what the window believes it stored.
    const auto runs = StoredRuns(scratch.database());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].serial, QStringLiteral("KN-0001"));
    EXPECT_EQ(runs[0].outcome, QStringLiteral("pass"));
    EXPECT_EQ(runs[0].toolVersion, QStringLiteral(NOVR16_VERSION)) << "the check's version is the project's";
    // Ties the stored row to the record on screen: two runs of one serial would agree in serial
    // and outcome, but not in this id.
    EXPECT_EQ(runs[0].runId, RecordObject(*window).value(QLatin1String("run_id")).toString());
    EXPECT_EQ(QUELD32_TestSimRelays(), 0) << "every relay off after the run";

    // Ready for the next card: the serial has the focus, selected, so a scan replaces it.
    EXPECT_EQ(QApplication::focusWidget(), window->serialField());
    // The whole text is selected, so the first key of the next scan replaces the old serial
    // instead of adding to it.
    EXPECT_EQ(window->serialField()->selectedText(), QStringLiteral("KN-0001"));
}

// Exports the chosen runs to path and waits for it; the problem, empty when written.
QString ExportAndWait(HistoryView* view, const QString& path)
{
    // The spy listens before the export starts, so an early answer is not lost. The signal's
    // second argument is the problem. If no answer comes, the expectation below marks the test as
    // failed even where the caller wants a problem, and "no answer" fails a caller that wants
    // none.
    QSignalSpy exported(view, &HistoryView::exported);
    view->exportTo(path);
    EXPECT_TRUE(WaitFor([&] { return !exported.isEmpty(); }));
    return exported.isEmpty() ? QStringLiteral("no answer") : exported.front().at(1).toString();
}

TEST_F(BenchWindowTest, TheStatusBarSaysWhenTheHistoryCannotBeReadAndOnlyThen)
{
    Open(QStringLiteral("sim"));
    // No run is stored yet, so the count that ends this wait is zero: total() is tested for being
    // there, not for its number. The list is read when the window opens, without a visit to its
    // tab.
    ASSERT_TRUE(WaitFor([&] { return window->history()->model()->listed() && window->history()->model()->total(); }));
    EXPECT_TRUE(window->history()->problem().isEmpty()) << window->history()->problem().toStdString();
    EXPECT_THAT(window->statusBar()->currentMessage().toStdString(), testing::Not(HasSubstr("History")));

    // A file where the history's folder would be.
    QFile blocker(scratch.path(QStringLiteral("blocker")));
    // Nothing can be created below a regular file, whoever runs the test. Permissions would not
    // do, since root passes over them.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The first window goes before Open resets the simulated card and builds another window on the
    // same settings.
    window.reset();
    Open(QStringLiteral("sim"), blocker.fileName() + QStringLiteral("/history.sqlite"));
    // Only the list is waited for here, not the total: a history that could not be read has no
    // count, as the label below says.
    ASSERT_TRUE(WaitFor([&] { return window->history()->model()->listed(); }));
    EXPECT_THAT(window->history()->problem().toStdString(), HasSubstr("cannot make the folder"));
    EXPECT_THAT(window->statusBar()->currentMessage().toStdString(),
                testing::AllOf(HasSubstr("History: cannot make the folder"), HasSubstr("kept on this station")));
    EXPECT_EQ(window->history()->countLabel()->text(), QStringLiteral("No runs read"));
    const QString path = scratch.path(QStringLiteral("nothing.csv"));
    EXPECT_THAT(ExportAndWait(window->history(), path).toStdString(), HasSubstr("cannot make the folder"));
    EXPECT_FALSE(QFile::exists(path)) << "no export passes for an empty history";
}

TEST_F(BenchWindowTest, AnEmptySerialStartsNothing)
{
    Open(QStringLiteral("sim"));
    // Blanks count as no serial, so a scanner or a person who sends only spaces starts nothing.
    QTest::keyClicks(window->serialField(), QStringLiteral("   "));
    QTest::keyClick(window->serialField(), Qt::Key_Return);
    // A scan starts its run within the key press, so this would already see it. The short wait
    // below catches a run that begins later, from the event loop.
    EXPECT_FALSE(window->running());
    QTest::qWait(50);
    EXPECT_EQ(window->banner()->state(), State::Empty);
    EXPECT_TRUE(StoredRuns(scratch.database()).empty());
}

// A faulty harness on the simulated card and what the operator must read off it.
struct FaultCase {
    // Becomes the last part of the test's name, where gtest takes only letters, digits and
    // underscores.
    const char* name;
    const char* ports;
    // A channel left out of this map must read OK, so a case also fails when the fault spills over
    // to a neighbour.
    std::map<int, const char*> failed;  // channel -> the word its tile shows
    const char* reasonShown;            // in the banner's details
};

// gtest finds this through the argument's namespace and uses it in its messages. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name << " (" << fault.ports << ")"; }

class FaultyCardTest : public BenchWindowTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyCardTest, TilesAndBannerShowEveryFailedChannelAndWhy)
{
    // Each channel is held against the map. With SwappedWires, channel 3 is in it, so its tile
    // must say MISWIRED and its result must not pass; channel 4 is not in it, so its tile must say
    // OK and its result must pass.
    const FaultCase& fault = GetParam();
    Open(QString::fromLatin1(fault.ports));
    ASSERT_TRUE(ScanUntilMeasured(*window, QStringLiteral("KN-FAULT")));

    EXPECT_EQ(window->banner()->state(), State::Fail);
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("FAIL"));
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr(fault.reasonShown));
    for (int channel = 0; channel < 16; ++channel) {
        ChannelTile* tile = window->tile(channel);
        const auto failed = fault.failed.find(channel);
        const QString word = failed == fault.failed.end() ? QStringLiteral("OK") : QString::fromLatin1(failed->second);
        EXPECT_EQ(tile->verdictWord(), word) << "channel " << channel;
        // The colour agrees with the word, and the word is there for who cannot see it.
        EXPECT_EQ(tile->result()->passed(), failed == fault.failed.end()) << "channel " << channel;
        // The description a screen reader gets must hold the same word as the tile, so the verdict
        // does not hang on the colour alone.
        EXPECT_THAT(tile->accessibleDescription().toStdString(), HasSubstr(word.toStdString()));
    }
    const auto runs = StoredRuns(scratch.database());
    ASSERT_FALSE(runs.empty()) << "the newest is the one shown";
    EXPECT_EQ(runs[0].outcome, QStringLiteral("fail"));
    // One entry per failed channel and not per fault: the single swap of wires 3 and 11 makes two.
    EXPECT_EQ(int(runs[0].failed.size()), int(fault.failed.size()));
}

// The swap fails both of its channels, since relay 3 raises input 11 and relay 11 raises input 3.
// The stuck input fails its own channel alone. With the wiring open no relay reaches an input, so
// all 16 fail, and the banner must give the count.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyCardTest,
    testing::Values(FaultCase{"SwappedWires", "sim:swap=3:11", {{3, "MISWIRED"}, {11, "MISWIRED"}},
                              "Channel 3: relay 3 raised input 11"},
                    FaultCase{"StuckInput", "sim:stuck=5:1", {{5, "STUCK AT 1"}}, "Channel 5: input 5"},
                    FaultCase{"NoHarness", "sim:wiring=open",
                              {{0, "NO RESPONSE"}, {1, "NO RESPONSE"}, {2, "NO RESPONSE"}, {3, "NO RESPONSE"},
                               {4, "NO RESPONSE"}, {5, "NO RESPONSE"}, {6, "NO RESPONSE"}, {7, "NO RESPONSE"},
                               {8, "NO RESPONSE"}, {9, "NO RESPONSE"}, {10, "NO RESPONSE"}, {11, "NO RESPONSE"},
                               {12, "NO RESPONSE"}, {13, "NO RESPONSE"}, {14, "NO RESPONSE"}, {15, "NO RESPONSE"}},
                              "16 of 16 channels failed"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(BenchWindowTest, TheChartShowsTheRecordsTimesAndSettleLimit)
{
    // One relay slower than the rest, so that a chart that shows a channel's time at
    // another channel differs; several cycles, so that another statistic than the
    // record's worst differs; a settle limit not the default's.
    scratch.settings().setValue(QStringLiteral("check/settle_ms"), 30);
    // Both values replace or add to what the Scratch wrote, whose settle limit is 40 ms. They are
    // set before Open, so the run below works with 30 ms and three cycles.
    scratch.settings().setValue(QStringLiteral("check/cycles"), 3);
    Open(QStringLiteral("sim:operate_ms=2,slow=5:12"));
    ASSERT_TRUE(ScanUntilMeasured(*window, QStringLiteral("KN-CHART")));

    const QJsonObject record = RecordObject(*window);
    // Two steps on purpose: the chart must agree with the record, and the record must hold the 30
    // ms asked for. The second alone would not show where a wrong limit came from.
    EXPECT_EQ(window->chart()->settleLimitMs(), record.value(QLatin1String("settings")).toObject().value(QLatin1String("settle_ms")).toDouble());
    EXPECT_EQ(window->chart()->settleLimitMs(), 30.0);
    const QJsonArray channels = record.value(QLatin1String("channels")).toArray();
    ASSERT_EQ(channels.size(), 16);
    const QList<qreal> operate = window->chart()->operateMs(), release = window->chart()->releaseMs();
    ASSERT_EQ(operate.size(), 16);
    for (const QJsonValue& value : channels) {
        const QJsonObject channel = value.toObject();
        // The record's own channel number picks the bar, not the position in the array, so the
        // comparison does not rest on the order of the channels in the record.
        const int n = channel.value(QLatin1String("channel")).toInt();
        const double operateMax = channel.value(QLatin1String("operate_us")).toObject().value(QLatin1String("max")).toDouble();
        const double releaseMax = channel.value(QLatin1String("release_us")).toObject().value(QLatin1String("max")).toDouble();
        // A key missing from the record reads as 0, and an empty chart could show 0 as well.
        // Without this check the two would agree and the comparison below would prove nothing.
        EXPECT_GT(operateMax, 0) << "channel " << n;
        // The record keeps microseconds and the chart shows milliseconds: a worst operate time of
        // 2100 us must stand at 2.1.
        EXPECT_DOUBLE_EQ(operate[n], operateMax / 1000.0) << "channel " << n;
        EXPECT_DOUBLE_EQ(release[n], releaseMax / 1000.0) << "channel " << n;
    }
    // Asks for a gap of more than 5 ms and not for exact times, because measured times move with
    // the load of the machine.
    EXPECT_GT(operate[5], operate[4] + 5) << "the slow relay stands out";
}

// A station whose check could not measure channel 3, as the real check reports a PC
// that keeps pausing it: an error that keeps its verdicts. It stores the record in the
// scratch's history as the station does.
class UnmeasuredStation final : public Station {
public:
    // The database's text is kept and opened anew in each run, so the station holds no connection
    // between runs.
    explicit UnmeasuredStation(QString database) : m_database(std::move(database)) {}

    // Ignores the stop flag and the lamps and touches no card: the result is made up in memory, so
    // it is the same on a machine of any speed. The request supplies the serial, the station and
    // the operator that are stored with it.
    RunOutcome run(const RunRequest& request, const std::atomic<bool>&, LiveLamps&) override
    {
        check::Result result;
        result.outcome = check::Outcome::Error;
        result.error = "could not measure channel 3: operate lies between 8.00 and 12.00 ms, across the 10 ms settle "
                       "limit; the PC paused for 4.00 ms at each of 5 tries; test again";
        result.repeatedSteps = 4;
        for (int n = 0; n < check::CHANNELS; ++n) {
            check::ChannelResult channel;
            // Input n is expected for relay n, the straight wiring, so no channel looks miswired.
            channel.channel = channel.expectedInput = n;
            if (n == 3) {
                channel.verdict = check::Verdict::Unmeasured;
                channel.reason = "operate lies between 8.00 and 12.00 ms, across the 10 ms settle limit";
            } else {
                // 3000 us is 3 ms, the same for each statistic. The verdict is left as a
                // ChannelResult starts out, which the test below expects to read OK on the tile.
                channel.operateUs = channel.releaseUs = check::TimeStats{3000.0, 3000.0, 3000.0};
                channel.bounceUs = check::TimeStats{0.0, 0.0, 0.0};
            }
            result.channels.push_back(channel);
        }
        const check::RecordInfo info{check::VERSION, check::MakeRunId(), request.serial.toStdString(), "bench",
                                     check::FormatUtc(std::chrono::system_clock::now())};
        const QByteArray json = QByteArray::fromStdString(check::MakeRecord(result, info));
        RunOutcome outcome;
        // The same bytes go through the window's reader here and through the history's reader
        // below, so the run on screen and the stored run share one run id.
        outcome.record = parseRunRecord(json, &outcome.problem);
        QString why;
        history::Database db(*history::ParseLocation(m_database, nullptr));
        const auto record = history::ParseRecord(json, &why);
        // EXPECT and not ASSERT: gtest's ASSERT returns without a value, which a function that
        // returns a RunOutcome does not allow.
        EXPECT_TRUE(record) << why.toStdString();
        // Only a store that succeeded marks the run as stored. Otherwise the outcome's kept stays
        // as it began, and the test's checks of the banner and the rows show it.
        if (record && db.Store(*record, {request.station, request.operatorName}).IsStored())
            outcome.kept = {Kept::Stored, m_database, {}};
        return outcome;
    }

private:
    QString m_database;
};

TEST_F(BenchWindowTest, ARunThatCouldNotMeasureSaysTestAgainAndIsStoredAsAnError)
{
    UseCard(QStringLiteral("sim"));
    const QString database = scratch.database();
    // Built by hand because Open gives the window a CardStation. The database is captured by
    // value, so the factory works whenever the window calls it.
    window = std::make_unique<BenchWindow>([database] { return std::make_unique<UnmeasuredStation>(database); },
                                           [](const QString& at) { return std::make_unique<HistoryArchive>(at); },
                                           scratch.settings(), database);
    window->show();
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-AGAIN")));

    EXPECT_EQ(window->banner()->state(), State::Unmeasured) << "neither PASS nor FAIL";
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("COULD NOT MEASURE"));
    // The banner gives the short reason and the channel. The long one, with the number of tries,
    // is left to the tool tip checked below.
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr("Serial KN-AGAIN: could not measure: test again"));
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr("Not measured: channel 3"));
    EXPECT_THAT(window->banner()->toolTip().toStdString(), HasSubstr("the PC paused for 4.00 ms at each of 5 tries"));
    EXPECT_EQ(window->tile(3)->verdictWord(), QStringLiteral("NOT MEASURED"));
    EXPECT_FALSE(window->tile(3)->result()->passed());
    EXPECT_EQ(window->tile(4)->verdictWord(), QStringLiteral("OK"));

    const auto runs = StoredRuns(database);
    ASSERT_EQ(runs.size(), 1u);
    // Stored as "error" like a card that cannot be reached, though the banner has a state of its
    // own for this. What tells the two apart in the history is the error's text and the channel
    // below.
    EXPECT_EQ(runs[0].outcome, QStringLiteral("error"));
    EXPECT_THAT(runs[0].error.toStdString(), HasSubstr("could not measure channel 3"));
    // The unmeasured channel is listed among the failed ones with its own verdict; the 15 others
    // are not.
    ASSERT_EQ(runs[0].failed.size(), 1);
    EXPECT_EQ(runs[0].failed[0].channel, 3);
    EXPECT_EQ(runs[0].failed[0].verdict, QStringLiteral("unmeasured"));
}

TEST_F(BenchWindowTest, TheBannerAndTilesClearWhenTheNextSerialIsTyped)
{
    // A failing card, so that banner, tiles and chart all have something to clear.
    Open(QStringLiteral("sim:swap=3:11"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-0002")));
    ASSERT_EQ(window->banner()->state(), State::Fail);

    // One key is enough. The old result must not stay on screen next to the serial of another
    // card, where it could be taken for that card's.
    QTest::keyClick(window->serialField(), Qt::Key_K);
    EXPECT_EQ(window->banner()->state(), State::Empty);
    EXPECT_EQ(window->tile(3)->verdictWord(), QString());
    // Zero is the chart without a run: the limit goes along with the bars.
    EXPECT_EQ(window->chart()->settleLimitMs(), 0.0);
    EXPECT_FALSE(window->lastRecord());
}

// Each engine the history keeps runs in, made fresh for the test, and a way to make it
// refuse a run for a while (SQLite locked by another writer, PostgreSQL's server
// stopped), whoever runs the test (root too).
class EngineTest : public BenchWindowTest, public testing::WithParamInterface<history::test::EngineCase> {};

// Three runs go through one window: the first is stored, the second is refused and lands in the
// spool, and the third is stored and brings the second in after it. The first shows that the
// database worked before it was held.
TEST_P(EngineTest, ARunTheDatabaseCannotTakeIsNotStoredThenStoredOnceWhenItIsBack)
{
    const std::unique_ptr<history::test::Backend> engine = GetParam().make();
    const history::Location location = engine->Fresh();
    Open(QStringLiteral("sim"), engine->Text(location));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-FIRST")));
    EXPECT_EQ(window->banner()->state(), State::Pass);

    // Held only after a stored run, so the window meets a database that stops taking runs while it
    // is in use, not one that was out of reach from the start.
    engine->Hold(location);
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-HELD")));
    EXPECT_EQ(window->banner()->state(), State::NotStored);
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("NOT STORED"));
    // Whether the card is good and whether its run is stored are told apart: the headline warns
    // about the history, and the details still give the card's PASS.
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr("Card: PASS, but it is not in the history"));
    // Taken before the next scan, which replaces the last record. It also names the file in the
    // spool.
    const QString runId = RecordObject(*window).value(QLatin1String("run_id")).toString();
    EXPECT_TRUE(QFile::exists(scratch.spool() + QLatin1Char('/') + runId + QStringLiteral(".json")));

    engine->Release();
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-NEXT")));
    // PASS speaks for KN-NEXT alone. The held run may still be in the spool at this moment, which
    // is why the check below waits.
    EXPECT_EQ(window->banner()->state(), State::Pass);
    // The spool is stored after the next stored run, once its result is on screen.
    EXPECT_TRUE(WaitFor([&] { return QDir(scratch.spool()).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty(); }));
    const auto held = StoredRuns(engine->Text(location), QStringLiteral("KN-HELD"));
    ASSERT_EQ(held.size(), 1u) << "the spooled run stored with the next one, once";
    EXPECT_EQ(held[0].runId, runId);
    // KN-FIRST, KN-HELD and KN-NEXT. A run stored from the spool as well as from the window would
    // make it four.
    EXPECT_EQ(StoredRuns(engine->Text(location)).size(), 3u);

    // The History view reads the same database.
    QSignalSpy listed(window->history(), &HistoryView::listed);
    window->history()->search(QStringLiteral("KN-HELD"));
    // The search only starts a read. Until listed comes, the rows may still be those of an earlier
    // list.
    ASSERT_TRUE(WaitFor([&] { return !listed.isEmpty(); }));
    ASSERT_EQ(window->history()->rows().size(), 1u);
    EXPECT_EQ(window->history()->rows()[0].runId, runId);
}

// Instantiates the test once for each engine of the history's own test support, so an engine added
// there is tried here too.
INSTANTIATE_TEST_SUITE_P(HistoryEngines, EngineTest,
                         testing::ValuesIn(history::test::ENGINES), history::test::ENGINE_NAME);

TEST_F(BenchWindowTest, AReadOnlyDatabaseFileIsNotStored)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes a read-only file; the locked database stands for it";
    {
        // Opening the database makes its file. The block closes this connection again before the
        // file loses its write permission, so the window starts on a finished, read-only history.
        history::Database made(*history::ParseLocation(scratch.database(), nullptr));
        QString error;
        ASSERT_TRUE(made.Open(&error)) << error.toStdString();
    }
    QFile::setPermissions(scratch.database(), QFileDevice::ReadOwner);
    Open(QStringLiteral("sim"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-RO")));
    // Only the file is read-only; the spool's folder can still be written, so the run is not
    // stored but not lost either. The next test takes the spool away as well.
    EXPECT_EQ(window->banner()->state(), State::NotStored);
}

TEST_F(BenchWindowTest, ARunNeitherTheDatabaseNorTheSpoolTakesIsKeptNowhere)
{
    // A file where the history's and the spool's folders would be: nothing can be made
    // under it. Its long name makes a long reason, which must not push the headline off
    // the screen.
    QFile blocker(scratch.path(QString(150, QLatin1Char('b'))));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the folder the Scratch chose, and the Scratch's destructor unsets it like the
    // others. It has to be set before the run looks for its spool.
    qputenv("XDG_STATE_HOME", blocker.fileName().toLocal8Bit());
    Open(QStringLiteral("sim"), blocker.fileName() + QStringLiteral("/history.sqlite"));
    // The size before the result, against which the size after it is held.
    const int width = window->width(), height = window->height();
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-NOWHERE")));

    EXPECT_EQ(window->banner()->state(), State::KeptNowhere);
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("KEPT NOWHERE"));
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr("test the card again"));
    EXPECT_THAT(window->banner()->toolTip().toStdString(), HasSubstr("cannot make the folder"));
    QTest::qWait(20);  // the layout takes the new texts
    // The long reason must change neither the window's size nor push its smallest size past it. A
    // label that refuses to wrap or shorten would raise minimumSizeHint even where the window has
    // not grown yet.
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->height(), height);
    EXPECT_LE(window->minimumSizeHint().width(), width);
    EXPECT_LE(window->minimumSizeHint().height(), height);
}

}  // namespace

namespace {

// Relays slow enough that a test sees the run going: 16 x (40 + 5 + 40 + 5) ms.
constexpr const char* SLOW_CARD = "sim:operate_ms=40";

// Asks the lamps on the tiles, which is what the operator sees. The card's own relays are read
// with QUELD32_TestSimRelays, and the two can differ for a moment while a run goes.
bool AnyRelayLit(const BenchWindow& window)
{
    for (int channel = 0; channel < 16; ++channel)
        if (window.tile(channel)->relayLit())
            return true;
    return false;
}

TEST_F(BenchWindowTest, TheLampsFollowTheCardDuringARun)
{
    // The run takes about 16 x 90 = 1440 ms, and WaitFor looks every 5 ms or so. No verdict is
    // checked with this card, here or in the stop tests: its 40 ms relays sit right on the
    // Scratch's 40 ms settle limit.
    Open(QString::fromLatin1(SLOW_CARD));
    // Scan and not ScanAndWait, so the test goes on while the check runs.
    Scan(*window, QStringLiteral("KN-LIVE"));
    ASSERT_TRUE(window->running());
    EXPECT_EQ(window->banner()->state(), State::Running);
    // The check drives one relay at a time and its input follows: whatever moment the
    // lamps are looked at, at most one relay is lit, and its input lights too.
    std::set<int> relaysSeen;
    bool inputSeen = false;
    // The condition does the watching: each time WaitFor asks, it counts the lit relays and notes
    // the ones it saw, and it ends the wait only when the run is over. A second relay lit at the
    // same time fails the test at once.
    ASSERT_TRUE(WaitFor([&] {
        int lit = 0;
        for (int channel = 0; channel < 16; ++channel) {
            if (window->tile(channel)->relayLit()) {
                ++lit;
                relaysSeen.insert(channel);
            }
            // Kept once seen. An input lights after its relay and goes out between channels, so a
            // single look could miss it.
            inputSeen = inputSeen || window->tile(channel)->inputLit();
        }
        EXPECT_LE(lit, 1);
        return !window->running();
    }));
    // Two show that the lamps move from channel to channel. All 16 would be too much to ask, since
    // a busy machine may skip some looks.
    EXPECT_GE(relaysSeen.size(), 2u);
    EXPECT_TRUE(inputSeen);
    // The lamps must be out as soon as the window says the run has ended, with no further wait.
    EXPECT_FALSE(AnyRelayLit(*window));
}

// Ways to end a run early: each must leave every relay off and store nothing.
struct StopCase {
    const char* name;
    // Called while the run is going; it must only ask for the stop, and the test itself waits for
    // the end.
    std::function<void(BenchWindow&)> stop;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class StopTest : public BenchWindowTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, StoppingARunLeavesEveryRelayOffAndStoresNothing)
{
    Open(QString::fromLatin1(SLOW_CARD));
    Scan(*window, QStringLiteral("KN-STOP"));
    // Asks the simulated card and not the lamps, so the stop comes once the check has really
    // driven a relay. Stopped earlier, the relays would be off without anyone having switched them
    // off.
    ASSERT_TRUE(WaitFor([&] { return QUELD32_TestSimRelays() > 0; }));
    GetParam().stop(*window);
    ASSERT_TRUE(WaitFor([&] { return !window->running(); }));

    // Read only after running() has turned false: the stop is a request, and the check still has
    // to release its relay after it.
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
    EXPECT_EQ(window->banner()->state(), State::Stopped);
    // A stopped run proves nothing about the card, so not even the channels already tested are
    // kept as a run.
    EXPECT_TRUE(StoredRuns(scratch.database()).empty());
    // Matters most for the ways that use the button: the focus must come back from there, or the
    // next scan would type into nothing.
    EXPECT_EQ(QApplication::focusWidget(), window->serialField());
}

// The start button is the stop button while a run goes, so a click and the Space key on it must
// both stop here, where they start a run when the window is idle.
INSTANTIATE_TEST_SUITE_P(
    Ways, StopTest,
    testing::Values(StopCase{"Escape", [](BenchWindow& w) { QTest::keyClick(w.serialField(), Qt::Key_Escape); }},
                    StopCase{"F5", [](BenchWindow& w) { QTest::keyClick(w.serialField(), Qt::Key_F5); }},
                    StopCase{"StopButton", [](BenchWindow& w) { QTest::mouseClick(w.startButton(), Qt::LeftButton); }},
                    StopCase{"SpaceOnTheButton",
                             [](BenchWindow& w) {
                                 // A real key press needs the focus on the button, and the serial
                                 // field has it during a run.
                                 w.startButton()->setFocus();
                                 QTest::keyClick(w.startButton(), Qt::Key_Space);
                             }}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(BenchWindowTest, ClosingTheWindowDuringARunWaitsUntilEveryRelayIsOff)
{
    Open(QString::fromLatin1(SLOW_CARD));
    Scan(*window, QStringLiteral("KN-CLOSE"));
    ASSERT_TRUE(WaitFor([&] { return QUELD32_TestSimRelays() > 0; }));
    // Deliberately without a WaitFor: once the window is gone nobody would see a relay still on,
    // so close() itself has to wait for the check to release the card.
    window->close();
    // close() returns once the run's thread has let the card go.
    EXPECT_EQ(QUELD32_TestSimRelays(), 0);
    // The history is read after the window is destroyed, so anything the window might still have
    // written would be in it.
    window.reset();
    EXPECT_TRUE(StoredRuns(scratch.database()).empty());
}

TEST_F(BenchWindowTest, EnterOrSpaceOnTheStartButtonStartsARun)
{
    Open(QStringLiteral("sim"));
    QTest::keyClicks(window->serialField(), QStringLiteral("KN-BUTTON"));
    // A push button takes Space by itself, but Enter only when it is a default or auto-default
    // button, so both keys are tried. The serial stays in the field after the first run, and the
    // second run uses it again.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Set in each turn, since a finished run puts the focus back in the serial field.
        window->startButton()->setFocus();
        QSignalSpy shown(window.get(), &BenchWindow::runShown);
        QTest::keyClick(window->startButton(), key);
        ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); })) << "key " << key;
        EXPECT_EQ(window->banner()->state(), State::Pass);
    }
    EXPECT_EQ(StoredRuns(scratch.database(), QStringLiteral("KN-BUTTON")).size(), 2u);
}

TEST_F(BenchWindowTest, TheWiringMapOfTheSettingsIsTheOneChecked)
{
    // A harness wired 3->11 and 11->3 on purpose: with the map saying so, it passes.
    QStringList map;
    // Gives 0:0,1:1,2:2,3:11 and so on up to 11:3 and 15:15. Each relay needs its entry; a map
    // that leaves some out is refused, as the settings tests show.
    for (int relay = 0; relay < 16; ++relay)
        map.append(QStringLiteral("%1:%2").arg(relay).arg(relay == 3 ? 11 : relay == 11 ? 3 : relay));
    scratch.settings().setValue(QStringLiteral("check/map"), map.join(QLatin1Char(',')));
    Open(QStringLiteral("sim:swap=3:11"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-MAP")));
    // The same card fails as SwappedWires under the straight map, so a PASS here can only come
    // from the map in the settings.
    EXPECT_EQ(window->banner()->state(), State::Pass);
    // In the record the map is an array with the relay as its index, so entry 3 holds input 11.
    EXPECT_EQ(RecordObject(*window).value(QLatin1String("settings")).toObject().value(QLatin1String("map")).toArray().at(3).toInt(), 11);
}

TEST_F(BenchWindowTest, AScannedSerialShowsItsEarlierTests)
{
    // A stuck input makes each run here fail, so the count of failures can be followed along with
    // the count of tests.
    Open(QStringLiteral("sim:stuck=5:1"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-AGAIN")));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-OTHER")));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-AGAIN")));
    // One test before, although two runs are stored by then: the run of KN-OTHER does not count,
    // and neither does the run just made. The next scan of KN-AGAIN therefore says 2.
    EXPECT_THAT(window->earlierTests()->text().toStdString(), HasSubstr("KN-AGAIN tested once before, last FAIL on"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-AGAIN")));
    EXPECT_THAT(window->earlierTests()->text().toStdString(), HasSubstr("KN-AGAIN tested 2 times before, last FAIL"));
    EXPECT_THAT(window->earlierTests()->text().toStdString(), HasSubstr("; failed 2 times"));
    // As large as the banner's reasons, and in amber: the card failed before.
    EXPECT_EQ(window->earlierTests()->font(), window->banner()->reasonFont());
    EXPECT_TRUE(window->earlierTests()->property("failedBefore").toBool());
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-NEW")));
    EXPECT_THAT(window->earlierTests()->text().toStdString(), HasSubstr("First test of KN-NEW"));
    // KN-NEW has just failed like the others, yet the property is false: it speaks of earlier runs
    // and not of the result on screen.
    EXPECT_FALSE(window->earlierTests()->property("failedBefore").toBool());
}

TEST_F(BenchWindowTest, ACardThePortsCannotReachIsAnErrorWithTheReason)
{
    Open(QStringLiteral("sim:absent"));
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-ABSENT")));
    EXPECT_EQ(window->banner()->state(), State::Error);
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("ERROR"));
    EXPECT_THAT(window->banner()->details().toStdString(), HasSubstr("no port access"));
    const auto runs = StoredRuns(scratch.database());
    // The failed attempt is stored too, so the history shows that somebody tried this serial.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, QStringLiteral("error"));
}

// The names a screen reader gives every control a person can reach with the keyboard.
void ExpectEveryControlNamed(QWidget* top)
{
    // Walks the whole tree below top, Qt's own inner widgets included. Widgets on a tab that is
    // not in front are not visible to top and are skipped, so the caller has to bring each tab to
    // the front in turn.
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        // A spin box's own edit is a part of it, named with it.
        if (!widget->isVisibleTo(top) || widget->focusPolicy() == Qt::NoFocus ||
            qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // A failure here leaves this helper only; the calling test goes on with its next tab or
        // dialog.
        ASSERT_NE(accessible, nullptr);
        // A name of blanks alone counts as none, since a screen reader would say nothing for it.
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " in "
            << widget->parentWidget()->metaObject()->className();
    }
}

TEST_F(BenchWindowTest, EveryControlHasAnAccessibleName)
{
    Open(QStringLiteral("sim"));
    for (int tab = 0; tab < window->tabs()->count(); ++tab) {
        window->tabs()->setCurrentIndex(tab);
        ExpectEveryControlNamed(window.get());
    }
    // Both checks are left null, because this test reads only the names of the controls and not
    // whether the settings can be used.
    SettingsDialog dialog(StationSettings(), nullptr, nullptr, window.get());
    dialog.show();
    ExpectEveryControlNamed(&dialog);
}

// What the settings dialog refuses, told by the check's and the history's own readers.
struct SettingsCase {
    const char* name;
    // Changes a StationSettings fresh from its defaults, so a refusal comes from the one field the
    // case touches.
    std::function<void(StationSettings&)> edit;
    const char* problem;  // "" when the settings are kept
};

void PrintTo(const SettingsCase& settings, std::ostream* out) { *out << settings.name; }

// Needs no window, card or temporary folder, so it does not build on BenchWindowTest.
class SettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, TheDialogKeepsOnlySettingsTheStationCanUse)
{
    StationSettings settings;
    GetParam().edit(settings);
    // The two checks are the ones OpenWindow gives the real window, so a case fails here just as
    // it would at the station.
    SettingsDialog dialog(settings, CardStation::settingsProblem, CardStation::databaseProblem);
    // Looks at the first character: an empty text means the settings must be accepted. That needs
    // a comparison of its own, because HasSubstr with an empty text matches any problem.
    if (*GetParam().problem)
        EXPECT_THAT(dialog.problem().toStdString(), HasSubstr(GetParam().problem));
    else
        EXPECT_EQ(dialog.problem(), QString());
}

// SwappedMap lists all 16 relays and is kept; MapMissingRelays holds the same swap with only two
// of them and is refused. Defaults must pass as well, or the refusals would say nothing about the
// field they change.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTest,
    testing::Values(
        SettingsCase{"Defaults", [](StationSettings&) {}, ""},
        SettingsCase{"SwappedMap",
                     [](StationSettings& s) {
                         s.map = QStringLiteral("0:1,1:0,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:13,14:14,15:15");
                     },
                     ""},
        SettingsCase{"MapMissingRelays", [](StationSettings& s) { s.map = QStringLiteral("0:1,1:0"); }, "wiring map"},
        SettingsCase{"PasswordInTheUri",
                     [](StationSettings& s) { s.database = QStringLiteral("postgresql://bench:secret@db/history"); },
                     "password"},
        SettingsCase{"BaseWithoutRoomForTheCard", [](StationSettings& s) { s.base = QStringLiteral("FFFE"); },
                     "the base leaves no room"},
        SettingsCase{"BaseNotHexadecimal", [](StationSettings& s) { s.base = QString(); }, "not a hexadecimal"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST_F(BenchWindowTest, SettingsAcceptedAreKeptAndUsedByTheNextRun)
{
    Open(QStringLiteral("sim"));
    // The dialog is modal: it is filled in once it shows, as a person would.
    QTimer::singleShot(0, [] {
        // Runs inside the dialog's own event loop. The timer is set before the key press, because
        // the press does not return until the dialog is closed.
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The third spin box in the order Qt finds them. The name is checked next, so a box added
        // before it fails the test instead of changing another setting.
        auto* cycles = dialog->findChildren<QSpinBox*>().at(2);
        ASSERT_EQ(cycles->accessibleName(), QStringLiteral("Cycles"));
        cycles->setValue(3);
        dialog->accept();
    });
    // Opens the dialog and stays in it; by the next line the function above has filled it in and
    // accepted it.
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->serialField(); }, std::chrono::seconds(2)))
        << "the keyboard is back in the serial";

    // Brings the settings and their file in line before the value is read.
    scratch.settings().sync();
    EXPECT_EQ(scratch.settings().value(QStringLiteral("check/cycles")).toInt(), 3);
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-SETTINGS")));
    // The settings file shows that the 3 was kept; the record shows that the run really used it.
    EXPECT_EQ(RecordObject(*window).value(QLatin1String("settings")).toObject().value(QLatin1String("cycles")).toInt(), 3);
}

class HistoryViewTest : public BenchWindowTest {
protected:
    // Two cards through the window: one passes twice, one fails once, in that order.
    void SetUp() override
    {
        // Each card needs its own simulated wiring, so the fixture opens two windows on one
        // history, and the first is destroyed before the card changes.
        Open(QStringLiteral("sim"));
        ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-GOOD")));
        ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-GOOD")));
        window.reset();
        Open(QStringLiteral("sim:swap=3:11"));
        ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-BAD")));
        // Owned by the window: a test that opens another window has to fetch it again.
        view = window->history();
    }

    // Ctrl+F, the serial, Enter: as the operator looks a card up.
    void Search(const QString& serial)
    {
        // Listens before Enter, so the list that comes is the answer to this search. With an empty
        // serial no key is typed, and Enter alone lists all runs.
        QSignalSpy listed(view, &HistoryView::listed);
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), view->searchField());
        QTest::keyClicks(view->searchField(), serial);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !listed.isEmpty(); }));
    }

    HistoryView* view = nullptr;
};

TEST_F(HistoryViewTest, ListsEveryRunNewestFirstAndFindsASerial)
{
    Search(QString());
    ASSERT_EQ(view->rows().size(), 3u);
    EXPECT_EQ(view->rows()[0].serial, QStringLiteral("KN-BAD"));
    EXPECT_EQ(HistoryView::failedText(view->rows()[0]), QStringLiteral("3 miswired, 11 miswired"));
    // Read through the table's model, so the cells are checked as the operator sees them: the
    // outcome is stored as "fail" and shown as FAIL.
    const QStringList shown = {view->table()->model()->index(0, RunListModel::Serial).data().toString(),
                               view->table()->model()->index(0, RunListModel::Outcome).data().toString(),
                               view->table()->model()->index(0, RunListModel::Failed).data().toString()};
    EXPECT_EQ(shown, (QStringList{"KN-BAD", "FAIL", "3 miswired, 11 miswired"}));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("3 runs"));

    Search(QStringLiteral("KN-GOOD"));
    ASSERT_EQ(view->rows().size(), 2u);
    EXPECT_EQ(view->rows()[0].serial, QStringLiteral("KN-GOOD"));
    // Greater or equal, since two quick runs may carry the same start time.
    EXPECT_GE(view->rows()[0].started, view->rows()[1].started);
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 runs of KN-GOOD"));
}

TEST_F(HistoryViewTest, EnterOnARunOpensItReadableWithItsJsonBehindAButton)
{
    Search(QStringLiteral("KN-BAD"));
    // Enter in the search went to the newest run: Enter again opens it.
    ASSERT_EQ(QApplication::focusWidget(), view->table());
    QSignalSpy opened(view, &HistoryView::opened);
    QTest::keyClick(view->table(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
    // The signal hands over a plain QDialog pointer, so the cast also checks that a run's dialog
    // was opened and not a message.
    auto* dialog = qobject_cast<RunDialog*>(opened.front().front().value<QDialog*>());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->field(QStringLiteral("serial"))->text(), QStringLiteral("KN-BAD"));
    EXPECT_EQ(dialog->field(QStringLiteral("outcome"))->text(), QStringLiteral("FAIL"));
    EXPECT_EQ(dialog->field(QStringLiteral("station"))->text(), view->rows()[0].station);
    // The history's start time is turned into local time, which is what the operator's clock
    // shows.
    EXPECT_EQ(dialog->field(QStringLiteral("time"))->text(),
              view->rows()[0].started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The 40 ms come from the Scratch. The comma after "1 cycle" keeps "1 cycles" from passing.
    EXPECT_THAT(dialog->field(QStringLiteral("settings"))->text().toStdString(),
                testing::AllOf(HasSubstr("base 300"), HasSubstr("1 cycle,"), HasSubstr("settle 40 ms"),
                               HasSubstr("map identity")));

    QTableWidget* channels = dialog->channels();
    ASSERT_EQ(channels->rowCount(), 16);
    EXPECT_TRUE(channels->isVisible());
    for (int row = 0; row < 16; ++row) {
        SCOPED_TRACE(row);
        // The card swaps 3 and 11, so just these two rows must carry a verdict of MISWIRED, a
        // reason, and a dash where a time would stand. The 14 others must be OK with a time and no
        // reason.
        const bool crossed = row == 3 || row == 11;
        EXPECT_EQ(channels->item(row, RunDialog::Channel)->text(), QString::number(row));
        EXPECT_EQ(channels->item(row, RunDialog::Verdict)->text().startsWith(QLatin1String(crossed ? "MISWIRED" : "OK")), true)
            << channels->item(row, RunDialog::Verdict)->text().toStdString();
        EXPECT_EQ(channels->item(row, RunDialog::Reason)->text().isEmpty(), !crossed);
        EXPECT_EQ(channels->item(row, RunDialog::Operate)->text() == QLatin1String("-"), crossed);
    }
    EXPECT_EQ(channels->item(3, RunDialog::Reason)->text(), QStringLiteral("relay 3 raised input 11, not input 3"));

    // The record whole, for those who want it.
    EXPECT_FALSE(dialog->recordText()->isVisible());
    // The button trades the table for the text, so the two are never on show together here.
    QTest::mouseClick(dialog->jsonButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->recordText()->isVisible());
    EXPECT_FALSE(channels->isVisible());
    const QJsonDocument record = QJsonDocument::fromJson(dialog->recordText()->toPlainText().toUtf8());
    EXPECT_EQ(record.object().value(QLatin1String("run_id")).toString(), view->rows()[0].runId);
    // Compared as parsed documents, so indentation does not matter. The window's last record is
    // still that of KN-BAD, the last card SetUp scanned.
    EXPECT_EQ(record, QJsonDocument::fromJson(window->lastRecord()->json)) << "the record whole";
}

// Builds the dialog straight from a summary and a record, with no window or database, so it can
// show a run that never reached a card.
TEST(RunDialogOfAnError, ARunThatWasNotMadeSaysWhyAndHasNoChannels)
{
    history::RunSummary run;
    run.serial = QStringLiteral("KN-ERR");
    run.outcome = QStringLiteral("error");
    run.error = QStringLiteral("no port access");
    run.started = QDateTime::currentDateTimeUtc();
    history::test::RecordSpec spec;
    spec.serial = run.serial;
    spec.outcome = run.outcome;
    const RunDialog dialog(run, history::test::MakeRecordJson(spec));
    // field() gives null for a line the dialog does not have, so this comes before the text is
    // read. For the passed run at the end, null is the right answer: no empty error line is shown.
    ASSERT_NE(dialog.field(QStringLiteral("error")), nullptr);
    EXPECT_EQ(dialog.field(QStringLiteral("error"))->text(), QStringLiteral("no port access"));
    EXPECT_EQ(dialog.field(QStringLiteral("outcome"))->text(), QStringLiteral("ERROR"));
    EXPECT_EQ(dialog.channels()->rowCount(), 0);
    run.outcome = QStringLiteral("pass");
    run.error.clear();
    EXPECT_EQ(RunDialog(run, history::test::MakeRecordJson()).field(QStringLiteral("error")), nullptr);
}

TEST(RunDialogSettings, SettingsReadAsWords)
{
    const struct {
        const char* json;
        const char* text;
    } CASES[] = {
        {R"({"cycles":1,"settle_ms":10,"timeout_ms":50,"bounce_ms":1,"hold_ms":5,"map":[0,1,2,3]})",
         "1 cycle, settle 10 ms, timeout 50 ms, bounce 1 ms, hold 5 ms, map identity"},
        {R"({"cycles":3})", "3 cycles"},
        {R"({"map":[0,2,1,3]})", "map 1:2,2:1"},
        {R"({"settle_ms":10,"new_knob":{"a":1}})", "settle 10 ms, new_knob {\"a\":1}"},
        {"{}", ""},
    };
    // Keys that are absent are left out, down to an empty text for an empty object. The map
    // [0,2,1,3] shows only what differs from straight wiring, 1:2 and 2:1, and a key the dialog
    // does not know appears with its JSON as it stands.
    for (const auto& c : CASES)
        EXPECT_EQ(RunDialog::settingsText(QJsonDocument::fromJson(c.json).object()), QLatin1String(c.text)) << c.json;
}

TEST_F(HistoryViewTest, ExportsTheChosenRunsAsCsv)
{
    Search(QStringLiteral("KN-GOOD"));
    const QString path = scratch.path(QStringLiteral("good.csv"));
    const QString problem = ExportAndWait(view, path);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A text that ends in a line break leaves an empty piece at the end: the header and two runs
    // give four pieces then, three otherwise. The last check takes either, but no third run.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_THAT(lines[0].toStdString(), HasSubstr("serial"));
    EXPECT_THAT(lines[1].toStdString(), HasSubstr("KN-GOOD"));
    EXPECT_THAT(lines[2].toStdString(), HasSubstr("KN-GOOD"));
    EXPECT_TRUE(lines.size() == 3 || lines[3].trimmed().isEmpty()) << "only the runs chosen";
}

TEST_F(HistoryViewTest, AnExportThatCannotBeWrittenSaysSo)
{
    Search(QString());
    EXPECT_FALSE(ExportAndWait(view, scratch.path(QStringLiteral("missing/folder/all.csv"))).isEmpty());
    // The failed export leaves nothing behind that could be taken for a finished one.
    EXPECT_FALSE(QFile::exists(scratch.path(QStringLiteral("missing/folder/all.csv"))));
}

TEST_F(HistoryViewTest, TheFiltersChooseByOutcomeAndTheStatisticsFollowThem)
{
    Search(QString());
    // Three entries are waited for below: the one that chooses nothing, and the two outcomes
    // stored, pass and fail. They are read from the history, so they come some time after the
    // view.
    RunFilterBar* filters = view->filterBar();
    // The outcomes stored are offered, and nothing else.
    ASSERT_TRUE(WaitFor([&] { return filters->outcomeBox()->count() == 3; }));
    EXPECT_EQ(filters->outcomeBox()->itemText(1), QStringLiteral("FAIL"));
    QSignalSpy listed(view, &HistoryView::listed);
    // Looks for the outcome as it is stored, not for the word shown, which is FAIL.
    filters->outcomeBox()->setCurrentIndex(filters->outcomeBox()->findData(QStringLiteral("fail")));
    ASSERT_TRUE(WaitFor([&] { return !listed.isEmpty(); }));
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows()[0].serial, QStringLiteral("KN-BAD"));
    EXPECT_TRUE(WaitFor([&] { return view->countLabel()->text() == QLatin1String("1 run"); }))
        << view->countLabel()->text().toStdString();

    // Today's runs are these three; tomorrow has none yet.
    filters->outcomeBox()->setCurrentIndex(0);
    filters->periodBox()->setCurrentIndex(RunFilterBar::Today);
    // A changed filter starts a new read, so the rows count only together with listed().
    EXPECT_TRUE(WaitFor([&] { return view->model()->listed() && view->rows().size() == 3; }));
    // The day that counts as today is handed in, so tomorrow can be tried without moving the
    // clock. The period must begin at local midnight of that day.
    const history::RunFilter tomorrow = filters->filter(QDate::currentDate().addDays(1));
    EXPECT_EQ(tomorrow.from, QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));

    // From one day to another, both whole: today has the runs, yesterday none.
    filters->periodBox()->setCurrentIndex(RunFilterBar::Days);
    EXPECT_TRUE(filters->fromEdit()->isEnabled());
    filters->fromEdit()->setDate(QDate::currentDate().addDays(-1));
    // With both ends on yesterday the period is that one day, and none of the runs falls in it.
    filters->toEdit()->setDate(QDate::currentDate().addDays(-1));
    EXPECT_TRUE(WaitFor([&] { return view->model()->listed() && view->rows().empty(); }));
    filters->toEdit()->setDate(QDate::currentDate());
    EXPECT_TRUE(WaitFor([&] { return view->model()->listed() && view->rows().size() == 3; }));

    // Ctrl+3: the figures of what the history shows.
    filters->periodBox()->setCurrentIndex(RunFilterBar::AnyTime);
    filters->outcomeBox()->setCurrentIndex(filters->outcomeBox()->findData(QStringLiteral("pass")));
    StatisticsView* statistics = window->statistics();
    QSignalSpy shown(statistics, &StatisticsView::shown);
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentWidget(), statistics);
    // A first answer may come before the figures of the chosen runs, so the number itself is
    // waited for next.
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty() && statistics->statistics(); }));
    EXPECT_TRUE(WaitFor([&] { return statistics->card(QStringLiteral("runs"))->text() == QLatin1String("2"); }));
    // The two runs that passed are both of KN-GOOD: two runs, but one card.
    EXPECT_EQ(statistics->card(QStringLiteral("cards"))->text(), QStringLiteral("1"));
}

TEST_F(HistoryViewTest, StatisticsShowTheYieldsAndEachChannelsFailures)
{
    StatisticsView* statistics = window->statistics();
    QSignalSpy shown(statistics, &StatisticsView::shown);
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    ASSERT_TRUE(statistics->statistics()) << statistics->problem().toStdString();
    // KN-GOOD passed twice, KN-BAD failed once.
    EXPECT_EQ(statistics->card(QStringLiteral("cards"))->text(), QStringLiteral("2"));
    EXPECT_EQ(statistics->card(QStringLiteral("runs"))->text(), QStringLiteral("3"));
    // One of two cards passed its first test, which is 50 %. The final yield is the same, because
    // neither card's later runs changed its result.
    EXPECT_EQ(statistics->card(QStringLiteral("firstPassYield"))->text(), QStringLiteral("50.0 %"));
    EXPECT_EQ(statistics->card(QStringLiteral("finalYield"))->text(), QStringLiteral("50.0 %"));

    QTableWidget* stations = statistics->stationTable();
    ASSERT_EQ(stations->rowCount(), 1);
    EXPECT_EQ(stations->item(0, 1)->text(), QStringLiteral("3"));
    EXPECT_EQ(stations->item(0, 3)->text(), QStringLiteral("50.0 %"));
    ASSERT_EQ(statistics->operatorTable()->rowCount(), 1);
    // Its own filters offer what the history holds.
    EXPECT_EQ(statistics->filterBar()->stationBox()->count(), 2);
    EXPECT_EQ(statistics->filterBar()->outcomeBox()->count(), 3);
    EXPECT_EQ(statistics->filterBar()->operatorBox()->count(), 2);

    // One bar set per verdict, a bar of it for each channel.
    const QList<QAbstractSeries*> series = statistics->failureChart()->chart()->series();
    ASSERT_EQ(series.size(), 1);
    const QList<QBarSet*> sets = static_cast<QStackedBarSeries*>(series.front())->barSets();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.front()->label(), QStringLiteral("miswired"));
    ASSERT_EQ(sets.front()->count(), 16);
    // The single swap counts once on channel 3 and once on channel 11, and the other channels must
    // stand at 0 instead of being left out.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(sets.front()->at(channel), channel == 3 || channel == 11 ? 1.0 : 0.0) << channel;
    const QList<QAbstractSeries*> lines = statistics->dayChart()->chart()->series();
    ASSERT_EQ(lines.size(), 3) << "cards, first-pass and final yield";
    QList<qreal> today;
    for (QAbstractSeries* line : lines) {
        const QList<QPointF> points = static_cast<QLineSeries*>(line)->points();
        // All runs were made on one day, so each line has a single point: 2 cards, then 50 and 50
        // for the two yields.
        ASSERT_EQ(points.size(), 1);
        today << points.front().y();
    }
    EXPECT_EQ(today, (QList<qreal>{2, 50, 50}));

    // Refresh counts again: a run stored since is in.
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-GOOD")));
    // Puts the statistics in front, whichever tab the scan left there, so the button can be
    // clicked.
    window->tabs()->setCurrentWidget(statistics);
    auto* again = statistics->findChild<QPushButton*>();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->isVisible());
    // The spy already holds earlier signals, and the change of tab may have added one. Without
    // clearing it the wait below would end before the click is answered.
    shown.clear();
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(statistics->card(QStringLiteral("runs"))->text(), QStringLiteral("4"));
}

class ScrollTest : public BenchWindowTest, public testing::WithParamInterface<history::test::EngineCase> {};

TEST_P(ScrollTest, EveryRunIsReachedByScrollingAndEveryChosenRunExported)
{
    constexpr int RUNS = 1001;  // five pages and one run
    const std::unique_ptr<history::test::Backend> engine = GetParam().make();
    const history::Location location = engine->Fresh();
    {
        // Opened once so that the tables exist before FillRuns fills them, and closed again before
        // the window opens the same database.
        history::Database made(location);
        QString error;
        ASSERT_TRUE(made.Open(&error)) << error.toStdString();
    }
    history::test::FillRuns(location, RUNS);
    Open(QStringLiteral("sim"), engine->Text(location));
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    HistoryView* view = window->history();
    RunListModel* model = view->model();
    ASSERT_TRUE(WaitFor([&] { return model->listed() && model->total(); }));
    // The total is there while only the first page has been read. With 1001 runs and pages of 200,
    // the last page holds a single run, which an error of one in the paging would drop.
    EXPECT_EQ(*model->total(), RUNS) << "the exact count before the rows are read";
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("%1 runs").arg(RUNS));
    EXPECT_EQ(model->rowCount(), RunListModel::PAGE);

    // Ctrl+End, as a person goes to the bottom, until nothing more comes.
    ASSERT_EQ(QApplication::focusWidget(), view->table());
    // Each press goes to the last row read so far, which makes the table ask for the next page.
    // The key is repeated until the model holds all rows and says that there are no more.
    ASSERT_TRUE(WaitFor([&] {
        QTest::keyClick(view->table(), Qt::Key_End, Qt::ControlModifier);
        return model->rowCount() == RUNS && !model->canFetchMore();
    }, std::chrono::seconds(60))) << model->rowCount();
    const auto stored = StoredRuns(engine->Text(location));
    // Checked before the loop, which indexes both lists. The loop then compares them one by one,
    // so a run that is skipped, doubled or out of order between two pages is caught.
    ASSERT_EQ(model->rows().size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(model->rows()[i].runId, stored[i].runId) << i;
    EXPECT_EQ(view->table()->currentIndex().row(), RUNS - 1) << "the oldest run reached";

    // A station's runs: counted, reached through fetchMore, exported all.
    RunFilterBar* filters = view->filterBar();
    // Greater than 0, since findData gives -1 while the station is not offered yet, and entry 0 is
    // the one that chooses nothing.
    ASSERT_TRUE(WaitFor([&] { return filters->stationBox()->findData(QStringLiteral("st-1")) > 0; }));
    filters->stationBox()->setCurrentIndex(filters->stationBox()->findData(QStringLiteral("st-1")));
    ASSERT_TRUE(WaitFor([&] { return model->listed() && model->total(); }));
    // Counted with plain SQL past the history library, so an error in the library's own filter
    // cannot hide in both numbers.
    const qint64 atStation = history::test::RawConnection(location)
                                 .Scalar(QStringLiteral("SELECT COUNT(*) FROM runs WHERE station = 'st-1'"))
                                 .toLongLong();
    EXPECT_EQ(*model->total(), atStation);
    // Here the pages are fetched directly instead of by key. Each turn waits for its page before
    // it asks again, and it also goes on while a read is still under way.
    while (model->canFetchMore() || !model->listed()) {
        QSignalSpy read(model, &RunListModel::pageRead);
        model->fetchMore();
        ASSERT_TRUE(WaitFor([&] { return !read.isEmpty(); }));
    }
    EXPECT_EQ(model->rowCount(), atStation);
    for (const history::RunSummary& run : model->rows())
        ASSERT_EQ(run.station, QStringLiteral("st-1"));

    const QString path = scratch.path(QStringLiteral("st-1.csv"));
    const QString problem = ExportAndWait(view, path);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    // The file ends in a line break, so the last piece is empty. What stays is the header and one
    // line per run, hence the + 1.
    lines.removeLast();
    ASSERT_EQ(lines.size(), atStation + 1);
    for (qsizetype i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i].trimmed().endsWith(model->rows()[size_t(i - 1)].runId.toUtf8())) << i;
}

INSTANTIATE_TEST_SUITE_P(HistoryEngines, ScrollTest,
                         testing::ValuesIn(history::test::ENGINES), history::test::ENGINE_NAME);

}  // namespace
