#pragma once
// Writing a report where it was asked for, so that no reader ever sees half of one.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace check {

// Writes text to path, or to standard output when there is none. A regular file, or
// a path that does not exist yet, is written to a temporary file beside it (given the
// existing file's mode, or a new file's), synced and renamed into place; anything
// else (a device, a pipe, a terminal) is written directly. stop, when set by a
// signal, abandons the report and removes the temporary file. The error in words,
// or "".
// Whether a report could be written to path (none: standard output), asked before the
// run: a folder, or a missing or unwritable folder to make the temporary file in, is
// the error in words; a device or pipe, written directly, is taken as it is. "" if
// it can.
std::string CheckReportTarget(const std::optional<std::string>& path);

std::string WriteReport(const std::optional<std::string>& path, std::string_view text, const std::atomic<bool>& stop);

}  // namespace check
