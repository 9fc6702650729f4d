#include "ReportFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace check {
namespace {

std::string Errno(int err) { return std::strerror(err); }

// Every byte, or the reason why not. A signal interrupting a write ends it only when
// it asked to stop.
std::string WriteAll(int fd, std::string_view text, const std::atomic<bool>& stop)
{
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR && !stop)
            continue;
        if (n < 0)
            return Errno(errno);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return stop ? "stopped by a signal" : "";
}

std::string Close(int fd) { return close(fd) == 0 || errno == EINTR ? "" : Errno(errno); }

std::string Direct(int fd, std::string_view text, const std::atomic<bool>& stop)
{
    std::string error = WriteAll(fd, text, stop);
    const std::string closed = Close(fd);
    return error.empty() ? closed : error;
}

mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string Folder(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file beside target, renamed over it once whole.
std::string Replace(const std::string& target, mode_t mode, std::string_view text, const std::atomic<bool>& stop)
{
    const std::string folder = Folder(target);
    std::string temporary = folder + "/." + Name(target) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return "cannot make a temporary file in " + folder + ": " + Errno(errno);
    std::string error;
    if (fchmod(fd, mode) != 0)
        error = Errno(errno);
    if (error.empty())
        error = WriteAll(fd, text, stop);
    if (error.empty() && fsync(fd) != 0)
        error = Errno(errno);
    const std::string closed = Close(fd);
    if (error.empty())
        error = closed;
    if (error.empty() && stop)
        error = "stopped by a signal";
    if (error.empty() && rename(temporary.c_str(), target.c_str()) != 0)
        error = Errno(errno);
    if (!error.empty()) {
        unlink(temporary.c_str());
        return error;
    }
    // The rename itself lasts only once the folder is synced.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

// Makes and removes a temporary file in folder: what Replace will need there.
std::string CanMakeFileIn(const std::string& folder)
{
    std::string probe = folder + "/.novr16-check.XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return Errno(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

}  // namespace

std::string CheckReportTarget(const std::optional<std::string>& path)
{
    if (!path)
        return {};
    struct stat st{};
    if (stat(path->c_str(), &st) != 0) {
        if (errno != ENOENT)
            return Errno(errno);
        struct stat folder{};
        if (stat(Folder(*path).c_str(), &folder) != 0)
            return Errno(errno);
        if (!S_ISDIR(folder.st_mode))
            return Errno(ENOTDIR);
        return CanMakeFileIn(Folder(*path));
    }
    if (S_ISDIR(st.st_mode))
        return Errno(EISDIR);
    if (!S_ISREG(st.st_mode))
        return {};
    char resolved[PATH_MAX];
    return CanMakeFileIn(Folder(realpath(path->c_str(), resolved) ? std::string(resolved) : *path));
}

std::string WriteReport(const std::optional<std::string>& path, std::string_view text, const std::atomic<bool>& stop)
{
    if (!path)
        return Direct(STDOUT_FILENO, text, stop);
    // Opened without creating or truncating anything, only to learn what the path
    // reaches; a pipe with no reader yet is waited for, as a shell would.
    int fd = -1;
    do
        fd = open(path->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !stop);
    if (fd < 0 && errno == ENOENT)
        return Replace(*path, NewFileMode(), text, stop);
    if (fd < 0)
        return Errno(errno);
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return Errno(err);
    }
    if (!S_ISREG(st.st_mode))
        return Direct(fd, text, stop);
    close(fd);
    // Through a symbolic link, the file it reaches is the one replaced.
    char resolved[PATH_MAX];
    const std::string target = realpath(path->c_str(), resolved) ? resolved : *path;
    return Replace(target, st.st_mode & 07777, text, stop);
}

}  // namespace check
