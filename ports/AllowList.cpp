/*
 * Reads the administrator's list of card base addresses and yields either the bases or one message
 * saying why there are none. LoadAllowList opens the folder, then the file through it, judges the
 * status of both, and only then reads the text, up to a size limit. ParseAllowList takes the text
 * line by line, using ParseHex for the number and CardRefusal for the port range. The first
 * failure ends the work, and no bases are returned with an error.
 */
#include "AllowList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ports {
namespace {

// Ports below 0x100 belong to the PC itself (timers, interrupt and DMA controllers,
// the speaker and NMI gates at 0x61), and 0xCF8-0xCFF reach the PCI configuration
// of every device: no card of ours may sit there.
constexpr std::uint32_t LOWEST_BASE = 0x100;
constexpr std::uint32_t PCI_CONFIG_FIRST = 0xCF8;
constexpr std::uint32_t PCI_CONFIG_LAST = 0xCFF;
constexpr std::size_t LARGEST_LIST = 64 * 1024;

// Carriage returns count as blanks, so lines ending in CR LF read the same. The result is a view
// into the caller's text.
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Upper case without a prefix, a form ParseHex reads back; eight digits at most, so the buffer
// suffices.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// Why an entry with this status may not be trusted, or empty.
std::string Untrusted(const struct stat& status, bool folder)
{
    if (folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return folder ? "not a folder" : "not a regular file";
    if (status.st_uid != 0)
        return "not owned by root";
    // Mode 0644 gets past this test, 0664 does not.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return "writable by group or others";
    return {};
}

// "/etc/list" gives "/etc", "/list" gives "/" and a bare "list" gives ".". The root needs its own
// case, since the text before its slash is empty and open() fails on an empty path.
std::string Folder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Missing(const std::string& path)
{
    return path + " does not exist: the administrator lists each card's base there";
}

std::string Refused(const std::string& path, const std::string& why) { return path + " refused: " + why; }

std::string Distrusted(const std::string& path, const std::string& why)
{
    return Refused(path, why + " (it must be a regular file owned by root and writable by root alone, "
                               "in a folder that is the same)");
}

// The error number comes as an argument because errno may change while the message is built.
// strerrorname_np is a glibc function that returns null for an unknown number.
std::string SystemError(const std::string& what, int err)
{
    const char* name = strerrorname_np(err);
    return what + ": " + std::strerror(err) + " (" + (name ? name : "?") + ")";
}

// Owns one descriptor and closes it on every return path. A negative value marks a failed open and
// is left alone; copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

// Use value only after true: "10zz" stores 0x10 before the rest is found wrong.
bool ParseHex(std::string_view text, std::uint32_t& value)
{
    // from_chars does not accept a prefix in base 16, so it is removed first.
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    // Success needs every character used. Signs and inner blanks fail, and so does a number over
    // 32 bits.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc{} && end == text.data() + text.size();
}

std::string CardRefusal(std::uint32_t base)
{
    // Taken in 64 bits, so that a base near FFFFFFFF cannot wrap round to a small last port.
    const std::uint64_t last = std::uint64_t{base} + CARD_PORTS - 1;
    if (base < LOWEST_BASE)
        return "base " + Hex(base) + " is below 100, among the PC's own devices";
    // FFF8 is the highest base accepted, ending at FFFF.
    if (last > 0xFFFF)
        return "base " + Hex(base) + ": its 8 ports reach past FFFF";
    // Two ranges overlap when each starts no later than the other ends: CF0 ends at CF7 and is
    // accepted, CF1 reaches CF8 and is refused, D00 is accepted.
    if (base <= PCI_CONFIG_LAST && last >= PCI_CONFIG_FIRST)
        return "base " + Hex(base) + ": its 8 ports overlap CF8-CFF, the PCI configuration ports";
    return {};
}

std::string BaseText(std::uint16_t base) { return Hex(base); }

std::string CardPorts(std::uint16_t base) { return Hex(base) + "-" + Hex(base + CARD_PORTS - 1); }

AllowList ParseAllowList(std::string_view text)
{
    AllowList list;
    int number = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline leaves the text empty, which ends the loop.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        ++number;
        // A comment may follow a base: "300 # spare" becomes "300". Blank and comment lines are
        // skipped but still counted, so the number in a message matches an editor's.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        std::uint32_t base = 0;
        std::string why;
        if (!ParseHex(line, base))
            why = "\"" + std::string(line) + "\" is not a base in hexadecimal";
        else
            why = CardRefusal(base);
        // One bad line discards the bases collected so far.
        if (!why.empty())
            return {{}, "line " + std::to_string(number) + ": " + why};
        // A repeated base is kept once, in its first place. The cast loses nothing, as CardRefusal
        // has held the base below 10000 hexadecimal.
        if (std::find(list.bases.begin(), list.bases.end(), base) == list.bases.end())
            list.bases.push_back(static_cast<std::uint16_t>(base));
    }
    return list;
}

AllowList LoadAllowList(const std::string& path, const StatusAmend& amend)
{
    const std::string folderPath = Folder(path);
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // The file is opened through the folder that was judged, and never through a
    // symbolic link, so what is read is what was checked.
    const Fd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int err = errno;
        if (err == ENOENT)
            return {{}, Missing(path)};
        return {{}, err == ELOOP || err == ENOTDIR ? Distrusted(path, "its folder is not a folder, or a symbolic link")
                                                   : SystemError(folderPath, err)};
    }
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the status check
    // below then refuses it as no regular file.
    const Fd file(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int err = errno;
        if (err == ENOENT)
            return {{}, Missing(path)};
        return {{}, err == ELOOP ? Distrusted(path, "it is a symbolic link") : SystemError(path, err)};
    }
    struct stat fileStatus {};
    struct stat folderStatus {};
    // fstat asks about the open descriptors, not the names, so a rename in between does not change
    // what is judged.
    if (fstat(folder.get(), &folderStatus) != 0)
        return {{}, SystemError(folderPath, errno)};
    if (fstat(file.get(), &fileStatus) != 0)
        return {{}, SystemError(path, errno)};
    // The caller's hook, if there is one, runs before the checks, so they judge the statuses as it
    // leaves them.
    if (amend)
        amend(fileStatus, folderStatus);
    if (const std::string why = Untrusted(folderStatus, true); !why.empty())
        return {{}, Distrusted(path, "its folder " + folderPath + " is " + why)};
    if (const std::string why = Untrusted(fileStatus, false); !why.empty())
        return {{}, Distrusted(path, "it is " + why)};

    std::string text;
    char buffer[4096];
    for (;;) {
        // A read may return less than asked or be interrupted by a signal; only 0 means the end of
        // the file.
        const ssize_t n = read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {{}, SystemError(path, errno)};
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each block, so the text never grows more than one buffer past the limit;
        // exactly 64 KiB is accepted.
        if (text.size() > LARGEST_LIST)
            return {{}, Refused(path, "it is larger than 64 KiB")};
    }
    // The parser knows only line numbers, so the path is added here. An empty list is no error to
    // the parser but is one for a file.
    AllowList list = ParseAllowList(text);
    if (!list.error.empty())
        list.error = Refused(path, list.error);
    else if (list.bases.empty())
        list.error = path + " lists no card";
    return list;
}

}  // namespace ports
