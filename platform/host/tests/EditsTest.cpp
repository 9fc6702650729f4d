// Edits of the programs' platform's kind, on the offscreen platform with real keys.

#include "Edits.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// A window with one single-line edit, 60 pixels wide as PLOM16's address field, shown
// and active.
struct EditWindow {
    explicit EditWindow(host::Overflow overflow, const QString& text)
    {
        edit->setGeometry(10, 10, 60, 22);
        edit->setText(text);
        // The validator copies the edit's text when it is made, so the starting text is set first
        // and is what the first edit is compared with.
        host::KeepToOneLine(*edit, overflow);
        window.resize(200, 60);
        window.show();
        // EXPECT and not ASSERT: a constructor cannot use the fatal checks, which return from the
        // function.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }
    QWidget window;
    // The window is the parent and deletes the edit. It is declared first because members are
    // initialised in the order of their declaration.
    QLineEdit* edit = new QLineEdit(&window);
};

constexpr auto STOPS = host::Overflow::StopsAtWidth;

struct PasteCase {
    const char* name;
    host::Overflow overflow;
    const char* before;
    int selectFrom, selectLength;  // the selection the paste replaces; length 0: the caret
    const char* clipboard;
    const char* after;
    // Where the caret must stand afterwards: right behind what was taken, or where it was when
    // nothing was.
    int caret;
    // GoogleTest calls this to print the parameter, so a failure shows the case's name and not its
    // raw bytes.
    friend void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }
};

class PasteTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, TakesTheTextUpToItsFirstLineBreak)
{
    const PasteCase& c = GetParam();
    EditWindow shown(c.overflow, c.before);
    shown.edit->setSelection(c.selectFrom, c.selectLength);
    if (c.selectLength == 0)
        shown.edit->setCursorPosition(c.selectFrom);
    QGuiApplication::clipboard()->setText(c.clipboard);
    // The real shortcut makes the paste an edit by the user, which marks the edit as modified; the
    // validator passes text that is not modified without cutting it.
    QTest::keyClick(shown.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shown.edit->text(), c.after);
    EXPECT_EQ(shown.edit->cursorPosition(), c.caret);
}

constexpr auto SCROLLS = host::Overflow::Scrolls;

// In the third case "ab" with the caret at 1 becomes "aX\nYb" with the caret at 4. The shared "a"
// leaves "X\nY" as inserted, cut to "X", so the text is "aXb" and the caret 1 + 1 = 2. The two
// leading breaks differ in the outcome: at the end of "300" the result equals the old text and the
// edit is refused, while over the selected "00" it is "3", a change that is accepted. The names
// become test names, so they are letters only and none occurs twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteTest,
    testing::Values(PasteCase{"OverAllOfItWithALineFeed", SCROLLS, "300", 0, 3, "310\n", "310", 3},
                    PasteCase{"CarriageReturnAndMoreLines", SCROLLS, "300", 0, 3, "310\r\n311\r\n", "310", 3},
                    PasteCase{"IntoTheMiddleKeepsWhatFollows", SCROLLS, "ab", 1, 0, "X\nY", "aXb", 2},
                    PasteCase{"ALeadingBreakTakesNothing", SCROLLS, "300", 3, 0, "\n310", "300", 3},
                    PasteCase{"ALeadingBreakStillReplacesTheSelection", SCROLLS, "300", 1, 2, "\n4", "3", 1},
                    PasteCase{"WithoutABreakAllOfIt", SCROLLS, "", 0, 0, "0x310 ", "0x310 ", 6}),
    [](const testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// The font and style of the test process decide how many characters fill 60 pixels;
// the edit's own measure says whether they do.
TEST(EditWithoutSidewaysScroll, TakesTypingOnlyWhileTheTextFitsItsWidth)
{
    EditWindow shown(STOPS, "");
    // Meant to be more than the edit can hold; the check below that fewer were taken fails if it
    // is not.
    const QString typed(40, QLatin1Char('0'));
    QTest::keyClicks(shown.edit, typed);
    const QString taken = shown.edit->text();
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_LT(taken.size(), typed.size());
    EXPECT_TRUE(host::FitsWidth(*shown.edit, taken));
    // With the check above, this pins the stop from both sides: what was taken fits, and one more
    // zero would not.
    EXPECT_FALSE(host::FitsWidth(*shown.edit, taken + QLatin1Char('0'))) << "it stopped before the text filled it";
    // A narrower character may still fit where a wide one did not; deleting makes room.
    QTest::keyClick(shown.edit, Qt::Key_Backspace);
    QTest::keyClicks(shown.edit, "W");
    EXPECT_EQ(shown.edit->text(), taken.chopped(1) + (host::FitsWidth(*shown.edit, taken.chopped(1) + "W") ? "W" : ""));
}

TEST(EditWithoutSidewaysScroll, TakesOfAPasteWhatFitsUpToItsLineBreak)
{
    EditWindow shown(STOPS, "");
    const QString pasted = QString(40, QLatin1Char('0'));
    // The validator cuts at the break first and only then chops to the width, so the zeros alone
    // compete for the room.
    QGuiApplication::clipboard()->setText(pasted + "\n1");
    QTest::keyClick(shown.edit, Qt::Key_V, Qt::ControlModifier);
    const QString taken = shown.edit->text();
    ASSERT_FALSE(taken.isEmpty());
    // pasted holds only the zeros, so this also shows that neither the break nor the 1 behind it
    // was taken.
    EXPECT_TRUE(pasted.startsWith(taken));
    EXPECT_LT(taken.size(), pasted.size());
    EXPECT_TRUE(host::FitsWidth(*shown.edit, taken));
    EXPECT_FALSE(host::FitsWidth(*shown.edit, taken + QLatin1Char('0')));
    EXPECT_EQ(shown.edit->cursorPosition(), taken.size());
}

TEST(EditWithoutSidewaysScroll, ShowsTextTheProgramSetsWhole)
{
    // Too wide and with a line break, so either rule would cut it if a user had pasted it. setText
    // clears the modified flag, and the validator then leaves the text alone.
    const QString wide = QString(30, QLatin1Char('0')) + "\n310";
    EditWindow shown(STOPS, "");
    shown.edit->setText(wide);
    EXPECT_EQ(shown.edit->text(), wide);
    // Typing at the end of it is refused, as the text is past the width already.
    shown.edit->end(false);
    // The typed 1 is chopped off again, which leaves the text as it was before the key, so the
    // validator refuses the edit. Nothing already there is trimmed to fit.
    QTest::keyClicks(shown.edit, "1");
    EXPECT_EQ(shown.edit->text(), wide);
}

TEST(EditThatScrolls, TakesAllTheTypingAndUndoesIt)
{
    EditWindow shown(SCROLLS, "");
    const QString typed(40, QLatin1Char('0'));
    QTest::keyClicks(shown.edit, typed);
    EXPECT_EQ(shown.edit->text(), typed);
    QTest::keyClick(shown.edit, Qt::Key_Z, Qt::ControlModifier);
    // Asks only that undo takes something back, not how much of the typing one step covers.
    EXPECT_NE(shown.edit->text(), typed);
}

// The selection is painted only while the edit has the focus; it stays selected.
struct SelectionCase {
    const char* name;
    bool multiLine;
    bool byDeactivation;  // the window loses the keyboard; else a button in it takes it
    friend void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }
};

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

// Judges by pictures of the edit. One taken without selection or focus is the reference: with
// everything selected the edit must look the same while it lacks the focus, and different once it
// has it again.
TEST_P(SelectionTest, IsHiddenWithoutTheFocusAndShownWhenItComesBack)
{
    const SelectionCase& c = GetParam();
    QWidget window;
    window.resize(240, 120);
    // The two branches have different pointer types, so one is cast to the common base.
    QWidget* edit = c.multiLine ? static_cast<QWidget*>(new QPlainTextEdit("some selected text", &window))
                                : new QLineEdit("some selected text", &window);
    edit->setGeometry(10, 10, 200, c.multiLine ? 60 : 22);
    auto* button = new QPushButton("other", &window);
    button->setGeometry(10, 80, 80, 25);
    // The window is not shown yet and the edit has no focus, so the filter starts with the
    // selection's colours hidden.
    host::HideSelectionWithoutFocus(*edit);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget elsewhere;  // a second window, to take the keyboard from the first
    elsewhere.resize(50, 50);

    const auto select = [&](bool all) {
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            all ? line->selectAll() : line->deselect();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(edit)) {
            // textCursor() returns a copy; the change reaches the edit only through setTextCursor.
            QTextCursor cursor = text->textCursor();
            all ? cursor.select(QTextCursor::Document) : cursor.clearSelection();
            text->setTextCursor(cursor);
        }
    };
    // Either way the edit receives FocusOut, the event on which the filter swaps the colours.
    const auto loseFocus = [&] {
        if (c.byDeactivation) {
            elsewhere.show();
            elsewhere.activateWindow();
            // Activation is asynchronous; without the wait the focus could still be in the edit at
            // the check below.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        } else {
            button->setFocus(Qt::OtherFocusReason);
        }
        EXPECT_FALSE(edit->hasFocus());
    };
    const auto getFocus = [&] {
        if (c.byDeactivation) {
            elsewhere.hide();
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        // Needed in both cases: when the button took the focus, the window stayed active and
        // nothing else would move it back.
        edit->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(edit->hasFocus());
    };
    // The focused edit's caret blinks, so pictures are compared without the focus.
    edit->setFocus();
    select(false);
    loseFocus();
    // Taken after the focus has come and gone once, so the later picture without the focus is
    // compared with one reached the same way.
    const QImage unselected = edit->grab().toImage();
    getFocus();
    select(true);
    const QImage focusedSelected = edit->grab().toImage();

    loseFocus();
    EXPECT_EQ(edit->grab().toImage(), unselected) << "the selection is painted without the focus";
    getFocus();
    EXPECT_NE(edit->grab().toImage(), unselected) << "the selection is not painted again";
    // Compares a single pixel, since the blinking caret can differ between two pictures taken with
    // the focus. It must have the colour it had before the focus was lost.
    EXPECT_EQ(edit->grab().toImage().pixelColor(4, 4), focusedSelected.pixelColor(4, 4));
}

// The flags are multiLine, then byDeactivation: true, false is a QPlainTextEdit that loses the
// focus to the button.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    testing::Values(SelectionCase{"MultiLineFocusMoved", true, false},
                    SelectionCase{"MultiLineWindowInactive", true, true},
                    SelectionCase{"SingleLineWindowInactive", false, true}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

}  // namespace
