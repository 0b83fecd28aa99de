#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "base/Progress.h"

namespace host {

// The cores this process may run on: those it is bound to (taskset), where
// the system says, else all of the machine's.
inline unsigned availableCores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// How many threads parallelFor uses for count items when asked for
// requested (0: one per core it may run on): never more than the items.
inline int parallelThreadCount(int requested, std::size_t count) {
    const unsigned cores = availableCores();
    const std::size_t wanted = requested > 0 ? static_cast<std::size_t>(requested) : cores;
    return static_cast<int>(std::max<std::size_t>(1, std::min(wanted, count)));
}

// Runs work(item, worker) once for every item in [0, count), on
// parallelThreadCount(requested, count) threads, the calling thread among
// them; worker (below that count) names the thread, for scratch space of
// its own. Items go out in order as threads become free, so the split
// between threads varies: work must give the same result whichever thread
// runs an item. work must not throw. When the system refuses a thread, the
// others do its share. progress, when given, is told on the calling thread
// the fraction of items done.
template <typename Work>
void parallelFor(std::size_t count, int requested, Work&& work, const ProgressFunction& progress = {}) {
    const int threadCount = parallelThreadCount(requested, count);
    std::atomic<std::size_t> next{0}, done{0};
    const auto run = [&](int worker, bool reports) {
        for (std::size_t item; (item = next.fetch_add(1)) < count;) {
            work(item, worker);
            const std::size_t finished = done.fetch_add(1) + 1;
            if (reports) progress(static_cast<double>(finished) / static_cast<double>(count));
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<std::size_t>(threadCount - 1));
    for (int worker = 1; worker < threadCount; ++worker) {
        try {
            helpers.emplace_back(run, worker, false);
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones running take the rest
        }
    }
    run(0, static_cast<bool>(progress));
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace host
