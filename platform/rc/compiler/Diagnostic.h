#pragma once
// Positions, the one error a compilation reports, and where files come from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rc::compiler {

// Text of the input as a message quotes it: at most `limit` bytes of it, then "...",
// with control characters written as escapes (\n, \x01), so that a message stays one
// short line on a terminal whatever the input holds.
std::string Excerpt(std::string_view text, std::size_t limit = 40);

struct Position {
    std::uint32_t file = 0;
    int line = 0;    // 0 when the error belongs to the file as a whole
    int column = 0;
};

// The error that stopped a compilation, printed as "file:line:col: message", the file
// name as an excerpt too.
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    std::string ToString() const
    {
        const std::string name = Excerpt(file, 256);
        if (line <= 0)
            return name + ": " + message;
        return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    }
};

// Thrown inside the compiler only, to unwind the recursive descent at the first error;
// Compile() turns it into a Diagnostic and nothing outside ever sees it.
struct CompileError {
    Position where;
    std::string message;
};

// What a file is, before it is read: the same identity for every path that reaches
// the same file (device and inode on a disk), and its size in bytes.
struct FileIdentity {
    std::string id;
    std::uint64_t size = 0;
};

// Where scripts, headers and icon files are read from: the disk for the tool, a map
// for the tests.
class FileSource {
public:
    virtual ~FileSource() = default;
    // Nothing when there is no file at `path` to read.
    virtual std::optional<FileIdentity> Identify(const std::string& path) const = 0;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::string> Read(const std::string& path) const = 0;
};

}  // namespace rc::compiler
