/*
 * Decides from the environment whether a window can open, and tries a real connection to the X
 * server only when the variables leave X11 as the platform.
 */
#include "NoDisplay.h"

#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

QString noDisplayReason()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as not set.
        return value && *value;
    };
    // A platform chosen by name is trusted, unless it is X11's, which needs a server.
    if (set("QT_QPA_PLATFORM") && std::string_view(std::getenv("QT_QPA_PLATFORM")).substr(0, 3) != "xcb")
        return {};
    if (!set("QT_QPA_PLATFORM") && set("WAYLAND_DISPLAY"))
        return {};
    if (!set("DISPLAY"))
        return QStringLiteral("no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = !xcb_connection_has_error(connection);
    // xcb_connect returns an object even when it fails, so it is released either way.
    xcb_disconnect(connection);
    if (reached)
        return {};
    return QStringLiteral("cannot open the display \"%1\"").arg(QString::fromLocal8Bit(std::getenv("DISPLAY")));
}
