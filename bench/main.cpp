// skinTintBench: the command's cost on generated meshes of 1k to 4M
// vertices, against a reference loop that computes the same colours
// straight from the host's storage. Takes Google Benchmark's options.
#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <iostream>

#include "AllocationCounter.h"
#include "BenchCases.h"
#include "PeakMemory.h"
#include "Summary.h"
#include "Workbench.h"

int main(int argc, char** argv) {
    try {
        if (argc == 2 && std::strcmp(argv[1], bench::kPeakMemoryProbeFlag) == 0) return bench::runPeakMemoryProbe();

        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
        if (!bench::countsHostAllocations()) {
            std::cerr << "skinTintBench: allocations in the host library are not counted; the replaced operator new "
                         "is not the one the library uses\n";
            return 1;
        }
        // First, while this process is small: the probe's figure must not
        // include what the benchmarks build.
        const bench::PeakMemory peak = bench::measurePeakMemory();

        bench::Workbench workbench;
        const auto cases = bench::registerCases(workbench);
        bench::SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const bool met = bench::printSummary(std::cout, cases, reporter, peak);
        benchmark::Shutdown();
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "skinTintBench: " << e.what() << "\n";
        return 1;
    }
}
