#include "Expression.h"

#include "Diagnostic.h"

#include <iterator>
#include <limits>

namespace rc::compiler {

bool IntegerValue::InRange(std::int64_t lo, std::int64_t hi) const
{
    if (isUnsigned)
        return bits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && Signed() >= lo &&
               Signed() <= hi;
    return Signed() >= lo && Signed() <= hi;
}

std::string IntegerValue::ToString() const
{
    return isUnsigned ? std::to_string(bits) : std::to_string(Signed());
}

namespace {

// Deep enough for any real script, shallow enough that hostile nesting cannot exhaust
// the stack of the recursive descent.
constexpr int kMaxDepth = 200;

struct Level {
    std::string_view operators[4];
    bool conditionalOnly;
};

// The binary operators by precedence, loosest first; every level is left-associative:
//   expression := conditional
//   conditional := logicalOr [ '?' expression ':' conditional ]      (#if only)
constexpr Level kLevels[] = {
    {{"||"}, true},                   // logicalOr := logicalAnd { '||' logicalAnd }
    {{"&&"}, true},                   // logicalAnd := bitOr { '&&' bitOr }
    {{"|"}, false},                   // bitOr := bitXor { '|' bitXor }
    {{"^"}, true},                    // bitXor := bitAnd { '^' bitAnd }
    {{"&"}, false},                   // bitAnd := equality { '&' equality }
    {{"==", "!="}, true},             // equality := relation { ('==' | '!=') relation }
    {{"<", ">", "<=", ">="}, true},   // relation := shift { ('<' | '>' | '<=' | '>=') shift }
    {{"<<", ">>"}, true},             // shift := additive { ('<<' | '>>') additive }
    {{"+", "-"}, false},              // additive := multiplicative { ('+' | '-') multiplicative }
    {{"*", "/", "%"}, false},         // multiplicative := unary { ('*' | '/' | '%') unary }
};
constexpr int kLevelCount = static_cast<int>(std::size(kLevels));
// (Levels marked true exist in #if only; in statements each passes straight to the next.)

IntegerValue Signed(std::int64_t value) { return {static_cast<std::uint64_t>(value), false}; }
IntegerValue Truth(bool value) { return {value ? 1u : 0u, false}; }

class Evaluator {
public:
    Evaluator(ExpressionInput& input, const ExpressionRules& rules, std::string_view expected)
        : m_input(input)
        , m_rules(rules)
        , m_expected(expected)
    {
    }

    // conditional := logicalOr [ '?' expression ':' conditional ]
    // Only the chosen side is evaluated; the result has the type both sides convert to.
    IntegerValue Conditional()
    {
        IntegerValue value = Binary(0);
        if (m_rules.conditional && m_input.Peek().IsPunct("?")) {
            Enter(m_input.Peek());
            m_input.Advance();
            const bool choose = !value.IsZero();
            const IntegerValue ifTrue = Side(choose, [this] { return Conditional(); });
            const Token& colon = m_input.Peek();
            if (!colon.IsPunct(":"))
                Fail(colon, "expected ':'" + std::string(m_rules.in) + " but found " + Found(colon));
            m_input.Advance();
            const IntegerValue ifFalse = Side(!choose, [this] { return Conditional(); });
            value = choose ? ifTrue : ifFalse;
            value.isUnsigned = ifTrue.isUnsigned || ifFalse.isUnsigned;
            --m_depth;
        }
        return value;
    }

    // level(i) := level(i + 1) { OPERATOR(i) level(i + 1) }      level(kLevelCount) := unary
    IntegerValue Binary(int level)
    {
        if (level == kLevelCount)
            return Unary();
        if (kLevels[level].conditionalOnly && !m_rules.conditional)
            return Binary(level + 1);
        IntegerValue left = Binary(level + 1);
        for (std::string_view op = MatchAt(level); !op.empty(); op = MatchAt(level)) {
            const Token at = m_input.Peek();
            m_input.Advance();
            if (op == "&&" || op == "||") {
                // The right side is read but not evaluated when the left decides.
                const bool decided = (op == "&&") == left.IsZero();
                const IntegerValue right = Side(!decided, [this, level] { return Binary(level + 1); });
                left = Truth(decided ? op == "||" : !right.IsZero());
                continue;
            }
            left = Apply(op, left, Binary(level + 1), at);
        }
        return left;
    }

    static int LevelOf(std::string_view op)
    {
        for (int level = 0; level < kLevelCount; ++level)
            for (std::string_view candidate : kLevels[level].operators)
                if (candidate == op)
                    return level;
        return -1;
    }

private:
    [[noreturn]] void Fail(const Token& at, std::string message) const
    {
        throw CompileError{{at.file, at.line, at.column}, std::move(message)};
    }

    void Enter(const Token& at)
    {
        if (++m_depth > kMaxDepth)
            Fail(at, std::string(m_rules.name) + " nested too deeply");
    }

    // Reads one operand, evaluating it only when `evaluate`; an operand that is not
    // evaluated cannot fail by its value (a division by zero, an overflow).
    template <class Read>
    IntegerValue Side(bool evaluate, Read read)
    {
        if (!evaluate)
            ++m_unevaluated;
        const IntegerValue value = read();
        if (!evaluate)
            --m_unevaluated;
        return value;
    }

    // A failure of the arithmetic, where the value counts.
    IntegerValue Overflow(const Token& at, std::string message) const
    {
        if (m_unevaluated == 0)
            Fail(at, std::move(message) + std::string(m_rules.in));
        return {};
    }

    std::string_view MatchAt(int level)
    {
        const Token& t = m_input.Peek();
        if (t.kind != Token::Kind::Punct)
            return {};
        for (std::string_view op : kLevels[level].operators)
            if (!op.empty() && t.text == op)
                return op;
        return {};
    }

    // C's usual arithmetic conversions: unsigned when either side is, and then both
    // are compared and combined as unsigned; signed results that do not fit fail.
    IntegerValue Apply(std::string_view op, IntegerValue a, IntegerValue b, const Token& at) const
    {
        const bool asUnsigned = a.isUnsigned || b.isUnsigned;
        const std::uint64_t ua = a.bits, ub = b.bits;
        const std::int64_t sa = a.Signed(), sb = b.Signed();
        if (op == "==") return Truth(ua == ub);
        if (op == "!=") return Truth(ua != ub);
        if (op == "<") return Truth(asUnsigned ? ua < ub : sa < sb);
        if (op == ">") return Truth(asUnsigned ? ua > ub : sa > sb);
        if (op == "<=") return Truth(asUnsigned ? ua <= ub : sa <= sb);
        if (op == ">=") return Truth(asUnsigned ? ua >= ub : sa >= sb);
        if (op == "|") return {ua | ub, asUnsigned};
        if (op == "^") return {ua ^ ub, asUnsigned};
        if (op == "&") return {ua & ub, asUnsigned};
        if (op == "<<" || op == ">>")
            return Shift(op, a, b, at);
        if (asUnsigned) {
            if (op == "+") return {ua + ub, true};
            if (op == "-") return {ua - ub, true};
            if (op == "*") return {ua * ub, true};
            if (ub == 0)
                return Overflow(at, "division by zero");
            return {op == "/" ? ua / ub : ua % ub, true};
        }
        std::int64_t result = 0;
        if (op == "+" && __builtin_add_overflow(sa, sb, &result)) return Overflow(at, "integer overflow");
        if (op == "-" && __builtin_sub_overflow(sa, sb, &result)) return Overflow(at, "integer overflow");
        if (op == "*" && __builtin_mul_overflow(sa, sb, &result)) return Overflow(at, "integer overflow");
        if (op == "+" || op == "-" || op == "*")
            return Signed(result);
        if (sb == 0)
            return Overflow(at, "division by zero");
        if (sa == std::numeric_limits<std::int64_t>::min() && sb == -1)
            return Overflow(at, "integer overflow");
        return Signed(op == "/" ? sa / sb : sa % sb);
    }

    // The result has the left side's type; a count outside 0..63 has no meaning in C.
    IntegerValue Shift(std::string_view op, IntegerValue a, IntegerValue b, const Token& at) const
    {
        if (!b.InRange(0, 63))
            return Overflow(at, "shift count " + b.ToString() + " out of range 0..63");
        const int count = static_cast<int>(b.bits);
        if (a.isUnsigned)
            return {op == "<<" ? a.bits << count : a.bits >> count, true};
        if (op == ">>")
            return Signed(a.Signed() >> count);
        std::int64_t result = 0;
        if (__builtin_mul_overflow(a.Signed(), std::int64_t{1} << count, &result) || count == 63)
            return a.IsZero() ? Signed(0) : Overflow(at, "integer overflow");
        return Signed(result);
    }

    // unary := ('!' | '~' | '-' | '+') unary | primary        ('!': #if only)
    IntegerValue Unary()
    {
        const Token at = m_input.Peek();
        Enter(at);
        IntegerValue value;
        const bool isUnary = at.IsPunct("~") || at.IsPunct("-") || at.IsPunct("+") ||
                             (at.IsPunct("!") && m_rules.conditional);
        if (isUnary) {
            m_input.Advance();
            const IntegerValue operand = Unary();
            if (at.text == "!")
                value = Truth(operand.IsZero());
            else if (at.text == "~")
                value = {~operand.bits, operand.isUnsigned};
            else if (at.text == "+")
                value = operand;
            else if (operand.isUnsigned)
                value = {0 - operand.bits, true};
            else if (operand.Signed() == std::numeric_limits<std::int64_t>::min())
                value = Overflow(at, "integer overflow");
            else
                value = Signed(-operand.Signed());
        } else {
            value = Primary();
        }
        --m_depth;
        return value;
    }

    // primary := NUMBER | CHARACTER | IDENTIFIER | '(' expression ')'
    IntegerValue Primary()
    {
        const Token at = m_input.Peek();
        if (at.kind == Token::Kind::Number) {
            m_input.Advance();
            return Number(at);
        }
        if (at.kind == Token::Kind::Character) {
            m_input.Advance();
            return Signed(static_cast<std::int64_t>(at.number));
        }
        if (at.kind == Token::Kind::Identifier) {
            const std::int64_t value = m_input.NameValue(at);
            m_input.Advance();
            return Signed(value);
        }
        if (at.IsPunct("(")) {
            m_input.Advance();
            const IntegerValue value = Conditional();
            const Token& close = m_input.Peek();
            if (!close.IsPunct(")"))
                Fail(close, "expected ')'" + std::string(m_rules.in) + " but found " + Found(close));
            m_input.Advance();
            return value;
        }
        if (at.kind == Token::Kind::End && m_rules.conditional)
            Fail(at, std::string(m_rules.name) + " ends too early");
        Fail(at, "expected " + std::string(m_expected) + std::string(m_rules.in) + " but found " + Found(at));
    }

    // In #if a number is intmax_t unless its U suffix or its size makes it uintmax_t,
    // and a leading 0 makes it octal. Statements take the lexer's reading, which fits
    // the 32-bit fields of a template.
    IntegerValue Number(const Token& at) const
    {
        if (!m_rules.conditional) {
            if (at.number > 0xFFFFFFFFu)
                Fail(at, "number " + Describe(at) + " does not fit in 32 bits");
            return Signed(static_cast<std::int64_t>(at.number));
        }
        NumberText number;
        if (auto problem = ReadNumber(at.text, LeadingZero::Octal, number))
            Fail(at, *problem);
        return {number.value,
                number.unsignedSuffix || number.value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())};
    }

    std::string Found(const Token& token) const
    {
        return token.kind == Token::Kind::End && m_rules.conditional ? "the end of the line" : Describe(token);
    }

    ExpressionInput& m_input;
    const ExpressionRules& m_rules;
    std::string_view m_expected;
    int m_depth = 0;
    int m_unevaluated = 0;  // operands being read that &&, || or ?: pass over
};

}  // namespace

IntegerValue EvaluateExpression(ExpressionInput& input, const ExpressionRules& rules, std::string_view expected,
                                std::string_view tighterThan)
{
    Evaluator evaluator(input, rules, expected);
    if (tighterThan.empty())
        return evaluator.Conditional();
    return evaluator.Binary(Evaluator::LevelOf(tighterThan) + 1);
}

}  // namespace rc::compiler
