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
inline constexpr UINT IDD_MISSING = 299;        // not in the resources

inline constexpr int IDC_GO = 10;        // push button, tab stop
inline constexpr int IDC_NAME = 11;      // single-line edit, tab stop, after a "&Name:" label
inline constexpr int IDC_NOTES = 12;     // multi-line read-only edit, tab stop
inline constexpr int IDC_OUT = 13;       // read-only centred edit, no border, no tab stop
inline constexpr int IDC_LITERAL = 14;   // static without mnemonic processing
inline constexpr int IDC_OFF = 15;       // disabled push button, tab stop
inline constexpr int IDC_LABEL = 16;     // the "&Name:" label
inline constexpr int IDC_FRAME = 17;     // group box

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
