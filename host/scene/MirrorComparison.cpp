#include "scene/MirrorComparison.h"

#include <algorithm>
#include <cmath>

#include "base/ParallelFor.h"
#include "scene/MirroredJointName.h"
#include "scene/PointGrid.h"
#include "scene/SceneComparison.h"

namespace host {

namespace {

Point3 mirrored(Point3 p, MirrorAxis axis) {
    switch (axis) {
        case MirrorAxis::X: p.x = -p.x; break;
        case MirrorAxis::Y: p.y = -p.y; break;
        case MirrorAxis::Z: p.z = -p.z; break;
    }
    return p;
}

// The length of the diagonal of the finite points' bounding box.
double diagonalOf(const std::vector<Point3>& points) {
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    for (const Point3& p : points) {
        const double at[3] = {p.x, p.y, p.z};
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) continue;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = any ? std::min(low[axis], at[axis]) : at[axis];
            high[axis] = any ? std::max(high[axis], at[axis]) : at[axis];
        }
        any = true;
    }
    return std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
}

}  // namespace

std::vector<int> mirrorPoints(const std::vector<Point3>& points, MirrorAxis axis, double distance) {
    const PointGrid grid(points, static_cast<float>(distance));
    std::vector<int> mirrorOf(points.size());
    // Each point's search is its own: chunks of them on every core.
    constexpr std::size_t kChunk = std::size_t(1) << 14;
    parallelFor((points.size() + kChunk - 1) / kChunk, 0, [&](std::size_t chunk, int) {
        for (std::size_t i = chunk * kChunk, end = std::min(points.size(), i + kChunk); i < end; ++i)
            mirrorOf[i] = grid.nearest(mirrored(points[i], axis));
    });
    return mirrorOf;
}

MirrorComparison compareWithMirror(const SkinCluster& cluster, MirrorAxis axis, double tolerance, std::size_t kept) {
    MirrorComparison result;
    result.axis = axis;
    const SkinWeights& weights = cluster.weights();
    if (const MeshShape* mesh = cluster.geometry()) {
        const std::vector<Point3>& points = mesh->mesh().points();
        result.matchDistance = kMirrorMatchShare * diagonalOf(points);
        result.mirrorOf = mirrorPoints(points, axis, result.matchDistance);
    }
    result.mirrorOf.resize(static_cast<std::size_t>(weights.vertexCount()), -1);
    for (std::size_t v = 0; v < result.mirrorOf.size(); ++v)
        // A mirror past the weights' vertices has nothing to compare with.
        if (result.mirrorOf[v] < 0 || result.mirrorOf[v] >= weights.vertexCount()) {
            result.mirrorOf[v] = -1;
            if (result.unmatched.first.size() < kept) result.unmatched.first.push_back(static_cast<int>(v));
            ++result.unmatched.count;
        }

    const std::vector<std::string> names = jointNamesOf(cluster);
    std::vector<std::string> mirroredNames;
    mirroredNames.reserve(names.size());
    for (const std::string& name : names) mirroredNames.push_back(mirroredJointName(name));
    result.weights = compareSkinVersions({&weights, mirroredNames}, {&weights, names}, tolerance, kept, result.mirrorOf);

    // A joint without a mirror shows once, from its own side; its weights
    // seen from the mirror's side add nothing.
    auto& joints = result.weights.influences;
    joints.erase(std::remove_if(joints.begin(), joints.end(),
                                [](const InfluenceChange& joint) {
                                    return joint.presence == InfluenceChange::Presence::OnlyBefore;
                                }),
                 joints.end());
    for (InfluenceChange& joint : joints)
        if (joint.beforeInfluence >= 0) joint.beforeJoint = names[static_cast<std::size_t>(joint.beforeInfluence)];
    result.weights.name = cluster.name();
    result.weights.beforeName = cluster.name();
    const std::string mesh = cluster.geometry() ? cluster.geometry()->fullPathName() : std::string();
    result.weights.mesh = mesh;
    result.weights.beforeMesh = mesh;
    return result;
}

}  // namespace host
