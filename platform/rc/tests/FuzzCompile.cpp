// libFuzzer entry for longer runs than the test suite makes: the input up to the
// first 0x01 byte is the script, the rest its resource.h.
//   CXX=clang++ cmake -DRC_FUZZ=ON ... && rc_fuzz -max_total_time=600 CORPUS_DIR

#include "Emitter.h"
#include "MemoryFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rc::compiler;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\x01');
    const std::string script = input.substr(0, cut);
    const std::string header = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const test::MemoryFiles files{{"fuzz.rc", script}, {"resource.h", header}, {"res/icon.ico", test::TinyIcon()}};
    const auto result = Compile("fuzz.rc", files);
    if (const auto* output = std::get_if<CompileOutput>(&result))
        EmitSource(output->script, "Resources", "fuzz.rc");
    return 0;
}
