// novr16-check: the bench check of a KL-NOVR-16 from the command line.

#include "Check.h"
#include "Options.h"
#include "ReportFile.h"
#include "Reports.h"

#include "LoadedPort.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int EXIT_PASS = 0, EXIT_FAIL = 1, EXIT_USAGE = 2, EXIT_NO_ACCESS = 3, EXIT_REPORT = 4, EXIT_UNMEASURED = 5;

std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal)
{
    if (stopSignal == 0)
        stopSignal = signal;
    stopRequested.store(true);
}

// Every signal whose default would end the process with a relay still on, but the
// faults of the program itself. SIGPIPE is caught only while the card is driven:
// afterwards a reader that went away is a write error of the report.
struct StopSignal {
    int signal;
    const char* name;
};
constexpr StopSignal STOP_SIGNALS[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},     {SIGPIPE, "SIGPIPE"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGIO, "SIGIO"}, {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"}, {SIGXCPU, "SIGXCPU"},
};

const char* SignalName(int signal)
{
    for (const StopSignal& s : STOP_SIGNALS)
        if (s.signal == signal)
            return s.name;
    return "a signal";
}

// No SA_RESTART: a write or an open waiting on a pipe returns, and the program goes.
// A signal its starter set to be ignored (nohup's SIGHUP) stays ignored.
void CatchStopSignal(int signal, bool keepIgnored = true)
{
    struct sigaction old{};
    if (keepIgnored && sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void CatchStopSignals()
{
    for (const StopSignal& s : STOP_SIGNALS)
        if (s.signal != SIGPIPE)
            CatchStopSignal(s.signal);
}

void IgnorePipeSignal()
{
    struct sigaction action{};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

std::uint64_t MonotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

void Say(const std::string& line)
{
    const std::string text = "novr16-check: " + line + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
}

// The library says once, on its first call, why it cannot reach the ports. That first
// call is made here with its standard error kept, so the reason goes into the report
// too; it is passed on to the real standard error as it was.
std::string FirstCallReason(driver::PortDriver& port)
{
    const int kept = memfd_create("novr16-check-reason", MFD_CLOEXEC);
    const int original = kept >= 0 ? dup(STDERR_FILENO) : -1;
    if (original < 0 || dup2(kept, STDERR_FILENO) < 0) {
        port.ReadPortByte(driver::PROBE_PORT);
        return {};
    }
    port.ReadPortByte(driver::PROBE_PORT);
    dup2(original, STDERR_FILENO);
    close(original);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = pread(kept, buffer, sizeof buffer, static_cast<off_t>(said.size()))) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(kept);
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, said.data(), said.size());
    // Of what it said, the line about the ports (not, say, one about its trace file).
    std::string reason;
    for (std::size_t start = 0; start < said.size();) {
        const std::size_t end = std::min(said.find('\n', start), said.size());
        std::string line = said.substr(start, end - start);
        if (line.starts_with("QUELD32: "))
            line.erase(0, 9);
        if (reason.empty() && line.find("0xAA55") != std::string::npos)
            reason = line;
        start = end + 1;
    }
    return reason;
}

std::string HostName()
{
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that goes away is a write error, not the end of the program.
    struct sigaction pipeAtStart{};
    sigaction(SIGPIPE, nullptr, &pipeAtStart);
    IgnorePipeSignal();

    const check::ParsedOptions parsed = check::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        Say(parsed.error);
        std::fputs("Try 'novr16-check --help' for more information.\n", stderr);
        return EXIT_USAGE;
    }
    const check::Options& options = parsed.options;
    if (options.help || options.version) {
        const std::string text = options.help ? check::UsageText() : std::string("novr16-check ") + check::VERSION + "\n";
        const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
        return written ? EXIT_PASS : EXIT_REPORT;
    }

    CatchStopSignals();
    // A report that could not be kept is known before the card is touched.
    if (const std::string why = check::CheckReportTarget(options.output); !why.empty()) {
        Say("cannot write the report to " + *options.output + ": " + why);
        return EXIT_REPORT;
    }
    const auto started = std::chrono::system_clock::now();
    driver::LoadedPort port;
    const std::string libraryReason = FirstCallReason(port);

    check::RunOptions run;
    run.cancel = &stopRequested;
    const bool progress = !options.quiet && isatty(STDERR_FILENO);
    if (progress) {
        run.onChannel = [&](int cycle, int channel) {
            std::fprintf(stderr, "\rcycle %d/%d, channel %d/%d ", cycle, options.settings.cycles, channel + 1,
                         check::CHANNELS);
        };
    }
    if (pipeAtStart.sa_handler != SIG_IGN)
        CatchStopSignal(SIGPIPE, false);
    check::Result result = check::Run(port, MonotonicMicroseconds, options.settings, run);
    IgnorePipeSignal();
    if (progress)
        std::fputs("\r\033[K", stderr);

    if (stopSignal != 0 || result.outcome == check::Outcome::Cancelled) {
        Say(std::string("stopped by ") + SignalName(stopSignal ? stopSignal : SIGINT) + "; every relay is off");
        return 128 + (stopSignal ? stopSignal : SIGINT);
    }
    const bool unmeasured = result.outcome == check::Outcome::Error && !result.channels.empty();
    if (result.outcome == check::Outcome::Error) {
        if (!libraryReason.empty() && !unmeasured)
            result.error = "no port access: " + libraryReason;
        Say(result.error);
    }

    const check::RecordInfo info{check::VERSION, check::MakeRunId(), options.serial, HostName(),
                                 check::FormatUtc(started)};
    const std::string error =
        check::WriteReport(options.output, check::MakeReport(options.report, result, info), stopRequested);
    if (stopSignal != 0) {
        Say(std::string("stopped by ") + SignalName(stopSignal) + "; no report written");
        return 128 + stopSignal;
    }
    if (!error.empty()) {
        Say("cannot write the report to " + (options.output ? *options.output : std::string("standard output")) + ": " +
            error);
        return EXIT_REPORT;
    }
    // The report went to a file: the person at the terminal still reads the verdict.
    if (options.output && !options.quiet && isatty(STDERR_FILENO) && result.outcome != check::Outcome::Error)
        Say(check::Summary(result));
    switch (result.outcome) {
    case check::Outcome::Pass: return EXIT_PASS;
    case check::Outcome::Fail: return EXIT_FAIL;
    default: return unmeasured ? EXIT_UNMEASURED : EXIT_NO_ACCESS;
    }
}
