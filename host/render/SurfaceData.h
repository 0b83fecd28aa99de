#pragma once
// What a SurfaceView holds, shared by its setup (SurfaceBuilder.cpp) and its
// drawing (BandPainter.cpp); nothing outside render sees it.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "render/SurfaceView.h"

namespace host {

// Allocates like std::allocator, but leaves what resize() adds unset, so
// that the parallel pass that fills an array is the first to touch its
// memory (each thread's share of the system's page mapping with it).
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
// An array that passes fill whole after it is sized.
template <typename T>
using FilledArray = std::vector<T, UnsetAllocator<T>>;

constexpr int kBandRows = 16;  // sample rows a band holds: a multiple of every supersampling
constexpr std::uint32_t kNothing = std::numeric_limits<std::uint32_t>::max();

// A corner on the view: pixels from its top-left corner, and 1 / depth.
struct ScreenCorner {
    float x, y, nearness;
};

struct Normal {
    float x, y, z;
};

// A part of a clipped triangle, itself a triangle: its corners on the view
// and where each lies on the original triangle.
struct Piece {
    std::uint32_t triangle;
    ScreenCorner corners[3];
    float weights[3][3];
};

// One covered sample of a small triangle, found while setting up: where it
// is on the canvas, and what the raster keeps of it there.
struct Fragment {
    std::uint16_t column, row;
    std::uint32_t triangle;
    float w0, w1, nearness;
};

// What one chunk of triangles draws, band by band, each list in drawing
// order: for band b, items [itemStarts[b], itemStarts[b + 1]) for the
// raster (a triangle's index, or the triangle count + a piece's index) and
// fragments [fragmentStarts[b], fragmentStarts[b + 1]); no list when its
// starts are empty. No triangle is in both.
struct ChunkDrawing {
    std::vector<std::uint32_t> items, itemStarts;
    std::vector<Fragment> fragments;
    std::vector<std::uint32_t> fragmentStarts;
};

struct SurfaceView::Data {
    int width = 0, height = 0, threads = 0;
    int samples = 2;  // per pixel along each side
    FilledArray<std::array<std::uint32_t, 3>> triangles;
    FilledArray<ScreenCorner> screen;  // per vertex, in pixels; nearness 0 when it cannot be drawn as it is
    FilledArray<Normal> normals;       // per vertex, unit, in view axes (x right, y up, z to the eye)
    std::vector<Piece> pieces;
    // Band b draws every chunk's entries for it, chunk after chunk.
    std::vector<ChunkDrawing> chunks;
    std::vector<std::string> notes;

    int canvasWidth() const { return width * samples; }
    int canvasHeight() const { return height * samples; }
    int bandCount() const { return (canvasHeight() + kBandRows - 1) / kBandRows; }
};

// Fills data from the shapes (SurfaceView::create's setup).
Status buildSurface(SurfaceView::Data& data, const std::vector<const MeshShape*>& shapes, const ViewOptions& options);

// The whole number at or below (floor) or at or above (ceiling) value,
// kept within [low, high], from any float (NaN goes to low): the one way
// picture coordinates become integers, clamped before they are converted.
inline int floorIndex(float value, int low, int high) {
    if (!(value > static_cast<float>(low))) return low;
    if (!(value < static_cast<float>(high))) return high;
    const int whole = static_cast<int>(value);  // towards zero
    return static_cast<float>(whole) > value ? whole - 1 : whole;
}
inline int ceilingIndex(float value, int low, int high) {
    if (!(value > static_cast<float>(low))) return low;
    if (!(value < static_cast<float>(high))) return high;
    const int whole = static_cast<int>(value);
    return static_cast<float>(whole) < value ? whole + 1 : whole;
}

inline float twiceSignedArea(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

}  // namespace host
