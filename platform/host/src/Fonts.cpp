#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace host {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

struct MetricsRow {
    std::string_view face;
    int points;
    FontMetrics metrics;
};

constexpr std::array DESIGNED_METRICS{
    MetricsRow{"MS Sans Serif", 8, {6, 13}},
};

// Faces installed here in place of a designed one, best first; the first one that is
// installed is used.
struct StandInRow {
    std::string_view face;
    std::array<std::string_view, 2> standIns;
};

constexpr std::array STAND_INS{
    StandInRow{"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}},
};

// For a face without a row: itself if it is installed, else a plain sans.
constexpr std::array<std::string_view, 2> PLAIN_SANS{"Liberation Sans", "DejaVu Sans"};

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QString InstalledFace(std::string_view face)
{
    auto firstInstalled = [](const auto& candidates) -> std::optional<QString> {
        for (const std::string_view candidate : candidates)
            if (QFontDatabase::hasFamily(Latin1(candidate)))
                return Latin1(candidate);
        return std::nullopt;
    };
    for (const StandInRow& row : STAND_INS)
        if (EqualsNoCase(row.face, face))
            return firstInstalled(row.standIns).value_or(Latin1(face));
    if (QFontDatabase::hasFamily(Latin1(face)))
        return Latin1(face);
    return firstInstalled(PLAIN_SANS).value_or(Latin1(face));
}

}  // namespace

std::optional<FontMetrics> DesignedMetrics(std::string_view face, int points)
{
    for (const MetricsRow& row : DESIGNED_METRICS)
        if (row.points == points && EqualsNoCase(row.face, face))
            return row.metrics;
    return std::nullopt;
}

int PointsToPixels(double points) { return static_cast<int>(std::lround(points * 96 / 72)); }

QFont StandInFont(const DesignedFont& font)
{
    QFont qfont(InstalledFace(font.face));
    qfont.setPixelSize(PointsToPixels(font.points));
    if (font.weight != 0)
        qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    qfont.setItalic(font.italic);
    return qfont;
}

double AverageCharWidth(const QFont& font)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(alphabet) / static_cast<double>(alphabet.size());
}

QFont NarrowedToWidth(QFont font, int averageCharWidth, Narrowing way)
{
    const double natural = AverageCharWidth(font);
    if (natural <= averageCharWidth)
        return font;
    switch (way) {
    case Narrowing::Stretch: {
        // Advances scale with the stretch nearly in proportion: start there, and step
        // down where hinting rounds a glyph up.
        int stretch = std::min(99, static_cast<int>(100.0 * averageCharWidth / natural));
        for (font.setStretch(stretch); stretch > 1 && AverageCharWidth(font) > averageCharWidth;)
            font.setStretch(--stretch);
        return font;
    }
    case Narrowing::SmallerSize:
        while (font.pixelSize() > 1 && AverageCharWidth(font) > averageCharWidth)
            font.setPixelSize(font.pixelSize() - 1);
        return font;
    }
    return font;
}

}  // namespace host
