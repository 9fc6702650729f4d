#pragma once
// Fonts a form was designed in, mapped to faces that are installed here.

#include "Design.h"

#include <QFont>

namespace forms::detail {

// The installed stand-in for font, sized in pixels at 96 DPI, since a form's geometry
// is fixed in twips and must not grow with the screen's idea of a point.
QFont StandInFont(const FontDesign& font);

}  // namespace forms::detail
