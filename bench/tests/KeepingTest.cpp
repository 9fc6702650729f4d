// The station keeps every result, whatever the history does (hangs, refuses, is away
// for a while) and whatever the operator presses, and never makes the window wait;
// the operator's keys between scans.

#include "BenchTesting.h"
#include "CardStation.h"
#include "HistoryArchive.h"
#include "HistoryView.h"
#include "ResultBanner.h"
#include "ResultKeeper.h"

#include "History.h"
#include "HistoryTestSupport.h"
#include "Internal.h"
#include "QUELD32_test.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// Relays slow enough that a test sees the run going: 16 x (40 + 5 + 40 + 5) ms.
constexpr const char* SLOW_CARD = "sim:operate_ms=40";

// Empty when the window has no record yet. A spool name built from it is then just ".json", so a
// comparison fails instead of a null record being read.
QString RunIdShown(const BenchWindow& window)
{
    return window.lastRecord() ? window.lastRecord()->runId : QString();
}

// Bare file names without the directory, so they compare directly with a run id plus ".json".
// Files with another ending are not counted.
QStringList SpoolFiles(const benchtest::Scratch& scratch)
{
    return QDir(scratch.spool()).entryList({QStringLiteral("*.json")}, QDir::Files);
}

// Standard error, caught for as long as this lives.
class CaughtStderr {
public:
    CaughtStderr() : m_file(m_dir.filePath(QStringLiteral("stderr")))
    {
        // Flushed first, so that text already buffered goes to the real standard error and not
        // into the file.
        std::fflush(stderr);
        // The duplicate keeps the original stream reachable while descriptor 2 points at the file.
        // Restore() copies it back.
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // A test that leaves early on a failed ASSERT still gets its standard error back.
    ~CaughtStderr() { Restore(); }
    // Ends the catching before it reads, so the file is complete and later output goes to the real
    // stream. Empty if the file cannot be opened.
    QString Text()
    {
        Restore();
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void Restore()
    {
        // Text() and the destructor both come here. After the first call m_saved is -1 and the
        // second does nothing.
        if (m_saved < 0)
            return;
        // Pushes what is still buffered into the file before descriptor 2 is switched back.
        // Without it the tail of the caught text would come out on the real stream.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    // Declared before m_file, whose initialiser takes its path from this directory. It is removed
    // only after the destructor's body has put the stream back.
    QTemporaryDir m_dir;
    QString m_file;
    int m_saved = -1;
};

// Gives each test its own scratch directory and at most one current window, opened by the test
// itself once its card and history are set up.
class KeepingTest : public testing::Test {
protected:
    // With no database named, the tests read their runs back from scratch.database(). When a
    // window is already open, the new one is built before the assignment destroys the old, so a
    // test that means a restart resets or moves the old one first.
    void Open(const QString& ports, const QString& database = QString())
    {
        UseCard(ports);
        window = OpenWindow(scratch, database);
    }
    // The forced spool failure is set through a free function and outlives the fixture. It is
    // cleared here, which googletest runs even after a failed ASSERT, so the next test's spool
    // works.
    void TearDown() override { history::internal::FailSpoolStep(std::nullopt); }

    // Declared before the window, so it is destroyed after it: the window's settings, spool and
    // default database stay in place until the window has gone.
    benchtest::Scratch scratch;
    std::unique_ptr<BenchWindow> window;
};

struct LoadCase {
    const char* name;
    bool loaded;
};

// Found by googletest through the argument's type. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const LoadCase& load, std::ostream* out) { *out << load.name; }

// WithParamInterface rather than TestWithParam, because KeepingTest already brings in
// testing::Test and a second copy of that base would be ambiguous.
class HungServerTest : public KeepingTest, public testing::WithParamInterface<LoadCase> {};

// A server whose processes are stopped takes the store's bytes and answers nothing:
// the window stays live, the run is NOT STORED and spooled within the bound, closing
// does not wait for the server, and once it wakes the run is stored once.
TEST_P(HungServerTest, ARunTheServerHoldsIsSpooledWithinTheBoundAndClosingDoesNotWait)
{
    const std::unique_ptr<history::test::Backend> engine = history::test::MakePostgresqlBackend();
    const history::Location location = engine->Fresh();
    const QString database = engine->Text(location);
    Open(QStringLiteral("sim"), database);
    // A run stored while the server answers shows that the setup works, so what fails later comes
    // from the freeze. It is also one of the four runs counted at the end.
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-AWAKE")));
    ASSERT_EQ(window->banner()->state(), State::Pass);

    // Optional, so the burners exist only in the loaded case and can be ended before the server is
    // woken.
    std::optional<history::test::CpuBurners> burners;
    if (GetParam().loaded)
        burners.emplace();
    ASSERT_TRUE(engine->Freeze());
    // Made before the scan, so the signal cannot come before anyone listens.
    QSignalSpy shown(window.get(), &BenchWindow::runShown);
    Scan(*window, QStringLiteral("KN-HUNG"));
    ASSERT_TRUE(WaitFor([&] { return window->storing(); }));
    EXPECT_EQ(window->banner()->headline(), QStringLiteral("STORING"));
    EXPECT_FALSE(window->startButton()->isEnabled());
    // Stop acts on the card's run, which has ended: the result is kept all the same.
    QTest::keyClick(window->serialField(), Qt::Key_Escape);
    EXPECT_THAT(window->statusBar()->currentMessage().toStdString(), HasSubstr("its result is being stored"));

    // The window's own timer goes on while the store waits.
    QElapsedTimer sinceTick;
    // Each tick restarts the clock and gets the time since the tick before. If the event loop were
    // blocked for 3 s, the next tick would record about 3000 ms and break the 2000 ms limit below,
    // although ticks are due every 20 ms.
    sinceTick.start();
    qint64 longestGapMs = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    ticks.start(20);
    QElapsedTimer waited;
    waited.start();
    // 40 s leaves room above the 15 s named in the banner's tooltip, for a loaded machine too.
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }, std::chrono::seconds(40)));
    std::printf("NOT STORED shown %.1f s after the card's run; the window's longest pause %lld ms\n",
                waited.elapsed() / 1000.0, static_cast<long long>(longestGapMs));
    EXPECT_LT(longestGapMs, 2000) << "the window waited on the database";
    EXPECT_EQ(window->banner()->state(), State::NotStored);
    EXPECT_THAT(window->banner()->toolTip().toStdString(), HasSubstr("did not answer within 15 s"));
    // Kept now, because the window is moved away below and the id is compared with the stored run
    // at the end.
    const QString runId = RunIdShown(*window);
    EXPECT_EQ(SpoolFiles(scratch), QStringList{runId + QStringLiteral(".json")});
    EXPECT_TRUE(window->spoolLabel()->isVisible()) << "what waits is said while the server still hangs";
    EXPECT_THAT(window->spoolLabel()->text().toStdString(), HasSubstr("1 run waits in the spool"));
    EXPECT_EQ(QApplication::focusWidget(), window->serialField()) << "ready for the next card";

    // The next result does not queue behind the held one: spooled at once.
    QElapsedTimer next;
    next.start();
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-HUNG-2")));
    EXPECT_EQ(window->banner()->state(), State::NotStored);
    // A different text from the first run's "did not answer within 15 s": it tells a run spooled
    // at once from one that sat out the limit.
    EXPECT_THAT(window->banner()->toolTip().toStdString(), HasSubstr("has not answered for"));
    const QString secondId = RunIdShown(*window);
    EXPECT_EQ(SpoolFiles(scratch).size(), 2);
    // Kept open (it waits for its held store when it goes) until the server wakes.
    std::unique_ptr<BenchWindow> first = std::move(window);

    first->close();

    // Closed while a store is in hand: the window goes at once, the run spooled.
    Open(QStringLiteral("sim"), database);
    Scan(*window, QStringLiteral("KN-HUNG-3"));
    // The store must be in hand before the window is closed, or the close would meet the card's
    // run instead.
    ASSERT_TRUE(WaitFor([&] { return window->storing(); }));
    QElapsedTimer closing;
    closing.start();
    window->close();
    std::printf("close() during the store returned after %lld ms with the server hung\n",
                static_cast<long long>(closing.elapsed()));
    // Well under the 15 s store limit, so a close that sat out the store would fail here.
    EXPECT_LT(closing.elapsed(), 5000) << "closing waited on the database";
    // KN-HUNG, KN-HUNG-2 and KN-HUNG-3. KN-AWAKE went into the history before the freeze and was
    // not spooled.
    EXPECT_EQ(SpoolFiles(scratch).size(), 3) << "every run kept";
    burners.reset();

    // Woken before the windows are destroyed, since a window waits for its held store when it goes
    // and a stopped server would never end that wait.
    engine->Thaw();
    window.reset();
    first.reset();
    // Both windows have gone, so this flush takes whatever they left in the spool. A held store
    // may have gone in after the thaw as well, and its spooled copy must not add a second run.
    history::Database db(location);
    history::Spool spool(scratch.spool());
    const history::FlushResult flushed = spool.Flush(db);
    EXPECT_EQ(flushed.left, 0) << flushed.errors.join(QLatin1Char('\n')).toStdString();
    for (const auto& [serial, id] : {std::pair{QStringLiteral("KN-HUNG"), runId}, std::pair{QStringLiteral("KN-HUNG-2"), secondId}}) {
        const auto runs = StoredRuns(database, serial);
        ASSERT_EQ(runs.size(), 1u) << "stored once, whether the held store went in or not";
        EXPECT_EQ(runs[0].runId, id);
    }
    // This run's id was not noted before the close, so only its count is checked.
    EXPECT_EQ(StoredRuns(database, QStringLiteral("KN-HUNG-3")).size(), 1u);
    // KN-AWAKE and the three KN-HUNG runs. A duplicate of any of them would make it five.
    EXPECT_EQ(StoredRuns(database).size(), 4u);
}

// The case names end the test names, as in "/Idle" and "/Loaded", so one case can be picked with a
// filter. googletest takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Machine, HungServerTest,
                         testing::Values(LoadCase{"Idle", false}, LoadCase{"Loaded", true}),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(KeepingTest, StopAfterTheCardsRunHasEndedKeepsItsResult)
{
    // A history locked by another writer holds the store for its busy timeout.
    const std::unique_ptr<history::test::Backend> engine = history::test::MakeSqliteBackend();
    const history::Location location = engine->Fresh();
    Open(QStringLiteral("sim"), engine->Text(location));
    // Stored before the lock is taken, so the later refusal can come only from the lock.
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-0")));
    engine->Hold(location);
    QSignalSpy shown(window.get(), &BenchWindow::runShown);
    Scan(*window, QStringLiteral("KN-ESC"));
    ASSERT_TRUE(WaitFor([&] { return window->storing(); }));
    // Escape and a click on the start button are both tried during the store. The single spool
    // file below shows that neither dropped the result nor added a run.
    QTest::keyClick(window->serialField(), Qt::Key_Escape);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(window->banner()->state(), State::NotStored) << "never Stopped: the card's run had ended";
    EXPECT_EQ(SpoolFiles(scratch), QStringList{RunIdShown(*window) + QStringLiteral(".json")});
    // Released only after the spool is checked, since a free history could take the run out of it.
    engine->Release();
}

TEST_F(KeepingTest, TheSpoolIsStoredAtStartAndByTheTimerAndTheStatusBarSaysWhatWaits)
{
    const QString waiting = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    {
        // Written before any window exists, as an earlier session would have left it. The scope
        // ends this Spool before the window opens on the same directory.
        history::Spool spool(scratch.spool());
        QString error;
        ASSERT_TRUE(spool.Put(history::test::MakeRecord({.serial = QStringLiteral("KN-LEFT"), .runId = waiting}),
                              {QStringLiteral("st"), QStringLiteral("Ana")}, &error));
    }
    const std::unique_ptr<history::test::Backend> engine = history::test::MakeSqliteBackend();
    const history::Location location = engine->Fresh();
    Open(QStringLiteral("sim"), engine->Text(location));
    // At start, with no run: what the station was closed with goes in.
    ASSERT_TRUE(WaitFor([&] { return SpoolFiles(scratch).isEmpty(); }));
    // An empty spool alone would also fit a lost file, so the run is looked for in the history
    // too.
    ASSERT_EQ(StoredRuns(engine->Text(location), QStringLiteral("KN-LEFT")).size(), 1u);
    EXPECT_FALSE(window->spoolLabel()->isVisible());

    engine->Hold(location);
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-IDLE")));
    ASSERT_EQ(window->banner()->state(), State::NotStored);
    ASSERT_TRUE(WaitFor([&] { return window->spoolLabel()->isVisible(); }));
    EXPECT_THAT(window->spoolLabel()->text().toStdString(), HasSubstr("1 run waits in the spool, since "));
    EXPECT_THAT(window->spoolLabel()->text().toStdString(),
                HasSubstr(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")).toStdString()));
    // In milliseconds: a new try every 30 s.
    EXPECT_EQ(window->keeper()->drainTimer().interval(), 30000);
    EXPECT_TRUE(window->keeper()->drainTimer().isActive()) << "tried again while runs wait";

    // The station left idle: the timer, fired here rather than waited for, stores it.
    engine->Release();
    // The signal is invoked by name because QTimer::timeout is private to QTimer and cannot be
    // emitted from here. The lock is released first, so this try can succeed.
    QMetaObject::invokeMethod(&window->keeper()->drainTimer(), "timeout");
    ASSERT_TRUE(WaitFor([&] { return !window->spoolLabel()->isVisible(); }));
    EXPECT_TRUE(SpoolFiles(scratch).isEmpty());
    EXPECT_EQ(StoredRuns(engine->Text(location), QStringLiteral("KN-IDLE")).size(), 1u);
    EXPECT_FALSE(window->keeper()->drainTimer().isActive()) << "nothing waits: no more tries";
}

TEST_F(KeepingTest, ASpoolWriteThatFailsIsKeptNowhereWithTheRecordOnStandardError)
{
    // A history that cannot be made, and a spool whose every write fails as on a full disk.
    QFile blocker(scratch.path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Open(QStringLiteral("sim"), blocker.fileName() + QStringLiteral("/history.sqlite"));
    // Set after the window has opened, so it strikes the write of this run's result. It holds
    // until TearDown clears it.
    history::internal::FailSpoolStep(history::internal::SpoolStep::Write, ENOSPC);
    CaughtStderr caught;
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-FULL")));
    const QString err = caught.Text();
    EXPECT_EQ(window->banner()->state(), State::KeptNowhere);
    EXPECT_THAT(window->banner()->toolTip().toStdString(), HasSubstr("No space left on device"));
    EXPECT_THAT(err.toStdString(), HasSubstr("novr16-bench: the result is kept nowhere"));
    EXPECT_THAT(err.toStdString(), HasSubstr(RunIdShown(*window).toStdString()));
    const QStringList lines = err.split(QLatin1Char('\n'));
    // The message is searched for, not expected on the first line, as other output may come before
    // it.
    const auto said = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& line) { return line.contains(QLatin1String("kept nowhere")); });
    ASSERT_NE(said, lines.end());
    // Checked before the line after is read. If the message came last, splitting at its newline
    // would leave an empty line there, which parses to no serial and fails the next check.
    ASSERT_NE(said + 1, lines.end());
    EXPECT_EQ(QJsonDocument::fromJson((said + 1)->toUtf8()).object().value(QLatin1String("serial")).toString(),
              QStringLiteral("KN-FULL"))
        << "the record whole on the line after: " << err.toStdString();
    // The failed write must leave no file under a .json name either, or a later flush would meet
    // half a record.
    EXPECT_TRUE(SpoolFiles(scratch).isEmpty());
    EXPECT_THAT(window->resultLine().toStdString(), HasSubstr("NOT STORED, kept nowhere"));
}

TEST_F(KeepingTest, EnterInOperatorOrStationGoesToTheSerialAndBothAreKept)
{
    Open(QStringLiteral("sim"));
    for (QLineEdit* field : {window->operatorField(), window->stationField()}) {
        field->setFocus();
        // The typed text then replaces whatever the settings had put in the field.
        field->selectAll();
        QTest::keyClicks(field, field == window->operatorField() ? QStringLiteral("Ana") : QStringLiteral("line-3"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), window->serialField()) << field->objectName().toStdString();
    }
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-KEPT")));
    EXPECT_EQ(window->operatorField()->text(), QStringLiteral("Ana")) << "the next scan is not appended to the operator";
    const auto runs = StoredRuns(scratch.database(), QStringLiteral("KN-KEPT"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].operatorName, QStringLiteral("Ana"));
    EXPECT_EQ(runs[0].station, QStringLiteral("line-3"));

    // Across a restart of the station.
    window.reset();
    // The old window is already gone, so the new one can have these texts only from what was kept
    // outside it.
    Open(QStringLiteral("sim"));
    EXPECT_EQ(window->operatorField()->text(), QStringLiteral("Ana"));
    EXPECT_EQ(window->stationField()->text(), QStringLiteral("line-3"));
}

TEST_F(KeepingTest, AScanDuringARunIsRefusedAndNoPartOfItStartsARun)
{
    Open(QString::fromLatin1(SLOW_CARD));
    QTest::keyClicks(window->operatorField(), QStringLiteral("Bo"));
    QSignalSpy shown(window.get(), &BenchWindow::runShown);
    Scan(*window, QStringLiteral("KN-FIRST"));
    // Without a run still going, the scans below would test no refusal.
    ASSERT_TRUE(window->running());
    // The next card's scan, into the serial field and into the operator's.
    Scan(*window, QStringLiteral("KN-SECOND"));
    EXPECT_EQ(window->serialField()->text(), QStringLiteral("KN-FIRST"));
    EXPECT_THAT(window->statusBar()->currentMessage().toStdString(), HasSubstr("wait for the result"));
    window->operatorField()->setFocus();
    QTest::keyClicks(window->operatorField(), QStringLiteral("KN-THIRD"));
    EXPECT_EQ(window->operatorField()->text(), QStringLiteral("Bo"));
    ASSERT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));

    // Counted over the whole history, so a run under any serial, even a piece of KN-SECOND or
    // KN-THIRD, would show.
    EXPECT_EQ(StoredRuns(scratch.database()).size(), 1u);
}

TEST_F(KeepingTest, AScanThatStraddlesTheEndOfARunStartsNothing)
{
    Open(QString::fromLatin1(SLOW_CARD));
    QSignalSpy shown(window.get(), &BenchWindow::runShown);
    Scan(*window, QStringLiteral("KN-FIRST"));
    ASSERT_TRUE(window->running());
    // The scanner types the next serial as the result comes: its first keys are
    // refused during the run, and the rest, after the result, must not start a run of
    // half a serial.
    const QString next = QStringLiteral("KN-SECOND-0123456789");
    int typed = 0;
    // One key about every 5 ms, with qWait letting the run go on in between. A run of 16 x 90 =
    // 1440 ms takes up to some 288 keys, so the 20 characters of the serial are typed round and
    // round: key 20 is the first character again.
    while (window->running()) {
        QTest::keyClick(QApplication::focusWidget(), next.at(typed % next.size()).toLatin1());
        ++typed;
        QTest::qWait(5);
    }
    // Sent straight after the loop with no pause, so to the window it is still the same burst of
    // keys. The Return would otherwise start a run.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("TAIL"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window->running()) << "half a serial started nothing";
    EXPECT_EQ(window->serialField()->text(), QStringLiteral("KN-FIRST"));
    EXPECT_EQ(shown.size(), 1);

    // Once the scanner has stopped, the next scan is taken.
    QTest::qWait(500);
    // The field still holds KN-FIRST, and selecting it lets the new serial replace it.
    window->serialField()->selectAll();
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-NEXT")));
    EXPECT_EQ(StoredRuns(scratch.database(), QStringLiteral("KN-NEXT")).size(), 1u);
}

TEST_F(KeepingTest, ARequiredOperatorMustBeNamedBeforeARun)
{
    // Both settings are written before the window opens. The empty name makes sure that no
    // operator is filled in for it.
    scratch.settings().setValue(QStringLiteral("station/require_operator"), true);
    scratch.settings().setValue(QStringLiteral("station/operator"), QString());
    Open(QStringLiteral("sim"));
    Scan(*window, QStringLiteral("KN-WHO"));
    EXPECT_FALSE(window->running());
    EXPECT_THAT(window->statusBar()->currentMessage().toStdString(), HasSubstr("operator's name first"));
    // The refusal puts the cursor where the name is missing, so it can be typed at once.
    EXPECT_EQ(QApplication::focusWidget(), window->operatorField());
    QTest::keyClicks(window->operatorField(), QStringLiteral("Cy"));
    QTest::keyClick(window->operatorField(), Qt::Key_Return);
    ASSERT_TRUE(ScanAndWait(*window, QStringLiteral("KN-WHO")));
    EXPECT_EQ(StoredRuns(scratch.database(), QStringLiteral("KN-WHO")).at(0).operatorName, QStringLiteral("Cy"));
}

TEST_F(KeepingTest, TheStatusBarSaysNothingOfTheHistoryBeforeItAnswers)
{
    UseCard(QStringLiteral("sim"));
    // Built here rather than through Open(), so the status bar can be read before this test lets
    // any event be handled.
    auto opened = std::make_unique<BenchWindow>(
        [] { return std::make_unique<CardStation>(); },
        [](const QString& at) { return std::make_unique<HistoryArchive>(at); }, scratch.settings(), scratch.database());
    EXPECT_EQ(opened->statusBar()->currentMessage(), QString());
    QSignalSpy listed(opened->history(), &HistoryView::listed);
    // The wait runs the event loop until the history has listed its runs, so the second look at
    // the status bar comes after a real answer.
    ASSERT_TRUE(WaitFor([&] { return !listed.isEmpty(); }));
    EXPECT_EQ(opened->statusBar()->currentMessage(), QString()) << "the history answered and works";
}

}  // namespace
