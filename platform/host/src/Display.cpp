#include "Display.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {
namespace {

// Why the toolkit would find no display, or "" when it will.
std::string NoDisplayReason()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform ? platform : "";
    // A platform chosen by name is trusted (offscreen, say), unless it is X11's.
    if (!chosen.empty() && chosen.substr(0, 3) != "xcb")
        return {};
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (chosen.empty() && wayland && *wayland)
        return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "no display found (DISPLAY is not set)";
    // Asks the X server itself, so that a display that is named but not there is
    // caught as well as one that is not named.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reached = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (!reached)
        return std::string("no display found (cannot open display \"") + display + "\")";
    return {};
}

}  // namespace

bool DisplayAvailable(std::string_view program, std::string_view command)
{
    const std::string reason = NoDisplayReason();
    if (reason.empty())
        return true;
    std::fprintf(stderr, "%.*s: %s; run it on an X display, e.g. xvfb-run -a %.*s\n", static_cast<int>(program.size()),
                 program.data(), reason.c_str(), static_cast<int>(command.size()), command.data());
    return false;
}

}  // namespace host
