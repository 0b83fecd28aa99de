#pragma once
// A triangle on the canvas as the raster sees it, shared by the setup
// (which draws the smallest triangles' samples itself) and the raster, so
// that both find the same samples covered with the same values.
#include <algorithm>
#include <array>
#include <cmath>

#include "render/SurfaceData.h"

namespace host {

// One edge of a triangle as a function of the sample position that is at
// least 0 on the triangle's side: perRow times the row's distance from the
// edge's first corner, less perColumn times the column's. Evaluated from
// the edge's corners in a fixed order whichever triangle it belongs to, so
// that two triangles that share an edge get exactly opposite values and no
// sample falls between; the triangle's side only flips the signs.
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

// A triangle on the canvas, its corners in samples: the rows and columns
// of the sample centres within its bounds, and, when it has an area, the
// samples it covers.
class CanvasTriangle {
public:
    int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
    float area = 0;  // twice the area, in samples

    // From corners in pixels near the view, at samples per pixel along each
    // side.
    CanvasTriangle(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c, int samples,
                   int canvasWidth, int canvasHeight) {
        const float s = static_cast<float>(samples);
        corners_[0] = {a.x * s, a.y * s, a.nearness};
        corners_[1] = {b.x * s, b.y * s, b.nearness};
        corners_[2] = {c.x * s, c.y * s, c.nearness};
        const ScreenCorner& p = corners_[0];
        const ScreenCorner& q = corners_[1];
        const ScreenCorner& r = corners_[2];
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
        winding_ = signedArea > 0 ? 1.0f : -1.0f;
        area = signedArea * winding_;
    }

    // Whether a sample centre lies within the bounds of a triangle with an
    // area: when not, it covers none.
    bool bounded() const { return firstRow <= lastRow && firstColumn <= lastColumn; }
    // How many do. Contract: bounded().
    int boundedSamples() const { return (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1); }

    // At a covered sample: the corners' shares of the nearness there (n,
    // summed in sum), and the nearness.
    struct Hit {
        float n0, n1, sum, nearness;
        float w0() const { return n0 * (1.0f / sum); }
        float w1() const { return n1 * (1.0f / sum); }
    };

    // Visits every covered sample of rows first to last (within the bounds),
    // row by row: visit(column, row, hit). Contract: bounded().
    template <typename Visit>
    void forEachCovered(int first, int last, Visit&& visit) const {
        const std::array<Edge, 3> edges = {Edge(corners_[1], corners_[2], winding_),
                                           Edge(corners_[2], corners_[0], winding_),
                                           Edge(corners_[0], corners_[1], winding_)};  // edge k faces corner k
        const float inverseArea = 1.0f / area;
        // Narrow triangles test each sample of their bounds; wider ones
        // first narrow each row to where the edges cross it.
        const bool narrow = lastColumn - firstColumn < 8;
        float crossingStep[3] = {0, 0, 0};
        if (!narrow)
            for (int k = 0; k < 3; ++k) crossingStep[k] = edges[k].perColumn != 0 ? 1.0f / edges[k].perColumn : 0.0f;
        for (int y = first; y <= last; ++y) {
            const float py = static_cast<float>(y) + 0.5f;
            const float rowTerms[3] = {edges[0].rowTerm(py), edges[1].rowTerm(py), edges[2].rowTerm(py)};
            int from = firstColumn, to = lastColumn;
            if (!narrow && !narrowRow(edges, rowTerms, crossingStep, from, to)) continue;
            for (int x = from; x <= to; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float e0 = edges[0].at(rowTerms[0], px);
                const float e1 = edges[1].at(rowTerms[1], px);
                const float e2 = edges[2].at(rowTerms[2], px);
                if (e0 < 0 || e1 < 0 || e2 < 0) continue;
                const float n0 = e0 * corners_[0].nearness, n1 = e1 * corners_[1].nearness,
                            n2 = e2 * corners_[2].nearness;
                const float sum = n0 + n1 + n2;
                visit(x, y, Hit{n0, n1, sum, sum * inverseArea});
            }
        }
    }

private:
    // Narrows [first, last] to the samples of a row that can be inside
    // every edge, with a sample of slack either side, as each is tested
    // exactly after; false when none can.
    static bool narrowRow(const std::array<Edge, 3>& edges, const float (&rowTerms)[3], const float (&crossingStep)[3],
                          int& first, int& last) {
        const int low = first, high = last;
        for (int k = 0; k < 3; ++k) {
            const Edge& e = edges[k];
            const float slope = -e.perColumn;  // of the edge's function along the row
            if (slope == 0) {
                if (e.at(rowTerms[k], 0.0f) < 0) return false;
                continue;
            }
            const float crossing = e.fromX + rowTerms[k] * crossingStep[k] - 0.5f;  // in sample indices
            if (slope > 0)
                first = std::max(first, floorIndex(crossing - 1.0f, low, high + 1));
            else
                last = std::min(last, ceilingIndex(crossing + 1.0f, low - 1, high));
        }
        return first <= last;
    }

    ScreenCorner corners_[3];
    float winding_ = 1;  // the sign the edges take inside
};

}  // namespace host
