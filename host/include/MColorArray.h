#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "MColor.h"
#include "MInlineArray.h"

// What an MColorArray learns of its colours as they come: whether every
// channel is a finite number, so that MFnMesh::setVertexColors need not
// read a long list once more to check it.
class MColorFacts {
public:
    // A finite colour stores nothing, so that an append never waits on the
    // last.
    void added(const MColor& color) {
        if (showsNotFinite(notFiniteCarries(bitsOf(color.r)) | notFiniteCarries(bitsOf(color.g)) |
                           notFiniteCarries(bitsOf(color.b)) | notFiniteCarries(bitsOf(color.a))))
            unsure_ = true;
    }
    void cleared() { unsure_ = false; }
    void forget() { unsure_ = true; }
    // True when every colour is known to be finite; false tells nothing.
    bool allFinite() const { return !unsure_; }

    // The test for finite numbers on floats' bits (which no compiler option
    // changes, as -ffast-math does std::isfinite), held one in each 32-bit
    // lane of a word: a std::uint32_t holds one, a std::uint64_t two.
    // notFiniteCarries sets the top bit of each lane whose float is an
    // infinity or a NaN; its other bits mean nothing, so that the carries of
    // many words may be or-ed together before one showsNotFinite.
    template <typename Lanes>
    static constexpr Lanes notFiniteCarries(Lanes bits) {
        // Adding the lowest exponent bit to a lane's exponent carries into
        // the lane's top bit only when the exponent is full; no lane carries
        // into the next.
        return (bits & eachLane<Lanes>(0x7F800000u)) + eachLane<Lanes>(0x00800000u);
    }
    template <typename Lanes>
    static constexpr bool showsNotFinite(Lanes carries) {
        return (carries & eachLane<Lanes>(0x80000000u)) != 0;
    }

private:
    // pattern in every 32-bit lane of a Lanes.
    template <typename Lanes>
    static constexpr Lanes eachLane(std::uint32_t pattern) {
        static_assert(std::is_unsigned_v<Lanes> && sizeof(Lanes) % 4 == 0, "whole 32-bit lanes");
        return static_cast<Lanes>(~Lanes{0}) / 0xFFFFFFFFu * pattern;
    }
    static std::uint32_t bitsOf(float channel) {
        std::uint32_t bits;
        std::memcpy(&bits, &channel, sizeof bits);
        return bits;
    }
    bool unsure_ = false;
};

class MColorArray : public MInlineArray<MColor, 4, MColorFacts> {
public:
    using MInlineArray::MInlineArray;
};
