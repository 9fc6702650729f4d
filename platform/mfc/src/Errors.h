#pragma once
// The framework's one way of saying what went wrong: a line on stderr, named for the
// program. Every error the framework meets ends here, whether the program goes on
// (a dialog that cannot be shown, an icon that cannot be read) or not.

#include <string_view>

namespace mfc {

// Says what on stderr as "<program>: <what>"; the program goes on.
void ReportError(std::string_view what);

// A fault of the program itself (a second application object, a data exchange with a
// control the dialog lacks): says so as ReportError does and aborts, so that it is
// caught the first time that code runs.
[[noreturn]] void ReportFault(std::string_view what);

}  // namespace mfc
