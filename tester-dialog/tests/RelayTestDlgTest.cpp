// PLOM16's dialog built from its compiled template, in process on the offscreen
// platform: with the library's simulated card behind it and its trace read back, or
// with a recording driver where the exact calls and answers matter.

#include "FakePortDriver.h"
#include "MfcTestSupport.h"
#include "QUELD32_test.h"
#include "QueldPortDriver.h"
#include "RelayTestApp.h"
#include "RelayTestDlg.h"
#include "TestTime.h"
#include "TraceReader.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::Control;
using test::FocusedId;
using test::RunModal;
using test::WindowOf;

// Must equal, character for character, the text the CRelayTestDlg constructor gives m_Description.
// The literals are split at other places there, which makes no difference once they are joined.
constexpr const char* DESCRIPTION =
    "This sample program will sequentially turn on all bits of the relay input and sequentially turn them off. "
    "Each time it sets a new bit, both the relay output and the relay input are read and the data is displayed. "
    "This demonstrates how to read and write to the relays and how to use the readback function of the board.";
// The text OnPerformIO gives AfxMessageBox when a start finds no number in the address field; a
// change there has to be made here too.
constexpr const char* NOT_A_NUMBER = "The base address must be a hexadecimal number.";

// A case of any of the tables below prints as its name, in the list of tests and in
// a failure's message.
template <typename Case>
    requires std::convertible_to<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A fresh simulated card and trace for each test, and the process-wide walk at zero.
class Plom16Test : public testing::Test {
protected:
    // The trace path has to be complete before UseCard runs, since UseCard hands it to the library
    // through the environment.
    void SetUp() override
    {
        // Walk and Running are globals and outlive each dialog. A test that ends with the walk
        // running leaves Running true, and without this reset the next test's first press would
        // stop instead of start.
        Walk = {};
        Running = false;
        // AfxMessageBox takes its title from here; the tests of the help and of the address
        // message expect to see it.
        theApp.m_pszAppName = "PLOM16";
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // The names of parameterized tests contain slashes, as in Answers/Plom16DriverTest; left
        // in, they would turn the file name into a path through directories that do not exist.
        std::replace(name.begin(), name.end(), '/', '_');
        m_tracePath = testing::TempDir() + "plom16_" + name + ".trace";
        // A trace left by an earlier run would otherwise pass for this test's own, above all in
        // tests that never reach the library and expect an empty trace.
        std::remove(m_tracePath.c_str());
        UseCard("sim");
    }
    // Takes back what UseCard set, so that neither the card setting nor the trace path carries
    // over to whatever runs next in this process.
    void TearDown() override
    {
        QUELD32_TestReset();
        unsetenv("QUELD32_PORTS");
        unsetenv("QUELD32_TRACE");
        std::remove(m_tracePath.c_str());
    }

    // Sets the variables before the reset, so that the library starts over with them. A test may
    // call it again to replace the "sim" of SetUp, but has to do so before its dialog opens,
    // because opening it already reads a port.
    void UseCard(const char* setting)
    {
        setenv("QUELD32_PORTS", setting, 1);
        setenv("QUELD32_TRACE", m_tracePath.c_str(), 1);
        QUELD32_TestReset();
    }

    // Reads the file anew on each call, so a test can look at it while the dialog is still open
    // and see the steps made so far.
    std::vector<trace::Call> Trace() const { return trace::Read(m_tracePath); }

    // The lines after the start-up probe.
    std::vector<trace::Call> WalkTrace() const
    {
        std::vector<trace::Call> lines = Trace();
        if (!lines.empty() && lines.front().kind == 'R' && lines.front().port == 0x61)
            lines.erase(lines.begin());
        return lines;
    }

    // Runs OnTimer at once instead of waiting out the one-second interval, and returns when the
    // step is done. OnTimer looks at neither the timer's id nor Running, so a tick makes a step
    // even when no walk was started.
    static void Tick(CRelayTestDlg& dlg) { dlg.SendMessage(WM_TIMER, 0, 0); }

    // The button is a toggle: the same click starts the walk or stops it, depending on Running.
    static void PressPerform(CRelayTestDlg& dlg) { QTest::mouseClick(Control(dlg, IDC_PERFORM), Qt::LeftButton); }

    // Replaces the whole content, as the field opens with "300" and typing without a selection
    // would add to it.
    static void TypeAddress(CRelayTestDlg& dlg, const char* text)
    {
        auto* field = qobject_cast<QLineEdit*>(Control(dlg, IDC_BASEADDR));
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        // Typing an empty string sends no key and would leave the selected text in place, so the
        // empty case deletes the selection instead.
        if (*text)
            QTest::keyClicks(field, text);
        else
            QTest::keyClick(field, Qt::Key_Delete);
    }

    // Reads the control and not the dialog's member, so it shows what the user sees, including
    // whether a tick's UpdateData(FALSE) reached the field.
    static QString Text(const CRelayTestDlg& dlg, int id)
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return QString::fromLatin1(static_cast<LPCTSTR>(text));
    }

    // Looks only at timers that are direct children of the window, so one that belongs to a
    // control inside it does not count. A timer that still exists but is stopped does not count
    // either.
    static bool TimerRuns(const CRelayTestDlg& dlg)
    {
        for (const QTimer* timer : WindowOf(dlg)->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isActive())
                return true;
        return false;
    }

    // The program's own driver, on the card UseCard chose.
    QueldPortDriver m_card;

private:
    std::string m_tracePath;
};

// ---------------------------------------------------------------------------
// The dialog as its template makes it

struct ControlCase {
    // -1 for the group boxes and the label, which share that id and can be told apart only by
    // their place in the list.
    int id;
    // Compared with the exact Qt class name, so a control made as a subclass with its own
    // meta-object would fail.
    const char* className;
    QRect pixels;
};

// A horizontal dialog unit is 6/4 = 1.5 pixels and a vertical one 13/8 = 1.625, so edges often
// fall between pixels. The rectangles therefore depend on how each edge is rounded, and the test
// pins down the result.
TEST_F(Plom16Test, AllTenControlsAtTheirPixelRectangles)
{
    // Template order; dialog units mapped with 6 x 13 base units, edge by edge.
    const std::vector<ControlCase> cases = {
        {IDOK, "QPushButton", QRect(318, 288, 152, 26)},
        {IDC_PERFORM, "QPushButton", QRect(11, 288, 103, 26)},
        {IDC_DESCRIPTION, "QPlainTextEdit", QRect(11, 195, 459, 85)},
        {-1, "QGroupBox", QRect(248, 140, 208, 45)},
        {-1, "QGroupBox", QRect(21, 140, 209, 45)},
        {IDC_RELAYOUT, "QLineEdit", QRect(27, 161, 195, 23)},
        {IDC_OPTOIN, "QLineEdit", QRect(255, 161, 195, 23)},
        {-1, "QLabel", QRect(62, 96, 207, 13)},
        {IDC_BASEADDR, "QLineEdit", QRect(273, 93, 60, 22)},
        {IDC_TITLE, "QLabel", QRect(92, 23, 273, 47)},
    };
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(window->size(), QSize(480, 325));
        // With minimum and maximum equal to the size, the user cannot resize the window.
        EXPECT_EQ(window->minimumSize(), QSize(480, 325));
        EXPECT_EQ(window->maximumSize(), QSize(480, 325));
        const std::vector<QWidget*> controls = test::ControlsInOrder(dlg);
        // Has to stop here on a mismatch, since the loop indexes both lists with the same i. The
        // return leaves only this lambda, not the test.
        ASSERT_EQ(controls.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(mfc::ControlIdOf(controls[i]), cases[i].id) << "control " << i;
            EXPECT_STREQ(controls[i]->metaObject()->className(), cases[i].className) << "control " << i;
            EXPECT_EQ(controls[i]->geometry(), cases[i].pixels) << "control " << i;
        }
    });
}

// Checks what the user can do with each control as well as its look: which fields are read-only,
// which have a frame and which take the focus only by a click.
TEST_F(Plom16Test, ControlsLookAsTheirStylesSay)
{
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("KL-NOVR16 Sample 0"));
        EXPECT_EQ(window->windowType(), Qt::Window);
        EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);

        // Both buttons carry the default style; the layer presses them itself.
        for (const int id : {IDOK, IDC_PERFORM}) {
            auto* button = qobject_cast<QPushButton*>(Control(dlg, id));
            EXPECT_TRUE(button->isDefault()) << id;
            // With autoDefault on, Qt would itself move the default to whichever button has the
            // focus.
            EXPECT_FALSE(button->autoDefault()) << id;
        }
        EXPECT_EQ(qobject_cast<QPushButton*>(Control(dlg, IDOK))->text(), QStringLiteral("Exit Program"));
        EXPECT_EQ(qobject_cast<QPushButton*>(Control(dlg, IDC_PERFORM))->text(), QStringLiteral("Perform I/O"));

        auto* description = qobject_cast<QPlainTextEdit*>(Control(dlg, IDC_DESCRIPTION));
        EXPECT_TRUE(description->isReadOnly());
        EXPECT_NE(description->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(description->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(description->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        for (const int id : {IDC_RELAYOUT, IDC_OPTOIN}) {
            auto* bits = qobject_cast<QLineEdit*>(Control(dlg, id));
            EXPECT_TRUE(bits->isReadOnly()) << id;
            EXPECT_FALSE(bits->hasFrame()) << id;
            EXPECT_TRUE(bits->alignment() & Qt::AlignHCenter) << id;
            // The bit strings take the focus from the mouse but not from Tab, which is why the Tab
            // test below passes them by.
            EXPECT_EQ(bits->focusPolicy(), Qt::ClickFocus) << id;
        }
        auto* address = qobject_cast<QLineEdit*>(Control(dlg, IDC_BASEADDR));
        EXPECT_FALSE(address->isReadOnly());
        EXPECT_TRUE(address->hasFrame());

        const std::vector<QWidget*> controls = test::ControlsInOrder(dlg);
        // Positions in template order, as in the table of the test above: 3 and 4 are the group
        // boxes and 7 is the label, which have no id of their own to look them up by.
        for (const int index : {3, 4}) {
            auto* group = qobject_cast<QGroupBox*>(controls[static_cast<std::size_t>(index)]);
            EXPECT_EQ(group->alignment(), Qt::AlignHCenter);
        }
        EXPECT_EQ(qobject_cast<QGroupBox*>(controls[3])->title(), QStringLiteral("Opto Input"));
        EXPECT_EQ(qobject_cast<QGroupBox*>(controls[4])->title(), QStringLiteral("Relay Output"));
        auto* label = qobject_cast<QLabel*>(controls[7]);
        EXPECT_EQ(label->text(), QStringLiteral("Base Address for KL-NOVR-16 card (in hex):"));
        EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
        EXPECT_EQ(qobject_cast<QLabel*>(Control(dlg, IDC_TITLE))->text(), QStringLiteral("Windows KL-NOVR-16 Sample"));
    });
}

TEST_F(Plom16Test, OpensWithTheMembersShownAndItsIcon)
{
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        // These four texts come from the constructor's initial values and reach the controls
        // through DoDataExchange while the dialog is being initialised.
        EXPECT_EQ(Text(dlg, IDC_DESCRIPTION), QString::fromLatin1(DESCRIPTION));
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000000000000"));
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QStringLiteral("0000000000000000"));
        EXPECT_EQ(Text(dlg, IDC_BASEADDR), QStringLiteral("300"));

        // Both pictures of icon 128 are the window's icon, and the drag icon is the same.
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        // Comparing handles works only because LoadIcon gives the same one for the same id as it
        // gave the dialog's constructor.
        const HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(icon));
    });
}

TEST_F(Plom16Test, ProbeReadsPort61BeforeTheWindowShowsAndQuietWhenTheDriverAnswers)
{
    // In place before the dialog opens, since the probe runs inside OnInitDialog and a message box
    // there would hold up the test until it was answered.
    test::MessageBoxAnswerer seen;
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget*) {
        const std::vector<trace::Call> lines = Trace();
        // Exactly one line: opening the dialog reads the probe port once and does not touch the
        // card's relays or inputs.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 'R');
        EXPECT_EQ(lines[0].port, 0x61);
        ASSERT_TRUE(test_time::LetPeriodsPass(5, 10));  // time for a box to come
    });
    EXPECT_FALSE(seen.shown);
}

TEST_F(Plom16Test, MissingKernelDriverWarnsWithTheDialogAsOwnerThenWorks)
{
    // Replaces the card SetUp chose; the dialog's probe is the first call to meet the absent
    // driver.
    UseCard("sim:absent");
    test::MessageBoxAnswerer seen;
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        // The box has come and gone by now, because OnInitDialog shows it and waits for the answer
        // before this code runs.
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.owner, window);
        EXPECT_FALSE(seen.ownerVisible);  // before the dialog first shows
        // The warning does not block the walk. The first step still shows the relay bit it wrote,
        // while the input shows 0x55, which is 01010101, in the lower half because the walk is at
        // index 0.
        PressPerform(dlg);
        Tick(dlg);
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000000000001"));
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QStringLiteral("0000000001010101"));  // low byte of 0xAA55
    });
    EXPECT_EQ(seen.title, QStringLiteral("Warning"));
    EXPECT_EQ(seen.text, QStringLiteral("QUELDNT.SYS not detected. Please copy QUELDNT.SYS into "
                                        "[NT]/system32/drivers and re-run this sample."));
    // The dialog passes MB_OK without an icon flag, so the box carries no icon.
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

// ---------------------------------------------------------------------------
// The driver the dialog was given, and nothing else

struct ProbeCase {
    const char* name;
    std::uint16_t answer;  // what port 0x61 reads
    bool warns;
};

// Plom16Test is already a testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Plom16DriverTest : public Plom16Test, public testing::WithParamInterface<ProbeCase> {};

TEST_P(Plom16DriverTest, ProbeIsTheFirstCallAndWarnsOnTheAbsentDriverOnly)
{
    FakePortDriver port;
    // Only the probe port gives the case's answer, so a probe of any other port would read 0 and
    // fail the comparison below.
    port.answer = [answer = GetParam().answer](std::int32_t p) -> std::uint16_t { return p == 0x61 ? answer : 0; };
    test::MessageBoxAnswerer seen;
    CRelayTestDlg dlg(port);
    // Compares the whole list of calls, which proves both that the probe came first and that
    // nothing else was called before the dialog was up.
    RunModal(dlg, [&](QWidget*) { EXPECT_EQ(port.calls, (std::vector<PortCall>{{'R', 0x61, GetParam().answer}})); });
    EXPECT_EQ(seen.shown, GetParam().warns);
    EXPECT_TRUE(Trace().empty());  // the library is never reached
}

// AllOnes is the near miss: 0xFF is what a port without a card reads, and it must not be taken for
// a missing driver.
INSTANTIATE_TEST_SUITE_P(Answers, Plom16DriverTest,
                         testing::Values(ProbeCase{"Absent", driver::DRIVER_ABSENT, true},
                                         ProbeCase{"SystemByte", 0x30, false},
                                         ProbeCase{"AllOnes", 0xFF, false}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// On the simulated card an input follows its relay, so both strings read the same; a
// driver that answers otherwise shows which string comes from which port.
TEST_F(Plom16Test, EachTickWritesTheRelaysAndShowsWhatTheInputsAnswered)
{
    FakePortDriver port;
    // Each input port gets its own pattern, and neither equals a relay value the walk writes, so a
    // mix-up of the two strings or of the two halves would show.
    port.answer = [](std::int32_t p) -> std::uint16_t { return p == 0x301 ? 0xA5 : p == 0x305 ? 0x3C : 0; };
    CRelayTestDlg dlg(port);
    RunModal(dlg, [&](QWidget*) {
        PressPerform(dlg);
        // Removes the probe, so that the list holds the calls of the next tick alone.
        port.calls.clear();
        Walk.MyIndex = 8;  // the upper byte: relay port base+4, input port base+5
        Tick(dlg);
        EXPECT_EQ(port.calls, (std::vector<PortCall>{{'W', 0x304, 0x01}, {'R', 0x305, 0x3C}}));
        // Index 8 is bit 0 of the upper byte, hence the value 0x01 at port 0x304 and a 1 in the
        // ninth place from the right. The input 0x3C is 00111100 and fills the left half of its
        // string.
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000100000000"));
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QStringLiteral("0011110000000000"));
        Walk.MyIndex = 15;  // the next step wraps to the lower byte
        Tick(dlg);
        Tick(dlg);
        // The last call is the second tick's read. 0xA5 is 10100101, now in the right half, and
        // the left half is zero again: the 0x3C of the upper byte is not carried over.
        EXPECT_EQ(port.calls.back(), (PortCall{'R', 0x301, 0xA5}));
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QStringLiteral("0000000010100101"));
    });
    EXPECT_TRUE(Trace().empty());
}

// ---------------------------------------------------------------------------
// Keyboard

TEST_F(Plom16Test, FocusStartsOnExitProgramAndTabWalksTheFourTabStops)
{
    CRelayTestDlg dlg(m_card);
    std::vector<int> order;
    RunModal(dlg, [&](QWidget*) {
        order.push_back(FocusedId());
        for (int i = 0; i < 4; ++i) {
            // The focus widget is asked for anew each time, since every Tab moves the focus. The
            // fourth Tab comes back to the start, which gives five entries for four stops.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.push_back(FocusedId());
        }
    });
    EXPECT_EQ(order, (std::vector<int>{IDOK, IDC_PERFORM, IDC_DESCRIPTION, IDC_BASEADDR, IDOK}));
}

struct KeyCase {
    const char* name;
    int focus;  // 0: leave the focus where the dialog put it
    Qt::Key key;
    // The value the dialog ends with: IDOK for a key that presses "Exit Program", IDCANCEL for
    // Escape.
    INT_PTR result;  // -2: the dialog stays open
    bool running;
};

class Plom16KeyTest : public Plom16Test, public testing::WithParamInterface<KeyCase> {};

TEST_P(Plom16KeyTest, KeyEndsOrPresses)
{
    const KeyCase& c = GetParam();
    CRelayTestDlg dlg(m_card);
    const INT_PTR result = RunModal(dlg, [&](QWidget*) {
        // Skipped for 0, so that those cases also test the focus the dialog starts with.
        if (c.focus)
            Control(dlg, c.focus)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), c.key);
    });
    EXPECT_EQ(result, c.result);
    // Can be checked after the dialog has gone, because Running is global and closing the dialog
    // does not clear it; only OnPerformIO changes it.
    EXPECT_EQ(Running, c.running);
}

// Enter presses the focused button if there is one and otherwise ends the dialog with IDOK.
// Key_Return is the main key and Key_Enter the one on the keypad; both have to work.
INSTANTIATE_TEST_SUITE_P(
    Keys, Plom16KeyTest,
    testing::Values(KeyCase{"EnterRightAfterStartEndsTheProgram", 0, Qt::Key_Return, IDOK, false},
                    KeyCase{"EnterOnPerformStartsTheWalk", IDC_PERFORM, Qt::Key_Return, -2, true},
                    KeyCase{"EnterInTheAddressFieldEnds", IDC_BASEADDR, Qt::Key_Return, IDOK, false},
                    KeyCase{"EnterInTheDescriptionEnds", IDC_DESCRIPTION, Qt::Key_Enter, IDOK, false},
                    KeyCase{"EscapeCancels", 0, Qt::Key_Escape, IDCANCEL, false},
                    KeyCase{"EscapeOnPerformCancels", IDC_PERFORM, Qt::Key_Escape, IDCANCEL, false}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Every stop the arrow keys reach. The first group runs from "Exit Program" to the
// input field: the two buttons, the description and the two bit-string fields (edits
// that take the focus, though not by Tab); its group boxes take none. The base-address
// label starts the second group, the title the third. An edit keeps the arrows.
struct ArrowCase {
    const char* name;
    int from;
    // Each key goes to the control that has the focus at that moment, so a list describes a path
    // and not several tries from the same place.
    std::vector<Qt::Key> keys;
    int to;
};

class Plom16ArrowTest : public Plom16Test, public testing::WithParamInterface<ArrowCase> {};

TEST_P(Plom16ArrowTest, StopsWithinTheGroup)
{
    const ArrowCase& c = GetParam();
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget*) {
        Control(dlg, c.from)->setFocus(Qt::OtherFocusReason);
        for (const Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(FocusedId(), c.to);
    });
}

// LeftAndRightAsUpAndDown goes from "Exit Program" right to "Perform I/O", left back to "Exit
// Program", and left once more, wrapping to the input field. In the last three cases the edit uses
// the arrows for its caret and the focus stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, Plom16ArrowTest,
    testing::Values(ArrowCase{"DownFromExitToPerform", IDOK, {Qt::Key_Down}, IDC_PERFORM},
                    ArrowCase{"UpFromPerformBackToExit", IDC_PERFORM, {Qt::Key_Up}, IDOK},
                    ArrowCase{"DownFromPerformToTheDescription", IDC_PERFORM, {Qt::Key_Down}, IDC_DESCRIPTION},
                    ArrowCase{"UpFromExitWrapsToTheInputField", IDOK, {Qt::Key_Up}, IDC_OPTOIN},
                    ArrowCase{"LeftAndRightAsUpAndDown", IDOK, {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}, IDC_OPTOIN},
                    ArrowCase{"TheDescriptionKeepsThem", IDC_DESCRIPTION, {Qt::Key_Up, Qt::Key_Down}, IDC_DESCRIPTION},
                    ArrowCase{"TheInputFieldKeepsThem", IDC_OPTOIN, {Qt::Key_Down}, IDC_OPTOIN},
                    ArrowCase{"TheAddressFieldKeepsThem", IDC_BASEADDR, {Qt::Key_Up, Qt::Key_Left}, IDC_BASEADDR}),
    [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

TEST_F(Plom16Test, CloseBoxCancelsWhileTheWalkRuns)
{
    CRelayTestDlg dlg(m_card);
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        PressPerform(dlg);
        // Closes without stopping the walk first, so Running is still true afterwards; SetUp
        // clears it for the next test.
        window->close();
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Plom16Test, ExitProgramSavesTheFieldsBeforeEnding)
{
    CRelayTestDlg dlg(m_card);
    const INT_PTR result = RunModal(dlg, [&](QWidget*) {
        TypeAddress(dlg, "2F0");
        QTest::mouseClick(Control(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
    // OnOK moves the fields into the members before the dialog ends, so the typed text is here
    // although the window is gone.
    EXPECT_TRUE(dlg.m_BaseAddress == "2F0");
}

TEST_F(Plom16Test, F1ShowsTheApplicationsHelp)
{
    test::MessageBoxAnswerer seen;
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        // InitInstance does this in the program. The test opens the dialog without it and has to
        // name the main window itself for the box to get its owner.
        theApp.m_pMainWnd = &dlg;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.owner, window);
    });
    EXPECT_EQ(seen.title, QStringLiteral("PLOM16"));
    EXPECT_EQ(seen.text, QStringLiteral("No help is available for this program."));
}

// ---------------------------------------------------------------------------
// The walk

TEST_F(Plom16Test, PerformStartsAStepASecondAndStopKeepsThePosition)
{
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        TypeAddress(dlg, "310");
        PressPerform(dlg);
        EXPECT_TRUE(Running);
        EXPECT_EQ(Walk.Address, 0x310);
        EXPECT_EQ(qobject_cast<QPushButton*>(Control(dlg, IDC_PERFORM))->text(), QStringLiteral("Stop I/O"));
        const auto timers = window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        // One press sets exactly one timer; a second one would make the walk take two steps a
        // second.
        ASSERT_EQ(timers.size(), 1);
        EXPECT_EQ(timers.front()->interval(), 1000);
        EXPECT_TRUE(WalkTrace().empty());  // the first step comes a second later

        Tick(dlg);
        Tick(dlg);
        const std::vector<trace::Call> lines = WalkTrace();
        // Two steps of a write and a read each.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].kind, 'W');
        EXPECT_EQ(lines[0].port, 0x310);
        EXPECT_EQ(lines[0].value, 0x01);
        EXPECT_EQ(lines[1].kind, 'R');
        EXPECT_EQ(lines[1].port, 0x311);
        // The step waits between writing the relays and reading the inputs, to let them settle.
        // The trace has to show at least 9 ms between the two.
        EXPECT_GE(lines[1].microseconds - lines[0].microseconds, 9000u);
        EXPECT_EQ(lines[2].port, 0x310);
        EXPECT_EQ(lines[2].value, 0x02);
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000000000010"));
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QStringLiteral("0000000011111111"));  // no card at 0x310

        PressPerform(dlg);
        EXPECT_FALSE(Running);
        EXPECT_FALSE(TimerRuns(dlg));
        EXPECT_EQ(qobject_cast<QPushButton*>(Control(dlg, IDC_PERFORM))->text(), QStringLiteral("Perform I/O"));
        // The index of the next step: 0 and 1 are done. Stopping leaves it alone.
        EXPECT_EQ(Walk.MyIndex, 2);
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000000000010"));  // the strings stay

        PressPerform(dlg);
        Tick(dlg);
        EXPECT_EQ(WalkTrace().back().port, 0x311);
        EXPECT_EQ(WalkTrace()[4].value, 0x04);  // the walk goes on where it stopped
    });
}

struct AddressCase {
    const char* name;
    const char* text;
    // The number as scanned, in full, before the walk cuts it down to 16 bits.
    std::int32_t address;
    int myIndex;     // the walk position before the tick
    // The low 16 bits of the address, plus 4 when myIndex is 8 or more; readPort is always one
    // above it.
    int writePort;
    int readPort;
    const char* optoIn;
};

class Plom16AddressTest : public Plom16Test, public testing::WithParamInterface<AddressCase> {};

TEST_P(Plom16AddressTest, TheTypedTextChoosesThePorts)
{
    const AddressCase& c = GetParam();
    // Set before the dialog opens, which is early enough because pressing the button does not
    // change the position.
    Walk.MyIndex = c.myIndex;
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget*) {
        TypeAddress(dlg, c.text);
        PressPerform(dlg);
        EXPECT_TRUE(Running);
        EXPECT_EQ(Walk.Address, c.address);
        Tick(dlg);
        const std::vector<trace::Call> lines = WalkTrace();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].kind, 'W');
        EXPECT_EQ(lines[0].port, c.writePort);
        EXPECT_EQ(lines[1].kind, 'R');
        EXPECT_EQ(lines[1].port, c.readPort);
        EXPECT_EQ(Text(dlg, IDC_OPTOIN), QString::fromLatin1(c.optoIn));
    });
}

// For "12300" the low 16 bits are 0x2300, and index 9 adds 4, so the step writes 0x2304 and reads
// 0x2305. For "FFFE" at index 8 the sum is 0x10002, and the read at 0x10003 gives 0x55, shown as
// 01010101 in the left half.
INSTANTIATE_TEST_SUITE_P(
    Texts, Plom16AddressTest,
    testing::Values(
        AddressCase{"Prefixed", "0x300", 0x300, 0, 0x300, 0x301, "0000000000000001"},
        AddressCase{"LeadingBlank", " 310", 0x310, 0, 0x310, 0x311, "0000000011111111"},  // no card: 0xFF
        AddressCase{"UpperCasePrefix", "0X1f", 0x1F, 0, 0x1F, 0x20, "0000000011111111"},
        AddressCase{"StopsAtANonDigit", "300h", 0x300, 0, 0x300, 0x301, "0000000000000001"},
        // Only the low 16 bits of the base count.
        AddressCase{"AboveSixteenBits", "12300", 0x12300, 0, 0x2300, 0x2301, "0000000011111111"},
        AddressCase{"UpperHalfAboveSixteenBits", "12300", 0x12300, 9, 0x2304, 0x2305, "1111111100000000"},
        // The sum is not reduced again: beyond the port space the library reaches nothing.
        AddressCase{"UpperWriteBeyondThePortSpace", "FFFE", 0xFFFE, 8, 0x10002, 0x10003, "0101010100000000"}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

struct NoNumberCase {
    const char* name;
    const char* text;
};

class Plom16NoNumberTest : public Plom16Test, public testing::WithParamInterface<NoNumberCase> {};

TEST_P(Plom16NoNumberTest, StartWithoutANumberSaysSoAndStaysStopped)
{
    // Gives the failed scan something to spoil: the check after the dialog closes shows that the
    // old address is still there and that no walk was started on it.
    Walk.Address = 0x310;  // from an earlier start
    CRelayTestDlg dlg(m_card);
    test::MessageBoxAnswerer seen;
    RunModal(dlg, [&](QWidget* window) {
        theApp.m_pMainWnd = &dlg;
        TypeAddress(dlg, GetParam().text);
        // The message box opens inside this click, and the click returns only once the box has
        // been answered.
        PressPerform(dlg);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.owner, window);
        EXPECT_FALSE(Running);
        EXPECT_FALSE(TimerRuns(dlg));
        EXPECT_EQ(qobject_cast<QPushButton*>(Control(dlg, IDC_PERFORM))->text(), QStringLiteral("Perform I/O"));
    });
    EXPECT_EQ(Walk.Address, 0x310);
    EXPECT_EQ(seen.text, QString::fromLatin1(NOT_A_NUMBER));
    EXPECT_EQ(seen.title, QStringLiteral("PLOM16"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(WalkTrace().empty());
}

// Empty goes through the Delete branch of TypeAddress. PrefixOnly shows that "0x" without a digit
// after it is no number, although its 0 alone would be one.
INSTANTIATE_TEST_SUITE_P(Texts, Plom16NoNumberTest,
                         testing::Values(NoNumberCase{"Letters", "xyz"}, NoNumberCase{"Empty", ""},
                                         NoNumberCase{"Blanks", "   "}, NoNumberCase{"PrefixOnly", "0x"}),
                         [](const testing::TestParamInfo<NoNumberCase>& info) { return info.param.name; });

TEST_F(Plom16Test, StopStopsWhateverTheTextAndScansWhatItCan)
{
    CRelayTestDlg dlg(m_card);
    test::MessageBoxAnswerer seen;
    RunModal(dlg, [&](QWidget*) {
        PressPerform(dlg);
        ASSERT_TRUE(Running);
        TypeAddress(dlg, "xyz");
        PressPerform(dlg);
        EXPECT_FALSE(Running);
        EXPECT_FALSE(TimerRuns(dlg));
        // The scan of "xyz" fails and leaves the address of the start, but the press still stops
        // the walk.
        EXPECT_EQ(Walk.Address, 0x300);
        EXPECT_FALSE(seen.shown);  // the box is for a start only

        theApp.m_pMainWnd = &dlg;
        // The field still holds "xyz", but this press is a start, so now the box comes.
        PressPerform(dlg);
        EXPECT_TRUE(seen.shown);
        EXPECT_FALSE(Running);
        TypeAddress(dlg, "320");
        PressPerform(dlg);
        EXPECT_EQ(Walk.Address, 0x320);
        TypeAddress(dlg, "330");
        PressPerform(dlg);
        EXPECT_FALSE(Running);
        // The address changes although the walk has just ended, so no step uses it before the next
        // start, which scans the field again.
        EXPECT_EQ(Walk.Address, 0x330);  // a stop scans as well
    });
}

TEST_F(Plom16Test, TypingIntoTheAddressDuringARunSurvivesTheTick)
{
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget*) {
        PressPerform(dlg);
        auto* field = qobject_cast<QLineEdit*>(Control(dlg, IDC_BASEADDR));
        field->setFocus(Qt::MouseFocusReason);
        // Between the 3 and the first 0 of "300", so that the typed 1 lands inside the text and a
        // caret that jumped to either end would be noticed.
        field->setCursorPosition(1);
        QTest::keyClicks(field, "1");  // "3100", caret after the 1
        Tick(dlg);
        // The tick writes all members back to the controls. The field keeps the new text because
        // OnTimer reads the controls into the members first.
        EXPECT_EQ(field->text(), QStringLiteral("3100"));
        EXPECT_EQ(field->cursorPosition(), 2);
        EXPECT_TRUE(dlg.m_BaseAddress == "3100");
        EXPECT_EQ(Text(dlg, IDC_RELAYOUT), QStringLiteral("0000000000000001"));
        // The address changes at the next press only.
        Tick(dlg);
        // The second tick still reads at 0x301, because OnTimer takes its address from Walk, which
        // only a press of the button sets.
        EXPECT_EQ(WalkTrace().back().port, 0x301);
    });
}

TEST_F(Plom16Test, MinimisedDialogPaintsItsIconInTheMiddle)
{
    CRelayTestDlg dlg(m_card);
    RunModal(dlg, [&](QWidget* window) {
        window->showMinimized();
        ASSERT_TRUE(dlg.IsIconic());
        // The window's own painting, without the controls on top of it.
        QImage shot(window->size(), QImage::Format_ARGB32);
        window->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QImage icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME)->ImageFor(32);
        // (480 - 32 + 1) / 2 and (325 - 32 + 1) / 2
        const QPoint origin(224, 147);
        // Counts the pixels compared. Only fully opaque ones can be, as the others let the
        // background through, and an icon without any would pass the loop unchecked.
        int opaque = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) {
                    ++opaque;
                    EXPECT_EQ(shot.pixel(origin + QPoint(x, y)), icon.pixel(x, y)) << x << "," << y;
                }
        EXPECT_GT(opaque, 0);
        // Around it, the background the icon erase painted.
        EXPECT_EQ(shot.pixelColor(origin - QPoint(1, 1)), window->palette().color(QPalette::Window));
        // The first pixel beyond the icon's lower right corner; with the one above its upper left
        // corner it shows that the icon is neither shifted nor larger than 32 x 32.
        EXPECT_EQ(shot.pixelColor(origin + QPoint(32, 32)), window->palette().color(QPalette::Window));
        window->showNormal();
    });
}

TEST_F(Plom16Test, InitInstanceRunsTheDialogAsMainWindowAndEndsTheProgram)
{
    bool sawDialog = false;
    // Has to be queued before InitInstance, which does not return until the dialog closes; the
    // timer then fires inside the dialog's own message loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CRelayTestDlg*>(AfxGetMainWnd());
        ASSERT_TRUE(dlg);
        QWidget* window = WindowOf(*dlg);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Shows that the checks above passed on a real main window. Without it the test could not
        // tell a dialog that was seen from one that never opened.
        sawDialog = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    // FALSE keeps the framework from entering a message loop after the dialog, whichever way it
    // was closed.
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(sawDialog);
    // The dialog is a local of InitInstance and is gone by now, so the application must not still
    // point to it.
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

}  // namespace
