#include "Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

// Faces installed here in place of a designed one, best first, each with how it fits
// the designed metrics: measured once with AverageCharWidth, not at every start,
// where measuring a face the window never draws with would cost more than the rest of
// the window's fonts (the host's tests measure every row whose face is installed).
struct StandInRow {
    std::string_view face;
    int points;
    StandInFit fit;
};

constexpr std::array STAND_INS{
    StandInRow{"MS Sans Serif", 8, {"Liberation Sans", 93, 10}},
    StandInRow{"MS Sans Serif", 8, {"DejaVu Sans", 85, 9}},
};

// For a face without a row: itself if it is installed, else a plain sans.
constexpr std::array<std::string_view, 2> PLAIN_SANS{"Liberation Sans", "DejaVu Sans"};

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Asked once a face: the font database builds its list of every family for each
// question, and the set of faces does not change while a program runs.
bool Installed(std::string_view face)
{
    static std::vector<std::pair<std::string, bool>> known;
    for (const auto& [name, installed] : known)
        if (name == face)
            return installed;
    const bool installed = QFontDatabase::hasFamily(Latin1(face));
    known.emplace_back(face, installed);
    return installed;
}

QString InstalledFace(std::string_view face)
{
    for (const StandInRow& row : STAND_INS)
        if (EqualsNoCase(row.face, face) && Installed(row.fit.standIn))
            return Latin1(row.fit.standIn);
    if (Installed(face))
        return Latin1(face);
    for (const std::string_view plain : PLAIN_SANS)
        if (Installed(plain))
            return Latin1(plain);
    return Latin1(face);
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

std::optional<StandInFit> FitFor(std::string_view face, int points)
{
    if (!DesignedMetrics(face, points))
        return std::nullopt;
    for (const StandInRow& row : STAND_INS)
        if (row.points == points && EqualsNoCase(row.face, face) && Installed(row.fit.standIn))
            return row.fit;
    return std::nullopt;
}

std::vector<StandInFit> KnownFits(std::string_view face, int points)
{
    std::vector<StandInFit> fits;
    for (const StandInRow& row : STAND_INS)
        if (row.points == points && EqualsNoCase(row.face, face))
            fits.push_back(row.fit);
    return fits;
}

QFont StandInFont(const DesignedFont& font, Narrowing way)
{
    QFont qfont(InstalledFace(font.face));
    qfont.setPixelSize(PointsToPixels(font.points));
    if (font.weight != 0)
        qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    qfont.setItalic(font.italic);
    const bool plain = (font.weight == 0 || font.weight == QFont::Normal) && !font.italic &&
                       font.points == static_cast<int>(font.points);
    const auto fit = plain ? FitFor(font.face, static_cast<int>(font.points)) : std::nullopt;
    if (fit && way == Narrowing::Stretch)
        qfont.setStretch(fit->stretch);
    if (fit && way == Narrowing::SmallerSize)
        qfont.setPixelSize(fit->pixelSize);
    return qfont;
}

double AverageCharWidth(const QFont& font)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(alphabet) / static_cast<double>(alphabet.size());
}

}  // namespace host
