// libFuzzer entry for longer runs than the test suite makes: the input up to the
// first 0x01 byte is the script, the rest its resource.h. Besides crashes and
// sanitizer reports it stops at an error whose position lies outside the inputs.
//   CXX=clang++ cmake -DRC_FUZZ=ON ... && rc_fuzz -max_total_time=600 CORPUS_DIR
// The kept corpus in corpus/ is replayed by every build (rc_corpus_replay).

#include "Emitter.h"
#include "MemoryFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Lines as the compiler counts them: LF, CR LF and a lone CR each end one.
int LineCount(const std::string& text)
{
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rc::compiler;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\x01');
    const std::string script = input.substr(0, cut);
    const std::string header = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const std::map<std::string, const std::string*> inputs{{"fuzz.rc", &script}, {"resource.h", &header}};
    const test::MemoryFiles files{{"fuzz.rc", script}, {"resource.h", header}, {"res/icon.ico", test::TinyIcon()}};
    const auto result = Compile("fuzz.rc", files);
    if (const auto* output = std::get_if<CompileOutput>(&result)) {
        EmitSource(output->script, "Resources", "fuzz.rc");
        return 0;
    }
    const Diagnostic& d = std::get<Diagnostic>(result);
    const auto file = inputs.find(d.file);
    if (file == inputs.end() || d.line < 1 || d.line > LineCount(*file->second) || d.column < 1 || d.message.empty()) {
        std::fprintf(stderr, "error outside the inputs: %s\n", d.ToString().c_str());
        std::abort();
    }
    return 0;
}
