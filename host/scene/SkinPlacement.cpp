#include "scene/SkinPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace host {

namespace {

using Corner = std::array<double, 3>;
using Corners = std::array<Corner, 8>;

Corners boxCorners(const Mesh& mesh) {
    Corner low{0, 0, 0}, high{0, 0, 0};
    if (!mesh.points().empty()) {
        // In float, exactly: the extremes are points' own coordinates.
        float lowest[3], highest[3];
        for (int k = 0; k < 3; ++k) lowest[k] = highest[k] = (&mesh.points()[0].x)[k];
        for (const Point3& p : mesh.points()) {
            lowest[0] = p.x < lowest[0] ? p.x : lowest[0];
            lowest[1] = p.y < lowest[1] ? p.y : lowest[1];
            lowest[2] = p.z < lowest[2] ? p.z : lowest[2];
            highest[0] = p.x > highest[0] ? p.x : highest[0];
            highest[1] = p.y > highest[1] ? p.y : highest[1];
            highest[2] = p.z > highest[2] ? p.z : highest[2];
        }
        for (int k = 0; k < 3; ++k) {
            low[k] = lowest[k];
            high[k] = highest[k];
        }
    }
    Corners corners;
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? high[0] : low[0], (i & 2) ? high[1] : low[1], (i & 4) ? high[2] : low[2]};
    return corners;
}

// In double: the comparison is finer than a float's rounding.
Corners placed(const Matrix4& matrix, const Corners& corners) {
    const auto& m = matrix.m;
    Corners out;
    for (int i = 0; i < 8; ++i) {
        const Corner& p = corners[i];
        for (int r = 0; r < 3; ++r) out[i][r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    }
    return out;
}

bool sameWithin(const Corners& a, const Corners& b, double tolerance) {
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::abs(a[i][k] - b[i][k]) > tolerance) return false;
    return true;
}

}  // namespace

SkinPlacement placeSkinnedShape(const Matrix4& nodeWorld, const Matrix4& local, const std::vector<Matrix4>& bindPlacements,
                                const Mesh& mesh) {
    using Outcome = SkinPlacement::Outcome;
    if (bindPlacements.empty()) return {Outcome::Unbound, local};
    const Corners corners = boxCorners(mesh);
    // Two passes, keeping no image per influence: a skin may have many.
    double reach = 0.0;
    for (const Matrix4& placement : bindPlacements) {
        if (!placement.isFinite()) return {Outcome::Unplaceable, local};
        for (const Corner& corner : placed(placement, corners))
            for (double v : corner) reach = std::max(reach, std::abs(v));
    }
    if (!std::isfinite(reach)) return {Outcome::Unplaceable, local};
    const Corners first = placed(bindPlacements.front(), corners);
    const double size = std::hypot(first[7][0] - first[0][0], first[7][1] - first[0][1], first[7][2] - first[0][2]);
    const double tolerance = kBindAgreement * size + kFloatRounding * reach;
    for (std::size_t b = 1; b < bindPlacements.size(); ++b)
        if (!sameWithin(placed(bindPlacements[b], corners), first, tolerance)) return {Outcome::Disagreeing, local};
    // Where the skin agrees with the node, the shape stays as it was placed.
    if (sameWithin(placed(nodeWorld * local, corners), first, tolerance)) return {Outcome::Placed, local};
    const auto undoNode = nodeWorld.affineInverse();
    if (!undoNode) return {Outcome::Unplaceable, local};
    const Matrix4 bound = *undoNode * bindPlacements.front();
    if (!bound.isFinite()) return {Outcome::Unplaceable, local};
    return {Outcome::Placed, bound};
}

}  // namespace host
