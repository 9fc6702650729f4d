#pragma once
// Whether a GUI program can show its windows, asked before the toolkit starts: Qt's
// own answer to a missing display is an abort with several lines about platform
// plugins, which sends its reader the wrong way.

#include <string_view>

namespace host {

// Exit status of a GUI program that found no display to show its windows on.
inline constexpr int EXIT_NO_DISPLAY = 2;

// True when the toolkit will find a display. Otherwise says so on stderr in one line,
// "<program>: <why>; run it on an X display, e.g. xvfb-run -a <command>", and is false.
bool DisplayAvailable(std::string_view program, std::string_view command);

}  // namespace host
