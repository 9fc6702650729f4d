/*
 * Starts the program in a fixed order: application object, its name, the display check, the
 * QApplication, and only then the program's own InitInstance.
 */
#include "Mfc.h"

#include "Display.h"
#include "Errors.h"

#include <QApplication>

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

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    const std::string program = FileNameOf(argc > 0 ? argv[0] : nullptr);
    CWinApp* app = AfxGetApp();
    if (!app) {
        mfc::ReportError("the program has no application object");
        return 1;
    }
    // A name given to the constructor wins. The pointer aims into m_appName, so that string must
    // stay unchanged afterwards.
    if (!app->m_pszAppName) {
        app->m_appName = program;
        app->m_pszAppName = app->m_appName.c_str();
    }
    if (!host::DisplayAvailable(program, argc > 0 ? argv[0] : program.c_str()))
        return host::EXIT_NO_DISPLAY;

    QApplication qtApp(argc, argv);
    // The program ends when InitInstance or Run returns, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // CWinApp::Run ends by calling ExitInstance, so it is called here only when InitInstance
    // returns FALSE.
    const int status = app->InitInstance() ? app->Run() : app->ExitInstance();
    return status;
}
