/*
 * Turns source text into tokens, one for each call of Next(). SkipSpace() first consumes blanks,
 * comments and continued lines; then Next() records the position and picks a reader by the first
 * character. The readers move through Advance(), which keeps line and column in step with m_pos.
 * Malformed input comes back through Fail() as a token with a message, and as something has been
 * consumed by then, the next call goes on behind it. A token's text is a view into the source,
 * which must therefore outlive it.
 */
#include "Lexer.h"

#include "Diagnostic.h"
#include "HexDigits.h"

#include <charconv>
#include <cstdio>

namespace rc::compiler {

namespace {

bool IsIdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c)
{
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::string Describe(char c)
{
    if (c > ' ' && c < 0x7f)
        return std::string("'") + c + "'";
    char buffer[16];
    // The cast keeps a negative char from being sign-extended: byte 0xE9 prints as 0xe9, not
    // 0xffffffe9.
    std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned char>(c));
    return std::string("byte ") + buffer;
}

}  // namespace

std::string Describe(const Token& token)
{
    if (token.kind == Token::Kind::End)
        return "end of file";
    return "'" + Excerpt(token.text) + "'";
}

Lexer::Lexer(std::string_view source)
    : m_source(source)
{
    // A UTF-8 byte order mark is passed over without moving m_column, so the character after it
    // still stands at column 1.
    if (m_source.starts_with("\xEF\xBB\xBF"))
        m_pos = 3;
}

// Gives '\0' past the end, so looking ahead needs no bounds check; a NUL byte in the source looks
// the same, hence the separate AtEnd() tests.
char Lexer::Peek(std::size_t ahead) const
{
    return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
}

std::size_t Lexer::LineEndAt(std::size_t ahead) const
{
    if (Peek(ahead) == '\n')
        return 1;
    if (Peek(ahead) == '\r')
        return Peek(ahead + 1) == '\n' ? 2 : 1;
    return 0;
}

// Scripts come with the line ends of every system: LF, CR LF, and CR alone.
void Lexer::Advance()
{
    // Indexes without a check, so the caller must not be at the end. In a CR LF only the LF starts
    // a new line, so the pair counts once.
    if (m_source[m_pos] == '\n' || (m_source[m_pos] == '\r' && Peek(1) != '\n')) {
        ++m_line;
        m_column = 1;
    } else {
        ++m_column;
    }
    ++m_pos;
}

Token Lexer::Fail(Token token, std::string message, Token::Kind kind)
{
    token.kind = kind;
    token.value = std::move(message);
    return token;
}

// Returns false only for a block comment left open, with `token` already made the Fatal token to
// hand out.
bool Lexer::SkipSpace(Token& token)
{
    while (!AtEnd()) {
        const char c = Peek();
        if (const std::size_t lineEnd = LineEndAt()) {
            m_atLineStart = true;
            token.spaceBefore = true;
            for (std::size_t i = 0; i < lineEnd; ++i)
                Advance();
        } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            token.spaceBefore = true;
            Advance();
        } else if (c == '\\' && LineEndAt(1)) {
            // A continued line is still the same logical line for a directive, and
            // joins the next with nothing between, as C splices lines: "X\" then "(1)"
            // reads as X(1).
            for (std::size_t i = 0, n = 1 + LineEndAt(1); i < n; ++i)
                Advance();
        } else if (c == '/' && Peek(1) == '/') {
            // A backslash at the end goes on into the next line, as C splices lines
            // before it sees comments.
            token.spaceBefore = true;
            for (;;) {
                // Long comments are common in headers: jump to where something happens.
                std::size_t stop = m_pos;
                while (stop < m_source.size() && m_source[stop] != '\n' && m_source[stop] != '\r' &&
                       m_source[stop] != '\\')
                    ++stop;
                m_column += static_cast<int>(stop - m_pos);
                m_pos = stop;
                // The line end is left for the outer loop, which sets m_atLineStart.
                if (AtEnd() || LineEndAt())
                    break;
                // Stands at a backslash. An ordinary one is passed alone, as LineEndAt(1) is 0;
                // before a CR LF three bytes go and the comment runs on.
                for (std::size_t i = 0, length = 1 + LineEndAt(1); i < length; ++i)
                    Advance();
            }
        } else if (c == '/' && Peek(1) == '*') {
            const int line = m_line, column = m_column;
            token.spaceBefore = true;
            Advance();
            Advance();
            // Line ends in here are counted by Advance() but leave m_atLineStart alone, so a token
            // behind a comment that began in mid-line does not start a line.
            while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/'))
                Advance();
            if (AtEnd()) {
                token.line = line;
                token.column = column;
                token = Fail(token, "unterminated comment", Token::Kind::Fatal);
                return false;
            }
            Advance();
            Advance();
        } else {
            break;
        }
    }
    return true;
}

Token Lexer::Next()
{
    Token token;
    if (!SkipSpace(token))
        return token;
    token.line = m_line;
    token.column = m_column;
    token.startsLine = m_atLineStart;
    m_atLineStart = false;
    if (AtEnd()) {
        token.kind = Token::Kind::End;
        return token;
    }

    const std::size_t start = m_pos;
    const char c = Peek();
    // Tested before identifiers, which would otherwise take the L as a name; `start` keeps the
    // prefix in the token's text.
    if ((c == 'L' || c == 'l') && Peek(1) == '"') {
        Advance();
        return LexString(token, start);
    }
    if (c == '"')
        return LexString(token, start);
    if (c == '\'')
        return LexCharacter(token);
    if (IsIdentifierStart(c)) {
        while (!AtEnd() && IsIdentifierChar(Peek()))
            Advance();
        token.kind = Token::Kind::Identifier;
        token.text = m_source.substr(start, m_pos - start);
        return token;
    }
    if (c >= '0' && c <= '9')
        return LexNumber(token);
    return LexPunct(token);
}

// number := DIGITS [suffix] | ('0x' | '0X') HEXDIGITS [suffix];  suffix := up to three of L, U
Token Lexer::LexNumber(Token token)
{
    const std::size_t start = m_pos;
    // Takes every letter, digit and underscore that follows, so "12ab" is one bad number rather
    // than 12 and a name.
    while (!AtEnd() && IsIdentifierChar(Peek()))
        Advance();
    token.kind = Token::Kind::Number;
    token.text = m_source.substr(start, m_pos - start);
    NumberText number;
    if (auto problem = ReadNumber(token.text, LeadingZero::Decimal, number))
        return Fail(token, std::move(*problem));
    token.number = number.value;
    return token;
}

// Strips the suffix, then a prefix that sets the base, and requires the rest to be digits to its
// end: "0xFFul" loses "ul", then "0x", and gives 255 with unsignedSuffix set. `number` is
// untouched on failure.
std::optional<std::string> ReadNumber(std::string_view text, LeadingZero leadingZero, NumberText& number)
{
    std::string_view digits = text;
    bool unsignedSuffix = false;
    for (int i = 0; i < 3 && !digits.empty(); ++i) {
        const char last = digits.back();
        if (last != 'L' && last != 'l' && last != 'U' && last != 'u')
            break;
        unsignedSuffix = unsignedSuffix || last == 'U' || last == 'u';
        digits.remove_suffix(1);
    }
    int base = 10;
    std::string_view kind = "number";
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() >= 2 && digits[0] == '0' && leadingZero == LeadingZero::Octal) {
        // A lone "0" does not come here. The leading zero stays in `digits`, harmless in base 8;
        // "08" stops at the 8 and is refused below.
        base = 8;
        kind = "octal number";
    }
    const std::string shown = "'" + Excerpt(text) + "'";
    if (digits.empty())
        return "bad number " + shown;
    std::uint64_t read = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read, base);
    if (error == std::errc::result_out_of_range)
        return "number " + shown + " does not fit in 64 bits";
    // from_chars stops quietly at the first character that is no digit of the base, so `end` must
    // be compared too.
    if (error != std::errc{} || end != digits.data() + digits.size())
        return "bad " + std::string(kind) + " " + shown;
    number = {read, unsignedSuffix};
    return std::nullopt;
}

// string := ['L'] '"' { CHAR | '""' | escape } '"'
// A doubled quote stands for one quote; backslash escapes as in C, except that an
// unknown escape keeps its backslash, so "res\icon.ico" means what it says.
Token Lexer::LexString(Token token, std::size_t start)
{
    Advance();  // the opening quote
    std::string value;
    for (;;) {
        // The line end stays unread, so the next token is still seen to start a line.
        if (AtEnd() || LineEndAt())
            return Fail(token, "unterminated string");
        const char c = Peek();
        if (c == '"') {
            Advance();
            if (!AtEnd() && Peek() == '"') {
                value += '"';
                Advance();
                continue;
            }
            break;
        }
        if (c != '\\') {
            value += c;
            Advance();
            continue;
        }
        Advance();
        // A backslash does not carry a string over a line end; ReadEscape() also relies on a
        // character being there.
        if (AtEnd() || LineEndAt())
            return Fail(token, "unterminated string");
        ReadEscape(value);
    }
    token.kind = Token::Kind::String;
    token.text = m_source.substr(start, m_pos - start);
    token.value = std::move(value);
    return token;
}

// character := "'" ( CHAR | escape ) "'"
// Its value is that of C's int on this platform, where a char is signed: '\xff' is -1.
// A constant of more characters has a value C leaves to each compiler, so it is refused.
Token Lexer::LexCharacter(Token token)
{
    const std::size_t start = m_pos;
    Advance();  // the opening apostrophe
    std::string value;
    for (;;) {
        if (AtEnd() || LineEndAt())
            return Fail(token, "unterminated character constant");
        const char c = Peek();
        if (c == '\'') {
            Advance();
            break;
        }
        Advance();
        if (c != '\\') {
            value += c;
            continue;
        }
        if (AtEnd() || LineEndAt())
            return Fail(token, "unterminated character constant");
        ReadEscape(value);
    }
    token.text = m_source.substr(start, m_pos - start);
    if (value.empty())
        return Fail(token, "empty character constant");
    // Judged only after the closing apostrophe, so 'ab' gives one error token; a character of
    // several UTF-8 bytes counts as more than one.
    if (value.size() > 1)
        return Fail(token, "character constant " + Excerpt(token.text) + " holds more than one character");
    token.kind = Token::Kind::Character;
    // Goes through signed char, as plain char may be unsigned where this is built; widening then
    // copies the sign, so byte 0xFF becomes 64 one bits while 'A' stays 65.
    token.number = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(value[0])));
    return token;
}

// Expects the backslash already consumed and a character at m_pos, and leaves m_pos just behind
// the escape.
void Lexer::ReadEscape(std::string& value)
{
    const char e = Peek();
    if (IsOctal(e)) {
        unsigned code = 0;
        // Three digits at most: "\1234" is the byte 0123 followed by a 4.
        for (int i = 0; i < 3 && !AtEnd() && IsOctal(Peek()); ++i) {
            code = code * 8 + static_cast<unsigned>(Peek() - '0');
            Advance();
        }
        // Three octal digits reach 0777, so only the low eight bits are kept.
        value += static_cast<char>(code & 0xFFu);
        return;
    }
    if (e == 'x' || e == 'X') {
        Advance();
        unsigned code = 0;
        int count = 0;
        // Two digits at most, so `code` fits a byte: "\x414" is an A followed by a 4.
        for (; count < 2 && !AtEnd() && hex::IsDigit(Peek()); ++count) {
            code = code * 16 + static_cast<unsigned>(hex::DigitValue(Peek()));
            Advance();
        }
        if (count == 0) {
            value += '\\';
            value += e;
        } else {
            value += static_cast<char>(code);
        }
        return;
    }
    switch (e) {
    case 'n': value += '\n'; break;
    case 't': value += '\t'; break;
    case 'r': value += '\r'; break;
    case 'a': value += '\a'; break;
    case 'b': value += '\b'; break;
    case 'f': value += '\f'; break;
    case 'v': value += '\v'; break;
    case '\\': value += '\\'; break;
    case '"': value += '"'; break;
    case '\'': value += '\''; break;
    default:
        value += '\\';
        value += e;
        break;
    }
    Advance();
}

Token Lexer::LexPunct(Token token)
{
    static constexpr std::string_view kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};
    static constexpr std::string_view kOne = ",(){}|&~!+-*/%<>=#^?:.";
    const std::string_view rest = m_source.substr(m_pos);
    std::size_t length = 0;
    // Pairs are tried before single characters, so "<<" is not read as two "<"; "<<=" gives "<<"
    // and then "=".
    for (std::string_view two : kTwo)
        if (rest.starts_with(two))
            length = 2;
    if (length == 0 && kOne.find(rest.front()) != std::string_view::npos)
        length = 1;
    if (length == 0) {
        // Consumes one byte so that the lexer moves on; a stray character of several UTF-8 bytes
        // thus gives an error token for each byte.
        const char c = rest.front();
        Advance();
        return Fail(token, "unexpected character " + Describe(c));
    }
    token.kind = Token::Kind::Punct;
    token.text = rest.substr(0, length);
    for (std::size_t i = 0; i < length; ++i)
        Advance();
    return token;
}

}  // namespace rc::compiler
