/*
 * Holds the result of a compile as plain data: a Script owns its dialogs, its icons and at most
 * one version record, and each Dialog owns its controls. Text and bytes are held by value, so
 * nothing here points back into the source text. The emitter then turns the Script into C++
 * source.
 */
#pragma once
// What a compiled script holds, in owning form, before it is written out as the
// constant data of ResourceData.h.

#include "ResourceData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rc::compiler {

struct Control {
    std::int32_t id = 0;
    std::string className;  // lower-cased
    std::string text;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t helpId = 0;
};

struct Dialog {
    std::int32_t id = 0;
    // Sublanguage shifted left by ten bits, plus the primary language: German (7) with sublanguage
    // 1 gives 0x0407.
    std::uint16_t language = 0;
    bool extended = false;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::uint16_t fontPointSize = 0;
    std::uint16_t fontWeight = 0;
    bool fontItalic = false;
    std::uint8_t fontCharset = 0;
    std::string fontFace;
    std::vector<Control> items;
};

struct Icon {
    std::int32_t id = 0;
    std::uint16_t language = 0;
    // The whole .ico file, byte for byte.
    std::vector<std::uint8_t> icoFile;
};

using VersionString = rc::BasicVersionString<std::string>;
using Version = rc::BasicVersionInfo<std::string, std::vector<VersionString>>;

struct Script {
    std::vector<Dialog> dialogs;
    std::vector<Icon> icons;
    std::optional<Version> version;
};

}  // namespace rc::compiler
