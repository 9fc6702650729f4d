#include "Declare.h"

#include "RunTimeError.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <system_error>

namespace forms::detail {
namespace {

// Handles are kept for the life of the program: an entry that has been bound must
// stay callable, and the program never unloads a library.
std::map<std::string, void*, std::less<>>& LoadedLibraries()
{
    static std::map<std::string, void*, std::less<>> libraries;
    return libraries;
}

std::filesystem::path ProgramLibDirectory()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path().parent_path() / "lib";
}

void* Load(std::string_view library)
{
    auto& libraries = LoadedLibraries();
    if (const auto found = libraries.find(library); found != libraries.end())
        return found->second;

    const std::string name(library);
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
    std::string reason = handle ? "" : dlerror();
    if (!handle && name.find('/') == std::string::npos) {
        const auto besideProgram = ProgramLibDirectory() / name;
        handle = dlopen(besideProgram.c_str(), RTLD_LAZY | RTLD_LOCAL);
        std::string folders = besideProgram.parent_path().lexically_normal().string();
#ifdef FORMS_INSTALLED_LIBRARY_DIR
        // Installed, the program's libraries are in a private folder that ../lib does not
        // reach from the folder of programs.
        const auto installed = std::filesystem::path(FORMS_INSTALLED_LIBRARY_DIR) / name;
        if (!handle)
            handle = dlopen(installed.c_str(), RTLD_LAZY | RTLD_LOCAL);
        folders += " nor in " + installed.parent_path().string();
#endif
        if (!handle)
            reason = name + " is neither on the library path nor in " + folders + ".";
    }
    if (!handle)
        throw RunTimeError(ErrorCode::LibraryNotFound, reason);
    libraries.emplace(name, handle);
    return handle;
}

}  // namespace

EntryAddress BindEntry(std::string_view library, std::string_view entry)
{
    void* handle = Load(library);
    const std::string name(entry);
    dlerror();
    void* symbol = dlsym(handle, name.c_str());
    if (!symbol)
        throw RunTimeError(ErrorCode::EntryPointNotFound,
                           std::string(library) + " has no entry " + name + ".");
    return reinterpret_cast<EntryAddress>(symbol);
}

}  // namespace forms::detail
