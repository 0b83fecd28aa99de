#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Result.h"

namespace host::fbx {

// What the reader may allocate for one file, all of it together: the
// larger of 256 MB and 64 times the file's size. Real files need a few
// times their size (arrays inflate, numbers widen); a file that claims
// more (an array of a billion zeros in a few kilobytes, a record of
// millions of properties) is refused before the memory is taken. Every
// allocation that grows with the file is claimed here first; claims are
// never given back, so the sum bounds the peak.
//
// Thread-safe: arrays may be decoded on several threads at once.
class FbxBudget {
public:
    static constexpr std::uint64_t kFloorBytes = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kTimesFileSize = 64;

    explicit FbxBudget(std::uint64_t fileSize)
        : fileSize_(fileSize), limit_(std::max(kFloorBytes, fileSize * kTimesFileSize)) {}

    // Fails, saying how much the file may take, when bytes more would pass
    // the limit. The error names neither the file nor what claimed.
    Status claim(std::uint64_t bytes);
    // claim for count items of T.
    template <typename T>
    Status claimItems(std::uint64_t count) {
        if (count > limit_ / sizeof(T)) return refuse();
        return claim(count * sizeof(T));
    }

    std::uint64_t limit() const { return limit_; }
    std::uint64_t claimed() const { return used_.load(std::memory_order_relaxed); }

private:
    Error refuse() const;

    const std::uint64_t fileSize_;
    const std::uint64_t limit_;
    std::atomic<std::uint64_t> used_{0};
};

// Room for one more item in list, claimed when the list must grow (it
// doubles, so claims stay within twice what it holds).
template <typename T>
Status makeRoom(std::vector<T>& list, FbxBudget& budget) {
    if (list.size() < list.capacity()) return {};
    const std::size_t grown = std::max<std::size_t>(4, list.capacity() * 2);
    if (Status ok = budget.claimItems<T>(grown); !ok) return ok;
    list.reserve(grown);
    return {};
}

}  // namespace host::fbx
