#include "Fonts.h"

#include <QFontDatabase>

#include <array>
#include <cmath>
#include <string_view>

namespace forms::detail {
namespace {

struct StandIn {
    std::string_view face;
    std::array<std::string_view, 2> candidates;  // the first one installed is used
    // Horizontal scale in percent. The designed face is narrower than its stand-ins
    // at the same height, and an auto-sized label was sized for the designed face:
    // condensed this much, "Base Address for KL-NOVR-16 card (in hex):" fits the
    // 205 pixels it was given.
    int stretch;
};

constexpr StandIn STAND_INS[] = {
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}, 93},
};

constexpr double POINTS_PER_INCH = 72;
constexpr double PIXELS_PER_INCH = 96;

}  // namespace

QFont StandInFont(const FontDesign& font)
{
    QString family = QString::fromUtf8(font.Name.data(), static_cast<qsizetype>(font.Name.size()));
    int stretch = QFont::Unstretched;
    for (const auto& standIn : STAND_INS) {
        if (standIn.face != font.Name)
            continue;
        for (const auto candidate : standIn.candidates) {
            const auto name = QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size()));
            if (QFontDatabase::hasFamily(name)) {
                family = name;
                stretch = standIn.stretch;
                break;
            }
        }
    }
    QFont qfont(family);
    qfont.setPixelSize(static_cast<int>(std::lround(font.Size * PIXELS_PER_INCH / POINTS_PER_INCH)));
    qfont.setBold(font.Bold);
    qfont.setStretch(stretch);
    return qfont;
}

}  // namespace forms::detail
