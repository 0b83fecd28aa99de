#include "sample/SampleLimb.h"

#include <algorithm>
#include <cmath>

#include "scene/Scene.h"

namespace host {

namespace {

constexpr int kRings = 49;     // along the limb
constexpr int kSegments = 32;  // around it
constexpr double kLength = 6.0;
constexpr double kElbowAt = 3.0;
constexpr double kPi = 3.14159265358979323846;

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Thicker at the shoulder, with the swell of the upper arm and forearm.
double radiusAt(double x) {
    return 0.55 - 0.035 * x + 0.07 * std::exp(-(x - 1.4) * (x - 1.4) / 0.7) +
           0.06 * std::exp(-(x - 4.0) * (x - 4.0) / 0.5);
}

double elbowWeight(double x) { return 1.0 - smoothstep(0.0, 1.7, std::fabs(x - kElbowAt)); }

// The slip: strongest on top of the forearm, near the wrist, facing the viewer.
double slipWeight(double x, double angle) {
    const double along = 1.0 - smoothstep(0.0, 0.6, std::fabs(x - 5.2));
    const double around = std::max(0.0, std::cos(angle - 1.05));
    return -0.7 * along * around * around;
}

Matrix4 translation(float x) {
    Matrix4 matrix;
    matrix.m[12] = x;
    return matrix;
}

}  // namespace

void buildSampleLimb(Scene& scene) {
    std::vector<Point3> points;
    std::vector<int> faceStarts{0};
    std::vector<int> corners;
    std::vector<WeightEntry> weights;
    const auto addWeights = [&](int vertex, double x, double slip) {
        const double elbow = elbowWeight(x) + slip;
        const double rest = 1.0 - elbow;  // whatever the elbow leaves goes to its neighbour
        if (elbow != 0.0) weights.push_back({vertex, 1, static_cast<float>(elbow)});
        if (rest != 0.0) weights.push_back({vertex, x < kElbowAt ? 0 : 2, static_cast<float>(rest)});
    };

    for (int ring = 0; ring < kRings; ++ring) {
        const double x = kLength * ring / (kRings - 1);
        for (int s = 0; s < kSegments; ++s) {
            const double angle = 2 * kPi * s / kSegments;
            const double r = radiusAt(x);
            const int vertex = static_cast<int>(points.size());
            points.push_back({static_cast<float>(x), static_cast<float>(r * std::cos(angle)),
                              static_cast<float>(r * std::sin(angle))});
            addWeights(vertex, x, x > kElbowAt ? slipWeight(x, angle) : 0.0);
        }
    }
    const auto ringVertex = [](int ring, int s) { return ring * kSegments + (s % kSegments); };
    const auto addFace = [&](std::initializer_list<int> face) {
        corners.insert(corners.end(), face);
        faceStarts.push_back(static_cast<int>(corners.size()));
    };
    for (int ring = 0; ring + 1 < kRings; ++ring)
        for (int s = 0; s < kSegments; ++s)
            addFace({ringVertex(ring, s), ringVertex(ring + 1, s), ringVertex(ring + 1, s + 1), ringVertex(ring, s + 1)});
    // Caps: one polygon across each end.
    std::vector<int> cap;
    for (int s = kSegments; s-- > 0;) cap.push_back(ringVertex(0, s));
    corners.insert(corners.end(), cap.begin(), cap.end());
    faceStarts.push_back(static_cast<int>(corners.size()));
    for (int s = 0; s < kSegments; ++s) corners.push_back(ringVertex(kRings - 1, s));
    faceStarts.push_back(static_cast<int>(corners.size()));

    const int vertexCount = static_cast<int>(points.size());
    auto mesh = Mesh::fromFlatFaces(std::move(points), std::move(faceStarts), std::move(corners));
    auto skin = SkinWeights::fromEntries(vertexCount, 3, std::move(weights));
    // Both are built right here; a failure would be a fault in this file.
    if (!mesh || !skin) return;

    DagNode& limb = scene.addTransform(kSampleMesh);
    MeshShape& shape = scene.addMesh("limbShape", &limb, std::move(mesh.value()));
    DagNode& shoulder = scene.addJoint("shoulder");
    DagNode& elbow = scene.addJoint("elbow", &shoulder);
    DagNode& wrist = scene.addJoint("wrist", &elbow);
    elbow.setLocalMatrix(translation(static_cast<float>(kElbowAt)));
    wrist.setLocalMatrix(translation(static_cast<float>(kLength - kElbowAt)));
    scene.addSkinCluster(kSampleCluster, &shape, {&shoulder, &elbow, &wrist}, std::move(skin.value()));
}

}  // namespace host
