// novr16-ports: grants the I/O ports of the listed cards, gives up every right, and
// becomes one of the project's programs. A grant made with ioperm survives execve, so
// only these few checked steps ever run with CAP_SYS_RAWIO.

#include "AllowList.h"
#include "UserNamespace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define NOVR16_PORTS_HAS_PORT_IO 1
#endif

#if !defined(NOVR16_PORTS_ALLOW_LIST) || !defined(NOVR16_PORTS_FOLDER) || !defined(NOVR16_PORTS_GROUP) || \
    !defined(NOVR16_PORTS_VERSION)
#error "the build fixes the allow-list, the granting folder, the group and the version"
#endif

extern char** environ;

namespace {

constexpr std::string_view NAME = "novr16-ports";
constexpr std::string_view ALLOW_LIST = NOVR16_PORTS_ALLOW_LIST;
constexpr std::string_view FOLDER = NOVR16_PORTS_FOLDER;
constexpr std::string_view GROUP = NOVR16_PORTS_GROUP;

constexpr std::array<std::string_view, 4> PROGRAMS = {"NOVR16", "PLOM16", "novr16-check", "novr16-bench"};

// What a desktop session, the locale and the programs' own settings need; everything
// else, above all the loader's and Qt's plugin variables, stays behind.
constexpr std::string_view KEPT[] = {
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
    "DBUS_SESSION_BUS_ADDRESS", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME", "USER", "LOGNAME", "LANG", "LANGUAGE", "TZ", "TERM", "COLUMNS",
    "NO_COLOR", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QUELD32_TRACE", "PGSERVICE",
    "PGSERVICEFILE", "PGPASSFILE"};
constexpr std::string_view SAFE_PATH = "/usr/bin:/bin";

enum Exit { EXIT_OK = 0, EXIT_TROUBLE = 1, EXIT_USAGE = 2, EXIT_CANNOT_RUN = 126, EXIT_NOT_FOUND = 127 };

// A name or an argument echoed back must not start a line of its own or move the
// cursor: every control character, and the backslash that would make one ambiguous,
// is written as an escape.
std::string Escaped(std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F, the C1 controls, in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte == '\\')
            out += "\\\\";
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F || c1) {
            const auto escape = [&](unsigned char b) { out += {'\\', 'x', HEX[b >> 4], HEX[b & 15]}; };
            escape(byte);
            if (c1)
                escape(static_cast<unsigned char>(text[++i]));
        } else
            out += static_cast<char>(byte);
    }
    return out;
}

void Say(std::string_view line)
{
    std::string text = std::string(NAME) + ": " + Escaped(line) + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

std::string ErrnoText(int err)
{
    const char* name = strerrorname_np(err);
    return std::string(std::strerror(err)) + " (" + (name ? name : "?") + ")";
}

int Usage(std::string_view why)
{
    Say(why);
    Say("try '" + std::string(NAME) + " --help'");
    return EXIT_USAGE;
}

void Help()
{
    std::string programs;
    for (const auto program : PROGRAMS)
        programs += (programs.empty() ? "" : ", ") + std::string(program);
    std::printf("Usage: %s [--base HEX] PROGRAM [ARG...]\n"
                "       %s --list | --help | --version\n"
                "Grants the I/O ports of the cards listed in %s\n"
                "to a member of the group %s, gives up every right, and starts PROGRAM\n"
                "from its own folder with ARG unchanged. PROGRAM is one of\n"
                "%s.\n"
                "  --base HEX  grant only the listed card at base HEX\n"
                "  --list      show the cards it may grant\n"
                "  --help      show this help\n"
                "  --version   show its version\n",
                NAME.data(), NAME.data(), ALLOW_LIST.data(), GROUP.data(), programs.c_str());
}

// The capability sets, through the system calls themselves: no library for three words.
struct Capabilities {
    std::uint64_t effective = 0, permitted = 0, inheritable = 0;
    bool Has(int cap) const { return effective >> cap & 1; }
};

bool ReadCapabilities(Capabilities& caps, std::string& error)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        error = "capget: " + ErrnoText(errno);
        return false;
    }
    const auto join = [](std::uint32_t low, std::uint32_t high) { return std::uint64_t{high} << 32 | low; };
    caps = {join(data[0].effective, data[1].effective), join(data[0].permitted, data[1].permitted),
            join(data[0].inheritable, data[1].inheritable)};
    return true;
}

// Gives up every capability of every set, and the right to gain any by exec, whatever
// held before. The error, or empty.
std::string GiveUpRights()
{
    Capabilities caps;
    std::string error;
    if (!ReadCapabilities(caps, error))
        return error;
    // Dropping from the bounding set needs CAP_SETPCAP, which a launcher with only
    // its one capability does not hold; no-new-privileges covers that case.
    if (caps.Has(CAP_SETPCAP)) {
        for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
            if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM)
                return "prctl(PR_CAPBSET_DROP): " + ErrnoText(errno);
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return "prctl(PR_CAP_AMBIENT_CLEAR_ALL): " + ErrnoText(errno);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    if (syscall(SYS_capset, &header, none) != 0)
        return "capset: " + ErrnoText(errno);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return "prctl(PR_SET_NO_NEW_PRIVS): " + ErrnoText(errno);
    if (!ReadCapabilities(caps, error))
        return error;
    if (caps.effective || caps.permitted || caps.inheritable)
        return "capabilities remain after capset";
    return {};
}

// Why this user may not have the card's ports, or empty when they may. The process's
// own groups count, not the group file: a new member must log in again.
std::string NotAMember()
{
    if (getuid() == 0)
        return {};
    errno = 0;
    const struct group* group = getgrnam(std::string(GROUP).c_str());
    if (!group)
        return errno ? "cannot look up group " + std::string(GROUP) + ": " + ErrnoText(errno)
                     : "there is no group " + std::string(GROUP) + " on this system (installing the package makes it)";
    const gid_t gid = group->gr_gid;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count < 0 || getgroups(count, groups.data()) < 0)
        return "getgroups: " + ErrnoText(errno);
    if (getgid() == gid || std::find(groups.begin(), groups.end(), gid) != groups.end())
        return {};
    const struct passwd* user = getpwuid(getuid());
    const std::string name = user && user->pw_name ? user->pw_name : "USER";
    return "not a member of group " + std::string(GROUP) + ": ask the administrator to run `adduser " + name + " " +
           std::string(GROUP) + "`, then log in again";
}

#ifdef NOVR16_PORTS_HAS_PORT_IO
// The kernel's lockdown level when it is locked down, or empty.
std::string Lockdown()
{
    std::ifstream in("/sys/kernel/security/lockdown");
    std::string levels;
    std::getline(in, levels);
    const auto open = levels.find('['), close = levels.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    const std::string level = levels.substr(open + 1, close - open - 1);
    return level == "none" ? std::string{} : level;
}

std::string IopermFailure(int err, const std::string& ports)
{
    const std::string prefix = "ioperm " + ports + ": ";
    if (err == ENOSYS || err == EINVAL)
        return prefix + "this kernel has no I/O port access (" + strerrorname_np(err) + ")";
    if (err != EPERM)
        return prefix + ErrnoText(err);
    Capabilities caps;
    std::string error;
    if (!ReadCapabilities(caps, error))
        return prefix + "not permitted, and " + error;
    if (!caps.Has(CAP_SYS_RAWIO))
        return prefix + "it does not hold CAP_SYS_RAWIO (the package gives it with setcap cap_sys_rawio+ep)";
    if (const std::string level = Lockdown(); !level.empty())
        return prefix + "the kernel is locked down (" + level + "), which refuses port access even to root";
    return prefix + "refused although it holds CAP_SYS_RAWIO and the kernel is not locked down: "
                    "a system call filter forbids it (a container's or a sandbox's)";
}

#endif

struct Options {
    bool hasBase = false;
    std::uint16_t base = 0;
    int program = 0;  // index into argv
};

// Grants the ports of the listed cards (only the one at --base if given), unless
// refusal says why not. The list granted ("300-307,310-317"), or empty after saying
// in one line why none were.
std::string Grant(const Options& options, const std::string& refusal, const std::string& folder)
{
    const auto none = [](const std::string& why) {
        Say("no ports granted: " + why);
        return std::string{};
    };
    if (!refusal.empty())
        return none(refusal);
    Capabilities caps;
    std::string error;
    if (!ReadCapabilities(caps, error))
        return none(error);
    // A hard link to the launcher in a folder of someone's choosing would start their
    // program with the ports; holding the right, it grants only from where it was put.
    if (caps.Has(CAP_SYS_RAWIO) && folder != FOLDER)
        return none("started from " + folder + ", not from the folder it was built to grant from (" +
                    std::string(FOLDER) + ")");
    ports::AllowList list = ports::LoadAllowList(std::string(ALLOW_LIST));
    if (!list.error.empty())
        return none(list.error);
    if (options.hasBase) {
        if (std::find(list.bases.begin(), list.bases.end(), options.base) == list.bases.end())
            return none("no card at base " + ports::BaseText(options.base) + " is listed in " + std::string(ALLOW_LIST));
        list.bases = {options.base};
    }
#ifdef NOVR16_PORTS_HAS_PORT_IO
    std::string granted;
    for (std::size_t i = 0; i < list.bases.size(); ++i) {
        const std::uint16_t base = list.bases[i];
        if (ioperm(base, ports::CARD_PORTS, 1) != 0) {
            const int err = errno;
            // All or nothing: the program is told exactly what it holds.
            for (std::size_t j = 0; j < i; ++j)
                if (ioperm(list.bases[j], ports::CARD_PORTS, 0) != 0)
                    Say("ioperm " + ports::CardPorts(list.bases[j]) + " (giving back): " + ErrnoText(errno));
            return none(IopermFailure(err, ports::CardPorts(base)));
        }
        granted += (granted.empty() ? "" : ",") + ports::CardPorts(base);
    }
    return granted;
#else
    return none("this CPU has no I/O port instructions");
#endif
}

bool Kept(std::string_view name)
{
    return (name.starts_with("LC_") && name.size() > 3) ||
           std::find(std::begin(KEPT), std::end(KEPT), name) != std::end(KEPT);
}

// The environment the program gets: what a desktop session and the locale need, a
// fixed PATH, and the ports it holds; each variable once, as first given.
std::vector<std::string> CleanEnvironment(const std::string& granted)
{
    std::vector<std::string> kept, seen;
    std::string userPorts;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const auto eq = text.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string name(text.substr(0, eq));
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        if (name == "QUELD32_PORTS")
            userPorts = text;
        else if (Kept(name))
            kept.emplace_back(text);
    }
    kept.push_back("PATH=" + std::string(SAFE_PATH));
    if (!granted.empty())
        kept.push_back("QUELD32_PORTS=granted:" + granted);
    else if (!userPorts.empty())
        kept.push_back(userPorts);
    return kept;
}

// The folder this launcher really lies in: the link the kernel followed, never PATH.
bool OwnFolder(std::string& folder)
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        Say("cannot find its own folder: readlink /proc/self/exe: " +
            (length < 0 ? ErrnoText(errno) : std::string("path too long")));
        return false;
    }
    path.resize(static_cast<std::size_t>(length));
    folder = path.substr(0, path.rfind('/'));
    if (folder.empty())
        folder = "/";
    return true;
}

int ListCards()
{
    const ports::AllowList list = ports::LoadAllowList(std::string(ALLOW_LIST));
    if (!list.error.empty()) {
        Say(list.error);
        return EXIT_TROUBLE;
    }
    for (const std::uint16_t base : list.bases)
        std::printf("%s\tports %s\n", ports::BaseText(base).c_str(), ports::CardPorts(base).c_str());
    return EXIT_OK;
}

// Gives up every right, or says why it could not.
bool GaveUpRights()
{
    if (const std::string error = GiveUpRights(); !error.empty()) {
        Say("cannot give up its rights: " + error + "; starting nothing");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without even its own name, argv[1] would be whatever follows the arguments in
    // memory: the environment. (A kernel that makes an empty list into one empty name
    // leaves the same mark.)
    if (argc < 1 || !argv[0] || !*argv[0])
        return Usage("started with no name of its own (an empty argument list)");

    // Nobody outside the group, and no namespace's own root, keeps the right a moment
    // longer than needed.
    std::string refusal = ports::OutsideInitialNamespace();
    if (refusal.empty())
        refusal = NotAMember();
    if (!refusal.empty() && !GaveUpRights())
        return EXIT_TROUBLE;

    Options options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // What only reads and prints needs no right at all.
        if (arg == "--help" || arg == "--version" || arg == "--list") {
            if (!GaveUpRights())
                return EXIT_TROUBLE;
            if (arg == "--list")
                return ListCards();
            if (arg == "--help")
                Help();
            else
                std::printf("%s %s\n", NAME.data(), NOVR16_PORTS_VERSION);
            return EXIT_OK;
        }
        if (arg == "--base" || arg.starts_with("--base=")) {
            std::string_view value;
            if (arg == "--base") {
                if (++i == argc)
                    return Usage("--base wants a card's base in hexadecimal");
                value = argv[i];
            } else {
                value = arg.substr(7);
            }
            std::uint32_t base = 0;
            if (!ports::ParseHex(value, base) || base > 0xFFFF)
                return Usage("--base wants a card's base in hexadecimal (0..FFFF), not \"" + std::string(value) + "\"");
            options.hasBase = true;
            options.base = static_cast<std::uint16_t>(base);
            continue;
        }
        return Usage("unknown option \"" + std::string(arg) + "\"");
    }
    if (i == argc)
        return Usage("which program? one of NOVR16, PLOM16, novr16-check, novr16-bench");
    const std::string_view program = argv[i];
    if (std::find(PROGRAMS.begin(), PROGRAMS.end(), program) == PROGRAMS.end()) {
        const bool path = program.find('/') != std::string_view::npos;
        return Usage("\"" + std::string(program) + "\" is not one of the programs it starts" +
                     (path ? " (a bare name, not a path)" : "") + ": NOVR16, PLOM16, novr16-check, novr16-bench");
    }
    options.program = i;

    std::string folder;
    if (!OwnFolder(folder))
        return EXIT_CANNOT_RUN;
    const std::string granted = Grant(options, refusal, folder);
    if (!GaveUpRights())
        return EXIT_TROUBLE;

    std::vector<std::string> environment = CleanEnvironment(granted);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string path = folder + "/" + std::string(program);
    execve(path.c_str(), argv + options.program, envp.data());
    const int err = errno;
    Say("cannot start " + path + ": " + ErrnoText(err));
    return err == ENOENT || err == ENOTDIR ? EXIT_NOT_FOUND : EXIT_CANNOT_RUN;
}
