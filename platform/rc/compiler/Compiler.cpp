/*
 * Parses over a started preprocessor and turns a CompileError thrown on the way into the returned
 * Diagnostic.
 */
#include "Compiler.h"

#include "Parser.h"
#include "Preprocessor.h"

namespace rc::compiler {

CompileResult Compile(const std::string& scriptPath, const FileSource& files, const CompileOptions& options)
{
    // Declared outside the try because the handler still needs it to turn the error's file number
    // into a name.
    Preprocessor preprocessor(files, options.includeDirs, options.skipGuardedHeaders);
    try {
        preprocessor.Start(scriptPath);
        Parser parser(preprocessor);
        CompileOutput output;
        output.script = parser.ParseScript();
        output.dependencies = preprocessor.FilesRead();
        return output;
    } catch (const CompileError& error) {
        return Diagnostic{preprocessor.FileName(error.where.file), error.where.line, error.where.column,
                          error.message};
    }
}

}  // namespace rc::compiler
