#pragma once
// Hooks for tests that drive forms in their own process, which has made its
// QApplication itself. Programs never use them.

#include "Forms.h"

#include <functional>
#include <string_view>

namespace forms::testing {

// Starts a fresh run of a program in the test process: not ended, no form loaded,
// message boxes titled with project's title.
void BeginProgram(const Project& project);

// Whether the program has ended (End, close of its last form, or an unhandled
// run-time error), and with which status.
bool Ended();
int ExitStatus();

// Message boxes, the run time's own included, are replaced for a test with
// host::testing::InterceptMessageBoxes (MessageBox.h).

// Raises the Timer event of form's timer named timerName as if its period had just
// elapsed, through the same path a real tick takes; nothing happens while it is
// disabled.
void RaiseTimer(Form& form, std::string_view timerName);

}  // namespace forms::testing
