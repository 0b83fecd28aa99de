#pragma once
#include <cstring>
#include <new>
#include <type_traits>

// Growable array of trivially copyable values that keeps its first
// InlineCount elements inside the object, so that the short arrays the host
// hands out per vertex (one weight, one component) never touch the heap.
// Indexing is unchecked: callers keep the index below length().
template <typename T, unsigned int InlineCount>
class MInlineArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied bytewise");
    static_assert(InlineCount > 0, "needs inline room");

public:
    MInlineArray() = default;
    MInlineArray(const MInlineArray& other) { assign(other.data(), other.size_); }
    MInlineArray(MInlineArray&& other) noexcept { take(other); }
    MInlineArray(unsigned int count, const T& value) {
        reserve(count);
        for (unsigned int i = 0; i < count; ++i) data()[i] = value;
        size_ = count;
    }
    MInlineArray& operator=(const MInlineArray& other) {
        if (this != &other) assign(other.data(), other.size_);
        return *this;
    }
    MInlineArray& operator=(MInlineArray&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~MInlineArray() { release(); }

    unsigned int length() const { return size_; }
    const T& operator[](unsigned int index) const { return data()[index]; }
    T& operator[](unsigned int index) { return data()[index]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }

    void append(const T& value) {
        if (size_ == capacity_) {
            const T copy = value;  // value may live in the buffer that grows
            reserve(capacity_ * 2);
            data()[size_++] = copy;
            return;
        }
        data()[size_++] = value;
    }
    void clear() { size_ = 0; }
    void setLength(unsigned int count) {
        reserve(count);
        size_ = count;
    }
    void reserve(unsigned int count) {
        if (count <= capacity_) return;
        T* grown = static_cast<T*>(::operator new(sizeof(T) * count));
        if (size_) std::memcpy(static_cast<void*>(grown), data(), sizeof(T) * size_);
        freeHeap();
        heap_ = grown;
        capacity_ = count;
    }

private:
    const T* data() const { return heap_ ? heap_ : inline_.items; }
    T* data() { return heap_ ? heap_ : inline_.items; }

    void assign(const T* items, unsigned int count) {
        size_ = 0;
        reserve(count);
        if (count) std::memcpy(static_cast<void*>(data()), items, sizeof(T) * count);
        size_ = count;
    }
    void take(MInlineArray& other) {
        if (other.heap_) {
            heap_ = other.heap_;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.heap_ = nullptr;
            other.capacity_ = InlineCount;
            other.size_ = 0;
        } else {
            assign(other.data(), other.size_);
            other.size_ = 0;
        }
    }
    void freeHeap() {
        if (heap_) ::operator delete(heap_);
        heap_ = nullptr;
    }
    void release() {
        freeHeap();
        capacity_ = InlineCount;
        size_ = 0;
    }

    union Storage {
        Storage() {}
        T items[InlineCount];
    };

    T* heap_ = nullptr;
    unsigned int size_ = 0;
    unsigned int capacity_ = InlineCount;
    Storage inline_;
};
