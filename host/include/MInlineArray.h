#pragma once
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "MArrayStorage.h"

// Growable array of trivially copyable values that keeps its first
// InlineCount elements inside the object, so that the short arrays the host
// hands out per vertex (one weight, one component) never touch the heap.
// Indexing is unchecked: callers keep the index below length().
//
// Heap blocks come from MArrayStorage and go back to it, whichever side made
// them: an array filled by the host may be freed by a module and the other
// way round. The layout and the inline code are compiled into every module,
// so a module runs with the host library whose headers it was built with.
//
// Facts is what the array learns of its elements as they come, so that a
// reader need not read a long list again to check it (see MColorArray,
// MIntArray; facts() gives it): added(value) for each element put in,
// cleared() when it is emptied, forget() when elements change out of its
// sight (written through operator[], made by setLength).

// Learns nothing.
struct MNoFacts {
    template <typename T>
    void added(const T&) {}
    void cleared() {}
    void forget() {}
};

template <typename T, unsigned int InlineCount, typename Facts = MNoFacts>
class MInlineArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied bytewise");
    static_assert(InlineCount > 0, "needs inline room");

public:
    MInlineArray() = default;
    MInlineArray(const MInlineArray& other) : facts_(other.facts_) { assign(other.begin(), other.size_); }
    MInlineArray(MInlineArray&& other) noexcept { take(other); }
    MInlineArray(unsigned int count, const T& value) {
        reserve(count);
        T* items = data();
        for (unsigned int i = 0; i < count; ++i) items[i] = value;
        size_ = count;
        if (count) facts_.added(value);
    }
    MInlineArray& operator=(const MInlineArray& other) {
        if (this != &other) {
            assign(other.begin(), other.size_);
            facts_ = other.facts_;
        }
        return *this;
    }
    MInlineArray& operator=(MInlineArray&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~MInlineArray() {
        if (heap_) freeHeap();
    }

    unsigned int length() const { return size_; }
    const T& operator[](unsigned int index) const { return data()[index]; }
    T& operator[](unsigned int index) {
        facts_.forget();
        return data()[index];
    }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    // What the array knows of its elements.
    const Facts& facts() const { return facts_; }

    // One test on the heap, where a long list lives; growing is a call of
    // its own, so that a loop that appends per vertex stays small.
    void append(const T& value) {
        facts_.added(value);
        if (size_ < heapCapacity_) {
            heap_[size_++] = value;
            return;
        }
        if (!heap_ && size_ < InlineCount) {
            inline_.items[size_++] = value;
            return;
        }
        appendGrowing(value);
    }
    void clear() {
        size_ = 0;
        facts_.cleared();
    }
    // Makes value the only element. There is always room for one, so this
    // never allocates: an array used only so can stay in registers.
    void assignOne(const T& value) {
        data()[0] = value;
        size_ = 1;
        facts_.cleared();
        facts_.added(value);
    }
    // New elements are left as the memory holds them.
    void setLength(unsigned int count) {
        reserve(count);
        if (count > size_) facts_.forget();
        size_ = count;
    }
    void reserve(unsigned int count) {
        if (count > (heap_ ? heapCapacity_ : InlineCount)) grow(count);
    }

private:
    // The elements: inline_.items while they fit (heap_ null), else the heap
    // block. No pointer into the object itself, so that an array the
    // compiler sees whole (a per-vertex one) lives in registers.
    T* data() { return heap_ ? heap_ : inline_.items; }
    const T* data() const { return heap_ ? heap_ : inline_.items; }

#if defined(__GNUC__)
    [[gnu::noinline, gnu::cold]]
#endif
    void appendGrowing(T value) {  // by value: it may live in the buffer that grows
        constexpr unsigned int kMost = ~0u;
        if (size_ == kMost) throw std::bad_alloc();
        grow(size_ > kMost / 2 ? kMost : size_ * 2);
        heap_[size_++] = value;
    }

    // Room for at least count elements (more than now), keeping the first
    // size_; the block is always on the heap then. Out of the way of the
    // loops that call reserve and append.
#if defined(__GNUC__)
    [[gnu::noinline]]
#endif
    void grow(unsigned int count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();  // a 32-bit size_t
        std::size_t bytes = sizeof(T) * count;
        void* block;
        if (heap_ && size_) {
            block = MArrayStorage::reallocate(heap_, sizeof(T) * heapCapacity_, bytes);
        } else {
            block = MArrayStorage::allocate(bytes);
            if (block && size_) std::memcpy(block, inline_.items, sizeof(T) * size_);
            if (block && heap_) freeHeap();
        }
        if (!block) throw std::bad_alloc();
        heap_ = static_cast<T*>(block);
        // The block may be larger than asked; all of it is the array's room.
        const std::size_t room = bytes / sizeof(T);
        heapCapacity_ = room > ~0u ? ~0u : static_cast<unsigned int>(room);
    }

    void assign(const T* items, unsigned int count) {
        size_ = 0;
        reserve(count);
        if (count) std::memcpy(static_cast<void*>(data()), items, sizeof(T) * count);
        size_ = count;
    }
    void take(MInlineArray& other) {
        facts_ = other.facts_;
        other.facts_.cleared();
        if (other.heap_) {
            heap_ = other.heap_;
            heapCapacity_ = other.heapCapacity_;
            size_ = other.size_;
            other.heap_ = nullptr;
            other.heapCapacity_ = 0;
            other.size_ = 0;
        } else {
            assign(other.inline_.items, other.size_);
            other.size_ = 0;
        }
    }
    void freeHeap() { MArrayStorage::release(heap_, sizeof(T) * heapCapacity_); }
    void release() {
        if (heap_) freeHeap();
        heap_ = nullptr;
        heapCapacity_ = 0;
        size_ = 0;
    }

    union Storage {
        Storage() {}
        T items[InlineCount];
    };

    // Null while the elements are inline; heapCapacity_ is its room, 0
    // without one, so that append's first test is for the heap alone.
    T* heap_ = nullptr;
    unsigned int size_ = 0;
    unsigned int heapCapacity_ = 0;
    Storage inline_;
    Facts facts_;
};
