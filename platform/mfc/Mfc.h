#pragma once
// A small dialog framework in the manner the dialog-based tester is written for: one
// application object, windows reached through handles, dialogs built from compiled
// dialog templates, message maps, dialog data exchange and window timers.
// Qt carries it underneath; no Qt type appears in this header.
//
// Text is single-byte: a CString holds bytes in the narrow encoding of the process's
// locale, and is converted to and from Qt's UTF-16 only inside the framework.

#include "ResourceData.h"
#include "WindowStyles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Basic types and platform constants

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCTSTR = const char*;

namespace mfc {
struct Window;         // what a window handle stands for; private to the framework
struct Icon;           // a loaded icon: every image of its icon group
struct DeviceContext;  // an open painting surface
struct DialogManager;    // a dialog's window while it exists
}  // namespace mfc

using HWND = mfc::Window*;
using HICON = mfc::Icon*;
using HCURSOR = HICON;  // the drag icon is handed out as a cursor
using HDC = mfc::DeviceContext*;

// Window messages the framework sends and dispatches.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;

inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Notification code of WM_COMMAND for a pressed button (also that of a plain command).
inline constexpr UINT BN_CLICKED = 0;

// Command identifiers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr UINT ID_HELP = 0xE146;

inline constexpr UINT MB_OK = 0x0;

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// Style bits of windows and controls, spelt once for the framework and the resource
// compiler.
using namespace window_styles;

constexpr WORD LOWORD(UINT_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(UINT_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(UINT low, UINT high)
{
    return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// number * numerator / denominator in 64 bits, rounded half away from zero;
// -1 when denominator is 0 or the result leaves the int range.
int MulDiv(int number, int numerator, int denominator);

// SM_CXICON/SM_CYICON 32, SM_CXSMICON/SM_CYSMICON 16; 0 for any other index.
int GetSystemMetrics(int index);

// What sscanf(text, "%x", value) does, with the cases C leaves open decided:
// leading white space is skipped; an optional sign negates modulo 2^32; an optional
// 0x or 0X prefix counts only when a hexadecimal digit follows it ("0x" alone scans
// nothing, where glibc would store 0); digits are read up to the first other character,
// and the value is the low 32 bits of all of them (as glibc keeps for up to 16 digits),
// stored as that bit pattern. Returns 1 when a value was stored, 0 when no digit was
// found and -1 (EOF) when text is empty or blank; *value is untouched unless 1.
int ScanHex(LPCTSTR text, std::int32_t* value);

// ---------------------------------------------------------------------------
// CString: a byte string in the locale's narrow encoding.

class CString {
public:
    CString() = default;
    CString(LPCTSTR text);  // NOLINT: converts like the string literal it usually is
    explicit CString(std::string_view bytes);

    CString& operator=(LPCTSTR text);
    CString& operator+=(const CString& other);

    int GetLength() const { return static_cast<int>(m_bytes.size()); }
    BOOL IsEmpty() const { return m_bytes.empty(); }
    void Empty() { m_bytes.clear(); }
    operator LPCTSTR() const { return m_bytes.c_str(); }  // NOLINT: as the framework's callers expect
    std::string_view View() const { return m_bytes; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.m_bytes == (b ? b : ""); }

private:
    std::string m_bytes;
};

// ---------------------------------------------------------------------------
// Message maps: one static table per class, searched most derived class first.

class CCmdTarget;

namespace mfc {

// One row of a message map. For WM_COMMAND, code and id select the notification and
// the control or command; for every other message both are 0.
struct MessageMapEntry {
    UINT message = 0;
    UINT code = 0;
    UINT id = 0;
    LRESULT (*call)(CCmdTarget& target, WPARAM wParam, LPARAM lParam) = nullptr;  // nullptr ends the table
};

struct MessageMap {
    const MessageMap* (*base)() = nullptr;  // the base class's map; nullptr at the root
    const MessageMapEntry* entries = nullptr;
};

template <class T>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
};

// Adapters from a message's parameters to each kind of handler.
template <auto Handler>
LRESULT CallVoid(CCmdTarget& target, WPARAM, LPARAM)
{
    using C = typename MemberOf<decltype(Handler)>::Class;
    (static_cast<C&>(target).*Handler)();
    return 0;
}
template <auto Handler>
LRESULT CallTimer(CCmdTarget& target, WPARAM wParam, LPARAM)
{
    using C = typename MemberOf<decltype(Handler)>::Class;
    (static_cast<C&>(target).*Handler)(static_cast<UINT_PTR>(wParam));
    return 0;
}
template <auto Handler>
LRESULT CallReturning(CCmdTarget& target, WPARAM, LPARAM)
{
    using C = typename MemberOf<decltype(Handler)>::Class;
    return reinterpret_cast<LRESULT>((static_cast<C&>(target).*Handler)());
}
template <auto Handler>
LRESULT CallBool(CCmdTarget& target, WPARAM, LPARAM)
{
    using C = typename MemberOf<decltype(Handler)>::Class;
    return (static_cast<C&>(target).*Handler)();
}

}  // namespace mfc

// In a class declaration: the class has a message map of its own.
#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const ::mfc::MessageMap* GetThisMessageMap();        \
    const ::mfc::MessageMap* GetMessageMap() const override;

// In one source file: the map's rows between these two, handlers named as members
// of theClass (or qualified by one of its bases, e.g. CWinApp::OnHelp).
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                            \
    const ::mfc::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const ::mfc::MessageMap* theClass::GetThisMessageMap()                                 \
    {                                                                                      \
        using ThisClass = theClass;                                                        \
        using TheBaseClass = baseClass;                                                    \
        static constexpr ::mfc::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                          \
        {0, 0, 0, nullptr}};                                                       \
        static constexpr ::mfc::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                               \
    }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), &::mfc::CallVoid<&ThisClass::memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &::mfc::CallVoid<&ThisClass::memberFxn>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &::mfc::CallVoid<&ThisClass::OnPaint>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &::mfc::CallTimer<&ThisClass::OnTimer>},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, &::mfc::CallReturning<&ThisClass::OnQueryDragIcon>},

// Something that handles messages through its message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Calls the handler of the first matching row, most derived map first; false
    // when no row matches.
    bool DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    static const mfc::MessageMap* GetThisMessageMap();
    virtual const mfc::MessageMap* GetMessageMap() const;
};

// ---------------------------------------------------------------------------
// Windows

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
using LPRECT = RECT*;

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }  // NOLINT: passed where a RECT* is expected
};

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, std::uint32_t);

class CDataExchange;

// A window. The object and the window are separate: m_hWnd is set while the object is
// attached to a window that exists, and cleared when that window goes away.
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object attached to hWnd, or a temporary one that lives as long as the window.
    static CWnd* FromHandle(HWND hWnd);

    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int id) const;  // nullptr when there is no such control
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;

    // Runs the message through this window's procedure now and returns its result.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    void GetClientRect(LPRECT rect) const;

    // A window timer: WM_TIMER with wParam = id every elapse ms (at least 10) until
    // killed or the window goes. Setting an id again restarts it. Returns a nonzero
    // value, or 0 when there is no window or a callback was asked for (not supported).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerFunc);
    BOOL KillTimer(UINT_PTR id);

    // A modal box owned by this window; a null caption shows the application's name.
    // Only MB_OK is supported; returns IDOK.
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Moves data between the controls (saveAndValidate FALSE) and the members.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The window procedure: the message map first, then the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Handles WM_COMMAND; the base searches this object's message map.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // What a window does with a message its map leaves alone.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled.
    LRESULT Default();

    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    HCURSOR OnQueryDragIcon();

private:
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage m_current;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};

class CButton : public CWnd {};

// A painting surface. While a window handles WM_PAINT, CPaintDC paints on it.
class CDC {
public:
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    HDC GetSafeHdc() const { return m_hDC; }
    // Draws the icon at its normal size (SM_CXICON x SM_CYICON) with its top left at x, y.
    BOOL DrawIcon(int x, int y, HICON hIcon);

protected:
    CDC() = default;
    HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
};

// ---------------------------------------------------------------------------
// Dialogs

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;
};

// Attaches control to the dialog's control id, once.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The control's text to value, or value to the control.
void DDX_Text(CDataExchange* pDX, int id, CString& value);

// A dialog built from the dialog template idTemplate of the program's resources.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog, runs it until EndDialog and returns EndDialog's value; -1 when
    // the dialog could not be built (the reason goes to stderr).
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    // Dialog units to pixels with the base units of the template's font.
    void MapDialogRect(LPRECT rect) const;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::unique_ptr<mfc::DialogManager> m_state;

    friend struct mfc::DialogManager;

    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------
// The application

class CWinApp : public CCmdTarget {
public:
    // The one application object; appName null means the program's file name.
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;

    // Start-up of the program; FALSE ends it at once.
    virtual BOOL InitInstance();
    // The message loop, for a program whose InitInstance returns TRUE.
    virtual int Run();
    // The program's exit status.
    virtual int ExitInstance();

    // Icon id of the program's resources, loaded once; nullptr when it cannot be read.
    HICON LoadIcon(UINT id) const;
    // Kept for the programs that call it; every control is drawn by the toolkit.
    BOOL Enable3dControls();

    // The Help command: says that the program has no help to show.
    void OnHelp();

private:
    std::string m_appName;
    friend int AfxWinMain(int argc, char** argv);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// A modal box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);

// The program's compiled resources. Each program defines it, as it defines its one
// CWinApp object.
const rc::ResourceModule& AfxGetResourceModule();

// The framework's start: checks for a display, starts the toolkit, runs InitInstance
// of the application object and, if it returns TRUE, Run. Returns the exit status.
int AfxWinMain(int argc, char** argv);
