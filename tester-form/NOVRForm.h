#pragma once
// NOVRForm, the one form of NOVR16: a start/stop button that runs the walking-bit
// test one step a second, the two bit strings of the last step, and an exit button.

#include "Forms.h"
#include "PortDriver.h"
#include "Walk.h"

#include <string>

class NOVRForm : public forms::Form {
public:
    // port reaches the card; tick is the millisecond counter of the settle wait.
    explicit NOVRForm(driver::PortDriver& port, walk::TickSource tick);

    // Form-level variables, zero or empty at load: the walk's Address, MyIndex and
    // PortData, and Msg, in which each bit string is built before it is shown.
    walk::WalkState16 State;
    std::string Msg;

private:
    void Form_Load();
    void PerformButton_Click();
    void Timer1_Timer();
    void ExitButton_Click();

    static const forms::EventHandler<NOVRForm> EVENTS[];

    driver::PortDriver& port;
    walk::TickSource tick;

    // The controls the handlers use.
    forms::TextBox IsaEdit{*this, "IsaEdit"};
    forms::Label RelayOut{*this, "RelayOut"};
    forms::Label OptoIn{*this, "OptoIn"};
    forms::TextBox Memo1{*this, "Memo1"};
    forms::CommandButton PerformButton{*this, "PerformButton"};
    forms::Timer Timer1{*this, "Timer1"};
};
