// Feeds every file of the folders given to the fuzz entry, as libFuzzer replays a
// corpus, so that both builds (the sanitizer build too) run the kept inputs without
// clang. Fails when a folder holds no input, so a lost corpus cannot pass.
//   rc_corpus_replay DIR...

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::set<std::filesystem::path> inputs;  // in name order, so a failure repeats alike
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
            if (entry.is_regular_file())
                inputs.insert(entry.path());
        if (inputs.empty()) {
            std::fprintf(stderr, "rc_corpus_replay: no inputs in %s\n", argv[i]);
            return 1;
        }
        for (const auto& path : inputs) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            std::printf("%s\n", path.filename().c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        std::printf("replayed %zu inputs of %s\n", inputs.size(), argv[i]);
    }
    return argc > 1 ? 0 : 1;
}
