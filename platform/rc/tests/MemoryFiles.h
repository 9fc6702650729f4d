#pragma once
// Scripts, headers and icons held in memory, so each test states its inputs in full.

#include "Compiler.h"

#include <map>
#include <string>

namespace rc::compiler::test {

class MemoryFiles : public FileSource {
public:
    MemoryFiles() = default;
    MemoryFiles(std::initializer_list<std::pair<const std::string, std::string>> files)
        : m_files(files)
    {
    }

    void Set(const std::string& path, std::string contents) { m_files[path] = std::move(contents); }

    // Each path is a file of its own, as if none were linked to another.
    std::optional<FileIdentity> Identify(const std::string& path) const override
    {
        const auto it = m_files.find(path);
        if (it == m_files.end())
            return std::nullopt;
        return FileIdentity{path, it->second.size()};
    }

    std::optional<std::string> Read(const std::string& path) const override
    {
        const auto it = m_files.find(path);
        if (it == m_files.end())
            return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> m_files;
};

// The smallest well-formed icon file: one 1 x 1 image of a few bytes.
inline std::string TinyIcon()
{
    std::string ico("\0\0\1\0\1\0" "\1\1\0\0\1\0\4\0" "\4\0\0\0\26\0\0\0" "ABCD", 26);
    return ico;
}

}  // namespace rc::compiler::test
