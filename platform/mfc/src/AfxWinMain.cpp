#include "Mfc.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <string_view>

namespace {

std::string FileNameOf(const char* path)
{
    std::string_view name = path ? path : "";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return std::string(name);
}

// Asks the X server itself, through the library Qt would use, so that a display that is
// named but not there is caught as well as one that is not named.
bool CanOpenXDisplay(const char* display)
{
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;  // nothing to ask with; leave the verdict to Qt
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool open = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(display, nullptr);
        open = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    return open;
}

// Why the toolkit would find no display to show windows on, or "" when it will.
std::string NoDisplayReason()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string_view chosen = platform ? platform : "";
    if (!chosen.empty() && chosen.substr(0, 3) != "xcb")
        return {};  // a platform chosen on purpose, such as offscreen
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (chosen.empty() && wayland && *wayland)
        return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "no display found (DISPLAY is not set)";
    if (!CanOpenXDisplay(display))
        return std::string("no display found (cannot open display \"") + display + "\")";
    return {};
}

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    const std::string program = FileNameOf(argc > 0 ? argv[0] : nullptr);
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "%s: the program has no application object\n", program.c_str());
        return EXIT_FAILURE;
    }
    if (!app->m_pszAppName) {
        app->m_appName = program;
        app->m_pszAppName = app->m_appName.c_str();
    }
    // Qt would end the program with several lines and an abort; one line says what to do.
    if (const std::string reason = NoDisplayReason(); !reason.empty()) {
        std::fprintf(stderr, "%s: %s; run it on an X display, e.g. xvfb-run -a %s\n", program.c_str(), reason.c_str(),
                     argc > 0 ? argv[0] : program.c_str());
        return EXIT_FAILURE;
    }

    QApplication qtApp(argc, argv);
    // The program ends when InitInstance or Run returns, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = app->InitInstance() ? app->Run() : app->ExitInstance();
    return status;
}
