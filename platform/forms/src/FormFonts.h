#pragma once
// The fonts of a form, as installed stand-ins brought to the designed face's width.

#include "Design.h"

#include <QFont>

namespace forms::detail {

class FormFonts {
public:
    // The stand-ins of one form, whose own font is formFont.
    explicit FormFonts(const FontDesign& formFont);

    // The stand-in of font, a font of the form or of one of its controls.
    QFont StandIn(const FontDesign& font) const;

private:
    FontDesign m_formFont;
    // How far the stand-ins of the form's face are stretched, found on the form's font,
    // the one whose designed metrics are known, and kept for every size of that face.
    int m_stretch;
};

}  // namespace forms::detail
