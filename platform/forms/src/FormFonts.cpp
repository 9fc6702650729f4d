#include "FormFonts.h"

#include "Fonts.h"

namespace forms::detail {
namespace {

host::DesignedFont Designed(const FontDesign& font)
{
    return {.face = font.Name, .points = font.Size, .weight = font.Bold ? QFont::Bold : 0};
}

}  // namespace

FormFonts::FormFonts(const FontDesign& formFont)
    : m_formFont(formFont),
      m_stretch(host::StandInFont(Designed(formFont), host::Narrowing::Stretch).stretch())
{
}

QFont FormFonts::StandIn(const FontDesign& font) const
{
    QFont standIn = host::StandInFont(Designed(font));
    // Matched by name alone, whatever the size or weight; other faces keep their own stretch.
    if (font.Name == m_formFont.Name)
        standIn.setStretch(m_stretch);
    return standIn;
}

}  // namespace forms::detail
