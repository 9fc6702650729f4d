#pragma once
// Object-like macros and their expansion, one mechanism for the script's tokens and
// for the expression of a #if: a defined name is replaced by its body, and the body is
// read again for names, except for the macros whose expansion it stems from (as in C,
// so a macro that names itself, directly or through others, ends as its name).

#include "Lexer.h"

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

namespace rc::compiler {

class MacroExpander {
public:
    // Where the tokens to expand come from.
    class Source {
    public:
        virtual Token Next() = 0;

    protected:
        ~Source() = default;
    };

    // `name` must outlive the expander (it points into a file's text).
    void Define(std::string_view name, std::vector<Token> body);
    void Undefine(std::string_view name) { m_macros.erase(name); }
    bool IsDefined(std::string_view name) const { return m_macros.contains(name); }

    // The next token of `source` with every macro expanded; a macro's tokens take the
    // position of the name they replace, so an error in them is reported where the
    // script used the name. Reads `source` only once every expansion is used up, so a
    // source may itself call Next() with another source between two of its tokens.
    // Throws CompileError when one use of a macro expands too deeply or into too many
    // tokens, or when the script's expansions outgrow the script itself many times over.
    Token Next(Source& source);

private:
    struct Macro {
        std::vector<Token> body;
        bool expanding = false;  // on the expansion stack, so its name stays a name
    };
    // Spent expansions stay on the stack until the token their last token became is
    // used up: that token stems from them too.
    struct Expansion {
        Macro* macro;
        std::size_t next;
        Token at;  // the name it replaced
    };

    bool TryExpand(const Token& token);

    // Ordered: a script chooses the names, and could choose them to collide in a hash.
    std::map<std::string_view, Macro> m_macros;
    std::vector<Expansion> m_expansions;
    std::size_t m_expansionTokens = 0;  // made by the use of a macro now being expanded
    std::size_t m_sourceTokens = 0;     // read from the sources, over the whole compilation
    std::size_t m_expandedTokens = 0;   // made by expansions, over the whole compilation
};

}  // namespace rc::compiler
