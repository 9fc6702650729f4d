/*
 * Runs dialogs built from test templates and checks their layout, controls, keyboard, data
 * exchange, timers, icons, painting and message boxes. A test typically makes a TestDlg and hands
 * RunModal a body that acts on the window while it is open; the result and the members are checked
 * once the dialog has ended. TestDlg logs button commands and timer messages in events, and its
 * onInit and initResult let a test step into the initialisation. The bodies are lambdas, so a
 * failing ASSERT leaves only the body, and the checks after RunModal still run.
 */
#include "MfcTestSupport.h"
#include "TestResources.h"
#include "TestTime.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::IDC_FRAME;
using test::IDC_GO;
using test::IDC_LABEL;
using test::IDC_LITERAL;
using test::IDC_NAME;
using test::IDC_NOTES;
using test::IDC_OFF;
using test::IDC_OUT;

// The dialog shared by the tests. Its members start with known values, which the first data
// exchange puts into the controls, so a test can tell later changes from them.
class TestDlg : public CDialog {
public:
    explicit TestDlg(UINT idTemplate = test::IDD_CONTROLS) : CDialog(idTemplate), m_exchange(idTemplate == test::IDD_CONTROLS) {}

    CButton m_Go;
    CString m_Name = "Ada";
    CString m_Notes = "first line\r\nsecond line";
    CString m_Out = "0101";

    // In order of arrival: "go" for a click on IDC_GO, "timer 5" for a tick of timer 5. OK and
    // Cancel leave no entry.
    std::vector<std::string> events;
    // Runs inside OnInitDialog, when the controls are filled but the window is not yet shown.
    std::function<void(TestDlg&)> onInit;
    // What OnInitDialog returns. TRUE lets the framework place the initial focus; FALSE says the
    // dialog has placed it itself.
    BOOL initResult = TRUE;

protected:
    // One function serves both directions: pDX says whether the members go to the controls or the
    // controls to the members. It runs during OnInitDialog and again for each UpdateData.
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (!m_exchange)
            return;  // the other templates lack these controls
        // Attaches the member to the button's window instead of copying a value, so m_Go has a
        // handle while the window lives.
        DDX_Control(pDX, IDC_GO, m_Go);
        DDX_Text(pDX, IDC_NAME, m_Name);
        DDX_Text(pDX, IDC_NOTES, m_Notes);
        DDX_Text(pDX, IDC_OUT, m_Out);
    }
    BOOL OnInitDialog() override
    {
        // The base class comes first, because it fills the controls; onInit may then look them up
        // and change them.
        CDialog::OnInitDialog();
        if (onInit)
            onInit(*this);
        return initResult;
    }
    void OnGo() { events.push_back("go"); }
    void OnTimer(UINT_PTR id)
    {
        // Logged before the base class handles the message, so the tick is on record whatever that
        // does.
        events.push_back("timer " + std::to_string(id));
        CDialog::OnTimer(id);
    }

    DECLARE_MESSAGE_MAP()

private:
    bool m_exchange;
};

// Without an entry here a handler is not called: the macros tie the click of IDC_GO to OnGo and
// WM_TIMER to OnTimer. Other messages go on to CDialog.
BEGIN_MESSAGE_MAP(TestDlg, CDialog)
    ON_BN_CLICKED(IDC_GO, OnGo)
    ON_WM_TIMER()
END_MESSAGE_MAP()

using test::Control;
using test::FocusedId;
using test::RunModal;
using test::WindowOf;

// ---------------------------------------------------------------------------
// Building from the template

struct RectCase {
    int id;
    // Relative to the dialog's client area, as QWidget::geometry gives it for a child.
    QRect pixels;
};

TEST(DialogFromTemplate, ControlsSitAtTheirRectanglesInPixels)
{
    // Base units 6 x 13 of 8 pt MS Sans Serif; each edge rounded on its own.
    const std::vector<RectCase> cases = {
        {IDOK, QRect(210, 130, 75, 23)},    {IDC_GO, QRect(120, 130, 75, 23)},
        {IDC_LABEL, QRect(15, 20, 45, 13)}, {IDC_NAME, QRect(68, 16, 121, 20)},
        {IDC_NOTES, QRect(15, 49, 173, 65)}, {IDC_FRAME, QRect(195, 8, 98, 49)},
        {IDC_OUT, QRect(203, 24, 82, 20)},  {IDC_LITERAL, QRect(195, 65, 98, 13)},
        {IDC_OFF, QRect(15, 130, 75, 23)},
    };
    // A dialog unit is a quarter of the base width across and an eighth of the base height down. A
    // button of 50 x 14 units is therefore 50 * 6 / 4 = 75 pixels wide and 14 * 13 / 8 = 22.75,
    // rounded 23, high.
    TestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(window->size(), QSize(300, 163));
        for (const RectCase& c : cases) {
            const QWidget* control = Control(dlg, c.id);
            // Leaves the body before the null pointer would be used in the next line.
            ASSERT_TRUE(control) << c.id;
            EXPECT_EQ(control->geometry(), c.pixels) << "control " << c.id;
        }
    });
}

TEST(DialogFromTemplate, WithoutAFontUsesTheSystemFontsBaseUnits)
{
    // The system font's base units are 8 x 16, which makes a dialog unit 2 pixels in both
    // directions: the 80 x 32 button is 40 x 16 units.
    TestDlg dlg(test::IDD_SYSTEM_FONT);
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(window->size(), QSize(200, 100));
        EXPECT_EQ(Control(dlg, IDOK)->geometry(), QRect(16, 16, 80, 32));
    });
}

TEST(DialogFromTemplate, IsAFixedSizeTopLevelWindowWithCloseBoxOnly)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_TRUE(window->isWindow());
        // isWindow is also true of a Qt::Dialog or a Qt::Tool, so the exact type is compared as
        // well.
        EXPECT_EQ(window->windowType(), Qt::Window);
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        // Equal limits are what keeps the user from resizing the window.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Controls"));
    });
}

TEST(DialogFromTemplate, StandInFontIsNoWiderThanTheBaseUnits)
{
    // 8 pt is 11 px at 96 DPI; a stand-in whose average letter is wider than the 6 px
    // the controls were laid out for is made smaller until it is not.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Mean advance of the 52 letters at a given pixel size, in fractions of a pixel; rounding to
    // whole pixels could hide a font slightly wider than 6.
    auto averageWidth = [&](QFont font, int pixelSize) {
        font.setPixelSize(pixelSize);
        return QFontMetricsF(font).horizontalAdvance(alphabet) / alphabet.size();
    };
    TestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const QFont font = window->font();
        EXPECT_LE(font.pixelSize(), 11);
        EXPECT_LE(averageWidth(font, font.pixelSize()), 6.0);
        // A font made smaller must be the largest that fits. If 9 px was chosen, the average at 10
        // px has to be above 6.0; at the full 11 px there was nothing to shrink.
        if (font.pixelSize() < 11) {
            EXPECT_GT(averageWidth(font, font.pixelSize() + 1), 6.0);
        }
        // The controls must have the same font as the window, or their text would not suit the
        // rectangles laid out for it.
        EXPECT_EQ(Control(dlg, IDC_NAME)->font(), font);
    });
}

TEST(DialogFromTemplate, EachControlIsTheKindItsClassAndStyleMake)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        auto* ok = qobject_cast<QPushButton*>(Control(dlg, IDOK));
        auto* go = qobject_cast<QPushButton*>(Control(dlg, IDC_GO));
        // qobject_cast gives null for a widget of another class, so this checks the kind of
        // control and guards the calls below.
        ASSERT_TRUE(ok && go);
        // Qt's auto-default would pass the default look around by its own rules. It is off, so
        // that isDefault reflects the template's style and the dialog manager.
        EXPECT_FALSE(ok->autoDefault());
        EXPECT_FALSE(go->autoDefault());
        EXPECT_TRUE(ok->isDefault());   // BS_DEFPUSHBUTTON
        EXPECT_FALSE(go->isDefault());  // BS_PUSHBUTTON
        EXPECT_EQ(ok->focusPolicy(), Qt::StrongFocus);

        auto* name = qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME));
        ASSERT_TRUE(name);
        EXPECT_FALSE(name->isReadOnly());
        EXPECT_TRUE(name->hasFrame());

        auto* notes = qobject_cast<QPlainTextEdit*>(Control(dlg, IDC_NOTES));
        ASSERT_TRUE(notes);
        EXPECT_TRUE(notes->isReadOnly());
        // Read-only must not mean out of reach: the text can still be selected and copied with the
        // keyboard.
        EXPECT_TRUE(notes->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        EXPECT_EQ(notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(notes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_NE(notes->frameShape(), QFrame::NoFrame);
        // A read-only edit has the dialog's background colour, as on Windows, not the white of an
        // editable field.
        EXPECT_EQ(notes->palette().color(QPalette::Base), notes->palette().color(QPalette::Window));

        auto* out = qobject_cast<QLineEdit*>(Control(dlg, IDC_OUT));
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->isReadOnly());
        EXPECT_FALSE(out->hasFrame());
        EXPECT_TRUE(out->alignment() & Qt::AlignHCenter);
        // Not a tab stop, yet a click still gives it the focus, so its text can be selected.
        EXPECT_EQ(out->focusPolicy(), Qt::ClickFocus);
        EXPECT_EQ(out->palette().color(QPalette::Base), out->palette().color(QPalette::Window));

        auto* frame = qobject_cast<QGroupBox*>(Control(dlg, IDC_FRAME));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->alignment(), Qt::AlignHCenter);
        EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus);
        // The frame's rectangle, 195 to 292 across and 8 to 56 down, encloses IDC_OUT at 203, 24.
        // Mouse events have to pass through the frame to reach the control, whichever lies on top.
        EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));

        auto* literal = qobject_cast<QLabel*>(Control(dlg, IDC_LITERAL));
        ASSERT_TRUE(literal);
        EXPECT_TRUE(literal->alignment() & Qt::AlignRight);
        EXPECT_EQ(literal->focusPolicy(), Qt::NoFocus);

        EXPECT_FALSE(Control(dlg, IDC_OFF)->isEnabled());
    });
}

TEST(DialogFromTemplate, StaticTextMnemonics)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        // "&Name:" underlines N and moves the focus to the next tab stop, the edit.
        auto* label = qobject_cast<QLabel*>(Control(dlg, IDC_LABEL));
        // Checked first because the next line calls through the pointer.
        ASSERT_TRUE(label);
        // The buddy is what makes Qt draw the underline and act on Alt+N.
        EXPECT_EQ(label->buddy(), Control(dlg, IDC_NAME));
        // SS_NOPREFIX shows the text as it is.
        auto* literal = qobject_cast<QLabel*>(Control(dlg, IDC_LITERAL));
        EXPECT_EQ(literal->text(), QStringLiteral("a&&b"));
        EXPECT_EQ(literal->buddy(), nullptr);
        CString text;
        // Reading the text back gives the mark too, since a program expects the text it set and
        // not the one on screen.
        dlg.GetDlgItemText(IDC_LABEL, text);
        EXPECT_TRUE(text == "&Name:");
    });
}

// A template that cannot be shown, and a part of the message that has to explain it.
struct BrokenCase {
    UINT idTemplate;
    const char* reason;
    // googletest finds this through the argument's type and prints the template id for a failed
    // case instead of the struct's raw bytes.
    friend void PrintTo(const BrokenCase& c, std::ostream* out) { *out << "template " << c.idTemplate; }
};

class BrokenTemplateTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenTemplateTest, DoModalSaysWhyAndReturnsMinusOne)
{
    TestDlg dlg(GetParam().idTemplate);
    // Capturing starts before DoModal, which writes its message while it runs, and ends with
    // GetCapturedStderr. The captured text is added to a failure so that the actual message can be
    // read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dlg.DoModal(), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(GetParam().reason), std::string::npos) << said;
    // The failure must leave nothing behind: no window attached to the object, and no message
    // delivered to it.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(dlg.events.empty());
}

// One case each for a control, a font and a template id. Each expected reason names the culprit,
// so a message that only says that something failed does not pass.
INSTANTIATE_TEST_SUITE_P(
    Templates, BrokenTemplateTest,
    testing::Values(BrokenCase{test::IDD_UNSUPPORTED, "control 20 of class \"listbox\" with style 0x50010000 is not supported"},
                    BrokenCase{test::IDD_UNKNOWN_FONT, "no base units are known for the font \"Segoe UI\", 9 pt"},
                    BrokenCase{test::IDD_MISSING, "dialog 299 cannot be shown: the program's resources have no such dialog template"}));

// ---------------------------------------------------------------------------
// The dialog manager's keyboard

TEST(DialogKeyboard, InitialFocusOnTheFirstTabStop)
{
    TestDlg dlg;
    // IDOK comes first among the tab stops, so it gets the focus though the test has not set any.
    RunModal(dlg, [&](QWidget*) { EXPECT_EQ(FocusedId(), IDOK); });
}

TEST(DialogKeyboard, TabWalksTheTabStopsInTemplateOrder)
{
    TestDlg dlg;
    std::vector<int> forward;
    std::vector<int> backward;
    RunModal(dlg, [&](QWidget*) {
        // The disabled button and the controls without a tab stop are passed over.
        for (int i = 0; i < 4; ++i) {
            // The focus widget is asked for anew on every turn, because the key before has moved
            // it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward.push_back(FocusedId());
        }
        for (int i = 0; i < 2; ++i) {
            // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(FocusedId());
        }
    });
    // There are four usable tab stops, so the fourth Tab is back on IDOK. The first step backwards
    // from there wraps to the last stop, IDC_NOTES.
    EXPECT_EQ(forward, (std::vector<int>{IDC_GO, IDC_NAME, IDC_NOTES, IDOK}));
    EXPECT_EQ(backward, (std::vector<int>{IDC_NOTES, IDC_NAME}));
}

TEST(DialogKeyboard, TabIntoAnEditSelectsItsText)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        auto* name = qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME));
        auto* notes = qobject_cast<QPlainTextEdit*>(Control(dlg, IDC_NOTES));
        // The reason matters: a line edit selects its whole text when the focus comes by Tab, but
        // not when it comes by a mouse click.
        name->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(name->selectedText(), QStringLiteral("Ada"));
        QTest::keyClick(name, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), notes);
        // A QTextCursor marks the break between two blocks with U+2029 instead of a newline, hence
        // the odd character in the expected text.
        EXPECT_EQ(notes->textCursor().selectedText(), QStringLiteral("first line\u2029second line"));
    });
}

TEST(DialogKeyboard, InitialFocusOnAnEditSelectsItsText)
{
    TestDlg dlg;
    // Disabling the buttons makes the name field the first usable tab stop.
    dlg.onInit = [](TestDlg& d) {
        Control(d, IDOK)->setEnabled(false);
        Control(d, IDC_GO)->setEnabled(false);
    };
    // The buttons are disabled in onInit, before the first focus is chosen. In the body it would
    // be too late, for IDOK would already have the focus.
    RunModal(dlg, [&](QWidget*) {
        EXPECT_EQ(FocusedId(), IDC_NAME);
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME))->selectedText(), QStringLiteral("Ada"));
    });
}

struct EnterCase {
    const char* name;
    int focus;              // control that has the focus when Enter is pressed
    Qt::Key key;
    INT_PTR result;         // what DoModal returns (-2: still open afterwards)
    // The expected log. It is empty for OK and Cancel, which TestDlg does not record.
    std::vector<std::string> events;
    friend void PrintTo(const EnterCase& c, std::ostream* out) { *out << c.name; }
};

class DialogEnterTest : public testing::TestWithParam<EnterCase> {};

TEST_P(DialogEnterTest, KeySendsTheDialogManagersCommand)
{
    const EnterCase& c = GetParam();
    TestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget*) {
        QWidget* focus = Control(dlg, c.focus);
        // The focus is set before the key is sent, because the meaning of Enter depends on the
        // control that has it.
        focus->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(focus, c.key);
    });
    // The result tells how the dialog ended, the log whether OnGo ran. A result of -2 together
    // with "go" means that the button's command was sent and the default one was not.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dlg.events, c.events);
}

// The names become the last part of each test's name, so they have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogEnterTest,
    testing::Values(EnterCase{"EnterOnDefaultButton", IDOK, Qt::Key_Return, IDOK, {}},
                    // The focused push button's command, not the default one.
                    EnterCase{"EnterOnOtherButton", IDC_GO, Qt::Key_Return, -2, {"go"}},
                    EnterCase{"KeypadEnterOnOtherButton", IDC_GO, Qt::Key_Enter, -2, {"go"}},
                    // Elsewhere, the default command.
                    EnterCase{"EnterInEdit", IDC_NAME, Qt::Key_Return, IDOK, {}},
                    EnterCase{"EnterInMultiLineEdit", IDC_NOTES, Qt::Key_Return, IDOK, {}},
                    EnterCase{"EnterInReadOnlyField", IDC_OUT, Qt::Key_Return, IDOK, {}},
                    // Escape cancels though the dialog has no Cancel button.
                    EnterCase{"EscapeOnButton", IDC_GO, Qt::Key_Escape, IDCANCEL, {}},
                    EnterCase{"EscapeInEdit", IDC_NAME, Qt::Key_Escape, IDCANCEL, {}},
                    // Space presses the focused button, as a click does.
                    EnterCase{"SpaceOnOtherButton", IDC_GO, Qt::Key_Space, -2, {"go"}}),
    [](const testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST(DialogKeyboard, EnterDoesNothingWhenTheDefaultButtonIsDisabled)
{
    TestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget*) {
        // The focus leaves IDOK before it is disabled; otherwise Qt would have to move the focus
        // itself, and Enter might meet another control.
        Control(dlg, IDC_NAME)->setFocus(Qt::OtherFocusReason);
        Control(dlg, IDOK)->setEnabled(false);
        QTest::keyClick(Control(dlg, IDC_NAME), Qt::Key_Return);
        EXPECT_TRUE(WindowOf(dlg)->isVisible());
    });
    // Enter must not fall back to another button or to IDOK's command, so the dialog is still open
    // when the body returns.
    EXPECT_EQ(result, -2);
}

TEST(DialogKeyboard, CloseBoxCancels)
{
    TestDlg dlg;
    // Closing the window counts as Cancel, so the caller does not take it for a confirmation.
    EXPECT_EQ(RunModal(dlg, [&](QWidget* window) { window->close(); }), IDCANCEL);
}

TEST(DialogKeyboard, F1SendsTheHelpCommandOnToTheApplication)
{
    // The application object is shared by all the tests, so commands left by an earlier one would
    // spoil the comparison.
    test::App().commands.clear();
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1); });
    // Comparing the whole list also catches a help command that arrives twice.
    EXPECT_EQ(test::App().commands, std::vector<UINT>{ID_HELP});
}

TEST(DialogKeyboard, DefaultLookFollowsTheFocus)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        auto* ok = qobject_cast<QPushButton*>(Control(dlg, IDOK));
        auto* go = qobject_cast<QPushButton*>(Control(dlg, IDC_GO));
        // Tab goes from IDOK to IDC_GO and then to the name edit. A focused push button borrows
        // the default look, and an edit gives it back to IDOK.
        QTest::keyClick(ok, Qt::Key_Tab);
        EXPECT_TRUE(go->isDefault());  // the focused button
        EXPECT_FALSE(ok->isDefault());
        QTest::keyClick(go, Qt::Key_Tab);
        EXPECT_TRUE(ok->isDefault());  // back to the default one, with focus in an edit
        EXPECT_FALSE(go->isDefault());
    });
}

// The arrow keys within a group of IDD_GROUPS (see TestResources.h).
struct ArrowCase {
    const char* name;
    // Gets the focus just before the key is pressed.
    int from;
    Qt::Key key;
    int to;  // the control with the focus afterwards
    friend void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }
};

class DialogArrowTest : public testing::TestWithParam<ArrowCase> {};

TEST_P(DialogArrowTest, MoveTheFocusWithinItsGroup)
{
    const ArrowCase& c = GetParam();
    TestDlg dlg(test::IDD_GROUPS);
    // Runs on another template than most tests here, one for which TestDlg exchanges no data.
    RunModal(dlg, [&](QWidget*) {
        QWidget* from = Control(dlg, c.from);
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, c.key);
        EXPECT_EQ(FocusedId(), c.to);
        // The default look goes with the focus to a push button, and back to the
        // default one from anything else.
        const bool toButton = qobject_cast<QPushButton*>(Control(dlg, c.to)) != nullptr;
        // The button expected to look default. In UpToAnEditPastTheLabel the focus ends in the
        // edit IDC_FIT, so it is IDOK; when the focus ends on a push button, it is that button.
        auto* looksDefault = qobject_cast<QPushButton*>(Control(dlg, toButton ? c.to : IDOK));
        EXPECT_TRUE(looksDefault->isDefault());
        // Going through all the push buttons makes sure that the look has also left the button
        // that had it before.
        for (QPushButton* button : WindowOf(dlg)->findChildren<QPushButton*>())
            if (button != looksDefault)
                EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    });
}

// The cases walk three rings: IDOK, A and B; FIT, C and SCROLL; D and E. Wrapping stays inside a
// ring, so Down from B leads to IDOK and not on to the next group.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogArrowTest,
    testing::Values(
        // Past the hidden and the disabled button and the group box, which take no focus.
        ArrowCase{"DownToTheNext", IDOK, Qt::Key_Down, test::IDC_A},
        ArrowCase{"RightAsDown", IDOK, Qt::Key_Right, test::IDC_A},
        ArrowCase{"DownPastWhatTakesNoFocus", test::IDC_A, Qt::Key_Down, test::IDC_B},
        ArrowCase{"DownFromTheLastWrapsToTheFirst", test::IDC_B, Qt::Key_Down, IDOK},
        ArrowCase{"UpFromTheFirstWrapsToTheLast", IDOK, Qt::Key_Up, test::IDC_B},
        ArrowCase{"LeftAsUp", test::IDC_A, Qt::Key_Left, IDOK},
        // Edits of the group are reached, the label passed over; they keep the arrows.
        ArrowCase{"UpToAnEditPastTheLabel", test::IDC_C, Qt::Key_Up, test::IDC_FIT},
        ArrowCase{"DownToAnEdit", test::IDC_C, Qt::Key_Down, test::IDC_SCROLL},
        ArrowCase{"AnEditKeepsDown", test::IDC_FIT, Qt::Key_Down, test::IDC_FIT},
        ArrowCase{"AnEditKeepsUp", test::IDC_SCROLL, Qt::Key_Up, test::IDC_SCROLL},
        // A group ends where the next begins, and so does the template.
        ArrowCase{"TheLastGroupWraps", test::IDC_E, Qt::Key_Down, test::IDC_D},
        ArrowCase{"UpInTheLastGroup", test::IDC_D, Qt::Key_Up, test::IDC_E}),
    [](const testing::TestParamInfo<ArrowCase>& info) { return info.param.name; });

TEST(DialogKeyboard, AnArrowIntoAnEditSelectsItsText)
{
    TestDlg dlg(test::IDD_GROUPS);
    RunModal(dlg, [&](QWidget*) {
        auto* fit = qobject_cast<QLineEdit*>(Control(dlg, test::IDC_FIT));
        // Needs some text, since an empty edit would have no selection to show.
        fit->setText("12");
        Control(dlg, test::IDC_C)->setFocus(Qt::OtherFocusReason);
        // Up leads from C to IDC_FIT, which must treat the arrow like Tab and select what it
        // holds.
        QTest::keyClick(Control(dlg, test::IDC_C), Qt::Key_Up);
        EXPECT_EQ(fit->selectedText(), QStringLiteral("12"));
    });
}

// A single-line edit without ES_AUTOHSCROLL takes typing only while its text fits its
// width; with it, the text scrolls on. Either takes a paste up to its line break.
TEST(DialogEdits, HonourEsAutoHScroll)
{
    TestDlg dlg(test::IDD_GROUPS);
    RunModal(dlg, [&](QWidget*) {
        // Forty digits are meant to be wider than the fields, so that the two edits have to behave
        // differently.
        const QString typed(40, QLatin1Char('0'));
        auto* fit = qobject_cast<QLineEdit*>(Control(dlg, test::IDC_FIT));
        auto* scroll = qobject_cast<QLineEdit*>(Control(dlg, test::IDC_SCROLL));
        for (QLineEdit* edit : {fit, scroll}) {
            edit->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(edit, typed);
        }
        EXPECT_LT(fit->text().size(), typed.size());
        // What was typed first stays; later characters are refused and push nothing out.
        EXPECT_TRUE(typed.startsWith(fit->text()));
        // Some typing must have got through, which rules out an edit that refuses nearly
        // everything.
        EXPECT_GT(fit->text().size(), 3);
        EXPECT_EQ(scroll->text(), typed);

        // What the program sets is kept whole, however wide.
        dlg.SetDlgItemText(test::IDC_FIT, std::string(typed.size(), '1').c_str());
        CString shown;
        dlg.GetDlgItemText(test::IDC_FIT, shown);
        // All forty characters come back, so the width limits the user's typing and not the
        // program.
        EXPECT_EQ(shown.GetLength(), typed.size());

        // A line copied elsewhere often ends in a line break, which a single-line edit cannot
        // hold; the digits before it are still wanted.
        QGuiApplication::clipboard()->setText("310\r\n");
        for (QLineEdit* edit : {fit, scroll}) {
            edit->setFocus(Qt::OtherFocusReason);
            // The paste replaces the selection. Without it the digits would be added to the forty
            // characters already there.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->text(), "310");
        }
    });
}

// ---------------------------------------------------------------------------
// Data exchange, modal run, timers, icons, message boxes

TEST(DialogData, InitDialogFillsTheControlsFromTheMembers)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME))->text(), QStringLiteral("Ada"));
        // Line ends of a multi-line edit are "\r\n" in the member, line breaks on screen.
        EXPECT_EQ(qobject_cast<QPlainTextEdit*>(Control(dlg, IDC_NOTES))->toPlainText(),
                  QStringLiteral("first line\nsecond line"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dlg, IDC_OUT))->text(), QStringLiteral("0101"));
        // The control is attached to the member.
        EXPECT_EQ(dlg.m_Go.m_hWnd, mfc::HandleOf(Control(dlg, IDC_GO)));
        // FromHandle has to return the attached member itself, not a temporary object for the same
        // window.
        EXPECT_EQ(CWnd::FromHandle(dlg.m_Go.m_hWnd), &dlg.m_Go);
    });
    EXPECT_EQ(dlg.m_Go.m_hWnd, nullptr);  // detached when the window went
    // The dialog object outlives its window, so its handle must be cleared, or later calls would
    // use a deleted widget.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DialogData, UpdateDataBothWays)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        auto* name = qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME));
        // The text set by the data exchange leaves the caret at its end, so the letters are
        // appended: "Ada" becomes "Adalace".
        QTest::keyClicks(name, "lace");
        // TRUE saves the controls into the members.
        dlg.UpdateData(TRUE);
        EXPECT_TRUE(dlg.m_Name == "Adalace");
        // The notes were not touched, yet they travelled to the screen and back; "\r\n" must
        // survive that round trip.
        EXPECT_TRUE(dlg.m_Notes == "first line\r\nsecond line");

        dlg.m_Out = "1111";
        dlg.m_Name = "Grace";
        // FALSE goes the other way, from the members to the controls, and replaces what was typed.
        dlg.UpdateData(FALSE);
        EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dlg, IDC_OUT))->text(), QStringLiteral("1111"));
        EXPECT_EQ(name->text(), QStringLiteral("Grace"));
    });
}

TEST(DialogData, WritingBackUnchangedTextKeepsTheCaret)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget*) {
        auto* name = qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME));
        // Focus by mouse does not select the text, so the caret can be placed freely.
        name->setFocus(Qt::MouseFocusReason);
        name->setCursorPosition(1);
        dlg.UpdateData(TRUE);
        dlg.UpdateData(FALSE);
        // Setting the text again would have moved the caret to the end, position 3. Still finding
        // it at 1 shows that equal text was not written.
        EXPECT_EQ(name->cursorPosition(), 1);
    });
}

// OK's processing saves the controls into the members before it ends the dialog;
// cancelling ends it without.
struct EndCase {
    const char* name;
    Qt::Key key;
    INT_PTR result;
    const char* nameAfter;  // m_Name once the dialog has ended
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class DialogEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(DialogEndTest, SavesOnlyOnOk)
{
    TestDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget*) {
        auto* name = qobject_cast<QLineEdit*>(Control(dlg, IDC_NAME));
        // With the focus given by mouse the caret stays behind "Ada" and "!" is appended. Focus by
        // Tab would select the text, and "!" would replace it.
        name->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(name, "!");
        QTest::keyClick(name, GetParam().key);
    });
    EXPECT_EQ(result, GetParam().result);
    // The member is read after the window has gone, so the value can only come from a save made
    // before the end.
    EXPECT_TRUE(dlg.m_Name == GetParam().nameAfter) << static_cast<LPCTSTR>(dlg.m_Name);
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogEndTest,
                         testing::Values(EndCase{"OkSavesTheControlsBeforeEnding", Qt::Key_Return, IDOK, "Ada!"},
                                         EndCase{"CancelDoesNotSave", Qt::Key_Escape, IDCANCEL, "Ada"}),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Counts the Show events of the object it watches.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only Show is counted, so a window that is created and laid out but stays hidden leaves
        // the count at 0.
        if (event->type() == QEvent::Show)
            ++shows;
        // False passes the event on; true would swallow it and change the behaviour under test.
        return false;
    }
};

TEST(DialogModal, EndDialogDuringInitDialogNeverShowsTheWindow)
{
    TestDlg dlg;
    ShowCounter counter;
    dlg.onInit = [&](TestDlg& d) {
        // Installed during the initialisation, the last chance before the window would be shown.
        WindowOf(d)->installEventFilter(&counter);
        d.EndDialog(42);
    };
    // DoModal is called directly, as the dialog ends before there is an open window for a body to
    // act on. The value given to EndDialog comes back unchanged.
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_EQ(counter.shows, 0);
}

TEST(DialogModal, InitDialogReturningFalseLeavesTheFocusAlone)
{
    TestDlg dlg;
    dlg.initResult = FALSE;
    dlg.onInit = [](TestDlg& d) { Control(d, IDC_NAME)->setFocus(Qt::OtherFocusReason); };
    // With TRUE the framework would have moved the focus to IDOK, the first tab stop.
    RunModal(dlg, [&](QWidget*) { EXPECT_EQ(FocusedId(), IDC_NAME); });
}

TEST(DialogTimer, TicksArriveAsWmTimerWithTheirId)
{
    TestDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // SetTimer returns 0 for failure, so a timer whose id is 0 reports 1 instead.
        EXPECT_EQ(dlg.SetTimer(0, 20, nullptr), 1u);
        EXPECT_NE(dlg.SetTimer(5, 1, nullptr), 0u);
        // 1 ms is raised to the platform's minimum interval, 10 ms.
        std::vector<int> intervals;
        for (const QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            intervals.push_back(timer->interval());
        // Sorted because the order of the children does not matter here, only the two intervals.
        std::sort(intervals.begin(), intervals.end());
        EXPECT_EQ(intervals, (std::vector<int>{10, 20}));
        // Waits for ticks to arrive rather than for a fixed time, so a slow machine only takes
        // longer; ten seconds is the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.events.size() >= 4; }, 10000));
        EXPECT_TRUE(dlg.KillTimer(0));
        EXPECT_TRUE(dlg.KillTimer(5));
        // The first call removed the timer, so the second finds none and says so.
        EXPECT_FALSE(dlg.KillTimer(5));
        const auto timers = window->findChildren<QTimer*>();
        for (const QTimer* timer : timers)
            if (timer->isActive())
                ADD_FAILURE() << "a killed timer still runs";
        // Counted after both timers are killed; a tick delivered later would make the log grow
        // during the wait.
        const std::size_t seen = dlg.events.size();
        ASSERT_TRUE(test_time::LetPeriodsPass(3, 20));
        EXPECT_EQ(dlg.events.size(), seen);
    });
    EXPECT_NE(std::find(dlg.events.begin(), dlg.events.end(), "timer 0"), dlg.events.end());
    EXPECT_NE(std::find(dlg.events.begin(), dlg.events.end(), "timer 5"), dlg.events.end());
}

TEST(DialogTimer, PreciseAndGoneWithTheWindow)
{
    TestDlg dlg;
    // A QPointer becomes null when its object is deleted, which lets the test see the timer's end
    // without touching freed memory.
    QPointer<QTimer> timer;
    RunModal(dlg, [&](QWidget* window) {
        dlg.SetTimer(0, 1000, nullptr);
        const auto timers = window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(timers.size(), 1);
        timer = timers.front();
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
        EXPECT_EQ(timer->interval(), 1000);
        EXPECT_TRUE(dlg.SetTimer(0, 500, nullptr));  // the same id restarts it
        // Read through the pointer taken before, so the restart must have reused the timer and not
        // added a second one.
        EXPECT_EQ(timer->interval(), 500);
        // No callback is supported, and a window is needed.
        EXPECT_EQ(dlg.SetTimer(1, 100, [](HWND, UINT, UINT_PTR, std::uint32_t) {}), 0u);
    });
    // The timer was a child of the window and has to go with it, or it would tick for a dialog
    // that no longer exists.
    EXPECT_TRUE(timer.isNull());
    CWnd none;
    EXPECT_EQ(none.SetTimer(0, 100, nullptr), 0u);
}

TEST(DialogIcon, LoadIconReadsBothImagesOfTheGroup)
{
    const HICON icon = AfxGetApp()->LoadIcon(test::IDI_TEST);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->images.size(), 2u);
    EXPECT_EQ(icon->ImageFor(32).size(), QSize(32, 32));
    // The 32 image is red and the 16 one blue, so the colour tells which was picked; a 16 image
    // scaled down from the large one would be red.
    EXPECT_EQ(icon->ImageFor(32).pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(icon->ImageFor(16).pixelColor(5, 5), QColor(0, 0, 255));
    // The same handle comes back, so callers may ask repeatedly without piling up copies.
    EXPECT_EQ(AfxGetApp()->LoadIcon(test::IDI_TEST), icon);  // loaded once

    testing::internal::CaptureStderr();
    EXPECT_EQ(AfxGetApp()->LoadIcon(test::IDI_BROKEN), nullptr);
    // An icon that cannot be read gives a null handle and a message that names its id.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("icon 129"), std::string::npos);
    EXPECT_EQ(AfxGetApp()->LoadIcon(999), nullptr);
}

TEST(DialogIcon, SetIconShowsBothSizesAsTheWindowIcon)
{
    TestDlg dlg;
    const HICON icon = AfxGetApp()->LoadIcon(test::IDI_TEST);
    RunModal(dlg, [&](QWidget* window) {
        // The return value is the icon set before, and there was none yet, so 0 is expected here.
        EXPECT_EQ(dlg.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
        EXPECT_EQ(dlg.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        // Blue proves that the small size uses its own image, not the red one scaled.
        EXPECT_EQ(window->windowIcon().pixmap(16, 16).toImage().pixelColor(3, 3), QColor(0, 0, 255));
        // The previous icon comes back.
        EXPECT_EQ(dlg.SendMessage(WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    });
}

// A dialog that paints its icon on a background it erases itself, as a minimised
// window does.
class PaintingDlg : public TestDlg {
public:
    HICON icon = nullptr;
    int paints = 0;
    // Results are stored here and checked by the test afterwards, because the handler runs inside
    // Qt's paint event.
    BOOL erased = FALSE;
    BOOL drawn = FALSE;

protected:
    void OnPaint()
    {
        ++paints;
        // Opened before the two calls below, which both paint through it, and closed at the end of
        // the handler, while the paint event is still going on.
        CPaintDC dc(this);
        // The background is erased first; the other way round it would cover the icon.
        erased = static_cast<BOOL>(SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0));
        drawn = dc.DrawIcon(4, 6, icon);
    }
    DECLARE_MESSAGE_MAP()
};

// Names TestDlg as the base, so clicks and timer messages still find their handlers there.
BEGIN_MESSAGE_MAP(PaintingDlg, TestDlg)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DialogPaint, PaintDcPaintsOnlyDuringThePaintMessage)
{
    PaintingDlg dlg;
    dlg.icon = AfxGetApp()->LoadIcon(test::IDI_TEST);
    RunModal(dlg, [&](QWidget* window) {
        // Rendering the window into a pixmap sends the paint event at once, so the handler has run
        // when grab returns.
        const QImage image = window->grab().toImage();
        EXPECT_GT(dlg.paints, 0);
        EXPECT_TRUE(dlg.erased);
        EXPECT_TRUE(dlg.drawn);
        // The icon is drawn at 4, 6 and is 32 pixels square, so its last pixel is 4 + 31 = 35, 6 +
        // 31 = 37. The one diagonally beyond, 36, 38, must show the background.
        EXPECT_EQ(image.pixelColor(4, 6), QColor(255, 0, 0));
        EXPECT_EQ(image.pixelColor(35, 37), QColor(255, 0, 0));  // 32 x 32
        EXPECT_NE(image.pixelColor(36, 38), QColor(255, 0, 0));

        // Outside a paint message there is nothing to paint on.
        CPaintDC dc(&dlg);
        // Both calls have to report failure instead of painting, since no paint event is open at
        // this point.
        EXPECT_FALSE(dc.DrawIcon(0, 0, dlg.icon));
        EXPECT_FALSE(dlg.SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0));
    });
}

TEST(DialogMessageBox, PlainTextWithoutIconOwnedByTheWindow)
{
    TestDlg dlg;
    // Has to exist before the box opens: MessageBox does not return until the box is answered, so
    // the test cannot do that itself.
    test::MessageBoxAnswerer seen;
    QWidget* dialogWindow = nullptr;
    RunModal(dlg, [&](QWidget* window) {
        // Noted for the comparison below. The window is gone by then, so the pointer is only
        // compared and not followed.
        dialogWindow = window;
        EXPECT_EQ(dlg.MessageBox("<b>5 < 6</b>", "Warning"), IDOK);
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Warning"));
    // Qt would guess that such text is rich text and show a bold "5 < 6"; the tags must appear as
    // written.
    EXPECT_EQ(seen.text, QStringLiteral("<b>5 < 6</b>"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.owner, dialogWindow);
    EXPECT_TRUE(seen.buttonIconless);
}

}  // namespace
