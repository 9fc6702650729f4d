#pragma once
// The part of the C preprocessor that resource scripts and their headers use:
// #include "file", object-like #define and #undef, #if/#ifdef/#ifndef/#elif/#else/#endif
// with defined(), #pragma (ignored) and #error. Anything else is an error, so a header
// it cannot read fails loudly instead of being half understood.

#include "Diagnostic.h"
#include "Lexer.h"
#include "MacroExpander.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rc::compiler {

class Preprocessor {
public:
    Preprocessor(const FileSource& files, std::vector<std::string> includeDirs);

    // Opens the script. Throws CompileError when it cannot be read.
    void Start(const std::string& path);

    // The next token after directives and macro expansion; Kind::End at the end of the
    // script, and again on every later call. Throws CompileError.
    Token Next();

    // The contents of a file that a statement names (an icon), looked up like an
    // include file beside the file of `where` first. Throws CompileError when it cannot
    // be read.
    const std::string& ReadResourceFile(const std::string& name, const Token& where);

    const std::string& FileName(std::uint32_t index) const { return m_fileNames.at(index); }
    // Every file read so far, each once, script first: what the output depends on.
    const std::vector<std::string>& FilesRead() const { return m_fileNames; }

    static Position Where(const Token& token) { return {token.file, token.line, token.column}; }

private:
    struct Frame {
        Frame(std::uint32_t file, std::string_view text, std::size_t conditionDepth)
            : file(file)
            , lexer(text)
            , conditionDepth(conditionDepth)
        {
        }

        std::uint32_t file;
        Lexer lexer;
        std::size_t conditionDepth;  // conditions open when the file was entered
        bool hasPending = false;
        Token pending;
        // Whether the file is one #ifndef NAME ... #endif, so that including it again
        // while NAME is defined would add nothing.
        bool begun = false;          // something came before the directive at hand
        std::string_view guard;      // the #ifndef that opened the file, while it may be one
        std::size_t guardCondition = 0;
        bool guardClosed = false;    // its #endif ended the file
    };
    struct Condition {
        Position where;
        bool parentActive;  // the enclosing group is being compiled
        bool taking;        // this branch is being compiled
        bool anyTaken;      // some branch of this #if has been taken
        bool seenElse;
    };
    // The script's tokens after directives, before macro expansion.
    class ScriptTokens : public MacroExpander::Source {
    public:
        explicit ScriptTokens(Preprocessor& preprocessor)
            : m_preprocessor(preprocessor)
        {
        }
        Token Next() override { return m_preprocessor.NextUnexpanded(); }

    private:
        Preprocessor& m_preprocessor;
    };

    std::uint32_t AddFile(std::string path, std::string contents);
    // The file at `path`, read at its first use and shared by every later one (a header
    // included a thousand times is held once); nothing when it cannot be read.
    std::optional<std::uint32_t> Load(const std::string& path);
    // The file that `name`, written at `where`, stands for: beside the file of `where`,
    // then in each include directory. Throws CompileError for a name with a NUL in it,
    // which the file system would cut short.
    std::optional<std::uint32_t> Resolve(const std::string& name, const Token& where);
    Token NextUnexpanded();
    Token RawNext(Frame& frame);
    std::vector<Token> ReadDirectiveLine(Frame& frame);
    // Throws the error of the line's first malformed token: for lines that are compiled.
    static void CheckTokens(const std::vector<Token>& line);
    void Directive(const Token& hash);
    void Include(const std::vector<Token>& line);
    void Define(const std::vector<Token>& line);
    bool Active() const { return m_conditions.empty() || (m_conditions.back().parentActive && m_conditions.back().taking); }
    bool Evaluate(const std::vector<Token>& line);

    const FileSource& m_files;
    std::vector<std::string> m_includeDirs;
    std::vector<std::string> m_fileNames;
    std::vector<std::unique_ptr<std::string>> m_contents;  // stable: tokens point into them
    std::unordered_map<std::string, std::optional<std::uint32_t>> m_loaded;  // by path, misses too
    std::unordered_map<std::uint32_t, std::string_view> m_guards;  // files wholly inside #ifndef NAME
    std::vector<Frame> m_frames;
    std::vector<Condition> m_conditions;
    MacroExpander m_macros;
    ScriptTokens m_scriptTokens{*this};
    std::size_t m_includes = 0;
    Token m_end;
};

}  // namespace rc::compiler
