#pragma once
// What the resource compiler produces from a resource script: plain constant data
// that a program links in and the dialog framework builds its windows from.

#include <cstdint>
#include <span>
#include <string_view>

namespace rc {

// One control of a dialog template, in template order. Rectangles in dialog units.
struct DialogItem {
    std::int32_t id = 0;             // -1 for IDC_STATIC
    std::string_view className;      // "button", "edit", "static", ... as written, lower-cased
    std::string_view text;           // bytes of the script's narrow text, escapes resolved
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;         // the whole style word, WS_CHILD | WS_VISIBLE included
    std::uint32_t exStyle = 0;
    std::uint32_t helpId = 0;
};

struct DialogTemplate {
    std::int32_t id = 0;
    std::uint16_t language = 0;      // LANGID, e.g. 0x0409
    bool extended = false;           // DIALOGEX
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string_view caption;
    std::uint16_t fontPointSize = 0;  // 0 when the template declares no font
    std::uint16_t fontWeight = 0;     // 0 = default weight
    bool fontItalic = false;
    std::uint8_t fontCharset = 0;     // 0 = default character set as declared by the script
    std::string_view fontFace;
    std::span<const DialogItem> items;
};

// An icon group: the bytes of the .ico file it was compiled from, whole.
struct IconGroup {
    std::int32_t id = 0;
    std::uint16_t language = 0;
    std::span<const std::uint8_t> icoFile;
};

// The version resource's fields, once for both sides: Text and List are views here,
// and owning strings and vectors in the compiler's model of a script.
template <class Text>
struct BasicVersionString {
    Text key;
    Text value;                      // may be empty
};

template <class Text, class List>
struct BasicVersionInfo {
    std::uint16_t language = 0;
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    Text stringBlock;                // e.g. "040904b0"
    List strings;
    std::uint16_t translationLanguage = 0;  // VarFileInfo Translation
    std::uint16_t translationCodepage = 0;
};

using VersionString = BasicVersionString<std::string_view>;
using VersionInfo = BasicVersionInfo<std::string_view, std::span<const VersionString>>;

struct ResourceModule {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconGroup> icons;
    const VersionInfo* version = nullptr;

    const DialogTemplate* FindDialog(std::int32_t id) const
    {
        for (const auto& d : dialogs)
            if (d.id == id)
                return &d;
        return nullptr;
    }
    const IconGroup* FindIcon(std::int32_t id) const
    {
        for (const auto& i : icons)
            if (i.id == id)
                return &i;
        return nullptr;
    }
};

}  // namespace rc
