/*
 * Converts between the locale's multibyte strings and QString one character at a time through the
 * C library, with a shortcut for text that is all ASCII. Neither direction fails: what cannot be
 * converted is replaced and the conversion goes on.
 */
#include "Text.h"

#include <QList>

#include <climits>
#include <cwchar>

namespace host {
namespace {

bool IsAscii(std::string_view bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

QString ToQt(std::string_view bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The C library knows the locale's encoding; Qt on Linux assumes UTF-8 whatever it is.
    std::u32string text;
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < bytes.size()) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
        // -1 is an invalid sequence, -2 one cut short by the end of the bytes. The state is reset
        // and one byte skipped, so in UTF-8 0xE9 before "a" gives U+FFFD and then "a".
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            text += U'\uFFFD';
            state = {};
            ++at;
            continue;
        }
        text += static_cast<char32_t>(wide);
        // A NUL reports 0 bytes used; without the 1 the loop would never end.
        at += used == 0 ? 1 : used;  // an embedded NUL byte
    }
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    std::mbstate_t state{};
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        char buffer[MB_LEN_MAX];
        const std::size_t made = std::wcrtomb(buffer, static_cast<wchar_t>(c), &state);
        if (made == static_cast<std::size_t>(-1)) {
            bytes += '?';
            state = {};
        } else {
            bytes.append(buffer, made);
        }
    }
    return bytes;
}

}  // namespace host
