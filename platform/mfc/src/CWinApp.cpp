/*
 * Registers the one application object, through which the free functions find the main window and
 * the program's name, and supplies the default start, message loop and exit. Icons are decoded
 * from the compiled resources on first request and cached by id. Registration has to come first:
 * without it those functions give null or an empty string.
 */
#include "Mfc.h"

#include "Errors.h"
#include "MessageBox.h"
#include "WindowHandles.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <map>
#include <string>

namespace {

// A function-local static can be used by an application object constructed before main, whatever
// the order of the source files.
CWinApp*& TheApp()
{
    static CWinApp* app = nullptr;
    return app;
}

std::unique_ptr<mfc::Icon> ReadIconGroup(const rc::IconGroup& group)
{
    QByteArray bytes(reinterpret_cast<const char*>(group.icoFile.data()), static_cast<qsizetype>(group.icoFile.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    auto icon = std::make_unique<mfc::Icon>();
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (!image.isNull())
            icon->images.push_back(std::move(image));
    }
    if (icon->images.empty())
        return nullptr;
    // Widest image first; images of equal width keep their order in the file.
    std::stable_sort(icon->images.begin(), icon->images.end(),
                     [](const QImage& a, const QImage& b) { return a.width() > b.width(); });
    return icon;
}

}  // namespace

CWinApp::CWinApp(LPCTSTR appName)
{
    if (TheApp())
        mfc::ReportFault("a program has one application object only");
    TheApp() = this;
    if (appName) {
        m_appName = appName;
        m_pszAppName = m_appName.c_str();
    }
}

CWinApp::~CWinApp()
{
    if (TheApp() == this)
        TheApp() = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    // AfxWinMain turned this off so that a dialog closed inside InitInstance does not end the
    // program; here closing the last window has to end exec.
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // Icons are shared and live as long as the program, as loaded resources do.
    static std::map<UINT, std::unique_ptr<mfc::Icon>> loaded;
    const auto found = loaded.find(id);
    if (found != loaded.end())
        return found->second.get();
    std::unique_ptr<mfc::Icon> icon;
    if (const rc::IconGroup* group = AfxGetResourceModule().FindIcon(static_cast<std::int32_t>(id))) {
        icon = ReadIconGroup(*group);
        if (!icon)
            mfc::ReportError("icon " + std::to_string(id) + " of the program's resources cannot be read");
    }
    // A null result is stored too, so an unreadable icon is reported once and later calls return
    // nullptr without decoding again.
    return loaded.emplace(id, std::move(icon)).first->second.get();
}

BOOL CWinApp::Enable3dControls()
{
    return TRUE;
}

void CWinApp::OnHelp()
{
    AfxMessageBox("No help is available for this program.");
}

CWinApp* AfxGetApp()
{
    return TheApp();
}

CWnd* AfxGetMainWnd()
{
    return TheApp() ? TheApp()->m_pMainWnd : nullptr;
}

LPCTSTR AfxGetAppName()
{
    // The result is never null, so callers can pass it on as a caption unchecked.
    return TheApp() && TheApp()->m_pszAppName ? TheApp()->m_pszAppName : "";
}

int AfxMessageBox(LPCTSTR text, UINT)
{
    const CWnd* owner = AfxGetMainWnd();
    host::ShowMessageBox(owner ? mfc::WidgetOf(owner->m_hWnd) : nullptr, AfxGetAppName(), text ? text : "");
    return IDOK;
}
