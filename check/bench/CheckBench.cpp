// Figures of the check on the simulated card (not a test): how long one pass of 16
// channels takes against what the card's own times allow, and how long judging it takes.

#include "Check.h"
#include "LoadedPort.h"
#include "QUELD32_test.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 16 x (operate 3 + hold 5 + release 3 + hold 5) ms.
constexpr double LIMIT_US = 256000;
// An odd count, so Median returns the true middle ratio.
constexpr int PASSES = 5;
constexpr int JUDGEMENTS = 2000;

// Serves both as the clock handed to Run and as the stopwatch for judging. The steady clock does
// not go back, so the unsigned differences cannot wrap.
std::uint64_t Now()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// From the trace's first write to its last, in µs.
double WriteSpan(const std::string& trace)
{
    std::ifstream in(trace);
    std::uint64_t first = 0, last = 0, time = 0;
    std::string kind, port, value;
    while (in >> time >> kind >> port >> value)
        if (kind == "W") {
            // Zero stands for no write seen yet. A trace without writes, or one that cannot be
            // opened, gives a span of 0.
            first = first ? first : time;
            last = time;
        }
    return double(last - first);
}

// Takes a copy, so sorting leaves the caller's order alone. The values must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: index 1000 of 2000.
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    // The process id keeps benches running at the same time from sharing a trace.
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("check_bench_trace_" + std::to_string(getpid()))).string();
    setenv("QUELD32_PORTS", "sim:operate_ms=3", 1);
    setenv("QUELD32_TRACE", trace.c_str(), 1);
    driver::LoadedPort port;
    std::vector<double> ratios;
    check::Result last;
    std::printf("one pass of 16 channels on sim:operate_ms=3, first to last write of the trace:\n");
    for (int i = 0; i < PASSES; ++i) {
        // Removed before each pass so that WriteSpan cannot measure from an earlier pass's first
        // write.
        std::filesystem::remove(trace);
        QUELD32_TestReset();
        last = check::Run(port, Now, check::Settings{});
        QUELD32_TestReset();
        const double span = WriteSpan(trace);
        // A span of 320000 µs gives 320000 / 256000 = 1.25.
        ratios.push_back(span / LIMIT_US);
        std::printf("  pass %d: %.1f ms, %.3f x the 256 ms the card allows (%s, %d channels measured again)\n", i + 1,
                    span / 1000, span / LIMIT_US, std::string(check::OutcomeName(last.outcome)).c_str(),
                    last.repeatedSteps);
    }
    std::filesystem::remove(trace);
    std::printf("  median ratio %.3f (target at most 1.3)\n", Median(ratios));

    std::vector<double> times;
    // Every turn judges the same timeline, that of the last pass, so the spread comes from timing
    // and not from the data.
    for (int i = 0; i < JUDGEMENTS; ++i) {
        const std::uint64_t start = Now();
        const auto results = check::Judge(last.timeline, last.settings);
        times.push_back(double(Now() - start));
        if (results.size() != check::CHANNELS)
            return 1;
    }
    std::printf("judging one pass's timeline (%zu samples), %d times: median %.1f us, max %.1f us (target under 1000 us)\n",
                last.timeline.samples.size(), JUDGEMENTS, Median(times), *std::max_element(times.begin(), times.end()));
    // Missing a target does not change the exit code; the targets are only printed.
    return 0;
}
