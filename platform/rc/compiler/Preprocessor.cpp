/*
 * Turns a script and the files it includes into one stream of tokens, with directives obeyed and
 * macros expanded. Start must open the script before tokens are pulled, since with no file open
 * only the stored end token comes out. Open files form a stack of frames: NextUnexpanded reads the
 * top one, passes directive lines to Directive, drops skipped text and pops the frame at the end
 * of its file. Open conditionals share one stack across files, and a frame records how many were
 * open when it began. Load finds and reads files, and remembers both contents and failed lookups.
 */
#include "Preprocessor.h"

#include "Expression.h"

#include <algorithm>
#include <cstdint>

namespace rc::compiler {

namespace {

// Bounds that keep hostile input from hanging the build: an include that includes
// itself twice doubles per level.
constexpr std::size_t kMaxIncludeDepth = 32;
constexpr std::size_t kMaxIncludes = 1000;
// Counts the conditionals open across all files on the include stack, not those of one file.
constexpr std::size_t kMaxNesting = 200;

std::string DirectoryOf(const std::string& path)
{
    // "res/app.rc" gives "res"; "app.rc" gives an empty string, which Join takes to mean no
    // directory to prepend.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Without "." steps and doubled slashes, so "./ids.h" and "ids.h" are one path. A ".."
// stays: through a symbolic link it need not lead back where it came from.
std::string Tidy(const std::string& path)
{
    std::string out;
    std::size_t at = 0;
    if (path.starts_with('/'))
        out = "/";
    // The bound is <= so that a path ending in a slash runs one more round with an empty step.
    // "a//./b" splits into "a", "", "." and "b" and comes out as "a/b".
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view step(path.data() + at, slash - at);
        if (!step.empty() && step != ".") {
            if (!out.empty() && out.back() != '/')
                out += '/';
            out += step;
        }
        at = slash + 1;
    }
    return out.empty() ? std::string(".") : out;
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty() || name.starts_with('/'))
        return Tidy(name);
    return Tidy(dir + "/" + name);
}

// Scripts written on the other platform separate directories with backslashes.
std::string NormalisePath(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string TooLarge(const std::string& path)
{
    return "file '" + Excerpt(path) + "' is larger than the " + std::to_string(kMaxFileBytes >> 20) +
           " MiB a file may have";
}

// The tokens of a #if line after the directive's name, with `defined NAME` and
// `defined(NAME)` settled before any macro is expanded, then Kind::End at the
// directive's name, where a condition that ends too early is reported.
class ConditionLine : public MacroExpander::Source {
public:
    ConditionLine(const std::vector<Token>& line, const MacroExpander& macros)
        : m_line(line)
        , m_macros(macros)
    {
    }

    Token Next() override
    {
        // The end token repeats however often it is asked for, so a macro or expression may look
        // past the end of the line. The line must hold at least the directive's name, because
        // front() supplies the position.
        if (m_next >= m_line.size()) {
            Token end = m_line.front();
            end.kind = Token::Kind::End;
            end.text = {};
            return end;
        }
        const Token& token = m_line[m_next++];
        // Expanded first, a NAME defined as 1 would turn "defined NAME" into "defined 1", and the
        // name to look up would be lost.
        if (!token.Is(Token::Kind::Identifier, "defined"))
            return token;
        const bool parenthesised = m_next < m_line.size() && m_line[m_next].IsPunct("(");
        const std::size_t nameAt = m_next + (parenthesised ? 1 : 0);
        if (nameAt >= m_line.size() || m_line[nameAt].kind != Token::Kind::Identifier)
            throw CompileError{Preprocessor::Where(token), "defined needs a name"};
        if (parenthesised && (nameAt + 1 >= m_line.size() || !m_line[nameAt + 1].IsPunct(")")))
            throw CompileError{Preprocessor::Where(token),
                               "expected ')' after defined(" + Excerpt(m_line[nameAt].text)};
        // In "if defined ( A )" the word defined is token 1, so m_next is 2, nameAt is 3 and
        // reading resumes at 5, past the parenthesis. Without parentheses it resumes right after
        // the name.
        m_next = nameAt + (parenthesised ? 2 : 1);
        // Copying the token keeps the position of the word defined for later messages.
        Token value = token;
        value.kind = Token::Kind::Number;
        value.number = m_macros.IsDefined(m_line[nameAt].text) ? 1 : 0;
        value.text = value.number ? "1" : "0";
        return value;
    }

private:
    const std::vector<Token>& m_line;
    const MacroExpander& m_macros;
    // Starts at 1 because token 0 is the directive's own name.
    std::size_t m_next = 1;
};

// A #if condition's tokens with macros expanded; a name left over counts as 0, as in C.
class ConditionInput : public ExpressionInput {
public:
    ConditionInput(MacroExpander& macros, ConditionLine& line)
        : m_macros(macros)
        , m_line(line)
    {
    }

    const Token& Peek() override
    {
        // A token is fetched when first looked at and kept until Advance drops it. Advance without
        // a Peek since the last one skips nothing, and the returned reference shows the next token
        // after the following Peek.
        if (!m_hasToken) {
            m_token = m_macros.Next(m_line);
            m_hasToken = true;
        }
        return m_token;
    }
    void Advance() override { m_hasToken = false; }
    std::int64_t NameValue(const Token&) override { return 0; }

private:
    MacroExpander& m_macros;
    ConditionLine& m_line;
    Token m_token;
    bool m_hasToken = false;
};

}  // namespace

Preprocessor::Preprocessor(const FileSource& files, std::vector<std::string> includeDirs, bool skipGuardedHeaders)
    : m_files(files)
    , m_includeDirs(std::move(includeDirs))
    , m_skipGuardedHeaders(skipGuardedHeaders)
{
}

// The index returned is the file number that tokens carry, so names and contents must grow in
// step. Null contents stand for a file that could not be read but still needs a name in an error
// position.
std::uint32_t Preprocessor::AddFile(std::string path, const std::string* contents)
{
    static const std::string kNothing;
    m_fileNames.push_back(std::move(path));
    m_contents.push_back(contents ? contents : &kNothing);
    return static_cast<std::uint32_t>(m_fileNames.size() - 1);
}

std::optional<std::uint32_t> Preprocessor::Load(const std::string& path, const Token* where)
{
    // A path that failed before is found here too, holding no index, so it is not looked for
    // again.
    if (const auto known = m_loaded.find(path); known != m_loaded.end())
        return known->second;
    auto fail = [&](std::string message) {
        throw CompileError{where ? Where(*where) : Position{AddFile(path, nullptr), 0, 0}, std::move(message)};
    };
    std::optional<std::uint32_t> index;
    if (const auto identity = m_files.Identify(path)) {
        // Contents are kept by the file's identity, so two paths with one id share a single copy.
        // Each path still gets its own index, because nested includes are resolved from the
        // directory of the path used.
        std::unique_ptr<std::string>& contents = m_read[identity->id];
        if (!contents) {
            // Refused before it is read: its size alone could exhaust the memory.
            if (identity->size > kMaxFileBytes)
                fail(TooLarge(path));
            if (auto read = m_files.Read(path)) {
                // Checked again after reading, as the size reported beforehand need not match what
                // was read, for instance when the file has grown in between.
                if (read->size() > kMaxFileBytes)
                    fail(TooLarge(path));
                contents = std::make_unique<std::string>(std::move(*read));
            }
        }
        if (contents)
            index = AddFile(path, contents.get());
        else
            m_read.erase(identity->id);
    }
    m_loaded.emplace(path, index);
    return index;
}

void Preprocessor::Start(const std::string& path)
{
    const auto file = Load(path, nullptr);
    if (!file)
        throw CompileError{{AddFile(path, nullptr), 0, 0}, "cannot open file"};
    m_frames.emplace_back(*file, *m_contents[*file], 0);
}

std::optional<std::uint32_t> Preprocessor::Resolve(const std::string& name, const Token& where)
{
    if (name.find('\0') != std::string::npos)
        throw CompileError{Where(where), "a file name may not contain a NUL byte"};
    // The directory of the file holding the name comes first, then the include directories in
    // their given order; the first file that loads wins. An absolute name skips those directories,
    // since Join would give the same path for each.
    const std::string normalised = NormalisePath(name);
    if (auto file = Load(Join(DirectoryOf(m_fileNames.at(where.file)), normalised), &where))
        return file;
    if (!normalised.starts_with('/'))
        for (const auto& dir : m_includeDirs)
            if (auto file = Load(Join(dir, normalised), &where))
                return file;
    return std::nullopt;
}

const std::string& Preprocessor::ReadResourceFile(const std::string& name, const Token& where)
{
    const auto file = Resolve(name, where);
    if (!file)
        throw CompileError{Where(where), "cannot open file '" + Excerpt(name) + "'"};
    return *m_contents[*file];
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
    // A Fatal token stops the run even inside a skipped group, whereas an Error token is passed on
    // and counts only if its text is in use.
    if (token.kind == Token::Kind::Fatal)
        throw CompileError{Where(token), token.value};
    return token;
}

void Preprocessor::CheckTokens(const std::vector<Token>& line)
{
    for (const Token& token : line)
        if (token.kind == Token::Kind::Error)
            throw CompileError{Where(token), token.value};
}

std::vector<Token> Preprocessor::ReadDirectiveLine(Frame& frame)
{
    std::vector<Token> line;
    for (;;) {
        Token token = RawNext(frame);
        // Only the first token of the next line, or the end of the file, shows that the directive
        // is over. It is put back as pending so that RawNext delivers it next.
        if (token.kind == Token::Kind::End || token.startsLine) {
            frame.pending = std::move(token);
            frame.hasPending = true;
            return line;
        }
        line.push_back(std::move(token));
    }
}

Token Preprocessor::Next()
{
    return m_macros.Next(m_scriptTokens);
}

Token Preprocessor::NextUnexpanded()
{
    for (;;) {
        if (m_frames.empty())
            return m_end;
        // Fetched anew in each round, because a directive may have pushed an included file and the
        // end of a file pops one.
        Frame& frame = m_frames.back();
        Token token = RawNext(frame);
        if (token.kind == Token::Kind::End) {
            // A conditional must close in the file that opened it; those at or below
            // conditionDepth belong to the including files.
            if (m_conditions.size() > frame.conditionDepth)
                throw CompileError{m_conditions.back().where, "#if without #endif"};
            if (frame.guardClosed)
                m_guards.emplace(m_contents[frame.file], Guard{frame.guard, frame.deepest});
            // The script's own end token is kept, so further calls after the last frame is gone go
            // on returning it.
            if (m_frames.size() == 1)
                m_end = token;
            m_frames.pop_back();
            continue;
        }
        if (token.startsLine && token.IsPunct("#")) {
            Directive(token);
            continue;
        }
        frame.begun = true;
        if (!Active())
            continue;  // a skipped group may hold any text: a note's apostrophe, a lone quote
        if (token.kind == Token::Kind::Error)
            throw CompileError{Where(token), token.value};
        return token;
    }
}

void Preprocessor::Directive(const Token& hash)
{
    Frame& frame = m_frames.back();
    std::vector<Token> line = ReadDirectiveLine(frame);
    // Only a directive with no token before it in the file can open an include guard, so this is
    // read before begun is set.
    const bool opensFile = !frame.begun;
    frame.begun = true;
    if (line.empty())
        return;  // a lone '#' is the null directive
    const Token& name = line.front();
    if (name.kind != Token::Kind::Identifier) {
        if (!Active())
            return;
        CheckTokens(line);
        throw CompileError{Where(name), "expected a directive name after '#'"};
    }
    const std::string_view directive = name.text;
    const Position where = Where(hash);

    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        // Inside a skipped group the condition is neither evaluated nor checked, but it is still
        // pushed so that its #endif finds its match.
        const bool parentActive = Active();
        bool taking = false;
        if (parentActive) {
            if (directive == "if") {
                taking = Evaluate(line);
            } else {
                CheckTokens(line);
                if (line.size() != 2 || line[1].kind != Token::Kind::Identifier)
                    throw CompileError{where, "#" + std::string(directive) + " needs exactly one name"};
                // For #ifdef this compares with true, for #ifndef with false.
                taking = m_macros.IsDefined(line[1].text) == (directive == "ifdef");
            }
        }
        if (m_conditions.size() >= kMaxNesting)
            throw CompileError{where, "conditionals nested too deeply"};
        if (opensFile && parentActive && directive == "ifndef") {
            frame.guard = line[1].text;
            // The size before the push is the index the guard's condition is about to get, which
            // is how its #endif is recognised later.
            frame.guardCondition = m_conditions.size();
        }
        m_conditions.push_back(Condition{where, parentActive, taking, taking, false});
        // Depth relative to the file's start: with 2 conditionals open on entry, a guard and one
        // #if inside it give 4 - 2 = 2. Include adds this to the conditionals open at a later
        // meeting, and reads the header again if the sum passes kMaxNesting, so the nesting error
        // still appears.
        frame.deepest = std::max(frame.deepest, m_conditions.size() - frame.conditionDepth);
        return;
    }
    if (directive == "elif" || directive == "else" || directive == "endif") {
        if (m_conditions.size() <= m_frames.back().conditionDepth)
            throw CompileError{where, "#" + std::string(directive) + " without #if"};
        Condition& condition = m_conditions.back();
        // An #elif is left out because its expression may go unused once a group was taken;
        // Evaluate checks it when it is needed.
        if (directive != "elif" && condition.parentActive)
            CheckTokens(line);
        const bool closesGuard = !frame.guard.empty() && m_conditions.size() - 1 == frame.guardCondition;
        // An #else or #elif gives the file text for when NAME is defined; text after
        // the #endif is read whatever NAME is. Either way the file is no guarded one.
        const bool endsFile = frame.hasPending && frame.pending.kind == Token::Kind::End;
        if (closesGuard && (directive != "endif" || !endsFile))
            frame.guard = {};
        else if (closesGuard)
            frame.guardClosed = true;
        if (directive == "endif") {
            m_conditions.pop_back();
            return;
        }
        if (condition.seenElse)
            throw CompileError{where, "#" + std::string(directive) + " after #else"};
        if (directive == "else") {
            condition.seenElse = true;
            // Under a skipped parent this becomes true as well, as nothing was taken there, so
            // taking has meaning only together with parentActive.
            condition.taking = !condition.anyTaken;
        } else {
            // The order matters: after a group was taken, the expression is not evaluated and its
            // errors do not surface.
            condition.taking = condition.parentActive && !condition.anyTaken && Evaluate(line);
        }
        condition.anyTaken = condition.anyTaken || condition.taking;
        return;
    }
    // Conditionals were handled above, since they must be tracked in skipped text; other
    // directives there are ignored, even unknown ones.
    if (!Active())
        return;
    CheckTokens(line);

    if (directive == "include") {
        Include(line);
    } else if (directive == "define") {
        Define(line);
    } else if (directive == "undef") {
        if (line.size() != 2 || line[1].kind != Token::Kind::Identifier)
            throw CompileError{where, "#undef needs exactly one name"};
        m_macros.Undefine(line[1].text);
    } else if (directive == "pragma") {
        // code_page and the like change nothing for single-byte text.
    } else if (directive == "error") {
        std::string text;
        for (std::size_t i = 1; i < line.size() && text.size() < 200; ++i)
            text += (i > 1 ? " " : "") + std::string(line[i].text);
        throw CompileError{where, "#error " + Excerpt(text, 200)};
    } else {
        throw CompileError{Where(name), "unsupported directive #" + Excerpt(directive)};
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
    // The script itself is one of the frames, so a limit of 32 allows 31 levels of includes.
    if (m_frames.size() >= kMaxIncludeDepth)
        throw CompileError{Where(line[1]), "#include nested too deeply"};
    // Counted over the whole run, and before the guard test, so skipped headers use up the
    // allowance too.
    if (++m_includes > kMaxIncludes)
        throw CompileError{Where(line[1]), "too many #include directives"};
    const auto index = Resolve(file, line[1]);
    if (!index)
        throw CompileError{Where(line[1]), "cannot open include file '" + Excerpt(file) + "'"};
    // A guarded header met again is not read again: its text would all be skipped, and
    // the groups it opens would fit under the ones open now as they did before.
    if (const auto guard = m_guards.find(m_contents[*index]);
        m_skipGuardedHeaders && guard != m_guards.end() && m_macros.IsDefined(guard->second.name) &&
        m_conditions.size() + guard->second.depth <= kMaxNesting)
        return;
    m_frames.emplace_back(*index, *m_contents[*index], m_conditions.size());
}

void Preprocessor::Define(const std::vector<Token>& line)
{
    if (line.size() < 2 || line[1].kind != Token::Kind::Identifier)
        throw CompileError{Where(line.front()), "#define needs a name"};
    const Token& name = line[1];
    // The space decides: "#define A(x)" is refused, while "#define A (1)" defines A as the three
    // tokens "(1)".
    if (line.size() > 2 && line[2].IsPunct("(") && !line[2].spaceBefore)
        throw CompileError{Where(name), "function-like macro '" + Excerpt(name.text) + "' is not supported"};
    m_macros.Define(name.text, std::vector<Token>(line.begin() + 2, line.end()));
}

bool Preprocessor::Evaluate(const std::vector<Token>& line)
{
    if (line.size() < 2)
        throw CompileError{Where(line.front()), "#if with no expression"};
    CheckTokens(line);
    ConditionLine tokens(line, m_macros);
    ConditionInput input(m_macros, tokens);
    const IntegerValue value = EvaluateExpression(input, kConditionRules, "a number");
    const Token& rest = input.Peek();
    // The expression stops at the first token it cannot use, so "#if 1 2" evaluates to 1 and is
    // then rejected at the 2.
    if (rest.kind != Token::Kind::End)
        throw CompileError{Where(rest),
                           "expected an operator or the end of the line in #if expression but found " + Describe(rest)};
    return !value.IsZero();
}

}  // namespace rc::compiler
