#include "Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>

namespace check {
namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 if there is none.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte, against overlong forms and surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// A byte a format writes as a fixed text.
struct Escape {
    char byte;
    std::string_view as;
};

// The escapes JSON strings and our quoted lines share.
constexpr Escape BACKSLASH_ESCAPES[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

// Line breaks and tabs as references, so that an attribute keeps them rather than
// normalising them to blanks.
constexpr Escape XML_ESCAPES[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
    {'\n', "&#10;"}, {'\r', "&#13;"}, {'\t', "&#9;"},
};

// The valid UTF-8 of text with each byte of the table written as it says and every
// other byte passed to other, which appends what stands for it.
template <class Other>
std::string Escaped(std::string_view text, std::span<const Escape> table, Other other)
{
    std::string out;
    for (const char c : ValidUtf8(text)) {
        const auto escape = std::ranges::find(table, c, &Escape::byte);
        if (escape != table.end())
            out += escape->as;
        else
            other(out, c);
    }
    return out;
}

// Any control byte outside the table (and DEL, if asked) is written with controlFormat.
std::string EscapeWithBackslash(std::string_view text, const char* controlFormat, bool escapeDelete)
{
    return Escaped(text, BACKSLASH_ESCAPES, [&](std::string& out, char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (escapeDelete && byte == 0x7F)) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, controlFormat, static_cast<unsigned>(byte));
            out += buffer;
        } else {
            out += c;
        }
    });
}

}  // namespace

std::string FormatMs(double us)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", us / 1000.0);
    return buffer;
}

std::string ValidUtf8(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            out += REPLACEMENT;
            ++i;
        } else {
            out += text.substr(i, length);
            i += length;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) { return ValidUtf8(text) == text; }

std::string EscapeJson(std::string_view text) { return EscapeWithBackslash(text, "\\u%04x", false); }

std::string EscapeXml(std::string_view text)
{
    return Escaped(text, XML_ESCAPES, [](std::string& out, char c) {
        if (static_cast<unsigned char>(c) < 0x20)
            out += REPLACEMENT;
        else
            out += c;
    });
}

std::string QuoteLine(std::string_view text)
{
    // The C1 controls (U+0080..U+009F, C2 80..C2 9F) act on some terminals as C0 ones do.
    const std::string escaped = EscapeWithBackslash(text, "\\x%02x", true);
    std::string out = "\"";
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const auto next = i + 1 < escaped.size() ? static_cast<unsigned char>(escaped[i + 1]) : 0u;
        if (static_cast<unsigned char>(escaped[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", next);
            out += buffer;
            ++i;
        } else {
            out += escaped[i];
        }
    }
    return out + "\"";
}

std::string HexDigits(unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

std::string FormatNumber(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc{} ? std::string(buffer, end) : "0";
}

}  // namespace check
