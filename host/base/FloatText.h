#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/CoreApi.h"

namespace host {

// Room for any float's text from writeFloatText.
constexpr int kFloatTextRoom = 24;

// The shortest text that reads back as exactly the same float.
HOSTCORE_API std::string floatText(float value);
// The same text written at out, which has kFloatTextRoom bytes; returns its
// end. For writers that print millions of numbers.
HOSTCORE_API char* writeFloatText(char* out, float value);

namespace float_text {

// A double's bits below the top 24 of its significand, which a float keeps,
// and those bits when the double lies halfway between two normal floats.
inline constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
inline constexpr std::uint64_t kHalfway = std::uint64_t{1} << 28;

// nearestFiniteFloat (below) for all but the usual case: a subnormal, past the
// largest float, halfway between two floats.
HOSTCORE_API std::optional<float> nearestFloatElsewhere(double nearest, std::string_view text);

}  // namespace float_text

// The float a decimal number's text rounds to (to nearest, ties to even),
// as if read straight from the text, so that whatever floatText writes
// reads back as the same float; none when it rounds beyond the largest
// float, which is from 2^128 - 2^103 up in size (half a step past FLT_MAX).
// nearest is the double the same text reads as. It decides alone unless it
// lies exactly halfway between two floats, where a text of many digits may
// lie to either side of it: there the text decides. Contract: text is a
// decimal number as JSON writes it. Inline for readers of millions of
// numbers.
inline std::optional<float> nearestFiniteFloat(double nearest, std::string_view text) {
    // The usual cases, in the bits: zero, or a normal float's range and not
    // halfway between two floats.
    constexpr std::uint64_t kSize = ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kSmallestNormal = 0x3810000000000000;  // 2^-126
    constexpr std::uint64_t kLargest = 0x47efffffe0000000;         // FLT_MAX
    std::uint64_t bits = 0;
    std::memcpy(&bits, &nearest, sizeof bits);
    const std::uint64_t size = bits & kSize;
    const bool normal = size - kSmallestNormal <= kLargest - kSmallestNormal;
    if ((normal && (bits & float_text::kBelowFloat) != float_text::kHalfway) || size == 0)
        return static_cast<float>(nearest);
    return float_text::nearestFloatElsewhere(nearest, text);
}

}  // namespace host
