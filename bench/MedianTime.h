#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// The median wall-clock time of runs runs of work, in seconds (of the two
// middle ones for an even count); before, when given, runs untimed ahead of
// each. Warming up is the caller's.
inline double medianSeconds(int runs, const std::function<void()>& work, const std::function<void()>& before = {}) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        if (before) before();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
}

}  // namespace bench
