#pragma once
// The program-wide state of the run time and its one event dispatcher; private.

#include "Form.h"
#include "Program.h"

#include <functional>
#include <string_view>

class QWidget;

namespace forms::detail {

struct FormImpl;

// Runs handler as the program's answer to an event. Events are serial: a timer tick
// that falls due while another handler waits in a modal box is dropped, as it would
// otherwise run inside that handler; after the program has ended nothing runs. A
// run-time error that handler does not handle ends the program.
void Raise(Event event, const std::function<void()>& handler);

bool ProgramEnded();
void FormLoaded(FormImpl& form);
void FormUnloaded(FormImpl& form);
// The window a message box belongs to: the first loaded form that shows, or none.
QWidget* MessageOwner();

}  // namespace forms::detail
