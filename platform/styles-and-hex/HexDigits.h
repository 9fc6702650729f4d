#pragma once
// Hexadecimal digits of text, ASCII only: a full-width or other non-ASCII digit is not
// a digit of a number a program reads.

namespace hex {

// The value 0..15 of c, or -1 when c is no hexadecimal digit.
constexpr int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr bool IsDigit(char c) { return DigitValue(c) >= 0; }

}  // namespace hex
