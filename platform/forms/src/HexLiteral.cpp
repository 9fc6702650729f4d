/*
 * Converts a &H literal to a signed 32-bit number, checking prefix and digits before computing;
 * bad text raises TypeMismatch, too many digits Overflow.
 */
#include "HexLiteral.h"

#include "HexDigits.h"
#include "RunTimeError.h"

#include <string>

namespace forms {
namespace {

constexpr std::string_view BLANKS = " \t";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    // For " ab " first is 1 and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

[[noreturn]] void Mismatch(std::string_view literal)
{
    throw RunTimeError(ErrorCode::TypeMismatch, QuoteForMessage(literal) + " is not a hexadecimal number.");
}

}  // namespace

std::int32_t HexLiteralToLong(std::string_view literal)
{
    std::string_view text = Trim(literal);
    if (text.size() < 2 || text[0] != '&' || (text[1] != 'H' && text[1] != 'h'))
        Mismatch(literal);
    // Blanks between prefix and digits are accepted too.
    text = Trim(text.substr(2));
    if (text.empty())
        Mismatch(literal);
    for (const char c : text)
        if (!hex::IsDigit(c))
            Mismatch(literal);

    // Leading zeros go before the length check, so &H0000000001 is 1, not an overflow.
    const auto significant = text.find_first_not_of('0');
    if (significant == std::string_view::npos)
        return 0;
    text = text.substr(significant);
    if (text.size() > 8)
        throw RunTimeError(ErrorCode::Overflow, QuoteForMessage(literal) + " does not fit in 32 bits.");

    std::uint32_t pattern = 0;
    for (const char c : text)
        pattern = pattern << 4 | static_cast<std::uint32_t>(hex::DigitValue(c));
    // Keeps the bits: &HFFFFFFFF becomes -1, &HFFFF stays 65535.
    return static_cast<std::int32_t>(pattern);
}

}  // namespace forms
