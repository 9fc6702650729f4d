// Stands in for a program novr16-ports starts, and says what it was given: one line
// per argument, per environment variable and per capability set, and on request the
// bytes of ports read through the driver library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        std::printf("arg:%s\n", argv[i]);
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) > 0)
        std::printf("exe:%s\n", exe);
    for (char** entry = environ; *entry; ++entry)
        std::printf("env:%s\n", *entry);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Cap") || line.starts_with("NoNewPrivs"))
            std::printf("status:%s\n", line.c_str());
    // --read PORT... (hexadecimal): read each through the library, as the programs do.
    if (argc > 1 && std::strcmp(argv[1], "--read") == 0) {
        void* library = dlopen(QUELD32_LIBRARY, RTLD_NOW);
        auto* read = library ? reinterpret_cast<unsigned short (*)(int)>(dlsym(library, "ReadPortByte")) : nullptr;
        if (!read) {
            std::printf("error:%s\n", dlerror());
            return 3;
        }
        for (int i = 2; i < argc; ++i)
            std::printf("read:%s=%x\n", argv[i], read(static_cast<int>(std::strtol(argv[i], nullptr, 16))));
    }
    // --exit N: end with status N, to show the launcher becomes the program.
    if (argc > 2 && std::strcmp(argv[1], "--exit") == 0)
        return std::atoi(argv[2]);
    return 0;
}
