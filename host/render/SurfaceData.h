#pragma once
// What a SurfaceView holds, shared by its setup (SurfaceBuilder.cpp) and its
// drawing (BandPainter.cpp); nothing outside render sees it.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/SurfaceView.h"

namespace host {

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

struct SurfaceView::Data {
    int width = 0, height = 0, threads = 0;
    int samples = 2;  // per pixel along each side
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<ScreenCorner> screen;  // per vertex, in pixels; nearness 0 when it cannot be drawn as it is
    std::vector<Normal> normals;       // per vertex, unit, in view axes (x right, y up, z to the eye)
    std::vector<Piece> pieces;
    // Band b draws bandItems[bandStarts[b] .. bandStarts[b + 1]) in order:
    // a triangle's index, or triangles.size() + a piece's index.
    std::vector<std::uint32_t> bandItems;
    std::vector<std::size_t> bandStarts;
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
