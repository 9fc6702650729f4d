#pragma once
// Dialog units: a dialog template measures in quarters of its font's average character
// width and eighths of its height, so a dialog keeps its shape whatever the font.

#include "Mfc.h"

#include <optional>
#include <string_view>

namespace mfc {

struct BaseUnits {
    int x = 0;  // average character width, px
    int y = 0;  // character height, px
};

// The base units at 96 DPI of a template font (face compared without case): the
// designed font's average character width and height, as the host layer knows them;
// nullopt for a font it does not know. The stand-ins on this machine are never
// measured for this: their metrics would reshape every dialog.
std::optional<BaseUnits> DialogFontBaseUnits(std::string_view face, int pointSize);

// The base units of a template without a font of its own: the system font's.
inline constexpr BaseUnits SYSTEM_FONT_BASE_UNITS{8, 16};

// A rectangle in dialog units to pixels, each of the four edges on its own, so that
// adjacent controls stay adjacent.
RECT MapDialogUnits(const RECT& units, BaseUnits base);

// Face and class names of templates compare without case, in ASCII.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace mfc
