#pragma once

// The main of a benchmark program that has something to free after its runs.
#include <benchmark/benchmark.h>

namespace bench_support {

// Runs the benchmarks the command line names, then the cleanup; the program's exit code.
template <typename Cleanup>
int RunThenCleanUp(int argc, char** argv, Cleanup cleanup)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanup();
    return 0;
}

} // namespace bench_support
