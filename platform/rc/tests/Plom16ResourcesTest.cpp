// PLOM16.rc as the build compiles it: the generated data against the dialog's tables,
// the icon group and the version record, numbers as the program's design gives them.

#include "PLOM16Resources.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tests reach the compiled data through this one accessor, and the const reference keeps them
// from altering it.
const rc::ResourceModule& Module() { return PLOM16Resources(); }

TEST(Plom16Resources, IdentifiersOfTheHeader)
{
    // The tests below look things up by plain number (102 for the dialog, 128 for the icon) and
    // list the controls 1000 to 1005 the same way, so a renumbered header shows up here by name.
    EXPECT_EQ(IDD_RELAYTEST, 102);
    EXPECT_EQ(IDR_MAINFRAME, 128);
    EXPECT_EQ(IDC_PERFORM, 1000);
    EXPECT_EQ(IDC_DESCRIPTION, 1001);
    EXPECT_EQ(IDC_RELAYOUT, 1002);
    EXPECT_EQ(IDC_OPTOIN, 1003);
    EXPECT_EQ(IDC_BASEADDR, 1004);
    EXPECT_EQ(IDC_TITLE, 1005);
}

TEST(Plom16Resources, DialogTemplate)
{
    ASSERT_EQ(Module().dialogs.size(), 1u);
    const rc::DialogTemplate* dialog = Module().FindDialog(102);
    // ASSERT ends the test before a null dialog is dereferenced; the EXPECT lines after it go on,
    // so one run reports all the fields that differ.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->extended);
    EXPECT_EQ(dialog->language, 0x0409);
    // 0x90C800C0 is WS_POPUP, WS_VISIBLE, WS_CAPTION (0xC00000) and WS_SYSMENU (0x80000), with
    // DS_MODALFRAME (0x80) and DS_SETFONT (0x40) in the low half.
    EXPECT_EQ(dialog->style, 0x90C800C0u);
    // WS_EX_APPWINDOW.
    EXPECT_EQ(dialog->exStyle, 0x40000u);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    // Sizes and positions are in dialog units, which scale with the dialog's font, not in pixels.
    EXPECT_EQ(dialog->cx, 320);
    EXPECT_EQ(dialog->cy, 200);
    EXPECT_EQ(dialog->caption, "KL-NOVR16 Sample 0");
    EXPECT_EQ(dialog->fontPointSize, 8);
    EXPECT_EQ(dialog->fontFace, "MS Sans Serif");
    EXPECT_EQ(dialog->fontWeight, 0);
    EXPECT_FALSE(dialog->fontItalic);
    EXPECT_EQ(dialog->fontCharset, 0);
}

TEST(Plom16Resources, ControlsInTemplateOrder)
{
    // Rows are matched by position, because id -1 stands on three controls and cannot tell them
    // apart, and because template order is also tab order. The styles split into a window half and
    // a class half: 0x50810804 is WS_CHILD, WS_VISIBLE, WS_BORDER and WS_TABSTOP, then ES_READONLY
    // and ES_MULTILINE; 0x50000307 is a visible child with BS_CENTER and BS_GROUPBOX.
    const struct {
        std::int32_t id;
        const char* className;
        const char* text;
        int x, y, cx, cy;
        std::uint32_t style;
        std::uint32_t exStyle;
    } expected[] = {
        {1, "button", "Exit Program", 212, 177, 101, 16, 0x50010001, 0},
        {1000, "button", "Perform I/O", 7, 177, 69, 16, 0x50010001, 0},
        {1001, "edit", "", 7, 120, 306, 52, 0x50810804, 0x20000},
        {-1, "button", "Opto Input", 165, 86, 139, 28, 0x50000307, 0},
        {-1, "button", "Relay Output", 14, 86, 139, 28, 0x50000307, 0},
        {1002, "edit", "", 18, 99, 130, 14, 0x50000801, 0},
        {1003, "edit", "", 170, 99, 130, 14, 0x50000801, 0},
        {-1, "static", "Base Address for KL-NOVR-16 card (in hex):", 41, 59, 138, 8, 0x50020000, 0},
        {1004, "edit", "", 182, 57, 40, 14, 0x50810000, 0x20000},
        {1005, "static", "Windows KL-NOVR-16 Sample", 61, 14, 182, 29, 0x50020000, 0},
    };
    const rc::DialogTemplate* dialog = Module().FindDialog(102);
    ASSERT_NE(dialog, nullptr);
    // The counts must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(dialog->items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(expected[i].id));
        const rc::DialogItem& item = dialog->items[i];
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.className, expected[i].className);
        EXPECT_EQ(item.text, expected[i].text);
        EXPECT_EQ(item.x, expected[i].x);
        EXPECT_EQ(item.y, expected[i].y);
        EXPECT_EQ(item.cx, expected[i].cx);
        EXPECT_EQ(item.cy, expected[i].cy);
        // gtest prints integers in decimal, so the value is added in hexadecimal, where the style
        // bits can be read.
        EXPECT_EQ(item.style, expected[i].style) << std::hex << item.style;
        EXPECT_EQ(item.exStyle, expected[i].exStyle) << std::hex << item.exStyle;
        EXPECT_EQ(item.helpId, 0u);
    }
}

// Reads a little-endian number by going from the highest byte down: bytes 20 01 with size 2 give
// 0x01, then 0x0120. The index is not checked, so the caller keeps at + size within the span, and
// size is at most 4.
std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

TEST(Plom16Resources, IconGroupIsTheIconFileWithTwo16ColourImages)
{
    ASSERT_EQ(Module().icons.size(), 1u);
    const rc::IconGroup* icon = Module().FindIcon(128);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->language, 0x0409);

    std::ifstream file(PLOM16_SOURCE_DIR "/res/PLOM16.ico", std::ios::binary);
    const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(file), {}};
    // A file that cannot be opened gives an empty vector; stopping here reports that instead of a
    // difference in content.
    ASSERT_FALSE(onDisk.empty());
    // The four-iterator form also compares the lengths, so a truncated or longer copy counts as
    // unequal.
    EXPECT_TRUE(std::equal(icon->icoFile.begin(), icon->icoFile.end(), onDisk.begin(), onDisk.end()));

    // The 16 standard colours in the file's blue, green, red, zero order.
    const std::uint32_t palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    const auto bytes = icon->icoFile;
    // The image count lies at offset 4 of the six-byte icon header; the loop below relies on there
    // being two.
    ASSERT_EQ(Le(bytes, 4, 2), 2u);
    const int sizes[] = {32, 16};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        // Directory entries of 16 bytes follow the header, so they start at 6 and 22.
        const std::size_t entry = 6 + 16 * i;
        const int size = sizes[i];
        EXPECT_EQ(bytes[entry], size);
        EXPECT_EQ(bytes[entry + 1], size);
        EXPECT_EQ(bytes[entry + 2], 16);        // colours
        EXPECT_EQ(Le(bytes, entry + 6, 2), 4u);  // bits per pixel
        const std::size_t length = Le(bytes, entry + 8, 4), offset = Le(bytes, entry + 12, 4);
        // Four bits a pixel make half a byte each, 512 bytes for the 32-pixel image and 128 for
        // the 16-pixel one. A mask row of 16 bits fills only two bytes but takes four, which is
        // why the mask is size * 4 in both cases.
        const std::size_t xorBytes = size * size / 2, andBytes = size * 4;  // rows padded to 32 bits
        // Header, 16 palette entries of four bytes, image and mask: 744 bytes for size 32, 296 for
        // size 16.
        EXPECT_EQ(length, 40 + 64 + xorBytes + andBytes);
        // The reads below index into the image, so its range has to lie within the file first.
        ASSERT_LE(offset + length, bytes.size());
        EXPECT_EQ(Le(bytes, offset, 4), 40u);                                 // BITMAPINFOHEADER
        EXPECT_EQ(Le(bytes, offset + 4, 4), static_cast<std::uint32_t>(size));
        EXPECT_EQ(Le(bytes, offset + 8, 4), static_cast<std::uint32_t>(2 * size));  // image and mask
        EXPECT_EQ(Le(bytes, offset + 12, 2), 1u);
        EXPECT_EQ(Le(bytes, offset + 14, 2), 4u);
        EXPECT_EQ(Le(bytes, offset + 16, 4), 0u);  // uncompressed
        for (int c = 0; c < 16; ++c) {
            const std::size_t at = offset + 40 + 4 * static_cast<std::size_t>(c);
            // Blue comes first in the file, so the bytes 00 00 80 00 give 0x800000, which is
            // palette[1].
            const std::uint32_t rgb = (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at];
            EXPECT_EQ(rgb, palette[c]) << "colour " << c;
            EXPECT_EQ(bytes[at + 3], 0);
        }
    }
}

TEST(Plom16Resources, VersionRecord)
{
    const rc::VersionInfo* version = Module().version;
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->language, 0x0409);
    // The arrays are copied into vectors so that they compare and print as a whole. The outer
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ((std::vector<int>(std::begin(version->fileVersion), std::end(version->fileVersion))),
              (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ((std::vector<int>(std::begin(version->productVersion), std::end(version->productVersion))),
              (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(version->fileFlagsMask, 0x3Fu);
    EXPECT_EQ(version->fileFlags, 0u);
    EXPECT_EQ(version->fileOS, 0x4u);  // 32-bit Windows
    EXPECT_EQ(version->fileType, 1u);  // application
    EXPECT_EQ(version->fileSubtype, 0u);
    // The block's name is the language and the code page in hexadecimal: 0409, then 04B0, which is
    // 1200. It has to agree with the translation pair checked next.
    EXPECT_EQ(version->stringBlock, "040904B0");
    EXPECT_EQ(version->translationLanguage, 0x0409);
    EXPECT_EQ(version->translationCodepage, 1200);

    const std::vector<std::pair<std::string, std::string>> expected{
        {"CompanyName", ""},
        {"FileDescription", "PLOM16 MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "PLOM16"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "PLOM16.EXE"},
        {"ProductName", "PLOM16 Application"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    // One comparison of vectors covers the number of strings, their order, keys and values; an
    // empty value still counts as an entry.
    std::vector<std::pair<std::string, std::string>> actual;
    for (const rc::VersionString& s : version->strings)
        actual.emplace_back(std::string(s.key), std::string(s.value));
    EXPECT_EQ(actual, expected);
}

}  // namespace
