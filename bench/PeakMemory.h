#pragma once
#include "Summary.h"

// The peak resident memory of a 1M-vertex run, measured in a fresh process
// so that the larger grids of the benchmarks do not raise it.
namespace bench {

// Given alone, makes the program the probe instead of the benchmarks.
constexpr const char* kPeakMemoryProbeFlag = "--peak-memory-probe";

// The probe: builds the 1M-vertex grid, runs the command on it globally and
// locally, and prints its peak resident set size after each step to
// standard output. Returns the exit status.
int runPeakMemoryProbe();

// Runs this program as the probe and reads what it printed.
PeakMemory measurePeakMemory();

}  // namespace bench
