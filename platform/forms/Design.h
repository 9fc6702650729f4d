#pragma once
// Design-time data of a form: plain constant data, fixed when the program is built.
// Positions and sizes are in twips (1440 to the inch, 15 to a pixel at 96 DPI).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace forms {

using Twips = int;

inline constexpr Twips TWIPS_PER_PIXEL = 15;

enum class ControlKind { Label, TextBox, Frame, CommandButton, Timer };

// A label's or text box's border; a form's border is always fixed dialog style.
enum class BorderStyle { None, FixedSingle };

enum class Alignment { LeftJustify, RightJustify, Center };

enum class ScrollBars { None, Horizontal, Vertical, Both };

struct FontDesign {
    std::string_view Name;  // the face as designed; an installed stand-in is used
    double Size = 8;        // points
    bool Bold = false;
};

struct ControlDesign {
    std::string_view Name;
    ControlKind Kind = ControlKind::Label;
    // The caption of a label, frame or command button; the text of a text box.
    std::string_view Caption = {};
    Twips Left = 0, Top = 0, Width = 0, Height = 0;  // relative to the container
    // Order of the keyboard walk; labels and frames have one but never take the focus.
    int TabIndex = -1;
    std::string_view Container = {};  // the name of the frame holding it; empty: the form
    bool AutoSize = false;
    BorderStyle Border = BorderStyle::None;
    Alignment Align = Alignment::LeftJustify;
    bool MultiLine = false;
    ScrollBars Scroll = ScrollBars::None;
    bool Locked = false;  // a text box that can be read, selected and copied, not changed
    bool Enabled = true;
    int Interval = 0;     // a timer's period in milliseconds
    std::optional<FontDesign> Font = {};  // empty: the form's font
};

struct FormDesign {
    std::string_view Name;
    std::string_view Caption;
    Twips Left = 0, Top = 0;               // where the form was designed on the screen
    Twips ClientWidth = 0, ClientHeight = 0;
    bool ControlBox = true;                // the close box
    bool MinButton = false;
    bool MaxButton = false;
    bool ShowInTaskbar = false;
    FontDesign Font = {"MS Sans Serif", 8, false};
    std::span<const ControlDesign> Controls;
    // The contents of an icon file (.ico, every image in it); the window's icon in its
    // title bar and the task switcher. Empty: the desktop's own.
    std::span<const std::uint8_t> Icon = {};
};

// Twips to pixels at 96 DPI, halves away from zero.
constexpr int TwipsToPixels(Twips twips)
{
    return twips >= 0 ? (twips + TWIPS_PER_PIXEL / 2) / TWIPS_PER_PIXEL
                      : -((-twips + TWIPS_PER_PIXEL / 2) / TWIPS_PER_PIXEL);
}

}  // namespace forms
