#pragma once
// The fonts the programs' windows were designed in, and the installed faces that stand
// in for them. The designed fonts are not installed here; their metrics are known from
// a table, and a stand-in is brought to them, never the other way round: measuring the
// stand-in would reshape every window.

#include <QFont>

#include <optional>
#include <string_view>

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

// The installed stand-in for font at its pixel size, weight and slant, not yet
// narrowed.
QFont StandInFont(const DesignedFont& font);

// The average advance of "A".."Z" and "a".."z" in font, in pixels.
double AverageCharWidth(const QFont& font);

// How a stand-in that is wider than its designed face is brought to the designed
// average width. Both windows were laid out with their own way, and their pixels
// count: stretching keeps the glyphs' height and the designed pixel size (the form's
// auto-sized labels were sized so), a smaller size keeps the glyphs' shapes (the
// dialog's controls were sized so). One way for both would move every glyph of one of
// the two windows.
enum class Narrowing {
    Stretch,      // the widest horizontal stretch, in whole percent, that fits
    SmallerSize,  // the largest pixel size that fits
};

// font, narrowed by way until its average character width is at most
// averageCharWidth; font itself when it fits already.
QFont NarrowedToWidth(QFont font, int averageCharWidth, Narrowing way);

}  // namespace host
