/*
 * Builds the earlier or the later version of a test character in a given scene. buildVersion lays
 * out meshes, joints and skin clusters through the smaller helpers, and the flag later picks
 * between weights, joint names and meshes.
 */
#include "support/SkinVersions.h"

#include <gtest/gtest.h>

namespace skintest {

// Bad entries are recorded as a failure that does not stop the test, and empty weights come back
// so that the caller can go on.
host::SkinWeights skinWeights(int vertexCount, int influenceCount, std::vector<host::WeightEntry> entries) {
    auto made = host::SkinWeights::fromEntries(vertexCount, influenceCount, std::move(entries));
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
    return made.ok() ? std::move(made.value()) : host::SkinWeights();
}

// vertexCount must be at least 3, as the triangle uses points 0, 1 and 2. The second coordinate
// alternates between 0 and 1 so that they do not lie on one line.
host::MeshShape& addMesh(host::Scene& scene, const std::string& name, int vertexCount) {
    std::vector<host::Point3> points;
    for (int i = 0; i < vertexCount; ++i) points.push_back({float(i), float(i % 2), 0});
    return scene.addMesh(name + "Shape", &scene.addTransform(name), host::Mesh(std::move(points), {{0, 1, 2}}));
}

void addRigidSkin(host::Scene& scene, const std::string& cluster, host::MeshShape& mesh, const std::string& joint) {
    std::vector<host::WeightEntry> entries;
    for (int v = 0; v < mesh.mesh().vertexCount(); ++v) entries.push_back({v, 0, 1.0f});
    scene.addSkinCluster(cluster, &mesh, {&scene.addJoint(joint)}, skinWeights(mesh.mesh().vertexCount(), 1, entries));
}

void buildVersion(host::Scene& scene, bool later) {
    host::MeshShape& body = addMesh(scene, "body", 7);
    std::vector<host::DagNode*> joints;
    // The order here gives the influence numbers used in the entries below: a is 0, b is 1, c is
    // 2, and old or new is 3.
    for (const char* name : {"a", "b", "c", later ? "new" : "old"}) joints.push_back(&scene.addJoint(name));
    const std::vector<host::WeightEntry> earlier = {{0, 0, 1.0f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {2, 0, 0.75f},
                                                    {2, 1, 0.25f}, {3, 2, 1.0f}, {4, 3, 0.25f}, {4, 2, 0.75f},
                                                    {5, 0, 1.0f}, {6, 1, 1.0f}};
    const std::vector<host::WeightEntry> now = {{0, 0, 1.0f}, {1, 0, 0.25f}, {1, 1, 0.75f}, {2, 0, 0.25f},
                                                {2, 1, 0.75f}, {3, 2, 0.5f}, {3, 3, 0.5f}, {4, 2, 1.0f},
                                                {5, 0, 1.0005f}, {6, 1, 0.875f}};
    scene.addSkinCluster("skinCluster1", &body, joints, skinWeights(7, 4, later ? now : earlier));
    addRigidSkin(scene, "skinCluster2", addMesh(scene, "leg", later ? 5 : 4), "hip");
    if (later)
        addRigidSkin(scene, "skinCluster3", addMesh(scene, "wing", 3), "feather");
    else
        addRigidSkin(scene, "skinCluster3", addMesh(scene, "hat", 3), "brim");
}

}  // namespace skintest
