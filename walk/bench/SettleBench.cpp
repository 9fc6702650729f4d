// The real length of the settle wait on the system's tick counter: each repetition
// is one wait, so the aggregates are its min, median and max over 100 waits.

#include "GetTickCount.h"
#include "Walk.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void SettleWait(benchmark::State& state)
{
    for (auto _ : state)
        walk::Settle(GetTickCount(), GetTickCount);
}

BENCHMARK(SettleWait)
    ->Iterations(1)
    ->Repetitions(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace

BENCHMARK_MAIN();
