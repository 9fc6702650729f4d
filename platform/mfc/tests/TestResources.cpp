/*
 * Supplies the test process with the resources and the application object that a real program
 * would link in. AfxGetResourceModule hands out one module that joins the constant dialog
 * templates with two icon entries, one built by MakeIco and one deliberately unreadable. App
 * returns the single TestApp, whose message map records help commands. Both are function-local
 * statics, built on first use and shared by all tests in the process.
 */
#include "TestResources.h"

namespace test {

namespace {

constexpr std::uint32_t CHILD = WS_CHILD | WS_VISIBLE;

// Row order matters: the label stands directly before the edit its mnemonic belongs to. IDC_NAME
// covers 45 to 126 by 10 to 22 units, the same rectangle that DialogUnitsTest.cpp converts, so a
// change here parts the two.
constexpr rc::DialogItem CONTROLS_ITEMS[] = {
    {IDOK, "button", "OK", 140, 80, 50, 14, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
    {IDC_GO, "button", "&Go", 80, 80, 50, 14, CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0},
    {IDC_LABEL, "static", "&Name:", 10, 12, 30, 8, CHILD | SS_LEFT, 0, 0},
    {IDC_NAME, "edit", "", 45, 10, 81, 12, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_STATICEDGE, 0},
    {IDC_NOTES, "edit", "", 10, 30, 115, 40, CHILD | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY, 0, 0},
    {IDC_FRAME, "button", "Out", 130, 5, 65, 30, CHILD | BS_GROUPBOX | BS_CENTER, 0, 0},
    {IDC_OUT, "edit", "", 135, 15, 55, 12, CHILD | ES_CENTER | ES_READONLY, 0, 0},
    {IDC_LITERAL, "static", "a&&b", 130, 40, 65, 8, CHILD | SS_RIGHT | SS_NOPREFIX, 0, 0},
    {IDC_OFF, "button", "Off", 10, 80, 50, 14, CHILD | WS_TABSTOP | WS_DISABLED, 0, 0},
};

// The OK button is an ordinary supported control, which leaves the listbox row as the one cause of
// a failure.
constexpr rc::DialogItem UNSUPPORTED_ITEMS[] = {
    {IDOK, "button", "OK", 10, 10, 50, 14, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
    {20, "listbox", "", 10, 30, 50, 40, CHILD | WS_TABSTOP, 0, 0},
};

constexpr std::uint32_t PUSH = CHILD | WS_TABSTOP | BS_PUSHBUTTON;

// WS_GROUP opens a group that lasts until the next row carrying it, so moving or inserting a row
// can change membership. The group box has no WS_GROUP and therefore does not split the first
// group, and the second starts at a label, which takes no focus.
constexpr rc::DialogItem GROUPS_ITEMS[] = {
    {IDOK, "button", "OK", 10, 10, 40, 14, CHILD | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 0},
    {IDC_A, "button", "A", 55, 10, 40, 14, PUSH, 0, 0},
    {IDC_HIDDEN, "button", "Hidden", 100, 10, 40, 14, (PUSH) & ~WS_VISIBLE, 0, 0},
    {IDC_DISABLED, "button", "Off", 145, 10, 40, 14, PUSH | WS_DISABLED, 0, 0},
    {IDC_BOX, "button", "Box", 5, 30, 190, 20, CHILD | BS_GROUPBOX, 0, 0},
    {IDC_B, "button", "B", 10, 35, 40, 14, PUSH, 0, 0},
    {IDC_FIELD_LABEL, "static", "Field:", 10, 57, 30, 8, CHILD | WS_GROUP | SS_LEFT, 0, 0},
    {IDC_FIT, "edit", "", 45, 55, 40, 14, CHILD | WS_BORDER | WS_TABSTOP, WS_EX_STATICEDGE, 0},
    {IDC_C, "button", "C", 90, 55, 40, 14, PUSH, 0, 0},
    {IDC_SCROLL, "edit", "", 135, 55, 40, 14, CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_STATICEDGE, 0},
    {IDC_D, "button", "D", 10, 80, 40, 14, PUSH | WS_GROUP, 0, 0},
    {IDC_E, "button", "E", 55, 80, 40, 14, PUSH, 0, 0},
};

constexpr rc::DialogItem SYSTEM_FONT_ITEMS[] = {
    {IDOK, "button", "OK", 8, 8, 40, 16, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0},
};

constexpr std::uint32_t DIALOG_STYLE = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// IDD_MISSING must stay without a row here. The two font dialogs share one item list and differ in
// their font data: the last row clears DS_SETFONT and also leaves the font name empty and its size
// 0.
constexpr rc::DialogTemplate DIALOGS[] = {
    {IDD_CONTROLS, 0x0409, true, DIALOG_STYLE, WS_EX_APPWINDOW, 0, 0, 200, 100, "Controls", 8, 0, false, 0,
     "MS Sans Serif", CONTROLS_ITEMS},
    {IDD_UNSUPPORTED, 0x0409, true, DIALOG_STYLE, 0, 0, 0, 100, 100, "Unsupported", 8, 0, false, 0,
     "MS Sans Serif", UNSUPPORTED_ITEMS},
    {IDD_UNKNOWN_FONT, 0x0409, true, DIALOG_STYLE, 0, 0, 0, 100, 50, "Font", 9, 0, false, 0, "Segoe UI",
     SYSTEM_FONT_ITEMS},
    {IDD_GROUPS, 0x0409, true, DIALOG_STYLE, 0, 0, 0, 200, 100, "Groups", 8, 0, false, 0, "MS Sans Serif",
     GROUPS_ITEMS},
    {IDD_SYSTEM_FONT, 0x0409, false, DIALOG_STYLE & ~DS_SETFONT, 0, 0, 0, 100, 50, "System font", 0, 0, false, 0,
     "", SYSTEM_FONT_ITEMS},
};

// Appends the low byte first, as the icon format requires, and drops bits above the sixteenth:
// 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

// Builds the images first, because the directory in front of them needs their byte sizes and
// offsets. For sizes 32 and 16 the images take 744 and 296 bytes and start at offsets 38 and 782.
std::vector<std::uint8_t> MakeIco(const std::vector<std::pair<int, std::uint32_t>>& sizesAndRgb)
{
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& [size, rgb] : sizesAndRgb) {
        std::vector<std::uint8_t> image;
        // Rows are padded to whole 32-bit words, at 4 bits per pixel for colour and 1 for the
        // mask. Size 16 gives 8 and 4 bytes, size 32 gives 16 and 4.
        const int colourRow = ((size * 4 + 31) / 32) * 4;
        const int maskRow = ((size + 31) / 32) * 4;
        Put32(image, 40);
        Put32(image, static_cast<std::uint32_t>(size));
        Put32(image, static_cast<std::uint32_t>(size * 2));  // colour and mask
        Put16(image, 1);
        Put16(image, 4);
        Put32(image, 0);
        Put32(image, static_cast<std::uint32_t>((colourRow + maskRow) * size));
        // The zero colour count among these fields means a full palette for the bit depth, so all
        // 16 entries have to follow.
        for (int i = 0; i < 4; ++i)
            Put32(image, 0);
        // Palette: 0 black, 1 the image's colour, the rest white.
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t colour = i == 0 ? 0 : i == 1 ? rgb : 0xFFFFFF;
            image.push_back(static_cast<std::uint8_t>(colour));        // blue
            image.push_back(static_cast<std::uint8_t>(colour >> 8));   // green
            image.push_back(static_cast<std::uint8_t>(colour >> 16));  // red
            image.push_back(0);
        }
        // One byte holds two pixels, and 0x11 sets both to palette index 1.
        image.insert(image.end(), static_cast<std::size_t>(colourRow * size), 0x11);  // every pixel colour 1
        image.insert(image.end(), static_cast<std::size_t>(maskRow * size), 0x00);    // all opaque
        images.push_back(std::move(image));
    }
    std::vector<std::uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<unsigned>(images.size()));
    // The first image follows the 6-byte header and one 16-byte entry per image.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizesAndRgb[i].first;
        ico.push_back(static_cast<std::uint8_t>(size));
        ico.push_back(static_cast<std::uint8_t>(size));
        ico.push_back(16);
        ico.push_back(0);
        Put16(ico, 1);
        Put16(ico, 4);
        Put32(ico, static_cast<std::uint32_t>(images[i].size()));
        Put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Must keep the order of the directory entries, whose offsets were summed in that order.
    for (const auto& image : images)
        ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

// The application object outlives each test, so commands still holds what earlier tests sent
// unless a test clears it.
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelpCommand)
END_MESSAGE_MAP()

TestApp& App()
{
    // Being local, it is also ready for a static initializer in another source file that calls App
    // early.
    static TestApp app;
    return app;
}

namespace {
// The application object exists before any test runs, as a program's does.
[[maybe_unused]] const TestApp& CONSTRUCTED_AT_START = App();
}  // namespace

}  // namespace test

const rc::ResourceModule& AfxGetResourceModule()
{
    // The statics are declared in order of use, and they last until the process exits, so the icon
    // bytes stay valid for later callers.
    static const std::vector<std::uint8_t> testIcon = test::MakeIco({{32, 0xFF0000}, {16, 0x0000FF}});
    static const std::uint8_t notAnIcon[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o'};
    static const rc::IconGroup icons[] = {{test::IDI_TEST, 0x0409, testIcon}, {test::IDI_BROKEN, 0x0409, notAnIcon}};
    static const rc::ResourceModule module{test::DIALOGS, icons, nullptr};
    return module;
}
