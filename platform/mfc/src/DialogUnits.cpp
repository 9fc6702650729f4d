/*
 * Does the arithmetic behind dialog layout: it looks up a font's base units and maps rectangles
 * from dialog units to pixels through MulDiv, which rounds to nearest. The name comparison for
 * templates and the fixed icon metrics are here too.
 */
#include "DialogUnits.h"

#include "Fonts.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace mfc {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter because tolower does not accept the negative values a plain char can hold.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<BaseUnits> DialogFontBaseUnits(std::string_view face, int pointSize)
{
    const auto metrics = host::DesignedMetrics(face, pointSize);
    if (!metrics)
        return std::nullopt;
    return BaseUnits{metrics->averageCharWidth, metrics->height};
}

RECT MapDialogUnits(const RECT& units, BaseUnits base)
{
    // With base width 6, a left edge of 7 becomes 42 / 4 = 10.5, rounded to 11.
    return RECT{MulDiv(units.left, base.x, 4), MulDiv(units.top, base.y, 8), MulDiv(units.right, base.x, 4),
                MulDiv(units.bottom, base.y, 8)};
}

}  // namespace mfc

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // Widened first, since 64 bits hold any product of two ints.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    magnitude = (magnitude + divisor / 2) / divisor;  // half away from zero
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t result = negative ? -magnitude : magnitude;
    // A quotient outside int gives -1, as a zero denominator does.
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(result);
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
