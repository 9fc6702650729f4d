#include "Mfc.h"

#include "HexDigits.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int ScanHex(LPCTSTR text, std::int32_t* value)
{
    std::string_view rest = text ? std::string_view(text) : std::string_view();
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        return EOF;

    bool negative = false;
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.size() >= 3 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && hex::IsDigit(rest[2]))
        rest.remove_prefix(2);
    else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return 0;  // a prefix without a digit: the user typed no number

    std::size_t digits = 0;
    while (digits < rest.size() && hex::IsDigit(rest[digits]))
        ++digits;
    if (digits == 0)
        return 0;

    // Modulo 2^32 a hexadecimal number is its last eight digits, so any length of input
    // gives a defined value without overflow.
    const std::string_view low = rest.substr(digits > 8 ? digits - 8 : 0, digits > 8 ? 8 : digits);
    std::uint32_t magnitude = 0;
    std::from_chars(low.data(), low.data() + low.size(), magnitude, 16);
    const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    *value = static_cast<std::int32_t>(bits);
    return 1;
}
