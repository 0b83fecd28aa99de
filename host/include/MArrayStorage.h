#pragma once
#include <cstddef>

#include "MApiDefs.h"

// Where the heap blocks of the API's arrays (MIntArray, MFloatArray,
// MColorArray, MDagPathArray: MInlineArray) come from and go back to. Every
// block is taken and given back here, by the host and by modules alike, so
// an array filled on one side may be freed on the other.
//
// The host may keep a block given back, to hand it out again later; a kept
// block stays the host's memory until it is handed out or freed, which
// releaseKept() does at once.
//
// Arrays call these functions themselves; a module has no need to. All of
// them may be called from any thread. None throws: a failure is a null.
class HOST_API MArrayStorage {
public:
    // A block of at least bytes bytes (more than 0), aligned for any element
    // type. On return bytes holds its size, which may be larger than asked.
    // Null when memory is exhausted.
    static void* allocate(std::size_t& bytes) noexcept;
    // Makes block, of blockBytes bytes (its size as allocate gave it), into a
    // block of at least bytes bytes (more than blockBytes) that starts with
    // block's contents and takes its place. On return bytes holds its size.
    // Null, with block unchanged, when memory is exhausted.
    static void* reallocate(void* block, std::size_t blockBytes, std::size_t& bytes) noexcept;
    // Gives back a block of blockBytes bytes (its size as allocate or
    // reallocate gave it).
    static void release(void* block, std::size_t blockBytes) noexcept;

    // The bytes the kept blocks hold, and freeing them now.
    static std::size_t keptBytes() noexcept;
    static void releaseKept() noexcept;
};
