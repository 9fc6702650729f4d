#pragma once
// Conversion of a hexadecimal literal of the form "&Hdigits" to a 32-bit Long.

#include <cstdint>
#include <string_view>

namespace forms {

// The value of literal, "&H" (or "&h") followed by hexadecimal digits.
// - Blanks (spaces, tabs) before and after the literal, and between "&H" and the
//   digits, are ignored.
// - The digits are a 32-bit pattern: eight of them with the top bit set give a
//   negative Long ("&HFFFFFFFF" is -1, "&H80000000" is -2147483648); fewer digits
//   give the value itself ("&HFFFF" is 65535).
// - Leading zeros are not counted; more than eight significant digits raise
//   Overflow.
// - No digit, a character that is not a hexadecimal digit, or a sign raise
//   TypeMismatch: a hexadecimal literal has no sign of its own, only the top bit of
//   its pattern, so "&H-1" is not a number rather than a second way to write -1.
std::int32_t HexLiteralToLong(std::string_view literal);

}  // namespace forms
