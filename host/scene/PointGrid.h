#pragma once
#include <cstdint>
#include <vector>

#include "base/CoreApi.h"
#include "scene/Mesh.h"

namespace host {

// Points filed in a uniform grid of cells as wide as the search radius, the
// cells hashed into a table about twice as long as the points, so that the
// nearest point within the radius of any place is found by looking at the
// few cells the radius reaches, whatever the number of points. Built in
// time linear in the points; holds a copy of them in bucket order, so that
// a bucket is read in one sweep of memory.
class HOSTCORE_API PointGrid {
public:
    // Contract: radius >= 0 and finite. Points that are not finite are
    // never found.
    PointGrid(const std::vector<Point3>& points, float radius);

    // The point nearest to place, no farther than the radius, the lowest
    // index among equally near ones; -1 when there is none.
    int nearest(const Point3& place) const;

private:
    // A cell's coordinate along one axis, kept within [-1, kMaxCell + 1]
    // whatever the place, so that a far place cannot overflow it.
    std::int64_t cellAlong(int axis, double at) const;
    std::size_t bucketOf(std::int64_t x, std::int64_t y, std::int64_t z) const;

    struct FiledPoint {
        Point3 at;
        std::uint32_t index;
    };

    double radius_;
    double cellSize_ = 1.0;
    double origin_[3] = {0, 0, 0};
    int bucketShift_ = 63;  // 64 less the bits of a bucket number
    std::vector<std::uint32_t> bucketStarts_;  // bucket b holds pointsByBucket_[starts[b] .. starts[b + 1])
    std::vector<FiledPoint> pointsByBucket_;    // indices ascending within a bucket
};

}  // namespace host
