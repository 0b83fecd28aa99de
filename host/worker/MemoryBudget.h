#pragma once
#include <cstdint>

namespace host {

// The worker's address space as a read goes on. The host starts the
// worker with what the scene file alone earns (ImportLimits::memoryFor) as
// its soft limit, under a hard limit of the most any read may take: it
// cannot know which files the scene refers to. Each such file, once opened
// and before it is read, raises the soft limit to what all the files read
// so far earn, never above the hard limit and never below where it was
// (a fixed limit the host gave stays as it is).
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t sceneFileBytes) : fileBytes_(sceneFileBytes) {}

    void addReferencedFile(std::uint64_t bytes);

private:
    std::uint64_t fileBytes_;
};

}  // namespace host
