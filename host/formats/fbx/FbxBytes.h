#pragma once
#include <cstdint>
#include <cstring>

namespace host::fbx {

// A number stored at `at` in the file's byte order (binary FBX stores
// numbers little-endian unless its header says otherwise), read the same
// on any host. T: an integer or floating type of 1, 2, 4 or 8 bytes.
// Contract: sizeof(T) bytes are readable at `at`.
template <typename T>
T loadNumber(const void* at, bool bigEndian) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, at, sizeof(T));
    std::uint64_t value = 0;
    if (bigEndian) {
        for (std::size_t i = 0; i < sizeof(T); ++i) value = (value << 8) | bytes[i];
    } else {
        for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
    }
    T result;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&result, &value, 8);
    } else if constexpr (sizeof(T) == 4) {
        const auto narrow = static_cast<std::uint32_t>(value);
        std::memcpy(&result, &narrow, 4);
    } else if constexpr (sizeof(T) == 2) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(&result, &narrow, 2);
    } else {
        const auto narrow = static_cast<std::uint8_t>(value);
        std::memcpy(&result, &narrow, 1);
    }
    return result;
}

// The bytes of one element of a binary array of that type code ('f' 'd'
// 'l' 'i' 'b' 'c'), or 0 for a code that is no array.
inline std::size_t arrayElementSize(char type) {
    switch (type) {
        case 'f': case 'i': return 4;
        case 'd': case 'l': return 8;
        case 'b': case 'c': return 1;
        default: return 0;
    }
}

}  // namespace host::fbx
