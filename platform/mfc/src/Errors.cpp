#include "Errors.h"

#include "Mfc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace mfc {

void ReportError(std::string_view what)
{
    // Before the application object has a name, the process's own.
    const char* program = *AfxGetAppName() ? AfxGetAppName() : program_invocation_short_name;
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(what.size()), what.data());
}

void ReportFault(std::string_view what)
{
    ReportError(what);
    std::abort();
}

}  // namespace mfc
