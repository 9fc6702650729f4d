#pragma once
// The part of the C preprocessor that resource scripts and their headers use:
// #include "file", object-like #define and #undef, #if/#ifdef/#ifndef/#elif/#else/#endif
// with defined(), #pragma (ignored) and #error. Anything else is an error, so a header
// it cannot read fails loudly instead of being half understood.

#include "Diagnostic.h"
#include "Lexer.h"
#include "MacroExpander.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rc::compiler {

// The largest file the compiler reads (script, header or icon); a larger one is an
// error. It keeps every line and column count of a file well inside an int.
inline constexpr std::uint64_t kMaxFileBytes = 64u << 20;

class Preprocessor {
public:
    // With `skipGuardedHeaders`, a header met again whose whole text is one
    // #ifndef NAME ... #endif is not read again while NAME is defined: reading it would
    // skip every line of it. Without, every #include reads its file (the tests compare).
    Preprocessor(const FileSource& files, std::vector<std::string> includeDirs, bool skipGuardedHeaders = true);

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
        bool guardClosed = false;    // its #endif was the file's last token
        std::size_t deepest = 0;     // conditions the file itself opened at most at once
    };
    // A file wholly inside #ifndef name, and how deeply reading it again would nest.
    struct Guard {
        std::string_view name;
        std::size_t depth;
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

    std::uint32_t AddFile(std::string path, const std::string* contents);
    // The file at `path`, read at its first use and shared by every later one that
    // reaches the same file by any path (a header included a thousand times, however
    // spelt, is held once); nothing when it cannot be read. Throws CompileError at
    // `where` (or at the file itself, for the script) for a file over kMaxFileBytes.
    std::optional<std::uint32_t> Load(const std::string& path, const Token* where);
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

    // Ordered containers throughout: a script chooses the keys, and a hash with a fixed
    // seed would let it choose keys that all collide.
    const FileSource& m_files;
    std::vector<std::string> m_includeDirs;
    bool m_skipGuardedHeaders;
    std::vector<std::string> m_fileNames;                        // by file index, each path once
    std::vector<const std::string*> m_contents;                  // by file index
    std::map<std::string, std::unique_ptr<std::string>> m_read;  // by identity; stable: tokens point into them
    std::map<std::string, std::optional<std::uint32_t>> m_loaded;  // by path, misses too
    std::map<const std::string*, Guard> m_guards;                  // by the text of the file
    std::vector<Frame> m_frames;
    std::vector<Condition> m_conditions;
    MacroExpander m_macros;
    ScriptTokens m_scriptTokens{*this};
    std::size_t m_includes = 0;
    Token m_end;
};

}  // namespace rc::compiler
