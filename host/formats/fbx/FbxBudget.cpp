/*
 * Keeps one running total of the memory claimed for a file and refuses a claim that would pass the
 * limit.
 */
#include "formats/fbx/FbxBudget.h"

#include <string>

namespace host::fbx {

namespace {

std::string megabytes(std::uint64_t bytes) {
    // Rounded to the nearest tenth: 1572864 bytes show as 1.5 MB.
    const std::uint64_t tenths = (bytes * 10 + (std::uint64_t{1} << 19)) >> 20;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " MB";
}

}  // namespace

Status FbxBudget::claim(std::uint64_t bytes) {
    std::uint64_t used = used_.load(std::memory_order_relaxed);
    do {
        // The total never exceeds the limit, so this cannot wrap. A failed exchange reloads used,
        // and the check runs again.
        if (bytes > limit_ - used) return refuse();
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return {};
}

Error FbxBudget::refuse() const {
    return fail("reading it would take more than the " + megabytes(limit_) +
                " of memory the host gives a file of " + megabytes(fileSize_) + " (64 times its size, at least 256 MB)");
}

}  // namespace host::fbx
