#pragma once
// The resources and the application object of the framework's test process.

#include "Mfc.h"

#include <vector>

namespace test {

// Dialog templates, written out by hand as the resource compiler would emit them.
inline constexpr UINT IDD_CONTROLS = 200;       // one of each kind of control
inline constexpr UINT IDD_UNSUPPORTED = 201;    // a control class the framework lacks
inline constexpr UINT IDD_UNKNOWN_FONT = 202;   // a font without known base units
inline constexpr UINT IDD_SYSTEM_FONT = 203;    // no font of its own
inline constexpr UINT IDD_GROUPS = 204;         // groups of controls, edits with and without sideways scroll
inline constexpr UINT IDD_MISSING = 299;        // not in the resources

inline constexpr int IDC_GO = 10;        // push button, tab stop
inline constexpr int IDC_NAME = 11;      // single-line edit, tab stop, after a "&Name:" label
inline constexpr int IDC_NOTES = 12;     // multi-line read-only edit, tab stop
inline constexpr int IDC_OUT = 13;       // read-only centred edit, no border, no tab stop
inline constexpr int IDC_LITERAL = 14;   // static without mnemonic processing
inline constexpr int IDC_OFF = 15;       // disabled push button, tab stop
inline constexpr int IDC_LABEL = 16;     // the "&Name:" label
inline constexpr int IDC_FRAME = 17;     // group box

// IDD_GROUPS, in template order. Group 1: OK (default), A, a hidden and a disabled
// button, a group box, B. Group 2: a label, the edit FIT (no ES_AUTOHSCROLL), C, the
// edit SCROLL (ES_AUTOHSCROLL). Group 3: D, E.
inline constexpr int IDC_A = 20, IDC_HIDDEN = 21, IDC_DISABLED = 22, IDC_BOX = 23, IDC_B = 24;
inline constexpr int IDC_FIELD_LABEL = 25, IDC_FIT = 26, IDC_C = 27, IDC_SCROLL = 28;
inline constexpr int IDC_D = 29, IDC_E = 30;

inline constexpr UINT IDI_TEST = 128;    // 32 x 32 red and 16 x 16 blue
inline constexpr UINT IDI_BROKEN = 129;  // bytes that are no icon

// A 16-colour .ico with one image per size, each filled with one palette colour.
std::vector<std::uint8_t> MakeIco(const std::vector<std::pair<int, std::uint32_t>>& sizesAndRgb);

// The test application: records commands that reach it.
class TestApp : public CWinApp {
public:
    std::vector<UINT> commands;

protected:
    void OnHelpCommand() { commands.push_back(ID_HELP); }
    DECLARE_MESSAGE_MAP()
};

TestApp& App();

}  // namespace test
