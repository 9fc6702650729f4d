// How the compiler's time grows with its input: each construct that once took
// quadratic time is compiled at a size N and at 4N, and the ratio of the two times is
// printed (about 4 means linear). Then the peak memory of a header included many times
// (in memory, and on disk under 999 spellings and through 999 links), of one large
// script, and the time of VALUE keys built to collide in the standard library's string
// hash against random keys.
//   rc_bench [--quick] [--rc TOOL]

#include "Compiler.h"
#include "DiskFiles.h"
#include "MemoryFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using rc::compiler::Compile;
using rc::compiler::CompileOutput;
using rc::compiler::Diagnostic;
using rc::compiler::DiskFiles;
using rc::compiler::FileSource;
using rc::compiler::test::MemoryFiles;

// Seconds to compile `files`' test.rc once; a script that does not compile ends the run,
// since its time would say nothing about the construct.
double TimeCompile(const FileSource& files, const std::string& script = "test.rc")
{
    const auto start = std::chrono::steady_clock::now();
    const auto result = Compile(script, files);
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
long PeakKilobytes(const std::function<double()>& compile)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        std::printf("  (compiled in %.3f s)\n", compile());
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// A folder of its own under the system's temporary folder, removed at the end.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rc_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("rc_bench: mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> CollidingKeys(int count);
std::vector<std::string> RandomKeys(int count);
std::string ValueScript(const std::vector<std::string>& keys);

struct ToolRun {
    double seconds = 0;
    long kilobytes = -1;  // peak resident memory
    int status = -1;
};

// The tool as the build runs it, started by a fresh, small copy of this program so
// that the peak memory reported is the tool's own: a child forked from this process
// would be charged with the pages it shares with it until its exec.
ToolRun RunTool(const std::string& self, const std::string& tool, const std::filesystem::path& dir,
                const std::string& script)
{
    const std::string command = "'" + self + "' --measure '" + tool + "' --name R --source '" + (dir / "out.cpp").string() +
                                "' --header '" + (dir / "out.h").string() + "' '" + (dir / script).string() + "'";
    std::fflush(stdout);
    ToolRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf %ld %d", &run.seconds, &run.kilobytes, &run.status) != 3)
            run.status = -1;
        pclose(pipe);
    }
    return run;
}

// rc_bench --measure TOOL ARGS...: runs the tool, then prints its seconds, its peak
// resident kilobytes and its exit status.
int Measure(char** command)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

void PrintRun(const char* what, const ToolRun& run)
{
    std::printf("%-72s %7.3f s, peak RSS %6.1f MB%s\n", what, run.seconds, static_cast<double>(run.kilobytes) / 1024.0,
                run.status == 0 ? "" : (run.status == 1 ? " (refused)" : " (FAILED)"));
}

// The tool on its own files: one header under many names must be read and held once.
void OnDisk(const std::string& self, const std::string& tool)
{
    const Scratch scratch;
    const auto& dir = scratch.Path();
    Write(dir / "big.h", Header(1024 * 1024, false));
    std::filesystem::create_directory(dir / "sub");
    std::string spelt, linked;
    std::string spelling = "big.h";
    for (int i = 0; i < 999; ++i) {
        spelt += "#include \"" + spelling + "\"\n";
        spelling = "./" + spelling;
        const std::string link = "link" + std::to_string(i) + ".h";
        std::filesystem::create_symlink("big.h", dir / link);
        linked += "#include \"" + (i % 2 ? "sub/../" + link : link) + "\"\n";
    }
    const std::string dialog = "1 DIALOGEX 0,0,NAME0,1\nBEGIN\nEND\n";
    Write(dir / "spelt.rc", spelt + dialog);
    Write(dir / "linked.rc", linked + dialog);
    std::printf("the tool (%s):\n", tool.c_str());
    PrintRun("  999 includes of a 1 MB header, spelt big.h, ./big.h, ././big.h, ...", RunTool(self, tool, dir, "spelt.rc"));
    PrintRun("  999 includes of a 1 MB header through 999 symbolic links", RunTool(self, tool, dir, "linked.rc"));

    // One script of 48 MB, read once into memory and never copied.
    {
        std::ofstream out(dir / "large.rc", std::ios::binary);
        out << "1 DIALOGEX 0,0,1,1\nBEGIN\nEND\n";
        const std::string line = "// a line of commentary in a very large script, a few dozen bytes long\n";
        for (std::size_t size = 0; size < (48u << 20); size += line.size())
            out << line;
    }
    PrintRun("  a 48 MB script", RunTool(self, tool, dir, "large.rc"));
    // Larger than a file may be: refused by its size, before a byte is read.
    std::filesystem::resize_file(dir / "large.rc", 3ull << 30);
    PrintRun("  a 3 GB script", RunTool(self, tool, dir, "large.rc"));

    const int keys = 4096;
    Write(dir / "colliding.rc", ValueScript(CollidingKeys(keys)));
    Write(dir / "random.rc", ValueScript(RandomKeys(keys)));
    PrintRun("  4096 VALUE keys that collide in std::hash<std::string>", RunTool(self, tool, dir, "colliding.rc"));
    PrintRun("  4096 random VALUE keys of the same length", RunTool(self, tool, dir, "random.rc"));
}

// libstdc++'s string hash for 64-bit size_t (MurmurHash2, 64-bit form) with the seed
// std::hash<std::string> passes it. Each 8-byte block is mixed by a bijection, so for
// any first block a second block can be chosen that brings the state to one fixed value:
// keys of one length, after one long prefix, that all hash alike and that a comparison
// tells apart only at their end.
constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
constexpr std::uint64_t kSeed = 0xc70f6907;

std::uint64_t ShiftMix(std::uint64_t v) { return v ^ (v >> 47); }

std::uint64_t Inverse(std::uint64_t a)  // of an odd number, modulo 2^64
{
    std::uint64_t x = a;
    for (int i = 0; i < 6; ++i)
        x *= 2 - a * x;
    return x;
}

const std::string kPrefix(1024, 'K');

std::uint64_t Block(const char* bytes)
{
    std::uint64_t block = 0;
    std::memcpy(&block, bytes, 8);
    return block;
}

std::string Key(std::uint64_t first, std::uint64_t second)
{
    std::string key = kPrefix + std::string(16, '\0');
    std::memcpy(key.data() + kPrefix.size(), &first, 8);
    std::memcpy(key.data() + kPrefix.size() + 8, &second, 8);
    return key;
}

std::vector<std::string> CollidingKeys(int count)
{
    const std::uint64_t inverse = Inverse(kMul);
    std::uint64_t state = kSeed ^ ((kPrefix.size() + 16) * kMul);
    for (std::size_t at = 0; at < kPrefix.size(); at += 8)
        state = (state ^ (ShiftMix(Block(kPrefix.data() + at) * kMul) * kMul)) * kMul;
    const std::uint64_t target = 0x0123456789ABCDEFu;
    std::vector<std::string> keys;
    for (std::uint64_t first = 1; keys.size() < static_cast<std::size_t>(count); ++first) {
        const std::uint64_t afterFirst = (state ^ (ShiftMix(first * kMul) * kMul)) * kMul;
        // (afterFirst ^ data(second)) * kMul == target
        const std::uint64_t data = (target * inverse) ^ afterFirst;
        keys.push_back(Key(first, ShiftMix(data * inverse) * inverse));
    }
    return keys;
}

std::vector<std::string> RandomKeys(int count)
{
    std::mt19937_64 random(4096);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t first = random();
        keys.push_back(Key(first, random()));
    }
    return keys;
}

// The prefix as it is, the rest as octal escapes, so any key can be written in a script.
std::string Quoted(const std::string& key)
{
    std::string out = "\"" + kPrefix;
    for (const char c : key.substr(kPrefix.size())) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out + "\"";
}

std::string ValueScript(const std::vector<std::string>& keys)
{
    std::string script = "1 VERSIONINFO\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n";
    for (const std::string& key : keys)
        script += "   VALUE " + Quoted(key) + ", \"v\"\n";
    script += "  END\n END\nEND\n";
    return script;
}

double TimeHashSet(const std::vector<std::string>& keys)
{
    const auto start = std::chrono::steady_clock::now();
    std::unordered_set<std::string> set;
    for (const std::string& key : keys)
        set.insert(key);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HashFlood(int count)
{
    const auto colliding = CollidingKeys(count);
    const auto random = RandomKeys(count);
    const std::hash<std::string> hash;
    std::size_t alike = 0;
    for (const std::string& key : colliding)
        alike += hash(key) == hash(colliding.front());
    std::printf("%d VALUE keys of %zu bytes, %zu of them with one std::hash value:\n", count, colliding.front().size(),
                alike);
    std::printf("  std::unordered_set<std::string> alone: colliding %8.3f s   random %8.3f s\n", TimeHashSet(colliding),
                TimeHashSet(random));
    std::printf("  the compiler:                          colliding %8.3f s   random %8.3f s\n",
                TimeCompile(MemoryFiles{{"test.rc", ValueScript(colliding)}}),
                TimeCompile(MemoryFiles{{"test.rc", ValueScript(random)}}));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return Measure(argv + 2);
    bool quick = false;
    // The tool beside this program, or the one named: so a build of another version can
    // be measured on the same inputs.
    std::string tool = (std::filesystem::path(argv[0]).parent_path() / "rc").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--rc") == 0 && i + 1 < argc)
            tool = argv[++i];
    }
    const int scale = quick ? 4 : 1;
    // First, while this process is small: the child shares its pages and is charged
    // with them.
    for (const bool guarded : {false, true}) {
        const long kilobytes = PeakKilobytes([guarded] { return TimeCompile(Includes(999, 1024 * 1024, guarded)); });
        std::printf("999 includes of a%s 1 MB header: peak RSS %.1f MB\n", guarded ? " guarded" : "n unguarded",
                    static_cast<double>(kilobytes) / 1024.0);
    }
    Scale("macro chain (links)", 20000 / scale, MacroChain);
    Scale("VALUE lines", 10000 / scale, ValueLines);
    Scale("dialog ids", 10000 / scale, Dialogs);
    Scale("includes of a 256 KB header", 200 / scale, [](int n) { return Includes(n, 256 * 1024, false); });
    Scale("includes of a guarded 256 KB header", 200 / scale, [](int n) { return Includes(n, 256 * 1024, true); });

    HashFlood(quick ? 1024 : 4096);
    OnDisk(argv[0], tool);
    return 0;
}
