// The run time's forms, driven on the offscreen platform with real key events.

#include "FormsTestSupport.h"
#include "FormsTesting.h"
#include "TestTime.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

using Kind = forms::ControlKind;

// Checks how a form built from a design table behaves under real key, mouse and timer events, and
// how its program ends. The controls below go into DESIGN, from which TestForm builds its window;
// its handlers count calls and run hooks that a test sets. The FormTest fixture begins a program,
// builds the form, and finds widgets by object name, while a recorder takes message boxes in place
// of real ones. Ending is state of the program, not of the form, so BeginProgram has to come
// before the form is built. The tests at the end do without the fixture: they cover icons, wrong
// bindings and the real message box.
constexpr forms::ControlDesign CONTROLS[] = {
    {.Name = "Title", .Kind = Kind::Label, .Caption = "<b>A &amp; B</b>", .Left = 100, .Top = 90,
     .Width = 3000, .Height = 360, .TabIndex = 0, .Font = forms::FontDesign{"MS Sans Serif", 13.5, true}},
    {.Name = "Later", .Kind = Kind::CommandButton, .Caption = "&Later", .Left = 150, .Top = 600,
     .Width = 1200, .Height = 375, .TabIndex = 3},
    {.Name = "Sooner", .Kind = Kind::CommandButton, .Caption = "Sooner", .Left = 1500, .Top = 600,
     .Width = 1200, .Height = 375, .TabIndex = 1},
    {.Name = "Box", .Kind = Kind::Frame, .Caption = "Box", .Left = 150, .Top = 1050, .Width = 3000,
     .Height = 1200, .TabIndex = 2},
    {.Name = "Notes", .Kind = Kind::TextBox, .Caption = "one\r\ntwo", .Left = 120, .Top = 240,
     .Width = 2700, .Height = 800, .TabIndex = 4, .Container = "Box", .Border = forms::BorderStyle::FixedSingle,
     .MultiLine = true, .Scroll = forms::ScrollBars::Vertical, .Locked = true},
    {.Name = "Entry", .Kind = Kind::TextBox, .Caption = "abc", .Left = 3300, .Top = 600, .Width = 900,
     .Height = 285, .TabIndex = 5, .Border = forms::BorderStyle::FixedSingle},
    {.Name = "Off", .Kind = Kind::CommandButton, .Caption = "Off", .Left = 3300, .Top = 1050,
     .Width = 900, .Height = 375, .TabIndex = 6, .Enabled = false},
    {.Name = "Tick", .Kind = Kind::Timer, .Enabled = false, .Interval = 20},
};

// Positions and sizes are in twips, 15 to a pixel at 96 DPI, so this client area of 4500 by 3000
// is 300 by 200 pixels. The name becomes the window's object name, by which the tests find it.
constexpr forms::FormDesign DESIGN = {.Name = "TestForm", .Caption = "A test form", .Left = 1500, .Top = 1500,
                                      .ClientWidth = 4500, .ClientHeight = 3000, .Controls = CONTROLS};

// The title heads a message box that is given none of its own, and starts the line an unhandled
// error writes to stderr.
constexpr forms::Project PROJECT = {.Title = "Forms test", .Version = {}};

// Each handler counts its call before it runs its hook, so the count stands even when the hook
// throws or ends the program. The hooks start as empty lambdas because calling an unset
// std::function would throw.
class TestForm : public forms::Form {
public:
    TestForm() : forms::Form(DESIGN) { BindEvents<TestForm>(EVENTS); }

    std::function<void()> onLoad = [] {};
    std::function<void()> onSooner = [] {};
    int loads = 0;
    int sooner = 0;
    int later = 0;
    int ticks = 0;
    // One entry for each tick, in order, so tickTimes[i] exists once ticks is greater than i.
    std::vector<std::chrono::steady_clock::time_point> tickTimes;

    // A handle names its control in the design, and its type has to match the control's kind, or
    // construction throws; HoldsAWrongHandle shows that case.
    forms::Timer Tick{*this, "Tick"};
    forms::TextBox Notes{*this, "Notes"};

private:
    void Form_Load()
    {
        ++loads;
        onLoad();
    }
    void Sooner_Click()
    {
        ++sooner;
        onSooner();
    }
    void Later_Click() { ++later; }
    void Tick_Timer()
    {
        ++ticks;
        tickTimes.push_back(std::chrono::steady_clock::now());
    }

    // Pairs a control's name and an event with the method to run. FORM stands for the form itself,
    // which has no entry among the controls.
    static constexpr forms::EventHandler<TestForm> EVENTS[] = {
        {forms::FORM, forms::Event::Load, &TestForm::Form_Load},
        {"Sooner", forms::Event::Click, &TestForm::Sooner_Click},
        {"Later", forms::Event::Click, &TestForm::Later_Click},
        {"Tick", forms::Event::Timer, &TestForm::Tick_Timer},
    };
};

// Members are destroyed in reverse order, so the recorder stops intercepting boxes before the form
// goes. The two references are bound to the recorder's members and therefore have to be declared
// after it.
class FormTest : public testing::Test {
protected:
    // The tests share one process, and some of them end the program, so each begins a new one
    // before its form is built.
    void SetUp() override
    {
        forms::testing::BeginProgram(PROJECT);
        form = std::make_unique<TestForm>();
    }
    // Key events and focus checks need an active window, so this waits for activation and not just
    // for the window to be shown. ASSERT_TRUE returns from the function it stands in, which is why
    // this one returns void.
    void ShowForm()
    {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    }

    // Searches anew on each call, so it follows a test that replaces its form. The window is found
    // from construction on, before Show and also after the program has ended; nullptr means no
    // such window exists.
    QWidget* Window() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "TestForm")
                return widget;
        return nullptr;
    }
    // Gives nullptr when no descendant has both this name and the type W. It needs a living form,
    // since the window is used unchecked.
    template <class W>
    W* Widget(const char* name) const
    {
        return Window()->findChild<W*>(name);
    }

    std::unique_ptr<TestForm> form;
    forms_test::BoxRecorder recorder{[this] { return Window(); }};
    std::vector<forms_test::Box>& boxes = recorder.boxes;
    std::function<void()>& duringBox = recorder.during;
};

TEST_F(FormTest, BuildsAFixedWindowWithControlsAtTheirPixelRectangles)
{
    ShowForm();
    QWidget* window = Window();
    EXPECT_EQ(window->windowTitle(), "A test form");
    EXPECT_EQ(window->size(), QSize(300, 200));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    struct Row {
        const char* name;
        QRect rect;
        const char* parent;
    };
    // Each edge is the design's number divided by 15 and rounded: the height of Notes is 800 / 15
    // = 53.3, so 53, and that of Entry is 285 / 15 = 19 exactly.
    const Row rows[] = {
        {"Title", {7, 6, 200, 24}, "TestForm"},  // 100 twips round to 7 pixels
        {"Later", {10, 40, 80, 25}, "TestForm"},
        {"Box", {10, 70, 200, 80}, "TestForm"},
        {"Notes", {8, 16, 180, 53}, "Box"},  // relative to its frame
        {"Entry", {220, 40, 60, 19}, "TestForm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* widget = window->findChild<QWidget*>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), row.rect);
        EXPECT_EQ(widget->parentWidget()->objectName(), row.parent);
    }
}

TEST_F(FormTest, UsesAnInstalledStandInSizedInPixels)
{
    ShowForm();
    // Either face may be the one installed; Liberation Sans is preferred where both are.
    const QString standIn = QFontDatabase::hasFamily("Liberation Sans") ? "Liberation Sans" : "DejaVu Sans";
    // Sooner names no font in its design, so it shows the form's default. At 96 DPI a point is 96
    // / 72 pixels: 8 points make 10.67, rounded to 11, and the title's 13.5 make 18.
    const QFont formFont = Widget<QPushButton>("Sooner")->font();
    EXPECT_EQ(formFont.family(), standIn);
    EXPECT_EQ(formFont.pixelSize(), 11);  // 8 pt at 96 DPI
    EXPECT_FALSE(formFont.bold());
    const QLabel* title = Widget<QLabel>("Title");
    EXPECT_EQ(title->font().family(), standIn);
    EXPECT_EQ(title->font().pixelSize(), 18);  // 13.5 pt
    EXPECT_TRUE(title->font().bold());
    // A caption is text: markup in it shows as it stands.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(FormTest, TabWalksTheFocusableControlsByTabIndex)
{
    ShowForm();
    // Labels, frames and disabled controls are passed over; the walk wraps around.
    const char* walk[] = {"Sooner", "Later", "Notes", "Entry", "Sooner"};
    // The first focus goes to the lowest TabIndex that can take it: Title has 0 but is a label, so
    // Sooner with 1 gets it.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), walk[0]);
    for (std::size_t i = 1; i < std::size(walk); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), walk[i]) << "after Tab " << i;
    }
    // Going back from the first stop wraps to the last one that is enabled. Off has the highest
    // TabIndex but is disabled, which leaves Entry.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Entry");
}

TEST_F(FormTest, KeysPressOnlyTheButtonThatHoldsTheFocus)
{
    // The last two members are the clicks expected from this one key press, not running totals.
    struct Row {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int sooner;
        int later;
    };
    const Row rows[] = {
        {"Sooner", Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"Sooner", Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"Sooner", Qt::Key_Space, Qt::NoModifier, 1, 0},
        // Neither a cancel nor a default button exists.
        {"Sooner", Qt::Key_Escape, Qt::NoModifier, 0, 0},
        {"Entry", Qt::Key_Return, Qt::NoModifier, 0, 0},
        {"Notes", Qt::Key_Return, Qt::NoModifier, 0, 0},
        // A mnemonic presses its button wherever the focus is, and only with Alt.
        {"Entry", Qt::Key_L, Qt::AltModifier, 0, 1},
        {"Sooner", Qt::Key_L, Qt::NoModifier, 0, 0},
        {"Entry", Qt::Key_L, Qt::NoModifier, 0, 0},
    };
    ShowForm();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.focus) + " key " + std::to_string(row.key));
        // All rows use the same form, so the counts of the row before must be cleared.
        form->sooner = form->later = 0;
        QWidget* target = Window()->findChild<QWidget*>(row.focus);
        target->setFocus();
        QTest::keyClick(target, row.key, row.modifiers);
        // A mnemonic holds its button down for a moment, as a click looks, and presses
        // it then; nothing held down means nothing more will come.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->later >= row.later; }, 5000));
        // For a row that expects no click of Later, the wait above is over at once. This one still
        // lets a wrongly pressed button come up and be counted before the comparison.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto buttons = Window()->findChildren<QPushButton*>();
                return std::none_of(buttons.begin(), buttons.end(), [](const QPushButton* b) { return b->isDown(); });
            },
            5000));
        EXPECT_EQ(form->sooner, row.sooner);
        EXPECT_EQ(form->later, row.later);
        // An ended program runs no more handlers, so the rows after it would count nothing.
        EXPECT_FALSE(forms::testing::Ended());
    }
}

TEST_F(FormTest, LockedTextCanBeSelectedAndCopiedButNotChanged)
{
    ShowForm();
    auto* notes = Widget<QPlainTextEdit>("Notes");
    // The text box reports its line break as the two characters of the design, although the
    // widget's document holds it as one.
    EXPECT_EQ(form->Notes.Text(), "one\r\ntwo");
    EXPECT_EQ(notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    forms_test::TryToChange(notes);
    EXPECT_EQ(form->Notes.Text(), "one\r\ntwo");

    EXPECT_EQ(forms_test::CopyFromTheStart(notes, 3), "one");
    // Copying leaves the selection in place.
    EXPECT_EQ(notes->textCursor().selectedText(), "one");
}

TEST_F(FormTest, ASingleLineTextBoxTakesAPasteUpToItsLineBreak)
{
    ShowForm();
    auto* entry = Widget<QLineEdit>("Entry");
    entry->setFocus();
    // The paste has to replace the design's "abc"; without the selection it would be added to it.
    entry->selectAll();
    QGuiApplication::clipboard()->setText("310\r\n311");
    QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "310");
}

TEST_F(FormTest, SelStartCountsALineBreakAsTwoAndStopsAtTheEnd)
{
    ShowForm();
    // The five characters are o, n, e, CR and LF. The widget counts the break as one position, so
    // its cursor stands at 4.
    form->Notes.SetSelStart(5);  // after "one\r\n"
    EXPECT_EQ(Widget<QPlainTextEdit>("Notes")->textCursor().position(), 4);
    EXPECT_EQ(form->Notes.SelStart(), 5);
    // A start beyond the text is cut to its length: "one", two for the break and "two" make 8.
    form->Notes.SetSelStart(32768);
    EXPECT_EQ(form->Notes.SelStart(), 8);
    EXPECT_TRUE(Widget<QPlainTextEdit>("Notes")->textCursor().atEnd());
}

TEST_F(FormTest, LoadRunsOnceBeforeTheFormFirstShows)
{
    // Starts as true so that the check below also fails if Load never runs.
    bool visibleAtLoad = true;
    form->onLoad = [&] { visibleAtLoad = Window()->isVisible(); };
    ShowForm();
    // The second Show must not raise Load again.
    form->Show();
    EXPECT_EQ(form->loads, 1);
    EXPECT_FALSE(visibleAtLoad);
    EXPECT_TRUE(Window()->isVisible());
}

TEST_F(FormTest, EndDuringLoadKeepsTheFormFromShowing)
{
    // End returns to the handler, and Show then has to notice that the program is over. The window
    // still exists afterwards, merely hidden.
    form->onLoad = [] { forms::End(); };
    form->Show();
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), 0);
    EXPECT_FALSE(Window()->isVisible());
}

TEST_F(FormTest, AnUnhandledRunTimeErrorIsShownAndEndsTheProgram)
{
    ShowForm();
    // The timer is running when the error strikes, so the end of the test can show that ending the
    // program silences it.
    form->Tick.SetEnabled(true);
    form->onSooner = [] { throw forms::RunTimeError(forms::ErrorCode::EntryPointNotFound, "libX.so has no entry Y."); };
    testing::internal::CaptureStderr();
    QTest::mouseClick(Widget<QPushButton>("Sooner"), Qt::LeftButton);
    const std::string stderrText = testing::internal::GetCapturedStderr();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Forms test");
    // The box sets the detail apart with a blank line, while stderr gets the same parts on one
    // line, joined by a colon.
    EXPECT_EQ(boxes[0].prompt, "Run-time error: Entry point not found\n\nlibX.so has no entry Y.");
    // The form is still showing while the box is up and is hidden only once the program has ended.
    EXPECT_TRUE(boxes[0].formVisible);
    EXPECT_EQ(stderrText, "Forms test: run-time error: Entry point not found: libX.so has no entry Y.\n");
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), forms::EXIT_RUN_TIME_ERROR);
    EXPECT_FALSE(Window()->isVisible());

    // No event of the ended program runs, the timer's included.
    const int ticks = form->ticks;
    // The timer may have ticked before the error, so the count is compared with its value after
    // the end and not with zero. It must hold both through the wait and when the event is raised
    // by hand.
    ASSERT_TRUE(test_time::LetPeriodsPass(5, 20));
    forms::testing::RaiseTimer(*form, "Tick");
    EXPECT_EQ(form->ticks, ticks);
}

TEST_F(FormTest, AnUnhandledRunTimeErrorDuringLoadEndsBeforeTheFormShows)
{
    form->onLoad = [] { throw forms::RunTimeError(forms::ErrorCode::LibraryNotFound, "libX.so is nowhere."); };
    // The error also goes to stderr; it is captured here only to keep it out of the test's output.
    testing::internal::CaptureStderr();
    form->Show();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Run-time error: Library not found\n\nlibX.so is nowhere.");
    EXPECT_FALSE(boxes[0].formVisible);
    EXPECT_EQ(forms::testing::ExitStatus(), forms::EXIT_RUN_TIME_ERROR);
    EXPECT_FALSE(Window()->isVisible());
}

TEST_F(FormTest, TicksThatFallDueWhileAHandlerWaitsInABoxAreDropped)
{
    ShowForm();
    // No count of ticks can be -1, so the 0 expected below also proves that the box came up.
    int ticksDuringBox = -1;
    duringBox = [&] {
        const int before = form->ticks;
        EXPECT_TRUE(test_time::LetPeriodsPass(5, 20));  // the box's own event loop, over several periods
        ticksDuringBox = form->ticks - before;
    };
    // The timer is enabled inside the handler, so its first tick falls due while the handler is
    // still waiting in MsgBox.
    form->onSooner = [this] {
        form->Tick.SetEnabled(true);
        forms::MsgBox("wait");
    };
    QTest::mouseClick(Widget<QPushButton>("Sooner"), Qt::LeftButton);
    EXPECT_EQ(ticksDuringBox, 0);
    // Once the handler has returned, the timer goes on.
    const int after = form->ticks;
    QTRY_VERIFY(form->ticks > after);
}

TEST_F(FormTest, EndAndTheCloseOfTheLastFormEndTheProgram)
{
    ShowForm();
    form->Tick.SetEnabled(true);
    // Waits for a real tick first; otherwise the unchanged count after End would prove nothing.
    QTRY_VERIFY(form->ticks > 0);
    forms::End();
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), 0);
    EXPECT_FALSE(Window()->isVisible());
    const int ticks = form->ticks;
    ASSERT_TRUE(test_time::LetPeriodsPass(5, 20));
    EXPECT_EQ(form->ticks, ticks);

    // A program ends once, so the second way of ending needs a new one. The assignment destroys
    // the old form after the new one is built, which leaves one form by the time it is shown.
    forms::testing::BeginProgram(PROJECT);
    form = std::make_unique<TestForm>();
    ShowForm();
    Window()->close();
    EXPECT_TRUE(forms::testing::Ended());
    EXPECT_EQ(forms::testing::ExitStatus(), 0);
}

TEST_F(FormTest, ATimerFiresOneIntervalAfterItIsEnabledAndNotWhileDisabled)
{
    using std::chrono::milliseconds;
    ShowForm();
    // The design has the timer disabled, so several of its periods must pass without a tick.
    ASSERT_TRUE(test_time::LetPeriodsPass(3, 20));
    EXPECT_EQ(form->ticks, 0);
    EXPECT_EQ(form->Tick.Interval(), 20);
    // Taken before the timer is enabled, so the measured wait can't come out shorter than the real
    // one.
    const auto enabled = std::chrono::steady_clock::now();
    form->Tick.SetEnabled(true);
    // No events have been processed since the timer was enabled, so a tick here would mean that
    // SetEnabled itself raised it.
    EXPECT_EQ(form->ticks, 0);
    // Two ticks are needed because both the first wait and the gap between ticks are measured
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(form->ticks >= 2, 10000);
    // Not at once, nor sooner than a period apart (less a millisecond of rounding).
    EXPECT_GE(form->tickTimes[0] - enabled, milliseconds(19));
    EXPECT_GE(form->tickTimes[1] - form->tickTimes[0], milliseconds(19));
    form->Tick.SetEnabled(false);
    const int ticks = form->ticks;
    ASSERT_TRUE(test_time::LetPeriodsPass(3, 20));
    EXPECT_EQ(form->ticks, ticks);
}

// The design's icon file is the window's icon; without one the window has none of its own.
TEST(FormIcon, IsTheDesignsIconFile)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    // A single blue pixel away from the diagonal shows up a picture that is mirrored, turned or
    // has its rows and columns swapped.
    picture.setPixelColor(3, 5, QColor(0, 0, 255));
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "ico").write(picture));

    forms::FormDesign design = DESIGN;
    // The span only points at the bytes in file, so file has to stay alive and unchanged while the
    // design is in use.
    design.Icon = std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), static_cast<std::size_t>(file.size()));
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon ? "with an icon" : "without one");
        forms::testing::BeginProgram(PROJECT);
        // A plain Form is enough, as no events are bound. It lives for one pass of the loop, so
        // the next pass does not find its window.
        const forms::Form form(withIcon ? design : DESIGN);
        const QWidget* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "TestForm")
                window = widget;
        ASSERT_NE(window, nullptr);
        const QIcon icon = window->windowIcon();
        if (!withIcon) {
            // Without an icon of its own a window reports the application's, so the attribute is
            // checked, which Qt sets when a widget is given one.
            EXPECT_FALSE(window->testAttribute(Qt::WA_SetWindowIcon));
            continue;
        }
        EXPECT_THAT(icon.availableSizes(), testing::ElementsAre(QSize(16, 16)));
        const QImage shown = icon.pixmap(16, 16).toImage();
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(shown.pixelColor(3, 5), QColor(0, 0, 255));
    }
}

// A form that binds one handler to the event named, for the binding's errors.
class BindsOne : public forms::Form {
public:
    // The table has one row, and a pair of control and event that does not fit makes the
    // constructor throw.
    BindsOne(std::string_view control, forms::Event event) : forms::Form(DESIGN)
    {
        const forms::EventHandler<BindsOne> rows[] = {{control, event, &BindsOne::Handler}};
        BindEvents<BindsOne>(rows);
    }

private:
    void Handler() {}
};

// The design declares Entry as a text box, so initialising this label handle throws and the object
// never comes to exist.
class HoldsAWrongHandle : public forms::Form {
public:
    HoldsAWrongHandle() : forms::Form(DESIGN) {}
    forms::Label entry{*this, "Entry"};  // a text box
};

TEST(FormDesignErrors, AreProgrammingErrors)
{
    forms::testing::BeginProgram(PROJECT);
    // The valid pair comes first, to show that the errors below are due to their pairs and not to
    // the class. They are an event the control lacks, a control the design lacks, and an event the
    // form does not offer.
    EXPECT_NO_THROW(BindsOne("Tick", forms::Event::Timer));
    EXPECT_THROW(BindsOne("Tick", forms::Event::Click), std::logic_error);
    EXPECT_THROW(BindsOne("Nothing", forms::Event::Click), std::logic_error);
    EXPECT_THROW(BindsOne(forms::FORM, forms::Event::Click), std::logic_error);
    EXPECT_THROW(HoldsAWrongHandle(), std::logic_error);
}

TEST(MsgBox, ShowsAPlainTextBoxWithOneOkButtonAndNoIcon)
{
    forms::testing::BeginProgram(PROJECT);
    // The defaults of icon and format differ from the values expected, so a field left unset can't
    // pass for a right one.
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
    };
    std::vector<Seen> seen;
    // MsgBox returns only after its box is closed, so the closing must be queued beforehand. The
    // zero timer fires in the box's own event loop, notes what the box shows and clicks Ok. It
    // fires once, so each box needs a call of its own.
    const auto closeWhenShown = [&seen] {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "no modal box";
                return;
            }
            seen.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat(), box->standardButtons()});
            box->button(QMessageBox::Ok)->click();
        });
    };
    closeWhenShown();
    forms::MsgBox("<b>not bold</b>", "Warning");
    closeWhenShown();
    forms::MsgBox("untitled");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Warning");
    EXPECT_EQ(seen[0].text, "<b>not bold</b>");
    EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen[0].format, Qt::PlainText);
    EXPECT_EQ(seen[0].buttons, QMessageBox::Ok);
    // The second call gave no title, so the project's is used.
    EXPECT_EQ(seen[1].title, "Forms test");
}

}  // namespace
