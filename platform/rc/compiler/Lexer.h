#pragma once
// Splits resource script and header text into tokens that know where they stand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rc::compiler {

struct Token {
    // Error: a malformed token (a stray character, a bad number, a string left open),
    // an error where it is compiled; a group that #if skips may hold it, as in C.
    // Fatal: an error wherever it stands (a comment left open).
    // Character: a C character constant ('A', '\n'), its value in `number` as C's int.
    enum class Kind { End, Identifier, Number, Character, String, Punct, Error, Fatal };

    Kind kind = Kind::End;
    std::string_view text;     // as written; a string keeps its quotes and L prefix
    std::string value;         // String: the bytes with escapes resolved; Error, Fatal: the message
    std::uint64_t number = 0;  // Number: its value; Character: its value as a two's complement
    std::uint32_t file = 0;    // index into the preprocessor's file table
    int line = 1;              // 1-based
    int column = 1;            // 1-based, in bytes
    bool startsLine = false;   // first token on its line, where a directive may begin
    bool spaceBefore = false;  // white space or a comment separates it from the previous token

    bool Is(Kind k, std::string_view t) const { return kind == k && text == t; }
    bool IsPunct(std::string_view t) const { return Is(Kind::Punct, t); }
};

// What a leading 0 means in a number: nothing in statements ("010" is ten), octal in
// #if as in C ("010" is eight).
enum class LeadingZero { Decimal, Octal };

struct NumberText {
    std::uint64_t value = 0;
    bool unsignedSuffix = false;  // a U among its suffix letters
};

// Reads the text of a number token (DIGITS or 0x HEXDIGITS, then up to three of L and
// U) into `number`; else says why it is no number or does not fit in 64 bits.
std::optional<std::string> ReadNumber(std::string_view text, LeadingZero leadingZero, NumberText& number);

// How a message names a token: quoted as written (a bounded excerpt, control
// characters escaped), or "end of file".
std::string Describe(const Token& token);

// A lexer over one file's text. It never fails by exception: a malformed token comes
// back as Kind::Error or Kind::Fatal with the message in `value`, positioned where the
// token began.
class Lexer {
public:
    explicit Lexer(std::string_view source);

    Token Next();

private:
    bool AtEnd() const { return m_pos >= m_source.size(); }
    char Peek(std::size_t ahead = 0) const;
    // The length of the line end `ahead` bytes on (LF, CR LF or a lone CR), else 0.
    std::size_t LineEndAt(std::size_t ahead = 0) const;
    void Advance();
    // Skips blanks, comments and line continuations; an unterminated block comment
    // yields an error token.
    bool SkipSpace(Token& token);
    Token LexNumber(Token token);
    Token LexString(Token token, std::size_t start);
    Token LexCharacter(Token token);
    // Appends the character of the escape at the backslash to `value`, as C reads it,
    // except that an unknown escape keeps its backslash.
    void ReadEscape(std::string& value);
    Token LexPunct(Token token);
    static Token Fail(Token token, std::string message, Token::Kind kind = Token::Kind::Error);

    std::string_view m_source;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    bool m_atLineStart = true;
};

}  // namespace rc::compiler
