#pragma once
// The resource compiler's one entry point: a script in, its resources or the first
// error out.

#include "Diagnostic.h"
#include "Script.h"

#include <string>
#include <variant>
#include <vector>

namespace rc::compiler {

struct CompileOutput {
    Script script;
    std::vector<std::string> dependencies;  // every file read, the script first
};

using CompileResult = std::variant<CompileOutput, Diagnostic>;

struct CompileOptions {
    // Where include files and icon files are looked up after beside the file that
    // names them.
    std::vector<std::string> includeDirs;
    // Whether a guarded header met again is passed over instead of read (the module is
    // the same either way; the tests compare the two).
    bool skipGuardedHeaders = true;
};

// Compiles the script at `scriptPath`.
CompileResult Compile(const std::string& scriptPath, const FileSource& files, const CompileOptions& options = {});

}  // namespace rc::compiler
