#include "Expression.h"

#include "Diagnostic.h"

#include <iterator>

namespace rc::compiler {

namespace {

// Deep enough for any real script, shallow enough that hostile nesting cannot exhaust
// the stack of the recursive descent.
constexpr int kMaxDepth = 200;

struct Level {
    std::string_view operators[4];
    bool conditionalOnly;
};

// The binary operators by precedence, loosest first; every level is left-associative:
//   expression := logicalOr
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

class Evaluator {
public:
    Evaluator(ExpressionInput& input, const ExpressionRules& rules, std::string_view expected)
        : m_input(input)
        , m_rules(rules)
        , m_expected(expected)
    {
    }

    // level(i) := level(i + 1) { OPERATOR(i) level(i + 1) }      level(kLevelCount) := unary
    std::int64_t Binary(int level)
    {
        if (level == kLevelCount)
            return Unary();
        if (kLevels[level].conditionalOnly && !m_rules.conditional)
            return Binary(level + 1);
        std::int64_t left = Binary(level + 1);
        for (std::string_view op = MatchAt(level); !op.empty(); op = MatchAt(level)) {
            const Token at = m_input.Peek();
            m_input.Advance();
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

    // Statements compute in 32-bit words that wrap. Every value stays in 0..2^32-1 there,
    // so 64-bit signed division and remainder give the unsigned 32-bit results.
    std::int64_t Word(std::uint64_t value) const
    {
        return static_cast<std::int64_t>(m_rules.conditional ? value : value & 0xFFFFFFFFu);
    }

    std::int64_t Apply(std::string_view op, std::int64_t a, std::int64_t b, const Token& at) const
    {
        // Arithmetic wraps as 64-bit unsigned so no input reaches signed overflow.
        const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        if (op == "||") return (a || b) ? 1 : 0;
        if (op == "&&") return (a && b) ? 1 : 0;
        if (op == "|") return Word(ua | ub);
        if (op == "^") return Word(ua ^ ub);
        if (op == "&") return Word(ua & ub);
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "<<") return Word(ua << (ub & 63));
        if (op == ">>") return Word(ua >> (ub & 63));
        if (op == "+") return Word(ua + ub);
        if (op == "-") return Word(ua - ub);
        if (op == "*") return Word(ua * ub);
        if (b == 0)
            Fail(at, "division by zero" + std::string(m_rules.in));
        if (a == INT64_MIN && b == -1)
            return op == "/" ? a : 0;
        return op == "/" ? a / b : a % b;
    }

    // unary := ('!' | '~' | '-' | '+') unary | primary        ('!': #if only)
    std::int64_t Unary()
    {
        const Token at = m_input.Peek();
        if (++m_depth > kMaxDepth)
            Fail(at, std::string(m_rules.name) + " nested too deeply");
        std::int64_t value = 0;
        const bool isUnary = at.IsPunct("~") || at.IsPunct("-") || at.IsPunct("+") ||
                             (at.IsPunct("!") && m_rules.conditional);
        if (isUnary) {
            m_input.Advance();
            const std::int64_t operand = Unary();
            const auto u = static_cast<std::uint64_t>(operand);
            if (at.text == "!") value = !operand;
            else if (at.text == "~") value = Word(~u);
            else if (at.text == "-") value = Word(0 - u);
            else value = operand;
        } else {
            value = Primary();
        }
        --m_depth;
        return value;
    }

    // primary := NUMBER | IDENTIFIER | '(' expression ')'
    std::int64_t Primary()
    {
        const Token at = m_input.Peek();
        if (at.kind == Token::Kind::Number) {
            std::uint32_t value = at.number;
            if (m_rules.conditional)
                if (auto problem = ReadNumber(at.text, LeadingZero::Octal, value))
                    Fail(at, *problem);
            m_input.Advance();
            return value;
        }
        if (at.kind == Token::Kind::Identifier) {
            const std::int64_t value = m_input.NameValue(at);
            m_input.Advance();
            return value;
        }
        if (at.IsPunct("(")) {
            m_input.Advance();
            const std::int64_t value = Binary(0);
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

    std::string Found(const Token& token) const
    {
        return token.kind == Token::Kind::End && m_rules.conditional ? "the end of the line" : Describe(token);
    }

    ExpressionInput& m_input;
    const ExpressionRules& m_rules;
    std::string_view m_expected;
    int m_depth = 0;
};

}  // namespace

std::int64_t EvaluateExpression(ExpressionInput& input, const ExpressionRules& rules, std::string_view expected,
                                std::string_view tighterThan)
{
    Evaluator evaluator(input, rules, expected);
    return evaluator.Binary(tighterThan.empty() ? 0 : Evaluator::LevelOf(tighterThan) + 1);
}

}  // namespace rc::compiler
