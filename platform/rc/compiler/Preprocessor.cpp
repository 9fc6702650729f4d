#include "Preprocessor.h"

#include <algorithm>
#include <cstdint>

namespace rc::compiler {

namespace {

// Bounds that keep hostile input from hanging the build: an include that includes
// itself twice doubles per level, a macro that names another twice does the same.
constexpr std::size_t kMaxIncludeDepth = 32;
constexpr std::size_t kMaxIncludes = 1000;
constexpr std::size_t kMaxExpandedTokens = 250'000;
constexpr int kMaxNesting = 200;

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty() || name.starts_with('/'))
        return name;
    return dir + "/" + name;
}

// Scripts written on the other platform separate directories with backslashes.
std::string NormalisePath(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Integer expressions of #if and #elif, over tokens already expanded, in which every
// remaining identifier counts as 0 as in C.
//   condition := logicalOr
//   logicalOr := logicalAnd { '||' logicalAnd }
//   logicalAnd := bitOr { '&&' bitOr }
//   bitOr := bitXor { '|' bitXor }
//   bitXor := bitAnd { '^' bitAnd }
//   bitAnd := equality { '&' equality }
//   equality := relation { ('==' | '!=') relation }
//   relation := shift { ('<' | '>' | '<=' | '>=') shift }
//   shift := additive { ('<<' | '>>') additive }
//   additive := multiplicative { ('+' | '-') multiplicative }
//   multiplicative := unary { ('*' | '/' | '%') unary }
//   unary := ('!' | '~' | '-' | '+') unary | primary
//   primary := NUMBER | IDENTIFIER | '(' condition ')'
class ConditionParser {
public:
    ConditionParser(const std::vector<Token>& tokens, Position where)
        : m_tokens(tokens)
        , m_where(where)
    {
    }

    std::int64_t Parse()
    {
        if (m_tokens.empty())
            throw CompileError{m_where, "#if with no expression"};
        const std::int64_t value = Binary(0);
        if (m_next < m_tokens.size())
            Fail(m_tokens[m_next], "unexpected '" + std::string(m_tokens[m_next].text) + "' in #if expression");
        return value;
    }

private:
    [[noreturn]] void Fail(const Token& at, std::string message) const
    {
        throw CompileError{Preprocessor::Where(at), std::move(message)};
    }

    const Token* Peek() const { return m_next < m_tokens.size() ? &m_tokens[m_next] : nullptr; }

    // The levels of the grammar above, loosest first; each is left-associative.
    static constexpr std::string_view kLevels[][4] = {
        {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
    };
    static constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

    std::string_view MatchAt(int level) const
    {
        const Token* t = Peek();
        if (!t || t->kind != Token::Kind::Punct)
            return {};
        for (std::string_view op : kLevels[level])
            if (!op.empty() && t->text == op)
                return op;
        return {};
    }

    std::int64_t Binary(int level)
    {
        if (level == kLevelCount)
            return Unary();
        std::int64_t left = Binary(level + 1);
        for (std::string_view op = MatchAt(level); !op.empty(); op = MatchAt(level)) {
            const Token& at = m_tokens[m_next++];
            const std::int64_t right = Binary(level + 1);
            left = Apply(op, left, right, at);
        }
        return left;
    }

    std::int64_t Apply(std::string_view op, std::int64_t a, std::int64_t b, const Token& at) const
    {
        // Arithmetic wraps as 64-bit unsigned so no input reaches signed overflow.
        const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        if (op == "||") return (a || b) ? 1 : 0;
        if (op == "&&") return (a && b) ? 1 : 0;
        if (op == "|") return static_cast<std::int64_t>(ua | ub);
        if (op == "^") return static_cast<std::int64_t>(ua ^ ub);
        if (op == "&") return static_cast<std::int64_t>(ua & ub);
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "<<") return static_cast<std::int64_t>(ua << (ub & 63));
        if (op == ">>") return static_cast<std::int64_t>(ua >> (ub & 63));
        if (op == "+") return static_cast<std::int64_t>(ua + ub);
        if (op == "-") return static_cast<std::int64_t>(ua - ub);
        if (op == "*") return static_cast<std::int64_t>(ua * ub);
        if (b == 0)
            Fail(at, "division by zero in #if expression");
        if (a == INT64_MIN && b == -1)
            return op == "/" ? a : 0;
        return op == "/" ? a / b : a % b;
    }

    std::int64_t Unary()
    {
        const Token* t = Peek();
        if (!t)
            throw CompileError{m_where, "#if expression ends too early"};
        if (++m_depth > kMaxNesting)
            Fail(*t, "#if expression nested too deeply");
        std::int64_t value = 0;
        if (t->IsPunct("!") || t->IsPunct("~") || t->IsPunct("-") || t->IsPunct("+")) {
            ++m_next;
            const std::int64_t operand = Unary();
            const auto u = static_cast<std::uint64_t>(operand);
            if (t->text == "!") value = !operand;
            else if (t->text == "~") value = static_cast<std::int64_t>(~u);
            else if (t->text == "-") value = static_cast<std::int64_t>(0 - u);
            else value = operand;
        } else if (t->kind == Token::Kind::Number) {
            ++m_next;
            value = t->number;
        } else if (t->kind == Token::Kind::Identifier) {
            ++m_next;
            value = 0;
        } else if (t->IsPunct("(")) {
            ++m_next;
            value = Binary(0);
            const Token* close = Peek();
            if (!close || !close->IsPunct(")"))
                Fail(close ? *close : *t, "expected ')' in #if expression");
            ++m_next;
        } else {
            Fail(*t, "unexpected '" + std::string(t->text) + "' in #if expression");
        }
        --m_depth;
        return value;
    }

    const std::vector<Token>& m_tokens;
    Position m_where;
    std::size_t m_next = 0;
    int m_depth = 0;
};

}  // namespace

Preprocessor::Preprocessor(const FileSource& files, std::vector<std::string> includeDirs)
    : m_files(files)
    , m_includeDirs(std::move(includeDirs))
{
}

std::uint32_t Preprocessor::AddFile(std::string path, std::string contents)
{
    m_fileNames.push_back(std::move(path));
    m_contents.push_back(std::make_unique<std::string>(std::move(contents)));
    return static_cast<std::uint32_t>(m_fileNames.size() - 1);
}

void Preprocessor::Start(const std::string& path)
{
    auto contents = m_files.Read(path);
    const std::uint32_t file = AddFile(path, contents ? std::move(*contents) : std::string());
    if (!contents)
        throw CompileError{{file, 0, 0}, "cannot open file"};
    m_frames.push_back(Frame{file, Lexer(*m_contents[file]), 0, false, Token{}});
}

std::optional<std::string> Preprocessor::Resolve(const std::string& name, std::uint32_t fromFile,
                                                 std::string& found) const
{
    const std::string normalised = NormalisePath(name);
    std::vector<std::string> candidates{Join(DirectoryOf(m_fileNames.at(fromFile)), normalised)};
    if (!normalised.starts_with('/'))
        for (const auto& dir : m_includeDirs)
            candidates.push_back(Join(dir, normalised));
    for (const auto& candidate : candidates) {
        if (auto contents = m_files.Read(candidate)) {
            found = candidate;
            return contents;
        }
    }
    return std::nullopt;
}

std::string Preprocessor::ReadResourceFile(const std::string& name, const Token& where)
{
    std::string found;
    auto contents = Resolve(name, where.file, found);
    if (!contents)
        throw CompileError{Where(where), "cannot open file '" + name + "'"};
    m_fileNames.push_back(found);
    m_contents.push_back(std::make_unique<std::string>());  // keeps both tables the same length
    return std::move(*contents);
}

Token Preprocessor::RawNext(Frame& frame)
{
    Token token;
    if (frame.hasPending) {
        frame.hasPending = false;
        token = std::move(frame.pending);
    } else {
        token = frame.lexer.Next();
        token.file = frame.file;
    }
    if (token.kind == Token::Kind::Error)
        throw CompileError{Where(token), token.value};
    return token;
}

std::vector<Token> Preprocessor::ReadDirectiveLine(Frame& frame)
{
    std::vector<Token> line;
    for (;;) {
        Token token = RawNext(frame);
        if (token.kind == Token::Kind::End || token.startsLine) {
            frame.pending = std::move(token);
            frame.hasPending = true;
            return line;
        }
        line.push_back(std::move(token));
    }
}

bool Preprocessor::IsExpanding(std::string_view name) const
{
    return std::any_of(m_expansions.begin(), m_expansions.end(),
                       [&](const Expansion& e) { return e.name == name; });
}

void Preprocessor::CountExpansion(const Token& at, std::size_t tokens)
{
    m_expandedTokens += tokens;
    if (m_expandedTokens > kMaxExpandedTokens)
        throw CompileError{Where(at), "macro expansion too large"};
}

// A macro's tokens take the position of the name they replace: an error in them is
// reported where the script used the name.
bool Preprocessor::TryExpand(const Token& token)
{
    if (token.kind != Token::Kind::Identifier)
        return false;
    const auto macro = m_macros.find(token.text);
    if (macro == m_macros.end() || IsExpanding(token.text))
        return false;
    CountExpansion(token, macro->second.body.size());
    std::vector<Token> body = macro->second.body;
    for (Token& t : body) {
        t.file = token.file;
        t.line = token.line;
        t.column = token.column;
    }
    m_expansions.push_back(Expansion{macro->first, std::move(body)});
    return true;
}

Token Preprocessor::Next()
{
    for (;;) {
        if (!m_expansions.empty()) {
            Expansion& expansion = m_expansions.back();
            if (expansion.next == expansion.tokens.size()) {
                m_expansions.pop_back();
                continue;
            }
            Token token = expansion.tokens[expansion.next++];
            if (!TryExpand(token))
                return token;
            continue;
        }
        if (m_frames.empty())
            return m_end;

        Frame& frame = m_frames.back();
        Token token = RawNext(frame);
        if (token.kind == Token::Kind::End) {
            if (m_conditions.size() > frame.conditionDepth)
                throw CompileError{m_conditions.back().where, "#if without #endif"};
            if (m_frames.size() == 1)
                m_end = token;
            m_frames.pop_back();
            continue;
        }
        if (token.startsLine && token.IsPunct("#")) {
            Directive(token);
            continue;
        }
        if (!Active())
            continue;
        if (!TryExpand(token))
            return token;
    }
}

void Preprocessor::Directive(const Token& hash)
{
    std::vector<Token> line = ReadDirectiveLine(m_frames.back());
    if (line.empty())
        return;  // a lone '#' is the null directive
    const Token& name = line.front();
    if (name.kind != Token::Kind::Identifier) {
        if (!Active())
            return;
        throw CompileError{Where(name), "expected a directive name after '#'"};
    }
    const std::string_view directive = name.text;
    const Position where = Where(hash);

    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        const bool parentActive = Active();
        bool taking = false;
        if (parentActive) {
            if (directive == "if") {
                taking = Evaluate(line);
            } else {
                if (line.size() != 2 || line[1].kind != Token::Kind::Identifier)
                    throw CompileError{where, "#" + std::string(directive) + " needs exactly one name"};
                taking = m_macros.contains(line[1].text) == (directive == "ifdef");
            }
        }
        if (m_conditions.size() >= kMaxNesting)
            throw CompileError{where, "conditionals nested too deeply"};
        m_conditions.push_back(Condition{where, parentActive, taking, taking, false});
        return;
    }
    if (directive == "elif" || directive == "else" || directive == "endif") {
        if (m_conditions.size() <= m_frames.back().conditionDepth)
            throw CompileError{where, "#" + std::string(directive) + " without #if"};
        Condition& condition = m_conditions.back();
        if (directive == "endif") {
            m_conditions.pop_back();
            return;
        }
        if (condition.seenElse)
            throw CompileError{where, "#" + std::string(directive) + " after #else"};
        if (directive == "else") {
            condition.seenElse = true;
            condition.taking = !condition.anyTaken;
        } else {
            condition.taking = condition.parentActive && !condition.anyTaken && Evaluate(line);
        }
        condition.anyTaken = condition.anyTaken || condition.taking;
        return;
    }
    if (!Active())
        return;

    if (directive == "include") {
        Include(line);
    } else if (directive == "define") {
        Define(line);
    } else if (directive == "undef") {
        if (line.size() != 2 || line[1].kind != Token::Kind::Identifier)
            throw CompileError{where, "#undef needs exactly one name"};
        m_macros.erase(line[1].text);
    } else if (directive == "pragma") {
        // code_page and the like change nothing for single-byte text.
    } else if (directive == "error") {
        std::string text;
        for (std::size_t i = 1; i < line.size(); ++i)
            text += (i > 1 ? " " : "") + std::string(line[i].text);
        throw CompileError{where, "#error " + text};
    } else {
        throw CompileError{Where(name), "unsupported directive #" + std::string(directive)};
    }
}

void Preprocessor::Include(const std::vector<Token>& line)
{
    const Token& name = line.front();
    if (line.size() < 2 || line[1].kind != Token::Kind::String || line[1].text.front() != '"')
        throw CompileError{Where(name), "#include needs a file name in double quotes"};
    if (line.size() > 2)
        throw CompileError{Where(line[2]), "unexpected text after #include file name"};
    // The name is taken as written: backslashes in it are separators, not escapes.
    const std::string_view quoted = line[1].text;
    const std::string file(quoted.substr(1, quoted.size() - 2));
    if (m_frames.size() >= kMaxIncludeDepth)
        throw CompileError{Where(line[1]), "#include nested too deeply"};
    if (++m_includes > kMaxIncludes)
        throw CompileError{Where(line[1]), "too many #include directives"};
    std::string found;
    auto contents = Resolve(file, line[1].file, found);
    if (!contents)
        throw CompileError{Where(line[1]), "cannot open include file '" + file + "'"};
    const std::uint32_t index = AddFile(found, std::move(*contents));
    m_frames.push_back(Frame{index, Lexer(*m_contents[index]), m_conditions.size(), false, Token{}});
}

void Preprocessor::Define(const std::vector<Token>& line)
{
    if (line.size() < 2 || line[1].kind != Token::Kind::Identifier)
        throw CompileError{Where(line.front()), "#define needs a name"};
    const Token& name = line[1];
    if (line.size() > 2 && line[2].IsPunct("(") && !line[2].spaceBefore)
        throw CompileError{Where(name), "function-like macro '" + std::string(name.text) + "' is not supported"};
    Macro macro;
    macro.body.assign(line.begin() + 2, line.end());
    for (Token& t : macro.body)
        t.startsLine = false;
    m_macros.insert_or_assign(name.text, std::move(macro));
}

void Preprocessor::ExpandInto(const Token& token, std::vector<Token>& out, std::vector<std::string_view>& hidden,
                              int depth)
{
    const auto macro = token.kind == Token::Kind::Identifier ? m_macros.find(token.text) : m_macros.end();
    if (macro == m_macros.end() || std::find(hidden.begin(), hidden.end(), token.text) != hidden.end()) {
        out.push_back(token);
        return;
    }
    if (depth > kMaxNesting)
        throw CompileError{Where(token), "macro expansion nested too deeply"};
    CountExpansion(token, macro->second.body.size());
    hidden.push_back(macro->first);
    for (Token t : macro->second.body) {
        t.file = token.file;
        t.line = token.line;
        t.column = token.column;
        ExpandInto(t, out, hidden, depth + 1);
    }
    hidden.pop_back();
}

bool Preprocessor::Evaluate(const std::vector<Token>& line)
{
    // defined NAME and defined(NAME) are settled before any macro is expanded.
    std::vector<Token> expanded;
    std::vector<std::string_view> hidden;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Token& token = line[i];
        if (token.Is(Token::Kind::Identifier, "defined")) {
            const bool parenthesised = i + 1 < line.size() && line[i + 1].IsPunct("(");
            const std::size_t nameAt = i + (parenthesised ? 2 : 1);
            if (nameAt >= line.size() || line[nameAt].kind != Token::Kind::Identifier)
                throw CompileError{Where(token), "defined needs a name"};
            if (parenthesised && (nameAt + 1 >= line.size() || !line[nameAt + 1].IsPunct(")")))
                throw CompileError{Where(token), "expected ')' after defined(" + std::string(line[nameAt].text)};
            Token value = token;
            value.kind = Token::Kind::Number;
            value.number = m_macros.contains(line[nameAt].text) ? 1 : 0;
            expanded.push_back(value);
            i = nameAt + (parenthesised ? 1 : 0);
            continue;
        }
        ExpandInto(token, expanded, hidden, 0);
    }
    return ConditionParser(expanded, Where(line.front())).Parse() != 0;
}

}  // namespace rc::compiler
