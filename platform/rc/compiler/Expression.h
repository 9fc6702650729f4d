#pragma once
// The integer expressions of the language, one grammar for both places they appear:
// the conditions of #if and #elif, and the numbers and style words of statements.
// The two differ only in the rules below; the parsing and the arithmetic are shared.

#include "Lexer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rc::compiler {

// A value as C's preprocessor holds it: intmax_t, or uintmax_t where a U suffix, a
// number too large for intmax_t or C's usual arithmetic conversions make it so.
// Statements only ever hold signed values.
struct IntegerValue {
    std::uint64_t bits = 0;  // two's complement when signed
    bool isUnsigned = false;

    std::int64_t Signed() const { return static_cast<std::int64_t>(bits); }
    bool IsZero() const { return bits == 0; }
    // Whether the value as a mathematical integer lies in lo..hi.
    bool InRange(std::int64_t lo, std::int64_t hi) const;
    std::string ToString() const;
};

// Where an expression's tokens come from and what its names stand for.
class ExpressionInput {
public:
    // The token the expression stands at; Kind::End where its input ends.
    virtual const Token& Peek() = 0;
    virtual void Advance() = 0;
    // The value of the identifier at Peek(); throws CompileError when it has none.
    virtual std::int64_t NameValue(const Token& name) = 0;

protected:
    ~ExpressionInput() = default;
};

// How the two places differ.
struct ExpressionRules {
    // #if: C's operators (logical, comparison, shift and ?: too), C's types and
    // numbers with a leading 0 in octal. Otherwise the operators of statements on
    // exact signed values and numbers as the lexer read them (32 bits at most). Both
    // report an overflow of 64 bits rather than wrap, and neither evaluates what
    // &&, || or ?: pass over, so 0 && 1/0 is 0, as in C.
    bool conditional = false;
    std::string_view name;  // the expression in messages: "expression", "#if expression"
    std::string_view in;    // appended to messages: "", " in #if expression"
};

inline constexpr ExpressionRules kConditionRules{true, "#if expression", " in #if expression"};
inline constexpr ExpressionRules kStatementRules{false, "expression", ""};

// Parses one expression from `input` and returns its value; stops at the first token
// that cannot continue it. `expected` names what a missing operand should have been
// ("a number"). With `tighterThan` (an operator such as "|"), only operators that bind
// more tightly than it are read, so the caller can handle that operator itself.
// Throws CompileError.
IntegerValue EvaluateExpression(ExpressionInput& input, const ExpressionRules& rules, std::string_view expected,
                                std::string_view tighterThan = {});

}  // namespace rc::compiler
