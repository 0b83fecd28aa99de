#include "render/ViewCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ParallelFor.h"
#include "scene/ViewConventions.h"

namespace host {

namespace {

constexpr std::size_t kChunk = 65536;  // points per item of the parallel passes

// Turns v by the shortest rotation that takes y up to up (a unit vector),
// so that a model stands on up as a y-up model stands on y; y down is half
// a turn about x.
Vec3 turnedUpright(Vec3 v, Vec3 up) {
    const double c = up.y;  // cosine of the angle from y up
    if (c > 1 - 1e-12) return v;
    if (c < -1 + 1e-12) return {v.x, -v.y, -v.z};
    const Vec3 axis = normalised(cross({0, 1, 0}, up));
    const double s = std::sqrt(1 - c * c);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

// The bounds of the finite points, or none.
struct Bounds {
    Vec3 low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    Vec3 high = low * -1.0;
    bool empty() const { return high.x < low.x; }
    void add(const Vec3& p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
};

// Folds every finite point into a T (add(point), merge(other)), chunk by
// chunk in parallel; chunks merge in order, and the folds used here (bounds,
// a maximum) give the same in any order.
template <typename T, typename Add, typename Merge>
T fold(const std::vector<Vec3>& points, int threads, Add&& add, Merge&& merge) {
    const std::size_t chunks = (points.size() + kChunk - 1) / kChunk;
    std::vector<T> parts(chunks);
    parallelFor(chunks, threads, [&](std::size_t chunk, int) {
        T part;  // here, not in parts, which neighbouring chunks share cache lines of
        for (std::size_t i = chunk * kChunk; i < std::min(points.size(), (chunk + 1) * kChunk); ++i)
            if (isFinite(points[i])) add(part, points[i]);
        parts[chunk] = part;
    });
    T all;
    for (const T& part : parts) merge(all, part);
    return all;
}

}  // namespace

ViewCamera frameCamera(const std::vector<Vec3>& points, const PixelRect& frame, Vec3 up, int threads) {
    constexpr double kHuge = std::numeric_limits<double>::max();
    const Bounds bounds = fold<Bounds>(
        points, threads, [](Bounds& b, const Vec3& p) { b.add(p); },
        [](Bounds& all, const Bounds& part) {
            if (!part.empty()) all.add(part.low), all.add(part.high);
        });
    const Vec3 low = bounds.empty() ? Vec3{} : bounds.low, high = bounds.empty() ? Vec3{} : bounds.high;

    ViewCamera camera;
    camera.centre = low * 0.5 + high * 0.5;
    const Vec3 upright = normalised(up, {0, 1, 0});
    camera.back = turnedUpright({std::sin(kViewAzimuth) * std::cos(kViewElevation), std::sin(kViewElevation),
                                 std::cos(kViewAzimuth) * std::cos(kViewElevation)},
                                upright);
    camera.right = normalised(cross(upright, camera.back));
    camera.up = cross(camera.back, camera.right);

    // The points fill the frame but for a small margin, seen within about
    // 23 degrees from top to bottom.
    const double halfWidth = kViewFill * frame.width, halfHeight = kViewFill * frame.height;
    camera.focal = halfHeight / std::tan(kViewHalfAngle);
    camera.centreX = frame.left + 0.5 * frame.width;
    camera.centreY = frame.top + 0.5 * frame.height;
    // Back off until every point lies inside the frame, and never into the
    // points' bounds.
    struct Largest {
        double value = 0;
    };
    const double fit = fold<Largest>(
        points, threads,
        [&](Largest& most, const Vec3& p) {
            const Vec3 q = p - camera.centre;
            const double along = dot(q, camera.back);
            most.value = std::max({most.value, along + std::fabs(dot(q, camera.right)) * camera.focal / halfWidth,
                                   along + std::fabs(dot(q, camera.up)) * camera.focal / halfHeight});
        },
        [](Largest& all, const Largest& part) { all.value = std::max(all.value, part.value); }).value;
    const double distance = std::max(fit, std::sqrt(dot(high - low, high - low)));
    camera.distance = distance > 0 ? distance : 1;

    // From there, zoom and shift so that what the camera sees of the points
    // fills the frame, centred: the same view of the scene, as large as
    // the frame allows.
    const Bounds seen = fold<Bounds>(
        points, threads,
        [&](Bounds& b, const Vec3& p) {
            const Vec3 view = camera.view(p);
            b.add({view.x / view.z, view.y / view.z, 0});
        },
        [](Bounds& all, const Bounds& part) {
            if (!part.empty()) all.add(part.low), all.add(part.high);
        });
    const double spanX = seen.high.x - seen.low.x, spanY = seen.high.y - seen.low.y;
    if (seen.empty() || !(spanX > 0 || spanY > 0)) return camera;
    camera.focal = std::min(spanX > 0 ? 2 * halfWidth / spanX : kHuge, spanY > 0 ? 2 * halfHeight / spanY : kHuge);
    camera.centreX -= camera.focal * 0.5 * (seen.low.x + seen.high.x);
    camera.centreY += camera.focal * 0.5 * (seen.low.y + seen.high.y);
    return camera;
}

}  // namespace host
