/*
 * Supplies the constant data from which NOVRForm's constructor builds its window: a table of
 * controls and the form record that refers to it. The form's members and event table find their
 * controls by the names given here, so a renamed entry must be renamed in NOVRForm too.
 */
#include "NOVRFormDesign.h"

#include <cstdint>
#include <span>

// res/NOVR16.ico, built in.
std::span<const std::uint8_t> NOVR16Icon();

namespace {

using forms::Alignment;
using forms::BorderStyle;
using forms::ControlKind;
using forms::ScrollBars;

// Positions and sizes are in units of 15 to a pixel, and a contained control is placed relative to
// its container: Memo1's left edge is (120 + 120) / 15 = 16 pixels into the form, its top (1560 +
// 240) / 15 = 120. PerformButton's caption must match the text the handlers restore on a stop.
// Timer1 starts disabled, so no step runs until a press enables it.
constexpr forms::ControlDesign CONTROLS[] = {
    {.Name = "Label1", .Kind = ControlKind::Label, .Caption = "Windows KL-NOVR-16 Sample",
     .Left = 960, .Top = 120, .Width = 4155, .Height = 360, .TabIndex = 0, .AutoSize = true,
     .Font = forms::FontDesign{"MS Sans Serif", 13.5, true}},
    {.Name = "PerformButton", .Kind = ControlKind::CommandButton, .Caption = "Perform I/O",
     .Left = 240, .Top = 3360, .Width = 1455, .Height = 375, .TabIndex = 1},
    {.Name = "Label3", .Kind = ControlKind::Label, .Caption = "Relay Output",
     .Left = 960, .Top = 960, .Width = 930, .Height = 195, .TabIndex = 2, .AutoSize = true},
    {.Name = "Label5", .Kind = ControlKind::Label, .Caption = "Opto Input",
     .Left = 4200, .Top = 960, .Width = 750, .Height = 195, .TabIndex = 3, .AutoSize = true},
    {.Name = "RelayOut", .Kind = ControlKind::Label, .Caption = "0000000000000000",
     .Left = 480, .Top = 1200, .Width = 2175, .Height = 255, .TabIndex = 4,
     .Border = BorderStyle::FixedSingle, .Align = Alignment::Center},
    {.Name = "OptoIn", .Kind = ControlKind::Label, .Caption = "0000000000000000",
     .Left = 3480, .Top = 1200, .Width = 2175, .Height = 255, .TabIndex = 5,
     .Border = BorderStyle::FixedSingle, .Align = Alignment::Center},
    {.Name = "ExitButton", .Kind = ControlKind::CommandButton, .Caption = "E&xit",
     .Left = 4320, .Top = 3360, .Width = 1575, .Height = 375, .TabIndex = 6},
    {.Name = "Frame1", .Kind = ControlKind::Frame, .Caption = "Status",
     .Left = 120, .Top = 1560, .Width = 5895, .Height = 1695, .TabIndex = 7},
    {.Name = "Memo1", .Kind = ControlKind::TextBox, .Caption = "",
     .Left = 120, .Top = 240, .Width = 5655, .Height = 1335, .TabIndex = 8, .Container = "Frame1",
     .Border = BorderStyle::FixedSingle, .MultiLine = true, .Scroll = ScrollBars::Vertical, .Locked = true},
    {.Name = "IsaLabel", .Kind = ControlKind::Label, .Caption = "Base Address for KL-NOVR-16 card (in hex):",
     .Left = 240, .Top = 600, .Width = 3075, .Height = 195, .TabIndex = 9, .AutoSize = true},
    {.Name = "IsaEdit", .Kind = ControlKind::TextBox, .Caption = "300",
     .Left = 3480, .Top = 600, .Width = 855, .Height = 285, .TabIndex = 10, .Border = BorderStyle::FixedSingle},
    {.Name = "Timer1", .Kind = ControlKind::Timer, .Enabled = false, .Interval = 1000},
};

}  // namespace

// The icon comes from a function call, so this record is filled in during start-up, before main
// constructs the form from it. The header's extern declaration gives this const object external
// linkage.
const forms::FormDesign NOVRFormDesign = {
    .Name = "NOVRForm",
    .Caption = "Isolated Input/Digital Output Test/Sample",
    .Left = 6600,
    .Top = 5940,
    .ClientWidth = 6150,
    .ClientHeight = 3840,
    .ControlBox = true,
    .MinButton = false,
    .MaxButton = false,
    .ShowInTaskbar = false,
    .Controls = CONTROLS,
    .Icon = NOVR16Icon(),
};
