#pragma once
#include <cstddef>
#include <vector>

#include "base/CoreApi.h"
#include "scene/ClusterComparison.h"
#include "scene/Node.h"

namespace host {

// The axis across whose plane (through the mesh's origin) a skin is
// mirrored: X mirrors x to -x.
enum class MirrorAxis : unsigned char { X, Y, Z };

// How near a vertex must be to another's mirror image to be its mirror:
// this share of the diagonal of the mesh's bounding box.
constexpr double kMirrorMatchShare = 0.001;

// A skin compared with itself across a plane: plain values.
struct MirrorComparison {
    // "after" is each vertex's own weight, "before" the weight of the
    // joint's mirrored joint (MirroredJointName.h) on the vertex's mirror.
    // A joint whose mirrored joint is not an influence is listed once, as
    // OnlyAfter, compared with no weight.
    ClusterComparison weights;
    MirrorAxis axis = MirrorAxis::X;
    double matchDistance = 0.0;
    // For each vertex, the vertex nearest its mirror image within
    // matchDistance (itself on the plane); -1 when there is none.
    std::vector<int> mirrorOf;
    VertexFinding unmatched;  // the vertices without a mirror, not compared

    bool changed() const { return weights.changed() || unmatched.count != 0; }
};

// For each point, the point nearest its mirror image across the plane of
// axis through the origin, within distance; -1 when none. Uses a PointGrid:
// linear in the points; the searches run on every core.
HOSTCORE_API std::vector<int> mirrorPoints(const std::vector<Point3>& points, MirrorAxis axis, double distance);

// Compares cluster's weights with their mirror image, vertex by vertex and
// joint by joint. Contract: tolerance >= 0.
HOSTCORE_API MirrorComparison compareWithMirror(const SkinCluster& cluster, MirrorAxis axis, double tolerance,
                                                std::size_t kept);

}  // namespace host
