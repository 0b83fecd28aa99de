#include "worker/MemoryBudget.h"

#include <sys/resource.h>

#include <algorithm>

#include "base/ImportLimits.h"

namespace host {

void MemoryBudget::addReferencedFile(std::uint64_t bytes) {
    fileBytes_ += std::min(bytes, UINT64_MAX - fileBytes_);
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return;
    const auto earned = static_cast<rlim_t>(ImportLimits::memoryFor(fileBytes_));
    const rlim_t raised = std::min(earned, space.rlim_max);
    if (raised <= space.rlim_cur) return;
    space.rlim_cur = raised;
    ::setrlimit(RLIMIT_AS, &space);
}

}  // namespace host
