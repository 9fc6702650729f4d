// libFuzzer entry for longer runs than the test suite makes: the input up to the
// first 0x01 byte is the script, the rest its resource.h; res/icon.ico is a small icon.
// Besides crashes and sanitizer reports it stops at an error whose position lies
// outside the files the compiler could read.
//   CXX=clang++ cmake -DRC_FUZZ=ON ... && rc_fuzz -max_total_time=600 CORPUS_DIR
// The kept corpus in corpus/ is replayed by every build (rc_corpus_replay).

#include "Emitter.h"
#include "MemoryFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The lines of `text` as the compiler counts them: LF, CR LF and a lone CR each end one.
std::vector<std::size_t> LineLengths(const std::string& text)
{
    std::vector<std::size_t> lengths{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lengths.push_back(0);
        } else {
            ++lengths.back();
        }
    }
    return lengths;
}

// Whether a diagnostic points into one of the files given, at a line it has and at most
// one column past that line's end (where a line or the file ends too early).
bool PointsIntoAFile(const rc::compiler::Diagnostic& d, const std::map<std::string, std::string>& files)
{
    const auto file = files.find(d.file);
    if (file == files.end() || d.line < 1 || d.column < 1 || d.message.empty())
        return false;
    const auto lengths = LineLengths(file->second);
    return static_cast<std::size_t>(d.line) <= lengths.size() &&
           static_cast<std::size_t>(d.column) <= lengths[static_cast<std::size_t>(d.line) - 1] + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rc::compiler;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\x01');
    // Every file the compiler may read, the icon too: an error may lie in any of them
    // (a script may #include the icon).
    const std::map<std::string, std::string> inputs{
        {"fuzz.rc", input.substr(0, cut)},
        {"resource.h", cut == std::string::npos ? std::string() : input.substr(cut + 1)},
        {"res/icon.ico", test::TinyIcon()}};
    test::MemoryFiles files;
    for (const auto& [path, text] : inputs)
        files.Set(path, text);
    const auto result = Compile("fuzz.rc", files);
    if (const auto* output = std::get_if<CompileOutput>(&result)) {
        EmitSource(output->script, "Resources", "fuzz.rc");
        return 0;
    }
    const Diagnostic& d = std::get<Diagnostic>(result);
    if (!PointsIntoAFile(d, inputs)) {
        std::fprintf(stderr, "error outside the inputs: %s\n", d.ToString().c_str());
        std::abort();
    }
    return 0;
}
