// rc: compiles a resource script into C++ data at build time.
//
//   rc --name FUNCTION --source OUT.cpp --header OUT.h [--depfile OUT.d --dep-target TARGET]
//      [-I DIR]... SCRIPT.rc
//
// On an error in the script it prints "file:line:col: reason" and exits with 1, having
// written nothing; a bad command line exits with 2.

#include "Compiler.h"
#include "Depfile.h"
#include "DiskFiles.h"
#include "Emitter.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

namespace {

// Hands back the exit code for a bad command line, so that main can report the problem and leave
// in one return statement.
int Usage(const std::string& problem)
{
    std::cerr << "rc: " << problem << "\n"
              << "usage: rc --name FUNCTION --source OUT.cpp --header OUT.h"
                 " [--depfile OUT.d --dep-target TARGET] [-I DIR]... SCRIPT.rc\n";
    return 2;
}

bool WriteFile(const std::string& path, const std::string& contents)
{
    // Binary mode keeps line ends as they were generated on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    // Closing flushes what is still buffered. A full disk may show only at this point, so the
    // stream is tested after the close and not before.
    out.close();
    if (!out) {
        std::cerr << "rc: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name, source, header, depfile, depTarget, script;
    std::vector<std::string> includeDirs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or as the script. It returns false when the option is the
        // last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        // The order of the tests matters: "-I" alone takes the next argument, the joined form
        // "-Iinclude" adds "include", and only then is anything else that starts with a dash
        // refused.
        if (arg == "--name")
            ok = value(name);
        else if (arg == "--source")
            ok = value(source);
        else if (arg == "--header")
            ok = value(header);
        else if (arg == "--depfile")
            ok = value(depfile);
        else if (arg == "--dep-target")
            ok = value(depTarget);
        else if (arg == "-I")
            ok = value(includeDirs.emplace_back());
        else if (arg.starts_with("-I") && arg.size() > 2)
            includeDirs.push_back(arg.substr(2));
        else if (arg.starts_with("-"))
            return Usage("unknown option " + arg);
        else if (script.empty())
            script = arg;
        else
            return Usage("more than one script given");
        if (!ok)
            return Usage(arg + " needs a value");
    }
    // An option given with an empty value counts as missing here.
    if (script.empty() || name.empty() || source.empty() || header.empty())
        return Usage("missing arguments");
    if (!rc::compiler::IsValidFunctionName(name))
        return Usage("--name must be a C++ identifier: " + name);
    // True when exactly one of the two was given.
    if (depfile.empty() != depTarget.empty())
        return Usage("--depfile and --dep-target go together");

    const rc::compiler::DiskFiles files;
    const auto result = rc::compiler::Compile(script, files, {.includeDirs = includeDirs});
    if (const auto* diagnostic = std::get_if<rc::compiler::Diagnostic>(&result)) {
        std::cerr << diagnostic->ToString() << "\n";
        return 1;
    }
    const auto& output = std::get<rc::compiler::CompileOutput>(result);
    std::string rule;
    if (!depfile.empty()) {
        // Each file once, however the script spelt its way there ("ids.h", "../app/ids.h").
        std::vector<std::string> paths;
        // The set only tells whether a path was seen before; the vector keeps the order in which
        // the files were read.
        std::set<std::string> named;
        for (const std::string& dependency : output.dependencies) {
            // Works on the text of the path: "/w/app/../app/ids.h" becomes "/w/app/ids.h".
            // Symbolic links are not followed.
            std::string path = std::filesystem::absolute(dependency).lexically_normal().string();
            if (named.insert(path).second)
                paths.push_back(std::move(path));
        }
        std::string refused;
        // The rule is built before the first output is written, so a file name it refuses leaves
        // the outputs untouched.
        const auto written = rc::compiler::DepfileRule(depTarget, paths, refused);
        if (!written) {
            std::cerr << "rc: cannot name '" << rc::compiler::Excerpt(refused, 256)
                      << "' in a depfile: a control character, ':' or '\\' in a file name is read differently by "
                         "the build tools\n";
            return 1;
        }
        rule = *written;
    }
    const std::string scriptName = std::filesystem::path(script).filename().string();
    // The writes run from left to right and stop at the first that fails. The depfile comes last,
    // so it is touched only after both outputs were written.
    if (!WriteFile(source, rc::compiler::EmitSource(output.script, name, scriptName)) ||
        !WriteFile(header, rc::compiler::EmitHeader(name, scriptName)) || (!depfile.empty() && !WriteFile(depfile, rule)))
        return 1;
    return 0;
}
