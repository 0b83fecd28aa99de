// What changed in a skin, in the scene layer: two versions of a cluster's
// weights joint by joint and vertex by vertex; meshes and clusters matched
// between two scenes; the nearest-point grid against a search of every
// point; mirrored joint names; a symmetric skin against its mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "scene/ClusterComparison.h"
#include "scene/MirrorComparison.h"
#include "scene/MirroredJointName.h"
#include "scene/PointGrid.h"
#include "scene/SceneComparison.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

using host::InfluenceChange;
using Presence = host::InfluenceChange::Presence;

// A joint's changes as (vertex, before, after) rows.
struct ChangeRow {
    int vertex;
    float before, after;
};

void expectChanges(const InfluenceChange& joint, const std::vector<ChangeRow>& rows) {
    ASSERT_EQ(joint.changes.size(), rows.size()) << joint.joint;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(joint.joint + " change " + std::to_string(i));
        EXPECT_EQ(joint.changes[i].vertex, rows[i].vertex);
        EXPECT_EQ(joint.changes[i].before, rows[i].before);
        EXPECT_EQ(joint.changes[i].after, rows[i].after);
    }
}

// Two versions of a seven-vertex skin. Before: joints a, b, c, old; after:
// a, b, c, new. Vertex 0 is the same; 1 and 2 move weight from a to b;
// 3 gives half of c to the added joint new; 4 gives the removed joint old's
// weight to c; 5 moves by less than the default tolerance; 6 loses weight,
// so that its sum changes.
struct TwoVersions {
    host::SkinWeights beforeWeights = skinWeightsOf(7, 4,
                                           {{0, 0, 1.0f},
                                            {1, 0, 0.5f}, {1, 1, 0.5f},
                                            {2, 0, 0.75f}, {2, 1, 0.25f},
                                            {3, 2, 1.0f},
                                            {4, 3, 0.25f}, {4, 2, 0.75f},
                                            {5, 0, 1.0f},
                                            {6, 1, 1.0f}});
    host::SkinWeights afterWeights = skinWeightsOf(7, 4,
                                          {{0, 0, 1.0f},
                                           {1, 0, 0.25f}, {1, 1, 0.75f},
                                           {2, 0, 0.25f}, {2, 1, 0.75f},
                                           {3, 2, 0.5f}, {3, 3, 0.5f},
                                           {4, 2, 1.0f},
                                           {5, 0, 1.0005f},
                                           {6, 1, 0.875f}});
    host::SkinVersion before{&beforeWeights, {"a", "b", "c", "old"}};
    host::SkinVersion after{&afterWeights, {"a", "b", "c", "new"}};
};

TEST(ClusterComparisonTest, EachJointsChangesByVertexTheMostChangedFirst) {
    const TwoVersions versions;
    const host::ClusterComparison result = host::compareSkinVersions(versions.before, versions.after, 0.001, 10);
    EXPECT_EQ(result.vertexCount, 7);
    EXPECT_TRUE(result.changed());
    // By the sum of the sizes of their changes: b 0.875, a and c 0.75 (by name), new 0.5, old 0.25.
    ASSERT_EQ(result.influences.size(), 5u);
    const InfluenceChange &b = result.influences[0], &a = result.influences[1], &c = result.influences[2],
                          &added = result.influences[3], &removed = result.influences[4];
    EXPECT_EQ(b.joint, "b");
    expectChanges(b, {{1, 0.5f, 0.75f}, {2, 0.25f, 0.75f}, {6, 1.0f, 0.875f}});
    EXPECT_DOUBLE_EQ(b.totalChange, 0.875);
    EXPECT_EQ(b.largest.vertex, 2);
    EXPECT_EQ(b.largest.change(), 0.5f);
    EXPECT_EQ(a.joint, "a");
    expectChanges(a, {{1, 0.5f, 0.25f}, {2, 0.75f, 0.25f}});
    EXPECT_EQ(a.largest.vertex, 2);
    EXPECT_EQ(a.largest.change(), -0.5f);
    EXPECT_EQ(c.joint, "c");
    expectChanges(c, {{3, 1.0f, 0.5f}, {4, 0.75f, 1.0f}});
    for (const InfluenceChange* both : {&a, &b, &c}) {
        EXPECT_EQ(both->presence, Presence::Both) << both->joint;
        EXPECT_EQ(both->beforeJoint, both->joint);
        EXPECT_EQ(both->afterInfluence, both->beforeInfluence);
    }

    EXPECT_EQ(added.joint, "new");
    EXPECT_EQ(added.presence, Presence::OnlyAfter);
    EXPECT_EQ(added.afterInfluence, 3);
    EXPECT_EQ(added.beforeInfluence, -1);
    EXPECT_EQ(added.beforeJoint, "");
    expectChanges(added, {{3, 0.0f, 0.5f}});
    EXPECT_EQ(removed.joint, "old");
    EXPECT_EQ(removed.presence, Presence::OnlyBefore);
    EXPECT_EQ(removed.afterInfluence, -1);
    EXPECT_EQ(removed.beforeInfluence, 3);
    expectChanges(removed, {{4, 0.25f, 0.0f}});

    EXPECT_EQ(result.sumChanged.count, 1u);  // vertex 5's 0.0005 is within the tolerance
    EXPECT_EQ(result.sumChanged.first, std::vector<int>({6}));
    EXPECT_EQ(result.influenceCountChanged.first, std::vector<int>({3, 4}));
    EXPECT_EQ(result.largestChange(), 0.5f);
}

TEST(ClusterComparisonTest, TheToleranceDecidesWhatChanged) {
    const TwoVersions versions;
    // None at all: vertex 5's 0.0005 is a change, of a and of the sum.
    host::ClusterComparison exact = host::compareSkinVersions(versions.before, versions.after, 0.0, 10);
    ASSERT_EQ(exact.influences[1].joint, "a");
    EXPECT_EQ(exact.influences[1].changes.size(), 3u);
    EXPECT_EQ(exact.influences[1].changes.back().vertex, 5);
    EXPECT_EQ(exact.sumChanged.first, std::vector<int>({5, 6}));

    // 0.3: only the changes of 0.5 are left, and old, though it changed by
    // less, is still removed. An influence counts where it weighs more than
    // 0.3: vertex 1 loses one (a's 0.25 no longer counts), vertex 3 gains
    // one, vertex 4 keeps one (old's 0.25 did not count).
    host::ClusterComparison loose = host::compareSkinVersions(versions.before, versions.after, 0.3, 10);
    ASSERT_EQ(loose.influences.size(), 5u);
    for (const InfluenceChange& joint : loose.influences) {
        SCOPED_TRACE(joint.joint);
        for (const host::VertexChange& change : joint.changes) EXPECT_EQ(std::fabs(change.change()), 0.5f);
        EXPECT_EQ(joint.changes.empty(), joint.joint == "old");
    }
    EXPECT_EQ(loose.influences.back().presence, Presence::OnlyBefore);
    EXPECT_EQ(loose.sumChanged.count, 0u);
    EXPECT_EQ(loose.influenceCountChanged.first, std::vector<int>({1, 3}));

    // The same weights, or a vertex compared with itself, change nothing.
    const host::ClusterComparison same = host::compareSkinVersions(versions.after, versions.after, 0.0, 10);
    EXPECT_FALSE(same.changed());
    EXPECT_EQ(same.largestChange(), 0.0f);
}

TEST(ClusterComparisonTest, FindingsKeepTheirFirstVerticesAndCountTheRest) {
    std::vector<host::WeightEntry> before, after;
    for (int v = 0; v < 30; ++v) {
        before.push_back({v, 0, 1.0f});
        after.push_back({v, 0, 0.5f});
    }
    const host::SkinWeights beforeWeights = skinWeightsOf(30, 1, before), afterWeights = skinWeightsOf(30, 1, after);
    const host::ClusterComparison result =
        host::compareSkinVersions({&beforeWeights, {"a"}}, {&afterWeights, {"a"}}, 0.001, 4);
    EXPECT_EQ(result.sumChanged.count, 30u);
    EXPECT_EQ(result.sumChanged.first, std::vector<int>({0, 1, 2, 3}));
    // A joint keeps every change, for whoever shows them on the mesh.
    ASSERT_EQ(result.influences.size(), 1u);
    EXPECT_EQ(result.influences[0].changes.size(), 30u);
}

TEST(ClusterComparisonTest, AWeightThatIsNotANumberIsTheLargestChangeUnlessItStaysSo) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const host::SkinWeights beforeWeights = skinWeightsOf(3, 1, {{0, 0, kNaN}, {1, 0, 0.25f}, {2, 0, 1.0f}});
    const host::SkinWeights afterWeights = skinWeightsOf(3, 1, {{0, 0, kNaN}, {1, 0, 1.0f}, {2, 0, kNaN}});
    const host::ClusterComparison result =
        host::compareSkinVersions({&beforeWeights, {"a"}}, {&afterWeights, {"a"}}, 0.001, 10);
    ASSERT_EQ(result.influences.size(), 1u);
    const InfluenceChange& joint = result.influences[0];
    ASSERT_EQ(joint.changes.size(), 2u);  // vertex 0 stays NaN: no change
    EXPECT_EQ(joint.changes[0].vertex, 1);
    EXPECT_EQ(joint.largest.vertex, 2);
    EXPECT_DOUBLE_EQ(joint.totalChange, 0.75);
    EXPECT_EQ(result.largestChange(), 0.75f);  // the ramp ends at the largest finite change
    EXPECT_EQ(result.sumChanged.first, std::vector<int>({1, 2}));
}

// Nodes for the matching tests: a mesh of count points under a transform,
// and a cluster on it whose joints weigh every vertex 1 for the first.
struct SceneMaker {
    host::Scene& scene;
    host::MeshShape& mesh(const std::string& transform, const std::string& shape, int count) {
        std::vector<host::Point3> points;
        for (int i = 0; i < count; ++i) points.push_back({float(i), 0, 0});
        return scene.addMesh(shape, &scene.addTransform(transform), host::Mesh(std::move(points), {{0, 1, 2}}));
    }
    host::SkinCluster& cluster(const std::string& name, host::MeshShape& shape, const std::vector<std::string>& joints) {
        std::vector<host::DagNode*> influences;
        for (const std::string& joint : joints) influences.push_back(&scene.addJoint(joint));
        std::vector<host::WeightEntry> entries;
        for (int v = 0; v < shape.mesh().vertexCount(); ++v) entries.push_back({v, 0, 1.0f});
        return scene.addSkinCluster(name, &shape, influences,
                                    skinWeightsOf(shape.mesh().vertexCount(), int(joints.size()), entries));
    }
};

// Before: body (two clusters), leg, tail and hat (no skin). After: the same
// body's clusters numbered anew, leg with a vertex more, tail under another
// parent and a new wing; no hat.
struct TwoScenes {
    host::Scene before, after;
    TwoScenes() {
        SceneMaker b{before}, a{after};
        host::MeshShape& body = b.mesh("body", "bodyShape", 4);
        b.cluster("skinCluster1", body, {"spine"});
        b.cluster("skinCluster2", body, {"chest"});
        b.cluster("skinCluster3", b.mesh("leg", "legShape", 4), {"hip"});
        b.cluster("skinCluster4", b.mesh("tail", "tailShape", 3), {"tail1"});
        b.mesh("hat", "hatShape", 3);

        host::MeshShape& newBody = a.mesh("body", "bodyShape", 4);
        a.cluster("skinCluster7", newBody, {"spine"});
        a.cluster("skinCluster8", newBody, {"chest"});
        a.cluster("skinCluster3", a.mesh("leg", "legShape", 5), {"hip"});
        a.cluster("skinCluster4", a.mesh("root", "tailShape", 3), {"tail1"});
        a.cluster("skinCluster9", a.mesh("wing", "wingShape", 3), {"feather"});
    }
    const host::SkinCluster* afterCluster(const std::string& name) const {
        return after.find(name).value()->asSkinCluster();
    }
};

TEST(SceneComparisonTest, MeshesByPathThenNameClustersByMeshAndPlace) {
    const TwoScenes scenes;
    const host::SceneComparison result = host::compareScenes(scenes.before, scenes.after, {});
    ASSERT_EQ(result.clusters.size(), 3u);
    const std::pair<const char*, const char*> pairs[] = {
        {"skinCluster7", "skinCluster1"}, {"skinCluster8", "skinCluster2"}, {"skinCluster4", "skinCluster4"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(pairs[i].first);
        EXPECT_EQ(result.clusters[i].name, pairs[i].first);
        EXPECT_EQ(result.clusters[i].beforeName, pairs[i].second);
        // Matched the wrong way, spine and chest would be added and removed.
        EXPECT_FALSE(result.clusters[i].changed());
    }
    EXPECT_EQ(result.clusters[2].mesh, "|root|tailShape");
    EXPECT_EQ(result.clusters[2].beforeMesh, "|tail|tailShape");

    ASSERT_EQ(result.vertexCountsDiffer.size(), 1u);
    EXPECT_EQ(result.vertexCountsDiffer[0].mesh, "|leg|legShape");
    EXPECT_EQ(result.vertexCountsDiffer[0].vertexCount, 5);
    EXPECT_EQ(result.vertexCountsDiffer[0].beforeVertexCount, 4);
    EXPECT_EQ(result.meshesOnlyAfter, std::vector<std::string>({"|wing|wingShape"}));
    EXPECT_EQ(result.meshesOnlyBefore, std::vector<std::string>({"|hat|hatShape"}));
    ASSERT_EQ(result.clustersOnlyAfter.size(), 1u);
    EXPECT_EQ(result.clustersOnlyAfter[0].name, "skinCluster9");
    EXPECT_EQ(result.clustersOnlyAfter[0].mesh, "|wing|wingShape");
    EXPECT_TRUE(result.clustersOnlyBefore.empty());  // the leg's cluster goes with its mesh's counts
    EXPECT_TRUE(result.changed());

    const host::SceneComparison same = host::compareScenes(scenes.after, scenes.after, {});
    EXPECT_EQ(same.clusters.size(), 5u);
    EXPECT_FALSE(same.changed());
}

TEST(SceneComparisonTest, NamedClustersAloneInTheOrderNamed) {
    const TwoScenes scenes;
    host::SceneComparisonRequest request;
    request.clusters = {scenes.afterCluster("skinCluster9"), scenes.afterCluster("skinCluster8"),
                        scenes.afterCluster("skinCluster3")};
    const host::SceneComparison result = host::compareScenes(scenes.before, scenes.after, request);
    ASSERT_EQ(result.clusters.size(), 1u);
    EXPECT_EQ(result.clusters[0].name, "skinCluster8");
    ASSERT_EQ(result.clustersOnlyAfter.size(), 1u);
    EXPECT_EQ(result.clustersOnlyAfter[0].name, "skinCluster9");
    ASSERT_EQ(result.vertexCountsDiffer.size(), 1u);
    EXPECT_EQ(result.vertexCountsDiffer[0].mesh, "|leg|legShape");
    // Meshes and clusters not asked about are not listed.
    EXPECT_TRUE(result.meshesOnlyAfter.empty());
    EXPECT_TRUE(result.meshesOnlyBefore.empty());
    EXPECT_TRUE(result.clustersOnlyBefore.empty());
}

TEST(SceneComparisonTest, JointsWhoseNamesRepeatInAClusterGoByPath) {
    host::Scene scene;
    host::MeshShape& shape = SceneMaker{scene}.mesh("leg", "legShape", 3);
    host::DagNode& hip = scene.addJoint("hip");
    host::DagNode& shoulder = scene.addJoint("shoulder");
    std::vector<host::DagNode*> joints = {&hip, &scene.addJoint("elbow", &hip), &scene.addJoint("elbow", &shoulder)};
    const host::SkinCluster& cluster = scene.addSkinCluster("skinCluster1", &shape, joints, skinWeightsOf(3, 3, {}));
    EXPECT_EQ(host::jointNamesOf(cluster), std::vector<std::string>({"hip", "|hip|elbow", "|shoulder|elbow"}));
}

// The nearest point within the radius, by looking at every point.
int nearestOfAll(const std::vector<host::Point3>& points, const host::Point3& at, double radius) {
    int best = -1;
    double bestDistance = radius * radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = double(points[i].x) - at.x, dy = double(points[i].y) - at.y, dz = double(points[i].z) - at.z;
        const double distance = dx * dx + dy * dy + dz * dz;
        if (distance < bestDistance || (distance == bestDistance && best < 0)) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

TEST(PointGridTest, FindsWhatASearchOfEveryPointFinds) {
    std::mt19937 random(25);
    std::uniform_real_distribution<float> inBox(-10.0f, 10.0f), nearby(-0.3f, 0.3f);
    struct Case {
        const char* what;
        float radius;
        bool flat;  // every point at z = 0, as a flat mesh has them
    } cases[] = {{"small radius", 0.05f, false}, {"radius past a cell", 0.7f, false}, {"flat cloud", 0.2f, true},
                 {"no radius: the same place only", 0.0f, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<host::Point3> points(3000);
        for (host::Point3& p : points) p = {inBox(random), inBox(random), row.flat ? 0.0f : inBox(random)};
        for (int i = 0; i < 100; ++i) points.push_back(points[static_cast<std::size_t>(i) * 7]);  // repeated places
        points.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 0});
        const host::PointGrid grid(points, row.radius);
        int found = 0;
        for (int q = 0; q < 4000; ++q) {
            const host::Point3& near = points[static_cast<std::size_t>(q) % 3000];
            const host::Point3 at = q % 4 == 0 ? near  // on a point, often on a repeated one
                                               : host::Point3{near.x + nearby(random), near.y + nearby(random),
                                                              row.flat ? 0.0f : near.z + nearby(random)};
            const int expected = nearestOfAll(points, at, row.radius);
            ASSERT_EQ(grid.nearest(at), expected) << "query " << q;
            found += expected >= 0;
        }
        EXPECT_GE(found, 1000);  // the queries did find points, not only misses
        for (const host::Point3& far : {host::Point3{1e30f, 0, 0}, host::Point3{-50, -50, -50},
                                        host::Point3{std::numeric_limits<float>::infinity(), 0, 0},
                                        host::Point3{0, std::numeric_limits<float>::quiet_NaN(), 0}})
            EXPECT_EQ(grid.nearest(far), -1);
    }
}

TEST(PointGridTest, EqualDistancesGoToTheLowestIndex) {
    const std::vector<host::Point3> points = {{5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {1, 0, 0}};
    const host::PointGrid grid(points, 1.5f);
    EXPECT_EQ(grid.nearest({0, 0, 0}), 1);  // 1, 2 and 3 are 1 away
    EXPECT_EQ(grid.nearest({1, 0, 0}), 1);  // 1 and 3 are there
    EXPECT_EQ(grid.nearest({3, 0, 0}), -1);
    const std::vector<host::Point3> none;
    EXPECT_EQ(host::PointGrid(none, 1.0f).nearest({0, 0, 0}), -1);
}

TEST(MirroredJointNameTest, SidesSwapInTheirOwnCase) {
    const std::pair<const char*, const char*> rows[] = {
        {"arm_L", "arm_R"},       {"arm_r", "arm_l"},           {"hand_L_01", "hand_R_01"},
        {"toe_l.001", "toe_r.001"}, {"l_arm", "r_arm"},         {"R_hand", "L_hand"},
        {"LeftArm", "RightArm"},  {"arm_left", "arm_right"},    {"ARM_RIGHT", "ARM_LEFT"},
        {"mixamorig:LeftHand", "mixamorig:RightHand"},          {"handLeft", "handRight"},
        {"spine", "spine"},       {"Cleft", "Cleft"},           {"Bright", "Bright"},
        {"leftover", "leftover"}, {"arm_Leg", "arm_Leg"},       {"L", "L"},
        {"_L", "_R"},             {"", ""},                     {"l_arm_L", "l_arm_R"},
    };
    for (const auto& [name, mirrored] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host::mirroredJointName(name), mirrored);
        EXPECT_EQ(host::mirroredJointName(mirrored), name);
    }
}

// A symmetric strip across the plane of axis, 7 columns at -3..3 by 3 rows,
// skinned to root, one arm per side from column 1 out and one hand per side
// at the end; then a fault on the right (negative) side at two vertices.
struct MirrorCase {
    const char* what;
    host::MirrorAxis axis;
    const char* names[5];  // root, left arm, right arm, left hand, right hand
};

int stripVertex(int column, int row) { return row * 7 + column + 3; }

host::Point3 stripPoint(int column, int row, host::MirrorAxis axis) {
    const float across = 0.5f * float(column), along = float(row);
    switch (axis) {
        case host::MirrorAxis::X: return {across, along, 0.25f};
        case host::MirrorAxis::Y: return {along, across, 0.25f};
        default: return {0.25f, along, across};
    }
}

const host::SkinCluster& buildBrokenStrip(host::Scene& scene, const MirrorCase& row) {
    std::vector<host::Point3> points;
    for (int r = 0; r < 3; ++r)
        for (int column = -3; column <= 3; ++column) points.push_back(stripPoint(column, r, row.axis));
    points.push_back(stripPoint(5, 0, row.axis));  // vertex 21: nothing on the other side
    host::MeshShape& shape = scene.addMesh("stripShape", &scene.addTransform("strip"), host::Mesh(points, {{0, 1, 8}}));
    std::vector<host::DagNode*> joints;
    for (const char* name : row.names) joints.push_back(&scene.addJoint(name));
    enum { root, armL, armR, handL, handR };
    std::vector<host::WeightEntry> entries;
    for (int r = 0; r < 3; ++r)
        for (int column = -3; column <= 3; ++column) {
            const int v = stripVertex(column, r);
            const int arm = column > 0 ? armL : armR, hand = column > 0 ? handL : handR;
            switch (std::abs(column)) {
                case 0: entries.push_back({v, root, 1.0f}); break;
                case 1: entries.push_back({v, root, 0.5f}); entries.push_back({v, arm, 0.5f}); break;
                case 2: entries.push_back({v, arm, 1.0f}); break;
                default: entries.push_back({v, arm, 0.5f}); entries.push_back({v, hand, 0.5f}); break;
            }
        }
    entries.push_back({21, root, 1.0f});
    for (host::WeightEntry& entry : entries) {
        if (entry.vertex == stripVertex(-2, 1)) entry = {entry.vertex, armR, 0.75f};  // was 1
        if (entry.vertex == stripVertex(-3, 2) && entry.influence == handR) entry.weight = 0.25f;  // was 0.5
    }
    entries.push_back({stripVertex(-2, 1), root, 0.25f});  // where the arm's quarter went
    return scene.addSkinCluster("skinCluster1", &shape, joints, skinWeightsOf(22, 5, entries));
}

TEST(MirrorComparisonTest, ASkinBrokenOnOneSideShowsWhereOnBoth) {
    const MirrorCase cases[] = {
        {"_L and _R across x", host::MirrorAxis::X, {"root", "arm_L", "arm_R", "hand_L", "hand_R"}},
        {"Left and Right across y", host::MirrorAxis::Y, {"Hips", "LeftArm", "RightArm", "LeftHand", "RightHand"}},
        {"l_ and r_ across z", host::MirrorAxis::Z, {"spine", "l_arm", "r_arm", "l_hand", "r_hand"}},
        {"capitals", host::MirrorAxis::X, {"ROOT", "ARM_L", "ARM_R", "L_HAND", "R_HAND"}},
    };
    for (const MirrorCase& row : cases) {
        SCOPED_TRACE(row.what);
        host::Scene scene;
        const host::SkinCluster& cluster = buildBrokenStrip(scene, row);
        const host::MirrorComparison result = host::compareWithMirror(cluster, row.axis, 0.001, 10);
        EXPECT_TRUE(result.changed());
        EXPECT_EQ(result.unmatched.first, std::vector<int>({21}));
        for (int column = -3; column <= 3; ++column)
            EXPECT_EQ(result.mirrorOf[static_cast<std::size_t>(stripVertex(column, 1))], stripVertex(-column, 1));
        EXPECT_NEAR(result.matchDistance, 0.001 * std::hypot(4.0, 2.0), 1e-9);

        const int brokenArm = stripVertex(-2, 1), itsMirror = stripVertex(2, 1);
        const int brokenHand = stripVertex(-3, 2), handMirror = stripVertex(3, 2);
        // Joint by joint, what each vertex weighs against its mirror's mirrored joint.
        struct Expected {
            const char* joint;
            const char* mirror;
            std::vector<ChangeRow> changes;
        } expected[] = {
            {row.names[2], row.names[1], {{brokenArm, 1.0f, 0.75f}}},
            {row.names[1], row.names[2], {{itsMirror, 0.75f, 1.0f}}},
            {row.names[0], row.names[0], {{brokenArm, 0.0f, 0.25f}, {itsMirror, 0.25f, 0.0f}}},
            {row.names[4], row.names[3], {{brokenHand, 0.5f, 0.25f}}},
            {row.names[3], row.names[4], {{handMirror, 0.25f, 0.5f}}},
        };
        ASSERT_EQ(result.weights.influences.size(), 5u);
        for (const Expected& joint : expected) {
            SCOPED_TRACE(joint.joint);
            const InfluenceChange* found = nullptr;
            for (const InfluenceChange& change : result.weights.influences)
                if (change.joint == joint.joint) found = &change;
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->beforeJoint, joint.mirror);
            EXPECT_EQ(found->presence, Presence::Both);
            expectChanges(*found, joint.changes);
        }
        EXPECT_EQ(result.weights.sumChanged.first, std::vector<int>({brokenHand, handMirror}));
        EXPECT_EQ(result.weights.influenceCountChanged.first, std::vector<int>({brokenArm, itsMirror}));
    }
}

TEST(MirrorComparisonTest, AJointWithoutItsMirrorIsListedOnceAndACleanSkinPasses) {
    host::Scene scene;
    const std::vector<host::Point3> points = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    host::MeshShape& shape = scene.addMesh("barShape", &scene.addTransform("bar"), host::Mesh(points, {{0, 1, 2}}));
    std::vector<host::DagNode*> joints = {&scene.addJoint("root"), &scene.addJoint("tail_L")};
    const host::SkinCluster& lopsided =
        scene.addSkinCluster("lopsided", &shape, joints, skinWeightsOf(3, 2, {{0, 0, 1}, {1, 0, 1}, {2, 0, 0.5f}, {2, 1, 0.5f}}));
    const host::MirrorComparison result = host::compareWithMirror(lopsided, host::MirrorAxis::X, 0.001, 10);
    EXPECT_EQ(result.unmatched.count, 0u);
    const InfluenceChange* tail = nullptr;
    for (const InfluenceChange& joint : result.weights.influences) {
        EXPECT_NE(joint.presence, Presence::OnlyBefore) << joint.joint;
        if (joint.joint == "tail_L") tail = &joint;
    }
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->presence, Presence::OnlyAfter);
    expectChanges(*tail, {{2, 0.0f, 0.5f}});

    const host::SkinCluster& even =
        scene.addSkinCluster("even", &shape, {joints[0]}, skinWeightsOf(3, 1, {{0, 0, 0.5f}, {1, 0, 1}, {2, 0, 0.5f}}));
    const host::MirrorComparison clean = host::compareWithMirror(even, host::MirrorAxis::X, 0.001, 10);
    EXPECT_FALSE(clean.changed());
    EXPECT_EQ(clean.mirrorOf, std::vector<int>({2, 1, 0}));
}

}  // namespace
}  // namespace skintest
