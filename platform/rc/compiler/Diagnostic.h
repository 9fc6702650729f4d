#pragma once
// Positions, the one error a compilation reports, and where files come from.

#include <cstdint>
#include <optional>
#include <string>

namespace rc::compiler {

struct Position {
    std::uint32_t file = 0;
    int line = 0;    // 0 when the error belongs to the file as a whole
    int column = 0;
};

// The error that stopped a compilation, printed as "file:line:col: message".
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    std::string ToString() const
    {
        if (line <= 0)
            return file + ": " + message;
        return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    }
};

// Thrown inside the compiler only, to unwind the recursive descent at the first error;
// Compile() turns it into a Diagnostic and nothing outside ever sees it.
struct CompileError {
    Position where;
    std::string message;
};

// Where scripts, headers and icon files are read from: the disk for the tool, a map
// for the tests.
class FileSource {
public:
    virtual ~FileSource() = default;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::string> Read(const std::string& path) const = 0;
};

}  // namespace rc::compiler
