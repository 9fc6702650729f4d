/*
 * Looks files up and reads them through POSIX calls. Identify examines a path without opening it;
 * Read checks the type again on its open descriptor, since the path may lead to another file by
 * then.
 */
#include "DiskFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rc::compiler {

std::optional<FileIdentity> DiskFiles::Identify(const std::string& path) const
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // An inode number is unique only within its device, so both are joined: device 5, inode 12
    // gives "5:12". As stat follows symbolic links, a link gets its target's identity.
    return FileIdentity{std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size)};
}

std::optional<std::string> DiskFiles::Read(const std::string& path) const
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<std::string> contents;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::string text(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t have = 0;
        bool failed = false;
        // A file that grows while read is taken at the size it had.
        while (have < text.size()) {
            const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            // The file ended before the size fstat gave; the resize below drops the unfilled zero
            // bytes.
            if (got == 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        if (!failed) {
            text.resize(have);
            contents = std::move(text);
        }
    }
    ::close(fd);
    return contents;
}

}  // namespace rc::compiler
