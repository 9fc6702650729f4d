#pragma once
// The command line of novr16-check.

#include "Check.h"
#include "Reports.h"

#include <optional>
#include <string>
#include <vector>

namespace check {

struct Options {
    Settings settings;
    std::string serial;
    ReportFormat report = ReportFormat::Text;
    std::optional<std::string> output;  // none: standard output
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// The options of args (without the program name), or the usage error in one line.
struct ParsedOptions {
    Options options;
    std::string error;
};
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// What --help prints.
std::string UsageText();

}  // namespace check
