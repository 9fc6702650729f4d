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

// Compiles the script at `scriptPath`. Include files and icon files are looked up
// beside the file that names them, then in each of `includeDirs`.
CompileResult Compile(const std::string& scriptPath, const FileSource& files,
                      const std::vector<std::string>& includeDirs = {});

}  // namespace rc::compiler
