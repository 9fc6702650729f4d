// What one port access costs on the simulated card, with and without the trace.

#include "QUELD32.h"
#include "QUELD32_test.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Times one write and one read per pass. The process id in the trace name keeps benchmarks running
// side by side apart.
void SimReadWritePair(benchmark::State& state, bool traced)
{
    const std::string trace =
        (std::filesystem::temp_directory_path() / ("queld32_bench_trace_" + std::to_string(getpid()))).string();
    setenv("QUELD32_PORTS", "sim", 1);
    if (traced)
        setenv("QUELD32_TRACE", trace.c_str(), 1);
    else
        unsetenv("QUELD32_TRACE");
    // Must follow the environment changes: the next port call, inside the timed loop, opens the
    // library with them.
    QUELD32_TestReset();
    std::uint8_t bit = 0;
    for (auto _ : state) {
        WritePortByte(0x300, static_cast<std::uint8_t>(1u << (bit++ & 7)));
        benchmark::DoNotOptimize(ReadPortByte(0x301));
    }
    // Closes the trace before its file is removed.
    QUELD32_TestReset();
    unlink(trace.c_str());
    unsetenv("QUELD32_TRACE");
}

BENCHMARK_CAPTURE(SimReadWritePair, untraced, false);
BENCHMARK_CAPTURE(SimReadWritePair, traced, true);

}  // namespace

BENCHMARK_MAIN();
