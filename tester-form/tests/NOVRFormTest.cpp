// NOVRForm built for real on the offscreen platform, driven with key and mouse events,
// with a recording port driver behind it and message boxes intercepted.

#include "FakePortDriver.h"
#include "FormsTestSupport.h"
#include "FormsTesting.h"
#include "NOVR16Project.h"
#include "NOVRForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Expected text of Memo1 without its final line break. The form's text ends in one, so the tests
// compare against DESCRIPTION + "\n"; a change of wording in the form must be made here too.
const std::string DESCRIPTION =
    "This sample program will sequentially turn on all bits of the relay input and sequentially turn them "
    "off. Each time it sets a new bit, both the relay output and the relay input are read and the data is "
    "displayed. This demonstrates how to read and write to the relays and how to use the readback function "
    "of the board.";

// What RelayOut and OptoIn show before the first tick: sixteen digits, one per bit, with bit 0 at
// the right.
const std::string ZEROS = "0000000000000000";

// A card whose inputs follow its relays, as on a bench harness with loopback wiring.
struct LoopbackCard {
    // The byte last written to a port, keyed by that port's address. A port that was never written
    // has no entry, which Read tells apart from one written with 0.
    std::map<std::int32_t, std::uint8_t> latched;
    std::uint16_t Read(std::int32_t port) const
    {
        if (port == driver::PROBE_PORT)
            return 0x20;
        // An input byte sits one port above its relay byte, so after 0x02 is written to 0x300, a
        // read of 0x301 looks up 0x300 and gives 0x02. With nothing written there the answer is
        // 0xFF, so a read that came before its write would show up as a wrong value.
        const auto relay = latched.find(port - 1);
        return relay == latched.end() ? 0xFF : relay->second;
    }
};

// Fixture that owns a simulated card, a recording driver and the form under test. A test calls
// Start, then acts through Press, TypeAddress and Tick, and checks captions, form->State, recorded
// port calls and message boxes. Writes from the form pass through Recorder into the card, and
// reads come back from the card through port.answer, which a test may replace before it builds the
// form.
class NOVRFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        forms::testing::BeginProgram(NOVR16Project);
        port.answer = [this](std::int32_t p) { return card.Read(p); };
    }

    // Loads and shows the form, as the program does at start-up.
    void Start()
    {
        // The clock is a counter that moves on by one at each reading, so the wait inside a tick
        // finishes after a few readings and takes no real time.
        form = std::make_unique<NOVRForm>(recorder, [this] { return now += 1; });
        form->Show();
        // A failed ASSERT here leaves only Start, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
        // Building the form reads the probe port. Dropping that call lets a test count port
        // traffic from zero; a test that wants to see the probe has to build the form itself.
        port.calls.clear();
    }

    // Looks the window up by object name at each call, so it follows the form as tests replace it.
    // The result is null while no such window exists, which matters to callbacks that run during
    // construction.
    static QWidget* Window()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "NOVRForm")
                return widget;
        return nullptr;
    }
    // Gives null when the name is unknown or the widget is not a W. The helpers below use the
    // result unchecked, so a renamed control crashes them instead of failing an expectation.
    template <class W>
    static W* Widget(const char* name)
    {
        return Window()->findChild<W*>(name);
    }
    static std::string Caption(const char* label) { return Widget<QLabel>(label)->text().toStdString(); }
    static std::string PerformCaption() { return Widget<QPushButton>("PerformButton")->text().toStdString(); }

    void TypeAddress(const QString& text) { Widget<QLineEdit>("IsaEdit")->setText(text); }
    void Press() { QTest::mouseClick(Widget<QPushButton>("PerformButton"), Qt::LeftButton); }
    // Raises the timer event directly, so a test decides how many steps the walk takes and need
    // not wait for the timer's interval.
    void Tick() { forms::testing::RaiseTimer(*form, "Timer1"); }

    // Picks the writes out of the recorded calls in their order, for tests where the reads in
    // between don't matter.
    std::vector<PortCall> Writes() const
    {
        std::vector<PortCall> writes;
        for (const auto& call : port.calls)
            if (call.kind == 'W')
                writes.push_back(call);
        return writes;
    }

    // Records calls and latches writes into the card.
    struct Recorder : driver::PortDriver {
        NOVRFormTest& test;
        explicit Recorder(NOVRFormTest& test) : test(test) {}
        std::uint16_t ReadPortByte(std::int32_t p) override { return test.port.ReadPortByte(p); }
        void WritePortByte(std::int32_t p, std::uint8_t value) override
        {
            // The card has to hold the new byte before the form reads the input port in the same
            // tick; otherwise the loopback would answer with the previous state.
            test.card.latched[p] = value;
            test.port.WritePortByte(p, value);
        }
    };

    LoopbackCard card;
    FakePortDriver port;
    Recorder recorder{*this};
    std::uint32_t now = 0;
    // Members are destroyed in reverse order, so declaring form after card, port, recorder and now
    // means that it goes first, while the driver and the counter it was given still exist.
    std::unique_ptr<NOVRForm> form;
    forms_test::BoxRecorder boxRecorder{[this] { return Window(); }};
    // Short name for the recorder's list. It must stay below boxRecorder, because it binds to a
    // member of that object.
    std::vector<forms_test::Box>& boxes = boxRecorder.boxes;
};

TEST_F(NOVRFormTest, ShowsTheFormAsDesigned)
{
    Start();
    QWidget* window = Window();
    EXPECT_EQ(window->windowTitle(), "Isolated Input/Digital Output Test/Sample");
    // One pixel is 15 twips here: 6150 / 15 = 410 and 3840 / 15 = 256.
    EXPECT_EQ(window->size(), QSize(410, 256));  // 6150 x 3840 twips
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // Its own icon, both images of res/NOVR16.ico.
    EXPECT_THAT(window->windowIcon().availableSizes(), testing::UnorderedElementsAre(QSize(32, 32), QSize(16, 16)));

    enum Kind { Label, TextBox, Memo, Frame, Button };
    struct Row {
        const char* name;
        Kind kind;
        std::string text;
        QRect rect;  // pixels, in the form or, for Memo1, in Frame1
        // Compared only for Label and TextBox rows, and align only for Label rows. In the other
        // rows both values just fill the columns, so changing them there tests nothing.
        bool bordered;
        Qt::Alignment align;
    };
    const Row rows[] = {
        {"Label1", Label, "Windows KL-NOVR-16 Sample", {64, 8, 277, 24}, false, Qt::AlignLeft},
        {"IsaLabel", Label, "Base Address for KL-NOVR-16 card (in hex):", {16, 40, 205, 13}, false, Qt::AlignLeft},
        {"IsaEdit", TextBox, "300", {232, 40, 57, 19}, true, Qt::AlignLeft},
        {"Label3", Label, "Relay Output", {64, 64, 62, 13}, false, Qt::AlignLeft},
        {"Label5", Label, "Opto Input", {280, 64, 50, 13}, false, Qt::AlignLeft},
        {"RelayOut", Label, ZEROS, {32, 80, 145, 17}, true, Qt::AlignHCenter},
        {"OptoIn", Label, ZEROS, {232, 80, 145, 17}, true, Qt::AlignHCenter},
        {"Frame1", Frame, "Status", {8, 104, 393, 113}, true, Qt::AlignLeft},
        {"Memo1", Memo, DESCRIPTION + "\n", {8, 16, 377, 89}, true, Qt::AlignLeft},
        {"PerformButton", Button, "Perform I/O", {16, 224, 97, 25}, true, Qt::AlignHCenter},
        {"ExitButton", Button, "E&xit", {288, 224, 105, 25}, true, Qt::AlignHCenter},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = window->findChild<QWidget*>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), row.rect);
        // geometry() is relative to the parent, so the parent is checked along with it: Memo1 at
        // (8, 16) in Frame1 at (8, 104) lies at (16, 120) in the form.
        EXPECT_EQ(widget->parentWidget()->objectName(), row.kind == Memo ? "Frame1" : "NOVRForm");
        EXPECT_EQ(forms_test::ShownText(widget), row.text);
        switch (row.kind) {
        case Label: {
            auto* label = qobject_cast<QLabel*>(widget);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->frameShape() != QFrame::NoFrame, row.bordered);
            // The mask drops the vertical bits, which alignment() returns in the same value and
            // which would make the comparison fail.
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, row.align);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
            break;
        }
        case TextBox: {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->hasFrame(), row.bordered);
            EXPECT_FALSE(edit->isReadOnly());
            break;
        }
        case Memo: {
            auto* memo = qobject_cast<QPlainTextEdit*>(widget);
            ASSERT_NE(memo, nullptr);
            EXPECT_NE(memo->frameShape(), QFrame::NoFrame);
            EXPECT_TRUE(memo->isReadOnly());
            EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            break;
        }
        case Frame: {
            auto* frame = qobject_cast<QGroupBox*>(widget);
            ASSERT_NE(frame, nullptr);
            break;
        }
        case Button: {
            auto* button = qobject_cast<QPushButton*>(widget);
            ASSERT_NE(button, nullptr);
            // A default or auto-default button could react to Enter while another control has the
            // focus. KeysPressTheFocusedButtonAndAltXExits relies on Enter in IsaEdit doing
            // nothing.
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
            break;
        }
        }
    }
}

TEST_F(NOVRFormTest, UsesTheStandInOfItsDesignedFonts)
{
    Start();
    // The expected family depends on the fonts installed on the test machine, so the same test
    // passes with either of the two.
    const QString standIn = QFontDatabase::hasFamily("Liberation Sans") ? "Liberation Sans" : "DejaVu Sans";
    for (const char* name : {"IsaLabel", "IsaEdit", "RelayOut", "Memo1", "PerformButton"}) {
        SCOPED_TRACE(name);
        const QFont font = Window()->findChild<QWidget*>(name)->font();
        EXPECT_EQ(font.family(), standIn);
        EXPECT_EQ(font.pixelSize(), 11);
        EXPECT_FALSE(font.bold());
    }
    const QFont title = Widget<QLabel>("Label1")->font();
    EXPECT_EQ(title.family(), standIn);
    EXPECT_EQ(title.pixelSize(), 18);
    EXPECT_TRUE(title.bold());
    // Each auto-sized caption fits the width it was designed at.
    for (const char* name : {"Label1", "IsaLabel", "Label3", "Label5"}) {
        SCOPED_TRACE(name);
        const QLabel* label = Widget<QLabel>(name);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
}

TEST_F(NOVRFormTest, LoadFillsTheDescriptionAndProbesTheDriverBeforeTheFormShows)
{
    // Starts as true so that the check below also fails if the probe never happens.
    bool visibleAtProbe = true;
    port.answer = [&](std::int32_t p) {
        visibleAtProbe = Window() && Window()->isVisible();
        return card.Read(p);
    };
    // Built by hand because Start would clear the probe call that this test is about.
    form = std::make_unique<NOVRForm>(recorder, [this] { return now += 1; });
    form->Show();
    EXPECT_EQ(port.calls, (std::vector<PortCall>{{'R', 0x61, 0x20}}));
    EXPECT_FALSE(visibleAtProbe);
    EXPECT_TRUE(boxes.empty());

    auto* memo = Widget<QPlainTextEdit>("Memo1");
    EXPECT_EQ(memo->toPlainText().toStdString(), DESCRIPTION + "\n");  // the box holds CR LF as one break
    EXPECT_TRUE(memo->textCursor().atEnd());
    EXPECT_FALSE(memo->textCursor().hasSelection());
    // The address box already shows 300, but its text is not converted until the first press, so
    // Address is still 0.
    EXPECT_EQ(form->State.Address, 0);
    EXPECT_EQ(form->State.MyIndex, 0);
    EXPECT_EQ(form->Msg, "");
}

TEST_F(NOVRFormTest, WarnsOfAMissingDriverOnceBeforeTheFormShowsThenWorks)
{
    struct Row {
        std::uint16_t probe;
        bool warns;
    };
    // The warning depends on the full 16-bit value 0xAA55. The rows 0x55 and 0xAA show that either
    // half alone, as a single byte, does not raise it.
    for (const Row row : {Row{0xAA55, true}, Row{0x55, false}, Row{0xAA, false}, Row{0x20, false}}) {
        SCOPED_TRACE(row.probe);
        forms::testing::BeginProgram(NOVR16Project);
        boxes.clear();
        // Only the probe port gets the row's value; other reads still go to the card. The lambda
        // refers to row, so it has to be set anew in each pass before Start.
        port.answer = [&](std::int32_t p) { return p == driver::PROBE_PORT ? row.probe : card.Read(p); };
        Start();
        ASSERT_EQ(boxes.size(), row.warns ? 1u : 0u);
        if (row.warns) {
            EXPECT_EQ(boxes[0].title, "Warning");
            EXPECT_EQ(boxes[0].prompt, driver::PROBE_WARNING_TEXT);
            EXPECT_FALSE(boxes[0].formVisible);
        }
        EXPECT_TRUE(Window()->isVisible());
        Press();
        Tick();
        EXPECT_EQ(Writes(), (std::vector<PortCall>{{'W', 0x300, 0x01}}));
        // Same count as before the press and the tick: using the ports does not repeat the
        // warning.
        EXPECT_EQ(boxes.size(), row.warns ? 1u : 0u);
        form.reset();
    }
}

TEST_F(NOVRFormTest, TabCyclesTheFourControlsThatTakeTheFocus)
{
    Start();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "PerformButton");
    for (const char* next : {"ExitButton", "Memo1", "IsaEdit", "PerformButton"}) {
        // The key goes to whichever widget has the focus at that moment, since the previous key
        // has moved it. Labels and the frame must not turn up in the cycle.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
    }
    for (const char* previous : {"IsaEdit", "Memo1", "ExitButton", "PerformButton"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), previous);
    }
}

TEST_F(NOVRFormTest, KeysPressTheFocusedButtonAndAltXExits)
{
    enum Outcome { Nothing, Starts, Ends };
    struct Row {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Outcome outcome;
    };
    const Row rows[] = {
        {"PerformButton", Qt::Key_Return, Qt::NoModifier, Starts},
        {"PerformButton", Qt::Key_Enter, Qt::KeypadModifier, Starts},
        {"PerformButton", Qt::Key_Space, Qt::NoModifier, Starts},
        {"PerformButton", Qt::Key_Escape, Qt::NoModifier, Nothing},
        {"IsaEdit", Qt::Key_Return, Qt::NoModifier, Nothing},
        {"IsaEdit", Qt::Key_Escape, Qt::NoModifier, Nothing},
        {"Memo1", Qt::Key_Return, Qt::NoModifier, Nothing},
        {"ExitButton", Qt::Key_Return, Qt::NoModifier, Ends},
        {"ExitButton", Qt::Key_Space, Qt::NoModifier, Ends},
        {"IsaEdit", Qt::Key_X, Qt::AltModifier, Ends},
        {"PerformButton", Qt::Key_X, Qt::AltModifier, Ends},
        // Without Alt the letter is no mnemonic: a button ignores it, an edit types it.
        {"PerformButton", Qt::Key_X, Qt::NoModifier, Nothing},
        {"ExitButton", Qt::Key_X, Qt::NoModifier, Nothing},
        {"IsaEdit", Qt::Key_X, Qt::NoModifier, Nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.focus) + " key " + std::to_string(row.key));
        forms::testing::BeginProgram(NOVR16Project);
        Start();
        QWidget* target = Window()->findChild<QWidget*>(row.focus);
        target->setFocus();
        QTest::keyClick(target, row.key, row.modifiers);
        // A mnemonic holds its button down for a moment, as a click looks, and presses
        // it then; nothing pending means nothing more will come.
        const auto pending = [] {
            for (const QPushButton* button : Window()->findChildren<QPushButton*>())
                if (button->isDown())
                    return true;
            return false;
        };
        // Alt+X acts after a delay, so the end of the program is waited for. In the other rows the
        // wait below for released buttons gives a late press time to show itself before the
        // outcome is checked.
        if (row.outcome == Ends)
            EXPECT_TRUE(QTest::qWaitFor([] { return forms::testing::Ended(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pending(); }, 5000));
        // The caption tells whether the walk was started, so it also shows that the Exit keys did
        // not press the other button.
        EXPECT_EQ(PerformCaption(), row.outcome == Starts ? "Stop I/O" : "Perform I/O");
        EXPECT_EQ(forms::testing::Ended(), row.outcome == Ends);
        if (row.outcome == Ends) {
            EXPECT_EQ(forms::testing::ExitStatus(), 0);
            EXPECT_FALSE(Window()->isVisible());
        }
        // Destroys the window so that Window() cannot find this row's form in the next pass.
        form.reset();
    }
}

TEST_F(NOVRFormTest, TheDescriptionIsReadOnlyYetSelectableAndCopyable)
{
    Start();
    auto* memo = Widget<QPlainTextEdit>("Memo1");
    forms_test::TryToChange(memo);
    EXPECT_EQ(memo->toPlainText().toStdString(), DESCRIPTION + "\n");

    EXPECT_EQ(forms_test::CopyFromTheStart(memo, 11), "This sample");
    EXPECT_EQ(memo->textCursor().selectedText(), "This sample");
}

TEST_F(NOVRFormTest, EachPressFlipsTheStateAndReReadsTheAddress)
{
    Start();
    EXPECT_EQ(PerformCaption(), "Perform I/O");

    Press();  // start with the designed "300"
    EXPECT_EQ(form->State.Address, 0x300);
    EXPECT_EQ(PerformCaption(), "Stop I/O");

    // A change while running counts only at the next press.
    TypeAddress("400");
    Tick();
    EXPECT_EQ(form->State.Address, 0x300);
    EXPECT_EQ(Writes(), (std::vector<PortCall>{{'W', 0x300, 0x01}}));

    // One press does two things: it converts the text again and flips between running and stopped.
    // Address therefore becomes 0x400 although this press starts nothing.
    Press();  // stop: re-reads as well
    EXPECT_EQ(form->State.Address, 0x400);
    EXPECT_EQ(PerformCaption(), "Perform I/O");
    Tick();  // a stopped timer raises nothing
    EXPECT_EQ(Writes().size(), 1u);

    TypeAddress("0300");
    Press();
    EXPECT_EQ(form->State.Address, 0x300);
    EXPECT_EQ(PerformCaption(), "Stop I/O");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NOVRFormTest, ATickShowsBothStringsAndTheWalkGoesOnAcrossAStop)
{
    Start();
    Press();
    Tick();
    EXPECT_EQ(Caption("RelayOut"), "0000000000000001");
    EXPECT_EQ(Caption("OptoIn"), "0000000000000001");
    EXPECT_EQ(form->Msg, "0000000000000001");  // the input string, built last
    Tick();
    EXPECT_EQ(Caption("RelayOut"), "0000000000000010");

    Press();  // stop: the strings stay
    EXPECT_EQ(Caption("RelayOut"), "0000000000000010");
    EXPECT_EQ(Caption("OptoIn"), "0000000000000010");

    Press();  // start again: the walk continues at bit 2
    Tick();
    // Three ticks write 0x01, 0x02 and 0x04. If a stop or a start reset MyIndex, the third write
    // would be 0x01 again.
    EXPECT_EQ(Writes(), (std::vector<PortCall>{{'W', 0x300, 0x01}, {'W', 0x300, 0x02}, {'W', 0x300, 0x04}}));
    EXPECT_EQ(Caption("RelayOut"), "0000000000000100");
    EXPECT_EQ(Caption("OptoIn"), "0000000000000100");
}

// A card whose inputs answer other than its relays: the input string shows what the
// input byte read, and the output string the relay that was set, high byte and low.
TEST_F(NOVRFormTest, ATickShowsTheInputsTheCardAnsweredNotTheRelays)
{
    port.answer = [](std::int32_t p) -> std::uint16_t {
        if (p == driver::PROBE_PORT)
            return 0x20;
        // The low input byte 0x5A is 01011010 and the high one 0xC3 is 11000011. They differ from
        // each other and from any single relay bit, so a mix-up of bytes or of inputs and outputs
        // shows in the captions.
        return p == 0x301 ? 0x5A : p == 0x305 ? 0xC3 : 0x00;
    };
    Start();
    Press();
    Tick();
    EXPECT_EQ(Caption("RelayOut"), "0000000000000001");
    EXPECT_EQ(Caption("OptoIn"), "0000000001011010");
    // Eight more ticks make nine, and the ninth sets bit 8, the first in the high byte. That step
    // reads 0x305 instead of 0x301, and the half of the input string that was not read shows
    // zeros.
    for (int step = 1; step < 9; ++step)
        Tick();
    EXPECT_EQ(Caption("RelayOut"), "0000000100000000");
    EXPECT_EQ(Caption("OptoIn"), "1100001100000000");
}

TEST_F(NOVRFormTest, ATickReadsItsInputByteAfterTheSettleWait)
{
    Start();
    Press();
    port.calls.clear();
    Tick();
    ASSERT_EQ(port.calls.size(), 2u);
    EXPECT_EQ(port.calls[0], (PortCall{'W', 0x300, 0x01}));
    // The value 0x01 proves the order: the card would have answered 0xFF had the input been read
    // before the write to 0x300.
    EXPECT_EQ(port.calls[1], (PortCall{'R', 0x301, 0x01}));
    // The tick source is the one the form was given: the wait read it until 10 ms had passed.
    EXPECT_GE(now, 11u);
}

// One address text that must be refused. error is only the beginning of the expected message, and
// PrintTo keeps a failure report down to the row's name instead of a text that may be 5000
// characters long.
struct BadAddress {
    const char* name;
    QString text;
    const char* error;
    friend void PrintTo(const BadAddress& row, std::ostream* out) { *out << row.name; }
};

class NOVRFormBadAddressTest : public NOVRFormTest, public testing::WithParamInterface<BadAddress> {};

TEST_P(NOVRFormBadAddressTest, IsReportedKeepsTheAddressAndStartsNothing)
{
    Start();
    TypeAddress("400");
    Press();
    // Two presses leave a known address with the walk stopped. 0x400 differs from both the initial
    // 0 and the designed 300, so a refused text that changed Address would be noticed.
    Press();  // stopped, Address 0x400
    ASSERT_EQ(form->State.Address, 0x400);

    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while running" : "while stopped");
        TypeAddress("400");
        if (running) {
            Press();
            ASSERT_EQ(PerformCaption(), "Stop I/O");
        }
        boxes.clear();
        TypeAddress(GetParam().text);
        Press();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "NOVR16");
        EXPECT_THAT(boxes[0].prompt, StartsWith(GetParam().error));
        // The 5000-character rows make this matter: the message must not carry the whole text.
        EXPECT_LT(boxes[0].prompt.size(), 200u);
        EXPECT_EQ(form->State.Address, 0x400);
        // Stopping is always safe, so a running walk stops; a stopped one stays stopped.
        EXPECT_EQ(PerformCaption(), "Perform I/O");
        port.calls.clear();
        Tick();
        // The caption alone could be wrong about the timer; a tick that causes no port call shows
        // that it is really off.
        EXPECT_TRUE(port.calls.empty());
        EXPECT_FALSE(forms::testing::Ended());
    }
}

// A 32-bit address holds eight hex digits, so nine significant ones overflow. Bad characters count
// before length: 5000 times Z is a type mismatch, while 5000 times 7 is an overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, NOVRFormBadAddressTest,
    testing::Values(BadAddress{"NotHex", "3G0", "Type mismatch"}, BadAddress{"Empty", "", "Type mismatch"},
                    BadAddress{"NineDigits", "123456789", "Overflow"}, BadAddress{"Sign", "-300", "Type mismatch"},
                    BadAddress{"Blanks", "   ", "Type mismatch"}, BadAddress{"InnerBlank", "30 0", "Type mismatch"},
                    BadAddress{"VeryLong", QString(5000, '7'), "Overflow"},
                    BadAddress{"VeryLongNotHex", QString(5000, 'Z'), "Type mismatch"},
                    BadAddress{"NonAscii", QString::fromUtf8("\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90"), "Type mismatch"}),
    [](const testing::TestParamInfo<BadAddress>& info) { return std::string(info.param.name); });

TEST_F(NOVRFormTest, AddressTextsThatConvert)
{
    struct Row {
        QString text;
        std::int32_t address;
    };
    // Outer blanks and leading zeros don't count, so twelve characters can still give 0x300. Eight
    // digits with the top bit set become negative, as FFFFFFFF gives -1, but fffe stays 65534 and
    // is not taken as a signed 16-bit number.
    const Row rows[] = {{"300", 0x300}, {"0300", 0x300}, {" 300 ", 0x300}, {"000000000300", 0x300},
                        {"fffe", 0xFFFE}, {"FFFFFFFF", -1}, {"80000000", INT32_MIN}};
    Start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        TypeAddress(row.text);
        Press();
        EXPECT_EQ(form->State.Address, row.address);
        EXPECT_EQ(PerformCaption(), "Stop I/O");
        // Stops the walk again so that the next row's press is a start.
        Press();
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NOVRFormTest, APortBeyondTheSignedRangeStopsTheWalkAndTouchesNothing)
{
    struct Row {
        QString base;
        std::int16_t myIndex;
        bool overflows;
    };
    // Bits 0 to 7 write base and read base+1; from bit 8 on the ports are base+4 and base+5. For
    // 7FFFFFFB at bit 8 the write port 7FFFFFFF still fits but the read port would be 80000000, so
    // the step is refused before its write.
    const Row rows[] = {
        {"7FFFFFFF", 0, true},   // reads base+1
        {"7FFFFFFE", 0, false},  // writes 7FFFFFFE, reads 7FFFFFFF
        {"7FFFFFFB", 8, true},   // writes 7FFFFFFF, would read base+5
        {"7FFFFFFA", 8, false},
        {"7FFFFFFB", 7, false},
        {"FFFFFFFF", 0, false},  // a negative base stays in range
    };
    Start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base.toStdString() + " at bit " + std::to_string(row.myIndex));
        boxes.clear();
        // Set directly to reach the high byte without eight ticks, which would themselves overflow
        // for some of these bases.
        form->State.MyIndex = row.myIndex;
        const auto portData = form->State.PortData;
        const std::string relayOut = Caption("RelayOut");
        TypeAddress(row.base);
        Press();
        port.calls.clear();
        Tick();
        EXPECT_FALSE(forms::testing::Ended());
        if (!row.overflows) {
            EXPECT_EQ(port.calls.size(), 2u);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(PerformCaption(), "Stop I/O");
            // A step that succeeds leaves the walk running, so it is stopped here; in the overflow
            // rows the failed tick has already done so.
            Press();
            continue;
        }
        EXPECT_TRUE(port.calls.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_THAT(boxes[0].prompt, StartsWith("Overflow"));
        EXPECT_THAT(boxes[0].prompt, HasSubstr("&H" + row.base.toStdString()));
        EXPECT_EQ(PerformCaption(), "Perform I/O");
        // A refused step leaves the index, the port data and the caption as they were, so the walk
        // can resume at the same bit once the address is corrected.
        EXPECT_EQ(form->State.MyIndex, row.myIndex);
        EXPECT_EQ(form->State.PortData, portData);
        EXPECT_EQ(Caption("RelayOut"), relayOut);
        Tick();  // the timer is off: nothing more happens
        EXPECT_EQ(boxes.size(), 1u);
    }
}

TEST_F(NOVRFormTest, ExitAndTheCloseBoxEndTheProgram)
{
    Start();
    Press();
    QTest::mouseClick(Widget<QPushButton>("ExitButton"), Qt::LeftButton);
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), 0);
    EXPECT_FALSE(Window()->isVisible());
    // The walk was running when Exit was clicked. This tick shows that ending the program also
    // keeps the timer from touching the ports.
    Tick();
    EXPECT_TRUE(port.calls.empty());

    // The first half ended the program, so the close box needs a fresh one; Start then replaces
    // the old form.
    forms::testing::BeginProgram(NOVR16Project);
    Start();
    Window()->close();
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), 0);
}

// A driver whose write entry cannot be bound, as the run time reports it.
struct NoWriteEntry : driver::PortDriver {
    // An ordinary probe value, so loading raises no warning and the write is the first call to
    // fail.
    std::uint16_t ReadPortByte(std::int32_t) override { return 0x20; }
    void WritePortByte(std::int32_t, std::uint8_t) override
    {
        throw forms::RunTimeError(forms::ErrorCode::EntryPointNotFound, "libQUELD32.so has no entry WritePortByte.");
    }
};

TEST_F(NOVRFormTest, AnEntryThatCannotBeBoundEndsTheProgramAtTheFirstStep)
{
    NoWriteEntry noWrite;
    // Built by hand because Start passes the fixture's recorder, whose writes succeed.
    form = std::make_unique<NOVRForm>(noWrite, [this] { return now += 1; });
    form->Show();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Window()->isVisible());
    Press();
    // Swallows what the failing tick prints to stderr, to keep it out of the test log; the text is
    // not checked.
    testing::internal::CaptureStderr();
    Tick();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "NOVR16");
    EXPECT_THAT(boxes[0].prompt, StartsWith("Run-time error: Entry point not found"));
    // Unlike a bad address or a port overflow, which stop the walk and leave the form usable, this
    // error ends the program with its own exit status.
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), forms::EXIT_RUN_TIME_ERROR);
}

// Reads only the project record, so it needs neither the fixture nor a form. The version is held
// both as text and as four numbers, and the two have to be changed together.
TEST(NOVR16Version, RecordsVersionOnePointZero)
{
    const forms::VersionRecord& version = NOVR16Project.Version;
    EXPECT_EQ(version.FileVersion, "1.00");
    EXPECT_EQ(version.ProductVersion, "1.00");
    EXPECT_EQ(version.FileVersionNumber, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(version.ProductVersionNumber, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(version.InternalName, "NOVR16");
    EXPECT_EQ(version.OriginalFilename, "NOVR16.exe");
    EXPECT_EQ(NOVR16Project.Title, "NOVR16");
}

}  // namespace
