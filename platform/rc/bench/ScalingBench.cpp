// How the compiler's time grows with its input: each construct that once took
// quadratic time is compiled at a size N and at 4N, and the ratio of the two times is
// printed (about 4 means linear). Then the peak memory of a header included many times.
//   rc_bench [--quick]

#include "Compiler.h"
#include "MemoryFiles.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using rc::compiler::Compile;
using rc::compiler::CompileOutput;
using rc::compiler::Diagnostic;
using rc::compiler::test::MemoryFiles;

// Seconds to compile `files`' test.rc once; a script that does not compile ends the run,
// since its time would say nothing about the construct.
double TimeCompile(const MemoryFiles& files)
{
    const auto start = std::chrono::steady_clock::now();
    const auto result = Compile("test.rc", files);
    const auto end = std::chrono::steady_clock::now();
    if (const auto* diagnostic = std::get_if<Diagnostic>(&result)) {
        std::fprintf(stderr, "rc_bench: the script did not compile: %s\n", diagnostic->ToString().c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

// #define A1 A0, #define A2 A1, ... and a dialog whose width is the last link.
MemoryFiles MacroChain(int links)
{
    std::string script = "#define A0 1\n";
    for (int i = 1; i <= links; ++i)
        script += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "\n";
    script += "1 DIALOGEX 0,0,A" + std::to_string(links) + ",1\nBEGIN\nEND\n";
    return MemoryFiles{{"test.rc", script}};
}

MemoryFiles ValueLines(int lines)
{
    std::string script = "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n";
    for (int i = 0; i < lines; ++i)
        script += "   VALUE \"Key" + std::to_string(i) + "\", \"text\"\n";
    script += "  END\n END\nEND\n";
    return MemoryFiles{{"test.rc", script}};
}

MemoryFiles Dialogs(int count)
{
    std::string script;
    for (int i = 1; i <= count; ++i)
        script += std::to_string(i) + " DIALOGEX 0,0,1,1\nBEGIN\nEND\n";
    return MemoryFiles{{"test.rc", script}};
}

// A header of about `bytes`, mostly comment lines with a few definitions among them,
// wholly inside an include guard or not.
std::string Header(std::size_t bytes, bool guarded)
{
    std::string header = guarded ? "#ifndef BIG_H\n#define BIG_H\n" : "";
    for (int line = 0; header.size() < bytes; ++line) {
        if (line % 100 == 0)
            header += "#define NAME" + std::to_string(line) + " " + std::to_string(line) + "\n";
        else
            header += "// a line of commentary that fills the header up to its size, as old ones do\n";
    }
    return guarded ? header + "#endif\n" : header;
}

MemoryFiles Includes(int count, std::size_t headerBytes, bool guarded)
{
    std::string script;
    for (int i = 0; i < count; ++i)
        script += "#include \"big.h\"\n";
    script += "1 DIALOGEX 0,0,NAME0,1\nBEGIN\nEND\n";
    return MemoryFiles{{"test.rc", script}, {"big.h", Header(headerBytes, guarded)}};
}

void Scale(const char* what, int n, const std::function<MemoryFiles(int)>& make)
{
    const double small = TimeCompile(make(n));
    const double large = TimeCompile(make(4 * n));
    std::printf("%-34s N=%-7d %8.3f s   4N=%-7d %8.3f s   ratio %5.2f\n", what, n, small, 4 * n, large, large / small);
    std::fflush(stdout);
}

// Peak resident memory of compiling `files` in a child process of its own, so what the
// bench itself holds does not count.
long PeakKilobytes(const std::function<MemoryFiles()>& make)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::printf("  (compiled in %.3f s)\n", TimeCompile(make()));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int scale = quick ? 4 : 1;
    Scale("macro chain (links)", 20000 / scale, MacroChain);
    Scale("VALUE lines", 10000 / scale, ValueLines);
    Scale("dialog ids", 10000 / scale, Dialogs);
    Scale("includes of a 256 KB header", 200 / scale, [](int n) { return Includes(n, 256 * 1024, false); });
    Scale("includes of a guarded 256 KB header", 200 / scale, [](int n) { return Includes(n, 256 * 1024, true); });

    for (const bool guarded : {false, true}) {
        const long kilobytes = PeakKilobytes([guarded] { return Includes(999, 1024 * 1024, guarded); });
        std::printf("999 includes of a%s 1 MB header: peak RSS %.1f MB\n", guarded ? " guarded" : "n unguarded",
                    static_cast<double>(kilobytes) / 1024.0);
    }
    return 0;
}
