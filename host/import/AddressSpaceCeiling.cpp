#include "import/AddressSpaceCeiling.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SKINTINT_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKINTINT_SANITIZED 1
#endif

#if !defined(_WIN32) && !defined(SKINTINT_SANITIZED)
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#define SKINTINT_HAS_RLIMIT 1
#endif

namespace host {

#if defined(SKINTINT_HAS_RLIMIT)

namespace {

// The address space in use now, from /proc; 0 when unknown.
unsigned long long addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) return 0;
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

}  // namespace

bool AddressSpaceCeiling::available() { return true; }

AddressSpaceCeiling::AddressSpaceCeiling(std::size_t headroomBytes) {
    rlimit limit{};
    const unsigned long long inUse = addressSpaceInUse();
    if (inUse == 0 || getrlimit(RLIMIT_AS, &limit) != 0) return;
    const unsigned long long ceiling = inUse + headroomBytes;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= ceiling) return;  // already tighter
    previous_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(ceiling);
    set_ = setrlimit(RLIMIT_AS, &limit) == 0;
}

AddressSpaceCeiling::~AddressSpaceCeiling() {
    if (!set_) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    limit.rlim_cur = static_cast<rlim_t>(previous_);
    setrlimit(RLIMIT_AS, &limit);
}

#else

bool AddressSpaceCeiling::available() { return false; }
AddressSpaceCeiling::AddressSpaceCeiling(std::size_t) {}
AddressSpaceCeiling::~AddressSpaceCeiling() = default;

#endif

}  // namespace host
