#include "MacroExpander.h"

#include "Diagnostic.h"

namespace rc::compiler {

namespace {

// A macro that names another twice doubles at each level: without a bound forty
// definitions would make a trillion tokens. The bounds are per use of a macro, so that
// a script may use its macros as often as it likes; besides, all expansions together
// may make at most kTokensPerSourceToken tokens for each token of the script (plus one
// expansion's worth), so the time a compilation takes stays in proportion to its input.
constexpr std::size_t kMaxExpansionTokens = 250'000;
constexpr std::size_t kMaxExpansionDepth = 100'000;
constexpr std::size_t kTokensPerSourceToken = 100;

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
    const Position where{token.file, token.line, token.column};
    if (m_expansions.empty())
        m_expansionTokens = 0;
    m_expansionTokens += macro->second.body.size();
    m_expandedTokens += macro->second.body.size();
    if (m_expansionTokens > kMaxExpansionTokens)
        throw CompileError{where, "macro expansion too large (more than " + std::to_string(kMaxExpansionTokens) +
                                      " tokens from one use)"};
    if (m_expansions.size() >= kMaxExpansionDepth)
        throw CompileError{where, "macro expansion nested too deeply (more than " +
                                      std::to_string(kMaxExpansionDepth) + " macros in one use)"};
    if (m_expandedTokens > kMaxExpansionTokens + kTokensPerSourceToken * m_sourceTokens)
        throw CompileError{where, "macro expansions too large for the script (more than " +
                                      std::to_string(kTokensPerSourceToken) + " tokens for each of its own)"};
    macro->second.expanding = true;
    m_expansions.push_back(Expansion{&macro->second, 0, token});
    return true;
}

Token MacroExpander::Next(Source& source)
{
    for (;;) {
        if (m_expansions.empty()) {
            Token token = source.Next();
            ++m_sourceTokens;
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
