#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

namespace host {

// What a scene file read by the import worker (Assimp's formats) may take
// before the host gives up on it; the worker runs as a child process, so
// that a reader that crashes, hangs or eats memory costs one error.
struct ImportLimits {
    // Wall-clock time; processor time is bounded a second past it.
    double timeoutSeconds = 60;
    // Address space, fixed; 0: memoryFor() the file's size to start with,
    // raised by the worker by memoryFor() each file the scene refers to as
    // it opens it, up to kMostMemoryBytes. Never above the address-space
    // ceiling the host itself runs under.
    std::uint64_t memoryBytes = 0;
    // The worker program; empty: skinhost-import beside the running program.
    std::string workerPath;

    static constexpr std::uint64_t kLeastMemoryBytes = std::uint64_t{256} << 20;
    static constexpr std::uint64_t kMostMemoryBytes = std::uint64_t{4} << 30;
    static constexpr std::uint64_t kMemoryPerFileByte = 64;

    // The memory a read of files of fileBytes in all earns:
    // max(kLeastMemoryBytes, kMemoryPerFileByte x fileBytes), at most
    // kMostMemoryBytes. A small file cannot make the reader take gigabytes.
    static constexpr std::uint64_t memoryFor(std::uint64_t fileBytes) {
        const std::uint64_t share = std::min(fileBytes, kMostMemoryBytes / kMemoryPerFileByte) * kMemoryPerFileByte;
        return std::clamp(share, kLeastMemoryBytes, kMostMemoryBytes);
    }
};

}  // namespace host
