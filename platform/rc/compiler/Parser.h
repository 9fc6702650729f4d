#pragma once
// Recursive descent over the preprocessed tokens of a resource script. Each function
// carries the rule it parses; the first error throws CompileError.

#include "Preprocessor.h"
#include "Script.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace rc::compiler {

class Parser {
public:
    explicit Parser(Preprocessor& preprocessor);

    Script ParseScript();

private:
    // What an unknown identifier in an expression is called in the error.
    enum class Names { Value, Style };

    void Advance();
    bool AtKeyword(std::string_view keyword) const;
    bool AcceptKeyword(std::string_view keyword);
    bool AcceptPunct(std::string_view punct);
    void ExpectComma();
    bool AtBlockEnd() const;
    Token BeginBlock(std::string_view what);
    void CheckNotEnd(const Token& begin, std::string_view what) const;
    std::optional<Token> NextEntry(const Token& begin, std::string_view block, std::string_view keyword);
    [[noreturn]] void Fail(const Token& at, std::string message) const;

    void Statement(Script& script);
    std::uint16_t Language();
    std::int32_t ResourceId();
    void MemoryOptions();
    void DialogResource(Script& script, std::int32_t id, bool extended, const Token& at);
    void DialogOption(Dialog& dialog, bool extended, bool& hasStyle, bool& hasCaption, bool& hasFont);
    Control ControlStatement(bool extended);
    std::string ControlClass();
    void IconResource(Script& script, std::int32_t id, const Token& at);
    void VersionResource(Script& script, const Token& at);
    void VersionNumber(std::uint16_t (&parts)[4]);
    void StringFileInfo(Version& version);
    void VarFileInfo(Version& version);

    std::string String(std::string_view what);
    // A number for the field `what`, an error at its start unless it lies in lo..hi;
    // `expected` names it when it is missing (else "a number for the <what>").
    std::int64_t Field(std::string_view what, std::int64_t lo, std::int64_t hi, std::string expected = {});
    void CheckRange(const Token& at, std::string_view what, std::int64_t value, std::int64_t lo, std::int64_t hi) const;
    std::int16_t Coordinate(std::string_view what);
    void Rectangle(std::string_view owner, std::int16_t& x, std::int16_t& y, std::int16_t& cx, std::int16_t& cy);
    std::uint16_t Unsigned16(std::string_view what);
    // A 32-bit field (a style, flags, a help id): any value a 32-bit word holds, signed
    // or not, stored as the word.
    std::uint32_t Word(std::string_view what, std::string expected = {});
    std::uint32_t StyleExpression(std::string_view what, std::uint32_t value);
    // `expected` names the operand in a message when it is missing: "a number for FILEOS".
    std::int64_t Expression(Names names, std::string_view expected = "a number");
    std::int64_t Evaluate(Names names, std::string_view expected, std::string_view tighterThan);
    class ExpressionTokens;

    Preprocessor& m_preprocessor;
    Token m_token;
    std::uint16_t m_language = 0;  // of the LANGUAGE statement in force; neutral before one
    std::set<std::uint32_t> m_dialogKeys, m_iconKeys;  // ids and languages so far
};

}  // namespace rc::compiler
