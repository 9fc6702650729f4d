/*
 * Gives the Win32 style bits as typed 32-bit constants that code can combine and test at compile
 * time. The high half of a style word holds the WS_ bits common to all windows; the low half
 * belongs to the window's class, so one value means different things under DS_, BS_, ES_ and SS_.
 * The WS_EX_ bits go in a separate word and must not be mixed with the others. The combinations at
 * the end are built from the single bits, so they have to stay below them.
 */
#pragma once
// The style bits of windows, dialogs and their controls, as templates and programs
// write them. On a child window 0x10000 and 0x20000 are WS_TABSTOP and WS_GROUP; on a
// top-level window the same bits are WS_MAXIMIZEBOX and WS_MINIMIZEBOX. A button's kind
// is its low four bits (BS_TYPEMASK), a static's its low five (SS_TYPEMASK), an
// edit's alignment its low two.

#include <cstdint>

namespace window_styles {

// Zero cannot be tested with &: a window is overlapped when neither WS_POPUP nor WS_CHILD is set.
// The Windows headers define these names as macros, so including those headers before this one
// breaks the declarations.
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
// The top bit does not fit a signed 32-bit int, one reason for the unsigned type throughout.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
// Excludes WS_POPUP: a window is one or the other.
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
// One of the two bits of WS_CAPTION, so a nonzero style & WS_CAPTION may mean just a border; a
// test for a caption compares the result with WS_CAPTION.
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
// Code that names the bits of a style has to look at WS_CHILD first: 0x50020000 has it and reads
// as WS_GROUP, while 0x00CF0000 lacks it and reads as WS_MINIMIZEBOX.
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
// This and the next two are the defaults, named for what holds when WS_EX_RIGHT, WS_EX_RTLREADING
// or WS_EX_LEFTSCROLLBAR is absent.
inline constexpr std::uint32_t WS_EX_LEFT = 0x00000000;
inline constexpr std::uint32_t WS_EX_LTRREADING = 0x00000000;
inline constexpr std::uint32_t WS_EX_RIGHTSCROLLBAR = 0x00000000;
inline constexpr std::uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr std::uint32_t WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020;
inline constexpr std::uint32_t WS_EX_MDICHILD = 0x00000040;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr std::uint32_t WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr std::uint32_t WS_EX_RIGHT = 0x00001000;
inline constexpr std::uint32_t WS_EX_RTLREADING = 0x00002000;
inline constexpr std::uint32_t WS_EX_LEFTSCROLLBAR = 0x00004000;
inline constexpr std::uint32_t WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000;
// The same number as WS_THICKFRAME in the ordinary style word, so a value needs its word to be
// understood.
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t DS_ABSALIGN = 0x1;
inline constexpr std::uint32_t DS_SYSMODAL = 0x2;
inline constexpr std::uint32_t DS_3DLOOK = 0x4;
inline constexpr std::uint32_t DS_FIXEDSYS = 0x8;
inline constexpr std::uint32_t DS_NOFAILCREATE = 0x10;
inline constexpr std::uint32_t DS_LOCALEDIT = 0x20;
// Says that font fields follow the caption in a binary template, so a reader of templates must
// check it before going on to the controls.
inline constexpr std::uint32_t DS_SETFONT = 0x40;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80;
inline constexpr std::uint32_t DS_NOIDLEMSG = 0x100;
inline constexpr std::uint32_t DS_SETFOREGROUND = 0x200;
inline constexpr std::uint32_t DS_CONTROL = 0x400;
inline constexpr std::uint32_t DS_CENTER = 0x800;
inline constexpr std::uint32_t DS_CENTERMOUSE = 0x1000;
inline constexpr std::uint32_t DS_CONTEXTHELP = 0x2000;
// The kinds up to BS_OWNERDRAW are numbers, not flags. Mask with BS_TYPEMASK and compare:
// 0x50000307 gives 7, a group box, though a bare & with BS_CHECKBOX would be nonzero for it as
// well.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t BS_CHECKBOX = 0x2;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x4;
inline constexpr std::uint32_t BS_3STATE = 0x5;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x6;
inline constexpr std::uint32_t BS_GROUPBOX = 0x7;
inline constexpr std::uint32_t BS_USERBUTTON = 0x8;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9;
inline constexpr std::uint32_t BS_OWNERDRAW = 0xB;
inline constexpr std::uint32_t BS_TYPEMASK = 0xF;
inline constexpr std::uint32_t BS_TEXT = 0x0;
// From here on the button values are separate bits that can be added to a kind.
inline constexpr std::uint32_t BS_LEFTTEXT = 0x20;
inline constexpr std::uint32_t BS_ICON = 0x40;
inline constexpr std::uint32_t BS_BITMAP = 0x80;
inline constexpr std::uint32_t BS_LEFT = 0x100;
inline constexpr std::uint32_t BS_RIGHT = 0x200;
inline constexpr std::uint32_t BS_TOP = 0x400;
inline constexpr std::uint32_t BS_BOTTOM = 0x800;
inline constexpr std::uint32_t BS_PUSHLIKE = 0x1000;
inline constexpr std::uint32_t BS_MULTILINE = 0x2000;
inline constexpr std::uint32_t BS_NOTIFY = 0x4000;
inline constexpr std::uint32_t BS_FLAT = 0x8000;
// The three alignments are values of a two-bit field, with left as zero; the edit styles after
// them are single bits.
inline constexpr std::uint32_t ES_LEFT = 0x0;
inline constexpr std::uint32_t ES_CENTER = 0x1;
inline constexpr std::uint32_t ES_RIGHT = 0x2;
inline constexpr std::uint32_t ES_MULTILINE = 0x4;
inline constexpr std::uint32_t ES_UPPERCASE = 0x8;
inline constexpr std::uint32_t ES_LOWERCASE = 0x10;
inline constexpr std::uint32_t ES_PASSWORD = 0x20;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x40;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
inline constexpr std::uint32_t ES_NOHIDESEL = 0x100;
inline constexpr std::uint32_t ES_OEMCONVERT = 0x400;
// Stops typing but still allows selecting and copying, unlike WS_DISABLED.
inline constexpr std::uint32_t ES_READONLY = 0x800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t ES_NUMBER = 0x2000;
inline constexpr std::uint32_t SS_LEFT = 0x0;
inline constexpr std::uint32_t SS_CENTER = 0x1;
inline constexpr std::uint32_t SS_RIGHT = 0x2;
inline constexpr std::uint32_t SS_ICON = 0x3;
inline constexpr std::uint32_t SS_BLACKRECT = 0x4;
inline constexpr std::uint32_t SS_GRAYRECT = 0x5;
inline constexpr std::uint32_t SS_WHITERECT = 0x6;
inline constexpr std::uint32_t SS_BLACKFRAME = 0x7;
inline constexpr std::uint32_t SS_GRAYFRAME = 0x8;
inline constexpr std::uint32_t SS_WHITEFRAME = 0x9;
inline constexpr std::uint32_t SS_SIMPLE = 0xB;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0xC;
inline constexpr std::uint32_t SS_BITMAP = 0xE;
// The etched kinds need the fifth bit: masked with BS_TYPEMASK instead of SS_TYPEMASK, 0x10 would
// become 0 and read as SS_LEFT.
inline constexpr std::uint32_t SS_ETCHEDHORZ = 0x10;
inline constexpr std::uint32_t SS_ETCHEDVERT = 0x11;
inline constexpr std::uint32_t SS_ETCHEDFRAME = 0x12;
inline constexpr std::uint32_t SS_TYPEMASK = 0x1F;
// Flags again, above the five bits of the kind.
inline constexpr std::uint32_t SS_NOPREFIX = 0x80;
inline constexpr std::uint32_t SS_NOTIFY = 0x100;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x200;
inline constexpr std::uint32_t SS_SUNKEN = 0x1000;

// Combinations of the bits above, under names of their own.
inline constexpr std::uint32_t WS_CAPTION = WS_BORDER | WS_DLGFRAME;
// Comes to 0x00CF0000.
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr std::uint32_t WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr std::uint32_t WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
// Comes to 0x188.
inline constexpr std::uint32_t WS_EX_PALETTEWINDOW = WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
// Both bits, 0x48, have to be present; DS_SETFONT alone is an ordinary dialog font.
inline constexpr std::uint32_t DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
// A second name for the same bit, so a style cannot show which of the two was written.
inline constexpr std::uint32_t BS_RIGHTBUTTON = BS_LEFTTEXT;
// Both sides set means centred, so test for 0x300 before testing for left or right alone;
// BS_VCENTER works the same way with top and bottom.
inline constexpr std::uint32_t BS_CENTER = BS_LEFT | BS_RIGHT;
inline constexpr std::uint32_t BS_VCENTER = BS_TOP | BS_BOTTOM;

}  // namespace window_styles
