// novr16-ports run as a person would run it: a copy of the tests' launcher in a folder
// of the test's own, stand-ins beside it for the programs it starts, the allow-list
// in the folder it is started in. Where the test is root it runs the launcher as
// nobody, with the groups each case chooses; the real grant only where ioperm works.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::UnorderedElementsAreArray;
using Strings = std::vector<std::string>;

constexpr uid_t NOBODY = 65534;
constexpr int CAP_SYS_RAWIO_BIT = 17;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stand-in's lines that start with prefix, without it.
Strings Said(const std::string& out, std::string_view prefix)
{
    Strings lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix))
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

gid_t TestGroup()
{
    const struct group* group = getgrnam(TEST_GROUP);
    return group ? group->gr_gid : static_cast<gid_t>(-1);
}

bool HoldsRawIo()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("CapEff:"))
            return std::stoull(line.substr(7), nullptr, 16) >> CAP_SYS_RAWIO_BIT & 1;
    return false;
}

// Who runs the launcher: nobody with these supplementary groups, or (empty) the test's
// own user.
using Person = std::optional<std::vector<gid_t>>;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// How the launcher is started, beyond who starts it.
struct How {
    enum class Name { Path, Empty, None } name = Name::Path;  // its argv[0]: its path, "", or no argv at all
    bool userNamespace = false;  // in a user namespace of its own, as its uid 0
};

// The child's way to say it could not make what the case asks for.
constexpr int NO_USER_NAMESPACE = 123;

bool WriteText(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// What `unshare -Ur` does: a user namespace whose uid 0 is the caller.
bool EnterOwnUserNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // Having changed its uid, the child may not write its own maps until it says so.
    return prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0 && unshare(CLONE_NEWUSER) == 0 && WriteText("/proc/self/setgroups", "deny") &&
           WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string top = testing::TempDir() + "novr16_ports_XXXXXX";
        ASSERT_NE(mkdtemp(top.data()), nullptr);
        m_top = fs::canonical(top);
        m_bin = m_top / "bin";
        fs::create_directories(m_bin);
        fs::create_directories(m_top / "allow");
        for (const fs::path& folder : {m_top, m_bin, m_top / "allow"})
            fs::permissions(folder, fs::perms(0755));
        Install(TEST_LAUNCHER, "novr16-ports");
        for (const char* program : {"NOVR16", "PLOM16", "novr16-check"})
            Install(STAND_IN, program);
    }
    void TearDown() override { fs::remove_all(m_top); }

    void Install(const fs::path& from, const std::string& name)
    {
        fs::copy_file(from, m_bin / name, fs::copy_options::overwrite_existing);
        fs::permissions(m_bin / name, fs::perms(0755));
    }

    void List(const std::string& text, mode_t mode = 0644)
    {
        const fs::path file = m_top / "allow" / "ports.conf";
        std::ofstream(file) << text;
        chmod(file.c_str(), mode);
    }

    // A member of the launcher's group, or someone who is not; the test's own user
    // when it cannot choose (not root), if that user is the kind asked for.
    Person Member() const { return std::vector<gid_t>{TestGroup()}; }
    Person Outsider() const { return std::vector<gid_t>{}; }
    static bool CanChoose() { return geteuid() == 0; }

    Outcome Start(const Strings& args, const Strings& env, const Person& person, const fs::path& launcher = {},
                  const How& how = {}) const
    {
        const fs::path program = launcher.empty() ? m_bin / "novr16-ports" : launcher;
        const fs::path out = m_top / "out", err = m_top / "err";
        const pid_t child = fork();
        if (child == 0) {
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0 ||
                chdir(m_top.c_str()) != 0)
                _exit(120);
            if (person && (setgroups(person->size(), person->data()) != 0 || setgid(NOBODY) != 0 ||
                           setuid(NOBODY) != 0))
                _exit(121);
            if (how.userNamespace && !EnterOwnUserNamespace())
                _exit(NO_USER_NAMESPACE);
            Strings argvText = {how.name == How::Name::Path ? program.string() : ""};
            argvText.insert(argvText.end(), args.begin(), args.end());
            std::vector<char*> argv, envp;
            for (auto& arg : argvText)
                argv.push_back(const_cast<char*>(arg.c_str()));
            if (how.name == How::Name::None)
                argv.clear();
            for (auto& entry : env)
                envp.push_back(const_cast<char*>(entry.c_str()));
            argv.push_back(nullptr);
            envp.push_back(nullptr);
            alarm(30);  // survives exec: a launcher that hangs ends the test, not the suite
            execve(program.c_str(), argv.data(), envp.data());
            _exit(122);
        }
        Outcome run;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child)
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }

    fs::path m_top, m_bin;
};

// Skips the test unless the person asked for can run the launcher here.
#define REQUIRE_ROOT(why)                                                       \
    if (!CanChoose())                                                           \
    GTEST_SKIP() << why << " needs root"

struct UsageCase {
    const char* name;
    Strings args;
    const char* why;
    friend void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }
};

class UsageErrors : public LauncherTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, SayWhyAndStartNothing)
{
    const Outcome run = Start(GetParam().args, {"QUELD32_PORTS=sim"}, std::nullopt);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "something was started";
    EXPECT_THAT(run.err, HasSubstr(GetParam().why));
    EXPECT_THAT(run.err, testing::EndsWith("novr16-ports: try 'novr16-ports --help'\n"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(UsageCase{"NoProgram", {}, "which program?"},
                    UsageCase{"OnlyOptions", {"--base", "300"}, "which program?"},
                    UsageCase{"AShell", {"sh"}, "\"sh\" is not one of the programs it starts: NOVR16, PLOM16"},
                    UsageCase{"APath", {"/bin/sh"}, "(a bare name, not a path)"},
                    UsageCase{"ARelativePathToAProgram", {"../bin/NOVR16"}, "(a bare name, not a path)"},
                    UsageCase{"AProgramBesideIt", {"./NOVR16"}, "(a bare name, not a path)"},
                    UsageCase{"OtherCase", {"novr16"}, "\"novr16\" is not one of"},
                    UsageCase{"OptionAfterEnd", {"--", "--help"}, "\"--help\" is not one of"},
                    UsageCase{"BaseWithoutValue", {"--base"}, "--base wants a card's base"},
                    UsageCase{"BaseNotHex", {"--base", "3g0", "NOVR16"}, "not \"3g0\""},
                    UsageCase{"BaseEmpty", {"--base=", "NOVR16"}, "not \"\""},
                    UsageCase{"BaseTooLarge", {"--base=10000", "NOVR16"}, "not \"10000\""},
                    UsageCase{"UnknownOption", {"--bases", "300", "NOVR16"}, "unknown option \"--bases\""},
                    UsageCase{"Dash", {"-", "NOVR16"}, "unknown option \"-\""},
                    // What is echoed can start no line of its own and move no cursor.
                    UsageCase{"ANewLineInTheName", {"NOVR16\nnovr16-ports: ports granted: 0-ffff"},
                              "\"NOVR16\\nnovr16-ports: ports granted: 0-ffff\" is not one of"},
                    UsageCase{"ATerminalEscape", {"\x1b[2J\r\tx"}, "\"\\x1b[2J\\x0d\\tx\" is not one of"},
                    UsageCase{"ABackslash", {"a\\nb"}, "\"a\\\\nb\" is not one of"},
                    UsageCase{"AC1Control", {"\xc2\x9b" "2J"}, "\"\\xc2\\x9b2J\" is not one of"},
                    UsageCase{"DeleteAndUtf8", {"\x7f\xc3\xa9"}, "\"\\x7f\xc3\xa9\" is not one of"},
                    UsageCase{"ABadBase", {"--base=3\n0", "NOVR16"}, "not \"3\\n0\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherTest, HelpVersionAndListStartNothing)
{
    const Outcome help = Start({"--help"}, {}, std::nullopt);
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: novr16-ports [--base HEX] PROGRAM [ARG...]"));
    EXPECT_THAT(help.out, HasSubstr("listed in allow/ports.conf\nto a member of the group users"));
    EXPECT_THAT(help.out, HasSubstr("NOVR16, PLOM16, novr16-check, novr16-bench"));
    EXPECT_EQ(help.err, "");

    const Outcome version = Start({"--version"}, {}, std::nullopt);
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, testing::MatchesRegex("novr16-ports [0-9.]+\n"));

    const Outcome missing = Start({"--list"}, {}, std::nullopt);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "novr16-ports: allow/ports.conf does not exist: the administrator lists each card's "
                           "base there\n");

    REQUIRE_ROOT("a list owned by root");
    List("# the bench\n310\n 300  # the second card\n");
    const Outcome list = Start({"--list", "NOVR16"}, {}, std::nullopt);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "310\tports 310-317\n300\tports 300-307\n");
    EXPECT_EQ(list.err, "");
}

// Started without even its own name, it must not take the environment for its
// arguments: a usage error before anything else. (This kernel may make an empty list
// into one empty name; the launcher takes either for the same.)
TEST_F(LauncherTest, WithNoNameOfItsOwnItIsAUsageError)
{
    for (const How::Name name : {How::Name::None, How::Name::Empty}) {
        SCOPED_TRACE(name == How::Name::None ? "no argv at all" : "an empty argv[0]");
        const Outcome run = Start(name == How::Name::None ? Strings{} : Strings{"NOVR16"}, {"NOVR16=x"}, std::nullopt,
                                  {}, How{name});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "novr16-ports: started with no name of its own (an empty argument list)\n"
                           "novr16-ports: try 'novr16-ports --help'\n");
    }
}

// The rights a launcher holds while it prints: stdout is a full pipe, so it stays
// blocked in its write until the test has read its status.
struct Printing {
    std::string status, out;
    int exitStatus = -1;
};

Printing StatusWhilePrinting(const fs::path& launcher, const fs::path& folder, const Strings& args)
{
    Printing seen;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return seen;
    fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, '#');
    while (write(pipeFds[1], filler.data(), filler.size()) > 0) {
    }
    const pid_t child = fork();
    if (child == 0) {
        fcntl(pipeFds[1], F_SETFL, 0);
        if (dup2(pipeFds[1], STDOUT_FILENO) < 0 || chdir(folder.c_str()) != 0)
            _exit(120);
        Strings text = {launcher.string()};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : text)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        char* envp[] = {nullptr};
        alarm(30);
        execve(launcher.c_str(), argv.data(), envp);
        _exit(122);
    }
    close(pipeFds[1]);
    // Until it is in a write to its standard output (system call 1, fd 1).
    const std::string proc = "/proc/" + std::to_string(child);
    for (int tries = 0; tries < 20000; ++tries) {
        if (ReadFile(proc + "/syscall").starts_with(std::to_string(SYS_write) + " 0x1 ")) {
            seen.status = ReadFile(proc + "/status");
            break;
        }
        usleep(1000);
    }
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    const std::size_t start = all.find_first_not_of('#');
    seen.out = start == std::string::npos ? "" : all.substr(start);
    int status = 0;
    if (waitpid(child, &status, 0) == child)
        seen.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return seen;
}

// --help, --list and --version only read and print: they hold no right while they do.
TEST_F(LauncherTest, WhatOnlyPrintsHoldsNoRight)
{
    if (!HoldsRawIo())
        GTEST_SKIP() << "this test does not hold CAP_SYS_RAWIO";
    List("300\n");
    for (const Strings& args : {Strings{"--help"}, Strings{"--version"}, Strings{"--list"}}) {
        SCOPED_TRACE(args[0]);
        const Printing seen = StatusWhilePrinting(m_bin / "novr16-ports", m_top, args);
        ASSERT_NE(seen.status, "") << "never saw it write its output";
        EXPECT_THAT(seen.status, ContainsRegex("\nCapEff:\t0+\n"));
        EXPECT_THAT(seen.status, ContainsRegex("\nCapPrm:\t0+\n"));
        EXPECT_THAT(seen.status, ContainsRegex("\nNoNewPrivs:\t1\n"));
        EXPECT_EQ(seen.exitStatus, 0);
        EXPECT_NE(seen.out, "");
    }
}

// What the program gets from a session full of variables: exactly the ones a desktop,
// the locale and the programs' own settings need, each once, and a fixed PATH.
TEST_F(LauncherTest, StartsTheProgramWithItsArgumentsAndACleanEnvironment)
{
    if (!CanChoose() && TestGroup() != static_cast<gid_t>(-1)) {
        const int count = getgroups(0, nullptr);
        std::vector<gid_t> mine(static_cast<std::size_t>(std::max(count, 0)));
        getgroups(count, mine.data());
        if (getgid() == TestGroup() || std::count(mine.begin(), mine.end(), TestGroup()))
            GTEST_SKIP() << "this user is in group " TEST_GROUP ", and only root can choose another";
    }
    const Strings kept = {"DISPLAY=:7", "WAYLAND_DISPLAY=wayland-1", "XAUTHORITY=/run/auth", "XDG_RUNTIME_DIR=/run/u",
                          "XDG_SESSION_TYPE=x11", "XDG_CURRENT_DESKTOP=XFCE", "DBUS_SESSION_BUS_ADDRESS=unix:path=/b",
                          "DESKTOP_STARTUP_ID=s1", "XDG_ACTIVATION_TOKEN=t1", "XDG_DATA_HOME=/h/d",
                          "XDG_CONFIG_HOME=/h/c", "XDG_CACHE_HOME=/h/k", "XDG_STATE_HOME=/h/s", "HOME=/h",
                          "USER=bench", "LOGNAME=bench", "LANG=de_DE.UTF-8", "LANGUAGE=de", "LC_ALL=C.UTF-8",
                          "LC_NUMERIC=de_DE.UTF-8", "TZ=UTC", "TERM=xterm", "COLUMNS=80", "NO_COLOR=1",
                          "QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=2", "QT_SCREEN_SCALE_FACTORS=1;2",
                          "QUELD32_TRACE=/h/trace", "PGSERVICE=bench", "PGSERVICEFILE=/h/pg", "PGPASSFILE=/h/pass",
                          "QUELD32_PORTS=sim:absent"};
    const Strings dropped = {"LANG=C",  // a second LANG: only the first counts, as for getenv
                             "PATH=/h/bin", "LD_PRELOAD=", "LD_LIBRARY_PATH=/h", "LD_AUDIT=",  // empty: the launcher itself must load
                             "QT_PLUGIN_PATH=/h/p", "QT_QPA_PLATFORM_PLUGIN_PATH=/h/p", "QT_DEBUG_PLUGINS=1",
                             "GCONV_PATH=/h", "BASH_ENV=/h/rc", "IFS=x", "QUELD32_TRACEX=1", "LC_=x", "NOEQUALS",
                             "=empty"};
    Strings env = kept;
    env.insert(env.end(), dropped.begin(), dropped.end());
    const Strings args = {"NOVR16", "", "two words", "--base", "300", "--help", "-"};

    const Outcome run = Start(args, env, CanChoose() ? Outsider() : std::nullopt);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(Said(run.out, "arg:"), testing::ElementsAreArray(args));
    Strings expected = kept;
    expected.push_back("PATH=/usr/bin:/bin");
    EXPECT_THAT(Said(run.out, "env:"), UnorderedElementsAreArray(expected));
    EXPECT_THAT(run.err, ContainsRegex("^novr16-ports: no ports granted: not a member of group users: ask the "
                                       "administrator to run `adduser [^ ]+ users`, then log in again\n$"));
}

struct Refusal {
    const char* name;
    const char* list;  // nullptr: none
    mode_t mode;
    Strings options;
    const char* said;  // a regular expression
    friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
};

class GrantRefusals : public LauncherTest, public testing::WithParamInterface<Refusal> {};

// Whatever stands in the way of the grant, the person is told in one line and the
// program runs as it would have without the launcher.
TEST_P(GrantRefusals, SayWhyInOneLineAndTheProgramStillRuns)
{
    REQUIRE_ROOT("choosing the groups and a list owned by root");
    const Refusal& c = GetParam();
    if (c.list)
        List(c.list, c.mode);
    Strings args = c.options;
    args.insert(args.end(), {"PLOM16", "--exit", "5"});
    const Outcome run = Start(args, {"QUELD32_PORTS=sim:absent", "LD_LIBRARY_PATH=/nowhere"}, Member());
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_THAT(run.err, ContainsRegex(std::string("^novr16-ports: no ports granted: ") + c.said + "[^\n]*\n$"));
    EXPECT_THAT(Said(run.out, "env:"), UnorderedElementsAreArray({"QUELD32_PORTS=sim:absent", "PATH=/usr/bin:/bin"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantRefusals,
    testing::Values(
        Refusal{"NoList", nullptr, 0, {}, "allow/ports.conf does not exist"},
        Refusal{"NoCardListed", "# none yet\n", 0644, {}, "allow/ports.conf lists no card"},
        Refusal{"WritableList", "300\n", 0664, {}, "allow/ports.conf refused: it is writable by group or others"},
        Refusal{"BadLine", "300\n61\n", 0644, {}, "allow/ports.conf refused: line 2: base 61 is below 100"},
        Refusal{"BaseNotListed", "300\n", 0644, {"--base", "310"}, "no card at base 310 is listed in allow/ports.conf"},
        // The test's launcher holds no right as nobody: the kernel refuses the grant,
        // saying why (this kernel's own answer: no port I/O at all, or no right to it).
        Refusal{"NoRight", "300\n", 0644, {}, "ioperm 300-307: (this kernel has no I/O port access|it does not hold CAP_SYS_RAWIO)"},
        Refusal{"NoRightNarrowed", "300\n310\n", 0644, {"--base=310"}, "ioperm 310-317: "}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    const char* program;
    void (*prepare)(const fs::path& top);
    int status;
    const char* said;  // "" for nothing on stderr
    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class Starting : public LauncherTest, public testing::WithParamInterface<StartCase> {};

// The program comes from the folder the launcher really lies in; PATH is never looked at.
TEST_P(Starting, TakesTheProgramFromItsOwnFolderOnly)
{
    const StartCase& c = GetParam();
    fs::create_directories(m_top / "path");
    fs::permissions(m_top / "path", fs::perms(0755));
    for (const char* decoy : {"NOVR16", "PLOM16", "novr16-bench"})
        fs::copy_file(STAND_IN, m_top / "path" / decoy);
    c.prepare(m_top);
    fs::path launcher = m_bin / "novr16-ports";
    if (fs::exists(m_top / "link" / "novr16-ports"))
        launcher = m_top / "link" / "novr16-ports";
    List("300\n");
    const Outcome run = Start({c.program, "--exit", "7"}, {"PATH=" + (m_top / "path").string()},
                              CanChoose() ? Outsider() : std::nullopt, launcher);
    EXPECT_EQ(run.status, c.status) << run.err;
    // After the one line on the grant, which depends on who the test is.
    const std::string said = run.err.substr(run.err.find('\n') + 1);
    if (*c.said == '\0') {
        EXPECT_EQ(said, "");
        EXPECT_THAT(Said(run.out, "arg:"), testing::ElementsAre(c.program, "--exit", "7"));
        EXPECT_THAT(Said(run.out, "exe:"), testing::ElementsAre((m_bin / c.program).string()));
    } else {
        EXPECT_EQ(said, "novr16-ports: cannot start " + (m_bin / c.program).string() + ": " + c.said + "\n");
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Starting,
    testing::Values(
        StartCase{"Beside", "NOVR16", [](const fs::path&) {}, 7, ""},
        StartCase{"ThroughASymbolicLink", "NOVR16",
                  [](const fs::path& top) {
                      fs::create_directories(top / "link");
                      fs::permissions(top / "link", fs::perms(0755));
                      fs::create_symlink(top / "bin" / "novr16-ports", top / "link" / "novr16-ports");
                      fs::copy_file(STAND_IN, top / "link" / "NOVR16");
                  },
                  7, ""},
        StartCase{"MissingButOnPath", "PLOM16", [](const fs::path& top) { fs::remove(top / "bin" / "PLOM16"); }, 127,
                  "No such file or directory (ENOENT)"},
        StartCase{"NotBuilt", "novr16-bench", [](const fs::path&) {}, 127, "No such file or directory (ENOENT)"},
        StartCase{"NotExecutable", "novr16-check",
                  [](const fs::path& top) { fs::permissions(top / "bin" / "novr16-check", fs::perms(0644)); }, 126,
                  "Permission denied (EACCES)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Root holds every capability: a launcher that holds its right but lies outside the
// folder it was built for grants nothing, and the program it starts holds nothing.
TEST_F(LauncherTest, HoldingItsRightElsewhereItGrantsNothingAndTheProgramHoldsNoRight)
{
    if (!HoldsRawIo())
        GTEST_SKIP() << "this test does not hold CAP_SYS_RAWIO";
    List("300\n");
    const Outcome run = Start({"NOVR16"}, {"QUELD32_PORTS=sim"}, std::nullopt);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "novr16-ports: no ports granted: started from " + m_bin.string() +
                           ", not from the folder it was built to grant from (" + fs::path(TEST_LAUNCHER).parent_path().string() +
                           ")\n");
    EXPECT_THAT(Said(run.out, "env:"), testing::Contains("QUELD32_PORTS=sim"));
    EXPECT_THAT(Said(run.out, "status:"),
                testing::IsSupersetOf({ContainsRegex("^CapInh:\t0+$"), ContainsRegex("^CapPrm:\t0+$"),
                                       ContainsRegex("^CapEff:\t0+$"), ContainsRegex("^CapAmb:\t0+$"),
                                       ContainsRegex("^NoNewPrivs:\t1$")}));
    // Root holds CAP_SETPCAP, so the bounding set goes too.
    EXPECT_THAT(Said(run.out, "status:"), testing::Contains(ContainsRegex("^CapBnd:\t0+$")));
}

// In a user namespace of its own, anyone is uid 0 with every capability there, and
// may mount a list of their own at the allow-list's path: none of it counts.
TEST_F(LauncherTest, InAUserNamespaceItGrantsNothingAndSaysWhy)
{
    List("300\n");
    const Outcome run = Start({"--base", "300", "NOVR16"}, {"QUELD32_PORTS=sim"},
                              CanChoose() ? Outsider() : std::nullopt, {}, How{How::Name::Path, true});
    if (run.status == NO_USER_NAMESPACE)
        GTEST_SKIP() << "this machine makes no user namespace for the test";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, ContainsRegex("^novr16-ports: no ports granted: it runs in a user namespace \\(uid_map 0 "
                                       "[0-9]+ 1\\), where no capability counts for the I/O ports[^\n]*\n$"));
    EXPECT_THAT(Said(run.out, "env:"), testing::Contains("QUELD32_PORTS=sim"));
    EXPECT_THAT(Said(run.out, "status:"),
                testing::IsSupersetOf({ContainsRegex("^CapEff:\t0+$"), ContainsRegex("^CapPrm:\t0+$"),
                                       ContainsRegex("^NoNewPrivs:\t1$")}));
}

// The build tree's launcher grants from the build tree's bin alone, the installed one
// from the installed bindir alone: a copy of either anywhere else says which it is.
TEST_F(LauncherTest, EachRealLauncherGrantsOnlyFromItsOwnFolder)
{
    if (!HoldsRawIo())
        GTEST_SKIP() << "this test does not hold CAP_SYS_RAWIO";
    for (const auto& [launcher, folder] : {std::pair<fs::path, std::string>{BUILD_LAUNCHER, fs::canonical(BUILD_LAUNCHER).parent_path()},
                                           std::pair<fs::path, std::string>{INSTALLED_LAUNCHER, INSTALLED_BINDIR}}) {
        SCOPED_TRACE(launcher);
        Install(launcher, "novr16-ports");
        const Outcome run = Start({"NOVR16"}, {"QUELD32_PORTS=sim"}, std::nullopt);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "novr16-ports: no ports granted: started from " + m_bin.string() +
                               ", not from the folder it was built to grant from (" + folder + ")\n");
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The whole way: the launcher where it was built to grant, a listed card, and the
// library in the program reading through the grant. Reads only; no port is written.
TEST_F(LauncherTest, GrantsTheListedCardAndTheProgramReadsThroughIt)
{
    if (!HoldsRawIo())
        GTEST_SKIP() << "this test does not hold CAP_SYS_RAWIO";
    const pid_t probe = fork();
    if (probe == 0)
        _exit(ioperm(0x300, 8, 1) == 0 ? 0 : errno);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "this kernel grants no ports: ioperm gives " << strerrorname_np(WEXITSTATUS(status));

    List("300\n");
    const Outcome run = Start({"novr16-check", "--read", "301", "61", "200"}, {"QUELD32_PORTS=sim"}, std::nullopt,
                          TEST_LAUNCHER);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(Said(run.out, "env:"), testing::Contains("QUELD32_PORTS=granted:300-307"));
    const Strings reads = Said(run.out, "read:");
    ASSERT_EQ(reads.size(), 3u) << run.out;
    EXPECT_THAT(reads[0], testing::MatchesRegex("301=[0-9a-f]{1,2}")) << "a byte of the card";
    EXPECT_EQ(reads[1], "61=20") << "the probe's port is answered by the library";
    EXPECT_EQ(reads[2], "200=aa55") << "an unlisted port";
    EXPECT_THAT(Said(run.out, "status:"), testing::Contains(ContainsRegex("^CapEff:\t0+$")));
}
#endif

}  // namespace
