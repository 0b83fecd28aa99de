// skinTintBench: the command's cost on generated meshes of 1k to 4M
// vertices, against a reference loop that computes the same colours
// straight from the host's storage. Takes Google Benchmark's options.
#include <benchmark/benchmark.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "AllocationCounter.h"
#include "BenchCommandLine.h"
#include "BenchCases.h"
#include "PeakMemory.h"
#include "Summary.h"
#include "Workbench.h"

namespace {

// --help: what the program measures, then Google Benchmark's own options.
void printUsage() {
    std::cout << "Usage: skinTintBench [Google Benchmark's options, below]\n\n"
                 "The skinTint command on generated meshes against a reference loop that computes the\n"
                 "same colours from the host's storage, the skin-cluster search, heap allocations and the peak memory\n"
                 "of a 1M-vertex run; a summary of the ratios and whether each target is met (exit status 1 when one\n"
                 "is not). scripts/bench runs it with --benchmark_repetitions=5\n"
                 "--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true.\n\n"
              << std::flush;
    benchmark::PrintDefaultHelp();
}

// Google Benchmark takes any whole number of repetitions, and then measures
// nothing (0) or fails (below 0): the mistake, or empty.
std::string repetitionsMistake(int argc, char** argv) {
    constexpr std::string_view kFlag = "--benchmark_repetitions=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kFlag.size()) != kFlag) continue;
        std::string count(argument.substr(kFlag.size()));
        if (std::string mistake = bench::wholeNumber(1, 1000)(count); !mistake.empty())
            return "--benchmark_repetitions: " + mistake;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 2 && std::strcmp(argv[1], bench::kPeakMemoryProbeFlag) == 0) return bench::runPeakMemoryProbe();

        // Google Benchmark knows --help, not -h.
        static char help[] = "--help";
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "-h") == 0) argv[i] = help;
        if (const std::string mistake = repetitionsMistake(argc, argv); !mistake.empty()) {
            std::cerr << "skinTintBench: " << mistake << "\n";
            return 2;
        }
        benchmark::Initialize(&argc, argv, printUsage);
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
