#include "MacroExpander.h"

#include "Diagnostic.h"

namespace rc::compiler {

namespace {

// A macro that names another twice doubles at each level: without a bound forty
// definitions would make a trillion tokens.
constexpr std::size_t kMaxExpandedTokens = 250'000;

}  // namespace

void MacroExpander::Define(std::string_view name, std::vector<Token> body)
{
    for (Token& t : body)
        t.startsLine = false;
    m_macros.insert_or_assign(name, Macro{std::move(body), false});
}

bool MacroExpander::TryExpand(const Token& token)
{
    if (token.kind != Token::Kind::Identifier)
        return false;
    const auto macro = m_macros.find(token.text);
    if (macro == m_macros.end() || macro->second.expanding)
        return false;
    m_expandedTokens += macro->second.body.size();
    if (m_expandedTokens > kMaxExpandedTokens)
        throw CompileError{{token.file, token.line, token.column}, "macro expansion too large"};
    macro->second.expanding = true;
    m_expansions.push_back(Expansion{&macro->second, 0, token});
    return true;
}

Token MacroExpander::Next(Source& source)
{
    for (;;) {
        if (m_expansions.empty()) {
            Token token = source.Next();
            if (!TryExpand(token))
                return token;
            continue;
        }
        Expansion& expansion = m_expansions.back();
        if (expansion.next == expansion.macro->body.size()) {
            expansion.macro->expanding = false;
            m_expansions.pop_back();
            continue;
        }
        Token token = expansion.macro->body[expansion.next++];
        token.file = expansion.at.file;
        token.line = expansion.at.line;
        token.column = expansion.at.column;
        if (!TryExpand(token))
            return token;
    }
}

}  // namespace rc::compiler
