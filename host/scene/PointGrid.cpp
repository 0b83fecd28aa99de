#include "scene/PointGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

namespace {

// Cells along an axis: a grid too fine for the points' extent is made
// coarser, so that every cell coordinate fits 21 bits.
constexpr std::int64_t kMaxCell = std::int64_t(1) << 20;

double along(const Point3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool isFinite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

PointGrid::PointGrid(const std::vector<Point3>& points, float radius) : radius_(radius) {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    for (const Point3& p : points) {
        if (!isFinite(p)) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const double at = along(p, axis);
            low[axis] = any ? std::min(low[axis], at) : at;
            high[axis] = any ? std::max(high[axis], at) : at;
        }
        any = true;
    }
    double extent = 0;
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = low[axis];
        extent = std::max(extent, high[axis] - low[axis]);
    }
    // Twice the radius: the radius around any place then reaches at most
    // two cells along each axis.
    cellSize_ = std::max(2.0 * radius_, extent / static_cast<double>(kMaxCell));
    if (!(cellSize_ > 0)) cellSize_ = 1.0;

    std::size_t buckets = 2;
    bucketShift_ = 63;
    while (buckets < 2 * points.size()) {
        buckets *= 2;
        --bucketShift_;
    }
    std::vector<std::size_t> bucketOfPoint(points.size(), buckets);  // buckets: left out
    bucketStarts_.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point3& p = points[i];
        if (!isFinite(p)) continue;
        const std::size_t bucket = bucketOf(cellAlong(0, p.x), cellAlong(1, p.y), cellAlong(2, p.z));
        bucketOfPoint[i] = bucket;
        ++bucketStarts_[bucket + 1];
    }
    for (std::size_t b = 1; b <= buckets; ++b) bucketStarts_[b] += bucketStarts_[b - 1];
    pointsByBucket_.resize(bucketStarts_[buckets]);
    std::vector<std::uint32_t> next(bucketStarts_.begin(), bucketStarts_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (bucketOfPoint[i] < buckets)
            pointsByBucket_[next[bucketOfPoint[i]]++] = {points[i], static_cast<std::uint32_t>(i)};
}

std::int64_t PointGrid::cellAlong(int axis, double at) const {
    const double cell = std::floor((at - origin_[axis]) / cellSize_);
    if (!(cell >= -1.0)) return -1;
    if (cell > static_cast<double>(kMaxCell + 1)) return kMaxCell + 1;
    return static_cast<std::int64_t>(cell);
}

std::size_t PointGrid::bucketOf(std::int64_t x, std::int64_t y, std::int64_t z) const {
    const std::uint64_t key = (static_cast<std::uint64_t>(x) << 42) ^ (static_cast<std::uint64_t>(y) << 21) ^
                              static_cast<std::uint64_t>(z);
    // Fibonacci hashing: the top bits of the product, which every bit of
    // the key reaches, so that neighbouring cells land far apart.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> bucketShift_);
}

int PointGrid::nearest(const Point3& place) const {
    if (pointsByBucket_.empty() || !isFinite(place)) return -1;
    std::int64_t from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
        from[axis] = std::max<std::int64_t>(0, cellAlong(axis, along(place, axis) - radius_));
        to[axis] = std::min(kMaxCell, cellAlong(axis, along(place, axis) + radius_));
        if (from[axis] > to[axis]) return -1;
    }
    int best = -1;
    double bestDistance = radius_ * radius_;
    for (std::int64_t x = from[0]; x <= to[0]; ++x)
        for (std::int64_t y = from[1]; y <= to[1]; ++y)
            for (std::int64_t z = from[2]; z <= to[2]; ++z) {
                const std::size_t bucket = bucketOf(x, y, z);
                for (std::uint32_t k = bucketStarts_[bucket], end = bucketStarts_[bucket + 1]; k < end; ++k) {
                    const FiledPoint& filed = pointsByBucket_[k];
                    const Point3& p = filed.at;
                    const double dx = double(p.x) - place.x, dy = double(p.y) - place.y, dz = double(p.z) - place.z;
                    const double distance = dx * dx + dy * dy + dz * dz;
                    const int i = static_cast<int>(filed.index);
                    if (distance < bestDistance || (distance == bestDistance && (best < 0 || i < best))) {
                        best = i;
                        bestDistance = distance;
                    }
                }
            }
    return best;
}

}  // namespace host
