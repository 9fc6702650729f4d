#pragma once
// The fonts the programs' windows were designed in, and the installed faces that stand
// in for them. The designed fonts are not installed here; their metrics are known from
// a table, and a stand-in is brought to them, never the other way round: measuring the
// stand-in to size the windows would reshape every one of them.

#include <QFont>

#include <optional>
#include <string_view>
#include <vector>

namespace host {

// A font as a window's design names it.
struct DesignedFont {
    std::string_view face;
    double points = 8;
    int weight = 0;  // 1..1000 as a template gives it; 0 for the face's normal weight
    bool italic = false;
};

// What a designed font measures at 96 DPI, in pixels: the average width of "A".."Z"
// and "a".."z" (rounded), and the character height.
struct FontMetrics {
    int averageCharWidth = 0;
    int height = 0;
};

// The metrics of a designed font (face compared without case), from a table of the
// fonts the programs' designs declare; nullopt for any other.
std::optional<FontMetrics> DesignedMetrics(std::string_view face, int points);

// The pixel size at 96 DPI of a font of points points, halves away from zero: a
// window's geometry is fixed in its own units and must not grow with the screen's
// idea of a point.
int PointsToPixels(double points);

// How a stand-in, wider than its designed face, is brought to the designed average
// character width. Both windows were laid out with their own way, and their pixels
// count: stretching keeps the glyphs' height and the designed pixel size (the form's
// auto-sized labels were sized so), a smaller size keeps the glyphs' shapes (the
// dialog's controls were sized so). One way for both would move every glyph of one of
// the two windows.
enum class Narrowing {
    None,
    Stretch,      // the widest horizontal stretch, in whole percent, that fits
    SmallerSize,  // the largest pixel size that fits
};

// How an installed stand-in fits a designed font of known metrics, either way.
struct StandInFit {
    std::string_view standIn;  // the installed face
    int stretch;               // percent, at the designed pixel size
    int pixelSize;             // unstretched
};

// The fit of the stand-in used for face at points, when one is installed and the
// designed metrics are known.
std::optional<StandInFit> FitFor(std::string_view face, int points);
// Every stand-in known for face at points, best first, installed or not.
std::vector<StandInFit> KnownFits(std::string_view face, int points);

// The installed stand-in for font at its pixel size, weight and slant; narrowed the way
// asked when FitFor knows how (for the designed font's normal upright style), else as
// it comes.
QFont StandInFont(const DesignedFont& font, Narrowing way = Narrowing::None);

// The average advance of "A".."Z" and "a".."z" in font, in pixels: the measure of the
// fits, which the host's tests check against the fonts installed.
double AverageCharWidth(const QFont& font);

}  // namespace host
