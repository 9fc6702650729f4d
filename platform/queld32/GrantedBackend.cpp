#include "Backend.h"

#include <charconv>

#if defined(__x86_64__) || defined(__i386__)
#include <csetjmp>
#include <csignal>
#include <sys/io.h>
#define QUELD32_HAS_PORT_IO 1
#endif

namespace queld32 {
namespace {

bool ParsePort(std::string_view text, std::uint16_t& port)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port, 16);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::string ParsePortList(std::string_view text, std::vector<PortRange>& ranges)
{
    if (text.empty())
        return "granted: wants the ports after the colon, e.g. granted:300-307";
    for (std::string_view rest = text;;) {
        const auto comma = rest.find(',');
        const auto item = rest.substr(0, comma);
        const auto dash = item.find('-');
        PortRange range{};
        const bool read = ParsePort(item.substr(0, dash), range.first) &&
                          (dash == std::string_view::npos ? (range.last = range.first, true)
                                                          : ParsePort(item.substr(dash + 1), range.last));
        if (!read || range.last < range.first)
            return "granted: wants ports and ranges of ports in hexadecimal (300-307,310), not \"" +
                   std::string(item) + "\"";
        ranges.push_back(range);
        if (comma == std::string_view::npos)
            return {};
        rest = rest.substr(comma + 1);
    }
}

#ifdef QUELD32_HAS_PORT_IO
namespace {

// The launcher never grants the system's speaker and NMI gates, so the driver probe's
// read of them is answered here, as a PC would answer it, when the grant is there.
constexpr std::uint16_t PROBE_PORT = 0x61;
constexpr std::uint16_t PROBE_ANSWER = 0x20;

sigjmp_buf faultJump;
thread_local volatile sig_atomic_t checking = 0;
struct sigaction previousHandler;

void OnFault(int, siginfo_t*, void*)
{
    if (checking)
        siglongjmp(faultJump, 1);
    // Another thread's fault: under the old handler it happens again, as it would have.
    sigaction(SIGSEGV, &previousHandler, nullptr);
}

enum class Probe { Done, Faulted, NotTried };

// Makes one port access with its fault caught. An in or out instruction on a port
// this process holds no grant for raises SIGSEGV; where that cannot be caught, the
// port is not touched, and that is said.
template <typename Access>
Probe Guarded(const Access& access)
{
    struct sigaction handler {};
    handler.sa_sigaction = OnFault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    sigset_t fault, oldMask;
    sigemptyset(&fault);
    sigaddset(&fault, SIGSEGV);
    if (sigaction(SIGSEGV, &handler, &previousHandler) != 0) {
        ReportSetupFailure("granted", "catching the fault of an ungranted port: sigaction", errno);
        return Probe::NotTried;
    }
    if (const int err = pthread_sigmask(SIG_UNBLOCK, &fault, &oldMask); err != 0) {
        sigaction(SIGSEGV, &previousHandler, nullptr);
        ReportSetupFailure("granted", "catching the fault of an ungranted port: pthread_sigmask", err);
        return Probe::NotTried;
    }
    volatile Probe probe = Probe::Faulted;
    checking = 1;
    if (sigsetjmp(faultJump, 1) == 0) {
        access();
        probe = Probe::Done;
    }
    checking = 0;
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGSEGV, &previousHandler, nullptr);
    return probe;
}

std::string Hex(std::uint16_t value)
{
    char text[8];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    return std::string(text, end);
}

class GrantedBackend final : public Backend {
public:
    explicit GrantedBackend(std::vector<PortRange> ranges) : m_ranges(std::move(ranges)) {}

    std::uint16_t Read(std::uint16_t port) override
    {
        if (!Granted())
            return UNREACHABLE;
        if (port == PROBE_PORT)
            return PROBE_ANSWER;
        if (!Reachable(port))
            return UNREACHABLE;
        if (m_port[port] == Port::Granted)
            return inb(port);
        std::uint8_t value = 0;
        return Check(port, [&] { value = inb(port); }) ? value : UNREACHABLE;
    }

    void Write(std::uint16_t port, std::uint8_t value) override
    {
        if (!Granted() || port == PROBE_PORT || !Reachable(port))
            return;
        if (m_port[port] == Port::Granted)
            outb(value, port);
        else
            Check(port, [&] { outb(value, port); });
    }

private:
    bool Listed(std::uint16_t port) const
    {
        for (const auto& range : m_ranges)
            if (port >= range.first && port <= range.last)
                return true;
        return false;
    }

    std::string ListText() const
    {
        std::string text;
        for (const auto& range : m_ranges)
            text += (text.empty() ? "" : ",") + Hex(range.first) +
                    (range.last == range.first ? std::string{} : "-" + Hex(range.last));
        return text;
    }

    // A port outside the list is never touched: the program is told once.
    bool Reachable(std::uint16_t port)
    {
        if (Listed(port))
            return true;
        if (!m_saidOutside) {
            m_saidOutside = true;
            Report("granted: port " + Hex(port) + " lies outside the ports granted to this process (" + ListText() +
                   "): it reads 0xAA55 and takes no writes");
        }
        return false;
    }

    // The first access of each listed port is made with its fault caught: a list that
    // claims more than the process holds must not kill it at the first such port.
    template <typename Access>
    bool Check(std::uint16_t port, const Access& access)
    {
        if (m_port[port] == Port::Refused)
            return false;
        if (Guarded(access) == Probe::Done) {
            m_port[port] = Port::Granted;
            return true;
        }
        m_port[port] = Port::Refused;
        Report("granted: port " + Hex(port) +
               " is listed in QUELD32_PORTS but was not granted to this process: it reads 0xAA55 and takes no writes");
        return false;
    }

    // Checked once, before the first real access: a setting typed by hand in a
    // process that holds no grant must not kill it at its first port.
    bool Granted()
    {
        if (m_state == State::Unchecked) {
            const std::uint16_t first = m_ranges.front().first;
            const Probe probe = Guarded([&] { static_cast<void>(inb(first)); });
            m_state = probe == Probe::Done ? State::Granted : State::Absent;
            if (probe == Probe::Done)
                m_port[first] = Port::Granted;
            if (probe == Probe::Faulted)
                Report("granted: port " + Hex(first) +
                       " was not granted to this process: start the program through novr16-ports; "
                       "every read gives 0xAA55");
        }
        return m_state == State::Granted;
    }

    enum class State { Unchecked, Granted, Absent } m_state = State::Unchecked;
    enum class Port : std::uint8_t { Unchecked, Granted, Refused };
    std::vector<PortRange> m_ranges;
    std::vector<Port> m_port = std::vector<Port>(0x10000, Port::Unchecked);
    bool m_saidOutside = false;
};

}  // namespace

std::unique_ptr<Backend> MakeGrantedBackend(const std::vector<PortRange>& ranges)
{
    return std::make_unique<GrantedBackend>(ranges);
}

#else

std::unique_ptr<Backend> MakeGrantedBackend(const std::vector<PortRange>&)
{
    Report("granted: this CPU has no I/O port instructions; every read gives 0xAA55");
    return std::make_unique<AbsentBackend>();
}

#endif

}  // namespace queld32
