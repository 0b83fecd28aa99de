// A float's text both ways: what the host writes reads back as the same
// float, and a decimal text reads as the float it rounds to, however many
// digits it has, with only what rounds past the largest float refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/FloatText.h"
#include "base/NumberText.h"

namespace skintest {
namespace {

// Checks decimal text against floats bit for bit. Both tests read text through readFloat, which
// parses a double and then settles on a float, or none when the value is refused. One test runs a
// table of values at and around rounding ties and the ends of the float range. The other turns bit
// patterns into floats with floatOf, prints each finite one in two ways and reads it back. Results
// are compared through bitsOf because == would accept 0.0 where -0.0 is expected.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    // Copying the bytes keeps the exact pattern; reading the float through an integer pointer
    // would be undefined behaviour.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The text read as a JSON reader reads it: the double first, then the float.
std::optional<float> readFloat(const std::string& text) {
    const host::JsonNumber number = host::parseJsonNumber(text);
    // EXPECT, since gtest's ASSERT macros need a function returning void; after a failure the read
    // still goes on with number.value. 1e300 passes both checks, being finite as a double, and is
    // refused only in the next step.
    EXPECT_NE(number.kind, host::JsonNumber::Kind::Malformed) << text;
    EXPECT_NE(number.kind, host::JsonNumber::Kind::Overflow) << text;
    // The double alone cannot settle a tie, so the text goes along: 1.0000000596046448 parses to
    // exactly 1 + 2^-24, which would round to even as 1, yet the text lies above that and must
    // give 0x1.000002p0.
    return host::nearestFiniteFloat(number.value, text);
}

constexpr float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();

TEST(FloatTextTest, ATextReadsAsTheFloatItRoundsToAndOnlyPastTheLargestIsRefused) {
    struct Row {
        const char* text;
        std::optional<float> expected;  // none: refused
        const char* why;
    };
    // The upper edge is FLT_MAX plus half its spacing: (2^128 - 2^104) + 2^103 = 2^128 - 2^103.
    // FLT_MAX has an odd significand, so a tie there rounds away from it.
    const Row rows[] = {
        {"3.4028235e+38", FLT_MAX, "the largest float as the host writes it, above FLT_MAX as a double"},
        {"-3.4028235e+38", -FLT_MAX, "and its negative"},
        {"3.4028235677973362e38", FLT_MAX, "the double just below the edge"},
        {"3.4028235677973366e38", FLT_MAX, "reads as the edge's double, but lies below the edge"},
        {"3.40282356779733661637539395458142568447e38", FLT_MAX, "one below the edge, 2^128 - 2^103, in its last digit"},
        {"-3.40282356779733661637539395458142568447e38", -FLT_MAX, "and its negative"},
        {"3.40282356779733661637539395458142568448e38", std::nullopt, "the edge itself: a tie, to even, is infinity"},
        {"-3.40282356779733661637539395458142568448e38", std::nullopt, "and its negative"},
        {"3.40282356779733661637539395458142568449e38", std::nullopt, "past the edge"},
        {"3.5e38", std::nullopt, "well past it"},
        {"1e300", std::nullopt, "far past it, as a double"},
        {"1.4e-45", kSmallestSubnormal, "the smallest subnormal as the host writes it"},
        {"-1.4e-45", -kSmallestSubnormal, "and its negative"},
        {"7.0064923216240854e-46", kSmallestSubnormal,
         "reads as the double halfway between 0 and the smallest subnormal, but lies above it"},
        {"7.006492321624085e-46", 0.0f, "reads as that double too, but lies below it"},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625e-46",
         0.0f, "exactly halfway: to even, zero"},
        {"-7.0064923216240854e-46", -kSmallestSubnormal, "halfway's negative, above in size"},
        {"-7.006492321624085e-46", -0.0f, "halfway's negative, below in size: a negative zero"},
        {"1e-50", 0.0f, "far below the smallest subnormal"},
        {"-1e-50", -0.0f, "and its negative"},
        {"-0", -0.0f, "a negative zero keeps its sign"},
        {"-0.0e5", -0.0f, "written any way"},
        {"1.1754944e-38", FLT_MIN, "the smallest normal float"},
        {"1.0000000596046448", 0x1.000002p0f, "reads as the double halfway between 1 and the next float, lies above"},
        {"1.000000059604644775390625", 1.0f, "exactly halfway: to even"},
        {"1.0000000596046447", 1.0f, "reads as that double too, lies below"},
        {"1.0000000596046446", 1.0f, "reads as the double below it"},
        {"1.000000178813934326171875", 0x1.000004p0f, "exactly halfway between two floats whose even one is above"},
        {"1.0000001788139343", 0x1.000002p0f, "reads as that double, lies below"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + ": " + row.why);
        const std::optional<float> read = readFloat(row.text);
        // Stops the test on a mismatch, so below, a value in read means row.expected has one too
        // and can be dereferenced.
        ASSERT_EQ(read.has_value(), row.expected.has_value());
        if (read) {
            EXPECT_EQ(bitsOf(*read), bitsOf(*row.expected)) << *read;
        }
    }
}

// Floats of every exponent, both signs, subnormals and the edges: the
// shortest text and a 9-digit one (enough for any float) read back as the
// float, bit for bit.
TEST(FloatTextTest, WhatTheHostWritesReadsBackAsTheSameFloat) {
    auto readsBack = [](float value, const std::string& text) {
        const std::optional<float> read = readFloat(text);
        return read && bitsOf(*read) == bitsOf(value);
    };
    // In order: the largest float, its negative, the float just below it, the smallest subnormal
    // of either sign, the largest subnormal, the smallest normal, and both zeros.
    std::vector<std::uint32_t> patterns = {0x7f7fffffu, 0xff7fffffu, 0x7f7ffffeu, 0x00000001u, 0x80000001u,
                                           0x007fffffu, 0x00800000u, 0x80000000u, 0x00000000u};
    // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and never end.
    // An exponent spans 2^23 patterns, so the step lands in each at least 128 times; being odd, it
    // also varies the low bits.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521) {
        patterns.push_back(static_cast<std::uint32_t>(bits));
        patterns.push_back(static_cast<std::uint32_t>(bits) | 1u);  // an odd significand, next to a tie
    }
    for (std::uint32_t bits : patterns) {
        const float value = floatOf(bits);
        // The sweep also hits infinities and NaNs, which have no JSON number text.
        if (!std::isfinite(value)) continue;
        char nineDigits[32];
        std::snprintf(nineDigits, sizeof nineDigits, "%.9g", static_cast<double>(value));
        ASSERT_TRUE(readsBack(value, host::floatText(value))) << host::floatText(value);
        ASSERT_TRUE(readsBack(value, nineDigits)) << nineDigits;
    }
}

}  // namespace
}  // namespace skintest
