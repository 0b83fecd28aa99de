#pragma once
// What a SurfaceView holds, shared by its setup (SurfaceBuilder.cpp) and its
// drawing (BandPainter.cpp); nothing outside render sees it.
#include <algorithm>
#include <array>
#include <cmath>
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

struct SurfaceView::Data {
    int width = 0, height = 0, threads = 0;
    int samples = 2;  // per pixel along each side
    FilledArray<std::array<std::uint32_t, 3>> triangles;
    FilledArray<ScreenCorner> screen;  // per vertex, in pixels; nearness 0 when it cannot be drawn as it is
    FilledArray<Normal> normals;       // per vertex, unit, in view axes (x right, y up, z to the eye)
    std::vector<Piece> pieces;
    // Band b draws bandItems[bandStarts[b] .. bandStarts[b + 1]) in order:
    // a triangle's index, or triangles.size() + a piece's index.
    FilledArray<std::uint32_t> bandItems;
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

// One edge of a triangle as a function of the sample position that is at
// least 0 on the triangle's side: perRow times the row's distance from the
// edge's first corner, less perColumn times the column's. Evaluated
// from the edge's corners in a fixed order whichever triangle it belongs
// to, so that two triangles that share an edge get exactly opposite values
// and no sample falls between; the triangle's side only flips the signs.
struct Edge {
    float fromX, fromY, perRow, perColumn;

    // The edge from a to b of a triangle of the given winding (1 or -1).
    Edge(const ScreenCorner& a, const ScreenCorner& b, float winding) {
        const bool flipped = a.x > b.x || (a.x == b.x && a.y > b.y);
        const ScreenCorner& from = flipped ? b : a;
        const ScreenCorner& to = flipped ? a : b;
        const float side = flipped ? -winding : winding;
        fromX = from.x;
        fromY = from.y;
        perRow = side * (to.x - from.x);
        perColumn = side * (to.y - from.y);
    }
    float rowTerm(float py) const { return perRow * (py - fromY); }
    float at(float rowTerm, float px) const { return rowTerm - perColumn * (px - fromX); }
};

// floorIndex and ceilingIndex without their bounds, for values near the
// view (within a few times its size, as every corner the raster draws is):
// no test that would branch, which for the tiny triangles of a dense mesh
// cost more than the rest of their setup.
inline int floorOfNear(float value) {
    const int whole = static_cast<int>(value);  // towards zero
    return whole - (static_cast<float>(whole) > value);
}
inline int ceilingOfNear(float value) {
    const int whole = static_cast<int>(value);
    return whole + (static_cast<float>(whole) < value);
}

// A triangle on the canvas, its corners in samples, as the raster sees it:
// the rows and columns of the sample centres within its bounds, and, when
// it has an area, its edges. Setup and raster both make it this one way,
// so that what the setup finds a triangle covers is what the raster draws.
struct CanvasTriangle {
    ScreenCorner corners[3];
    int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
    float area = 0;     // twice the area, by the corners' winding (positive when it is drawn)
    float winding = 1;  // the sign the edges take inside
    bool bounded() const { return firstRow <= lastRow && firstColumn <= lastColumn; }

    // From corners in pixels, at samples per pixel along each side.
    CanvasTriangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, int samples,
                   int canvasWidth, int canvasHeight) {
        const float s = static_cast<float>(samples);
        corners[0] = {a.x * s, a.y * s, a.nearness};
        corners[1] = {b.x * s, b.y * s, b.nearness};
        corners[2] = {c.x * s, c.y * s, c.nearness};
        const ScreenCorner& p = corners[0];
        const ScreenCorner& q = corners[1];
        const ScreenCorner& r = corners[2];
        firstRow = std::max(0, ceilingOfNear(std::min({p.y, q.y, r.y}) - 0.5f));
        lastRow = std::min(canvasHeight - 1, floorOfNear(std::max({p.y, q.y, r.y}) - 0.5f));
        firstColumn = std::max(0, ceilingOfNear(std::min({p.x, q.x, r.x}) - 0.5f));
        lastColumn = std::min(canvasWidth - 1, floorOfNear(std::max({p.x, q.x, r.x}) - 0.5f));
        if (!bounded()) return;  // between sample centres
        const float signedArea = twiceSignedArea(p, q, r);
        if (!(signedArea != 0) || !std::isfinite(signedArea)) {
            lastRow = -1;
            return;
        }
        // Corners kept in their order, so that the weights stay theirs; the
        // edges' signs follow the winding.
        winding = signedArea > 0 ? 1.0f : -1.0f;
        area = signedArea * winding;
    }
    // The edges, edge k facing corner k. Contract: bounded().
    std::array<Edge, 3> edges() const {
        return {Edge(corners[1], corners[2], winding), Edge(corners[2], corners[0], winding),
                Edge(corners[0], corners[1], winding)};
    }
    // Whether the centre of sample (column, row) lies inside, as the raster
    // tests it.
    bool covers(const std::array<Edge, 3>& edges, int column, int row) const {
        const float px = static_cast<float>(column) + 0.5f, py = static_cast<float>(row) + 0.5f;
        for (const Edge& edge : edges)
            if (edge.at(edge.rowTerm(py), px) < 0) return false;
        return true;
    }
};

}  // namespace host
