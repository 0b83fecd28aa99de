#include "MArrayStorage.h"

#include <cstdlib>
#include <mutex>

#include "api/HostLookup.h"

// Blocks are the C library's (malloc, realloc, free), but for large ones:
// a block of 256 KiB or more that an array gives back is kept, and handed
// out again for a later request of at least half its size, so that a
// command run again on a large mesh finds its lists' memory ready instead of
// having the system hand out and clear fresh pages every time. Growth is a
// realloc, which glibc does for a large block by remapping its pages
// rather than copying them. At most 8 blocks and 128 MiB (32 MiB in a
// 32-bit process) are kept, the oldest freed first. The kept blocks are
// freed when a large block is next asked for or given back while the host
// has another scene than the one they were kept under (or no host runs),
// and by releaseKept().

namespace {

constexpr std::size_t kMebibyte = std::size_t{1} << 20;
// Below this, malloc's own free lists serve a block again at once.
constexpr std::size_t kKeptFrom = 256 * 1024;
constexpr std::size_t kMostKeptBlocks = 8;
constexpr std::size_t kMostKeptBytes = (sizeof(void*) >= 8 ? 128 : 32) * kMebibyte;

// Large blocks given back, oldest first, for the next array that needs as
// much.
class KeptBlocks {
public:
    // The smallest kept block of at least bytes bytes and at most twice as
    // many, taken out of the keep; null when there is none.
    void* take(std::size_t& bytes) {
        const std::lock_guard<std::mutex> lock(guard_);
        forgetOtherScene();
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i)
            if (blocks_[i].bytes >= bytes && blocks_[i].bytes / 2 <= bytes &&
                (best == count_ || blocks_[i].bytes < blocks_[best].bytes))
                best = i;
        if (best == count_) return nullptr;
        const Block taken = blocks_[best];
        removeAt(best);
        bytes_ -= taken.bytes;
        bytes = taken.bytes;
        return taken.block;
    }

    // Keeps the block, freeing the oldest kept ones beyond the bounds.
    void keep(void* block, std::size_t bytes) {
        if (bytes > kMostKeptBytes) {
            std::free(block);
            return;
        }
        const std::lock_guard<std::mutex> lock(guard_);
        forgetOtherScene();
        if (count_ == kMostKeptBlocks) freeOldest();
        blocks_[count_++] = {block, bytes};
        bytes_ += bytes;
        while (bytes_ > kMostKeptBytes) freeOldest();
    }

    std::size_t bytes() {
        const std::lock_guard<std::mutex> lock(guard_);
        return bytes_;
    }

    void freeAll() {
        const std::lock_guard<std::mutex> lock(guard_);
        while (count_) freeOldest();
    }

private:
    struct Block {
        void* block;
        std::size_t bytes;
    };

    void forgetOtherScene() {
        const void* scene = host::runningScene();
        if (scene == scene_) return;
        while (count_) freeOldest();
        scene_ = scene;
    }
    void freeOldest() {
        std::free(blocks_[0].block);
        bytes_ -= blocks_[0].bytes;
        removeAt(0);
    }
    // Takes the entry out of the list; the caller settles bytes_.
    void removeAt(std::size_t index) {
        for (std::size_t i = index + 1; i < count_; ++i) blocks_[i - 1] = blocks_[i];
        --count_;
    }

    std::mutex guard_;
    Block blocks_[kMostKeptBlocks] = {};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    const void* scene_ = nullptr;
};

KeptBlocks& kept() {
    static auto* const blocks = new KeptBlocks;  // never destroyed: arrays outlive statics
    return *blocks;
}

}  // namespace

void* MArrayStorage::allocate(std::size_t& bytes) noexcept {
    if (bytes >= kKeptFrom)
        if (void* block = kept().take(bytes)) return block;
    return std::malloc(bytes);
}

void* MArrayStorage::reallocate(void* block, std::size_t, std::size_t& bytes) noexcept {
    return std::realloc(block, bytes);
}

void MArrayStorage::release(void* block, std::size_t blockBytes) noexcept {
    if (blockBytes >= kKeptFrom)
        kept().keep(block, blockBytes);
    else
        std::free(block);
}

std::size_t MArrayStorage::keptBytes() noexcept { return kept().bytes(); }

void MArrayStorage::releaseKept() noexcept { kept().freeAll(); }
