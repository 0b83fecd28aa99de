#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "MString.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded ? rounded : align)) return block;
    throw std::bad_alloc();
}

}  // namespace

// Default visibility: the program exports them, so that the host library
// and dlopen'ed modules bind to these and not to the C++ runtime's.
#define BENCH_REPLACES __attribute__((visibility("default")))

BENCH_REPLACES void* operator new(std::size_t size) { return allocate(size); }
BENCH_REPLACES void* operator new[](std::size_t size) { return allocate(size); }
BENCH_REPLACES void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
BENCH_REPLACES void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
BENCH_REPLACES void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
BENCH_REPLACES void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}

BENCH_REPLACES void operator delete(void* block) noexcept { std::free(block); }
BENCH_REPLACES void operator delete[](void* block) noexcept { std::free(block); }
BENCH_REPLACES void operator delete(void* block, std::size_t) noexcept { std::free(block); }
BENCH_REPLACES void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
BENCH_REPLACES void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
BENCH_REPLACES void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
BENCH_REPLACES void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
BENCH_REPLACES void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
BENCH_REPLACES void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
BENCH_REPLACES void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace bench {

std::uint64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }

bool countsHostAllocations() {
    const std::uint64_t before = allocationCount();
    // MString's constructor lives in the host library: a text too long for
    // the small-string buffer allocates there.
    const MString longText(std::string(200, 'x').c_str());
    return allocationCount() > before && longText.length() == 200;
}

}  // namespace bench
