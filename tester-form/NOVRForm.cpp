#include "NOVRForm.h"

#include "NOVRFormDesign.h"

#include <cstdio>
#include <optional>

namespace {

constexpr std::string_view DESCRIPTION =
    "This sample program will sequentially turn on all bits of the relay input and sequentially turn them "
    "off. Each time it sets a new bit, both the relay output and the relay input are read and the data is "
    "displayed. This demonstrates how to read and write to the relays and how to use the readback function "
    "of the board.\r\n";

// Past the end of any description, so that the insertion point goes to the end.
constexpr int END_OF_TEXT = 32768;

constexpr std::string_view PERFORM = "Perform I/O";
constexpr std::string_view STOP = "Stop I/O";

std::string Hex(std::int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "&H%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

const forms::EventHandler<NOVRForm> NOVRForm::EVENTS[] = {
    {forms::FORM, forms::Event::Load, &NOVRForm::Form_Load},
    {"PerformButton", forms::Event::Click, &NOVRForm::PerformButton_Click},
    {"Timer1", forms::Event::Timer, &NOVRForm::Timer1_Timer},
    {"ExitButton", forms::Event::Click, &NOVRForm::ExitButton_Click},
};

NOVRForm::NOVRForm(driver::PortDriver& port, walk::TickSource tick)
    : forms::Form(NOVRFormDesign), port(port), tick(std::move(tick))
{
    BindEvents<NOVRForm>(EVENTS);
}

void NOVRForm::Form_Load()
{
    Memo1.SetText(DESCRIPTION);
    Memo1.SetSelStart(END_OF_TEXT);
    driver::ProbeDriver(port, [](std::string_view title, std::string_view text) { forms::MsgBox(text, title); });
}

void NOVRForm::PerformButton_Click()
{
    // Every press re-reads the address, a stop as well as a start. A text that does
    // not convert is reported and leaves Address as it was; it starts nothing, but a
    // running walk still stops, since stopping is always safe.
    std::optional<forms::RunTimeError> badAddress;
    try {
        State.Address = forms::HexLiteralToLong("&H" + IsaEdit.Text());
    } catch (const forms::RunTimeError& error) {
        badAddress = error;
    }

    if (Timer1.Enabled()) {
        Timer1.SetEnabled(false);
        PerformButton.SetCaption(PERFORM);
    } else if (!badAddress) {
        Timer1.SetEnabled(true);
        PerformButton.SetCaption(STOP);
    }
    if (badAddress)
        forms::MsgBox(badAddress->Message());
}

void NOVRForm::Timer1_Timer()
{
    const walk::WalkStepResult step = walk::WalkStep(State, port, tick);
    if (step.Overflow) {
        // A register of a base this close to the top lies past the last signed 32-bit
        // port. Nothing went to the card; the walk stops, and the program goes on.
        Timer1.SetEnabled(false);
        PerformButton.SetCaption(PERFORM);
        forms::MsgBox(forms::RunTimeError(forms::ErrorCode::Overflow,
                                          "A register of the card at base " + Hex(State.Address) +
                                              " lies beyond the last port, &H7FFFFFFF. The test has stopped.")
                          .Message());
        return;
    }
    Msg = step.RelayOut;
    RelayOut.SetCaption(Msg);
    Msg = step.OptoIn;
    OptoIn.SetCaption(Msg);
}

void NOVRForm::ExitButton_Click() { forms::End(); }
