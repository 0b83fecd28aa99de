#include "base/FloatText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace host {

char* writeFloatText(char* out, float value) {
    const auto [end, error] = std::to_chars(out, out + kFloatTextRoom, value);
    if (error == std::errc()) return end;
    std::memcpy(out, "nan", 3);
    return out + 3;
}

std::string floatText(float value) {
    char buffer[kFloatTextRoom];
    return std::string(buffer, writeFloatText(buffer, value));
}

namespace float_text {

namespace {

// Half a step past the largest float, 2^128 - 2^103: from it on in size,
// rounding to nearest gives infinity (at it, a tie, to even: infinity).
constexpr double kFloatOverflow = 0x1.ffffffp+127;

// The float nearest a double, the double taken as exact.
std::optional<float> nearestToDouble(double value) {
    const double size = std::fabs(value);
    if (size <= FLT_MAX) return static_cast<float>(value);
    if (size < kFloatOverflow) return value < 0 ? -FLT_MAX : FLT_MAX;
    return std::nullopt;  // NaN too
}

// Whether a double lies exactly halfway between two floats (the edge,
// kFloatOverflow, lies halfway between FLT_MAX and the 2^128 past it).
bool isHalfwayBetweenFloats(double value) {
    const double size = std::fabs(value);
    if (size >= 0x1p-126) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &size, sizeof bits);
        return (bits & kBelowFloat) == kHalfway;
    }
    const double steps = size * 0x1p149;  // in subnormal floats' steps, exactly
    return steps - std::floor(steps) == 0.5;
}

// The text read straight as a float, for a double halfway between two.
std::optional<float> nearestFloatOfText(double nearest, std::string_view text) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (stop != end) return nearestToDouble(nearest);  // no decimal text after all
    if (error == std::errc()) return value;
    // from_chars tells a number beyond the largest float and one that
    // rounds to zero alike; the double tells them apart.
    if (std::fabs(nearest) < 1) return std::signbit(nearest) ? -0.0f : 0.0f;
    return std::nullopt;
}

}  // namespace

std::optional<float> nearestFloatElsewhere(double nearest, std::string_view text) {
    if (nearest != 0 && isHalfwayBetweenFloats(nearest)) return nearestFloatOfText(nearest, text);
    return nearestToDouble(nearest);
}

}  // namespace float_text

}  // namespace host
