#include "UserNamespace.h"

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace ports {
namespace {

std::string Link(const char* path)
{
    std::string target(256, '\0');
    const ssize_t length = readlink(path, target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

}  // namespace

std::string OutsideInitialNamespace(std::string_view uidMap, std::string_view ownNamespace,
                                    std::string_view initNamespace)
{
    // The initial namespace maps every uid to itself in one line; /proc/1 may be
    // unreadable to a plain user, and belongs to a container's first process in a
    // process namespace of its own, so the map decides and the links only add.
    std::vector<std::string> lines;
    std::istringstream in{std::string(uidMap)};
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string text;
        for (std::string field; fields >> field;)
            text += (text.empty() ? "" : " ") + field;
        if (!text.empty())
            lines.push_back(text);
    }
    std::string map;
    for (const std::string& line : lines)
        map += (map.empty() ? "" : ", ") + line;
    if (lines.empty())
        return "it cannot tell its user namespace (no uid_map), and grants only in the system's own";
    if (lines.size() != 1 || lines.front() != "0 0 4294967295")
        return "it runs in a user namespace (uid_map " + map +
               "), where no capability counts for the I/O ports: the kernel grants them only in the system's own";
    if (!ownNamespace.empty() && !initNamespace.empty() && ownNamespace != initNamespace)
        return "it runs in a user namespace (" + std::string(ownNamespace) + ", not the system's " +
               std::string(initNamespace) + "), where no capability counts for the I/O ports";
    return {};
}

std::string OutsideInitialNamespace()
{
    std::ifstream in("/proc/self/uid_map");
    std::stringstream map;
    map << in.rdbuf();
    return OutsideInitialNamespace(map.str(), Link("/proc/self/ns/user"), Link("/proc/1/ns/user"));
}

}  // namespace ports
